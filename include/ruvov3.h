/* Public C interface of the stabilisation engine: result codes and every record that crosses the entries.
 * Records are byte-packed, little-endian, pointers 8 bytes wide. */
#ifndef RUVOV3_H
#define RUVOV3_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result of the C entries and most internal steps. */
typedef uint32_t ResultCode;
enum {
    RC_OK = 0,
    RC_NG = 1,
    RC_Error = 0x80000000u,
    RC_NoImplementation = 0x80000001u,
    RC_NullPointer = 0x80000002u,
    RC_OutOfMemory = 0x80000003u,
    RC_NoEntity = 0x80000004u,
    RC_NoInterface = 0x80000005u,
    RC_Busy = 0x80000006u,
    RC_InvalidArgument = 0x80000007u,
    RC_IndexOutOfRange = 0x80000008u,
    RC_OutOfTime = 0x80000009u,
    RC_Retry = 0x8000000Au,
    RC_OpenFailed = 0x8000000Cu,
    RC_RWFailed = 0x8000000Du,
    RC_InitFailed = 0x8000000Eu
};

/* Text of a result code; "unknow error code" for any other value. */
const char* ResultCodeName(ResultCode code);

#pragma pack(push, 1)

/* Host image buffer behind a host-allocator block (104 bytes). */
typedef struct zir_ibuf zir_ibuf;
struct zir_ibuf {
    bool (*invalidateCache)(zir_ibuf* buf); /* true on success */
    bool (*flushCache)(zir_ibuf* buf);      /* true on success */
    uint8_t hostData[88];                   /* owned by the host, never read */
};

/* Attribute pair handed to the host allocator's malloc. */
typedef struct {
    int32_t first;
    int32_t second;
} zir_alloc_attr;

/* Host allocator record given at creation (32 bytes). */
typedef struct {
    void* (*malloc)(uint32_t size, const char* tag, zir_alloc_attr attr);
    void (*free)(void* block, const char* tag, int32_t flag);
    zir_ibuf* (*get_ibuf)(void* block);
    void* reserved; /* not read */
} zir_algo_mem_allocator_t;

#pragma pack(pop)

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(zir_ibuf) == 104, "zir_ibuf is 104 bytes");
static_assert(sizeof(zir_algo_mem_allocator_t) == 32, "zir_algo_mem_allocator_t is 32 bytes");
#else
_Static_assert(sizeof(zir_ibuf) == 104, "zir_ibuf is 104 bytes");
_Static_assert(sizeof(zir_algo_mem_allocator_t) == 32, "zir_algo_mem_allocator_t is 32 bytes");
#endif

#endif
