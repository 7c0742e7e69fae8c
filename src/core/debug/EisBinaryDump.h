// Binary dumps: the per-stream warp-grid file, the match-record file and the per-frame source images.
#ifndef RUVOV3_CORE_DEBUG_EISBINARYDUMP_H
#define RUVOV3_CORE_DEBUG_EISBINARYDUMP_H

#include <cstdint>
#include <cstdio>

#include "ruvov3.h"

struct _stb_header_t;
struct OrbResult;

// Size of one grid record: warp time (8), points per row (4), rows (4), 2048 floats of gyro_block_diff.
constexpr size_t kWarpGridRecordBytes = 8 + 4 + 4 + 2048 * sizeof(float);
static_assert(kWarpGridRecordBytes == 8208, "a grid record is 8,208 bytes");

// With g_dump byte 3 on, opens "<name>_d<imgNum>_grid.bin" ("wb") and stores the handle (null when the open
// fails) through out, closing a handle already stored there first; with the byte off leaves *out as it was.
void OpenWarpGridFile(const char* name, int imgNum, FILE** out);
// Appends one grid record of the frame delay back in the ring, while byte 3 is on and the grid file is open.
void SaveWarpGridToFile(_stb_header_t* stb, int delay, long long warpTime);
// Flushes and closes fp; 0 for null, else the result of fclose.
int CloseWarpGridFile(FILE* fp);

// With g_dump byte 4 on, opens "delay_<delay>_<name>_fp.bin" ("wb") into *out, closing an earlier handle first.
void OpenFPFile(const char* name, int delay, FILE** out);
// Appends the whole record to the match-record file while byte 4 is on.
void SaveFPToFile(_stb_header_t* stb, const OrbResult* pairs);
int CloseFPFile(FILE* fp);

// With g_dump byte 2 on, writes the source image of the frame into a file of its own
// "<name>_d<imgNum>_<time>_<w>x<h>_<k, 4 digits>.yuv".
void DumpSrcFrameBuffer(_stb_header_t* stb, const BufferInfo* buffer);
// The delay-line frame dump has no use in this engine: nothing is prepared.
void InitDumpFrameParam(_stb_header_t* stb, int side);

#endif
