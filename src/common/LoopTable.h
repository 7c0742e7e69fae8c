// LoopTable<T>: fixed ring of slots of elementNum values, written by push and read back by age.
#ifndef RUVOV3_COMMON_LOOPTABLE_H
#define RUVOV3_COMMON_LOOPTABLE_H

#include <cstdint>
#include <cstdlib>

#include "logging/EisLog.h"
#include "platform/securec/securec.h"
#include "ruvov3.h"

template <typename T>
class LoopTable {
  public:
    LoopTable(unsigned validLenIn, unsigned elementNumIn, unsigned maxLenIn)
        : validLen(validLenIn), maxLen(maxLenIn), elementNum(elementNumIn) {
        EIS_LOGD(SWITCH_WORKFLOW, "valid len %u, max Len %u, elementNum %u", validLen, maxLen, elementNum);
        // Only reported: the table is still built with validLen slots.
        if (validLen > maxLen) EIS_LOGE("valid len(%u) bigger than max len(%u)", validLen, maxLen);
    }
    ~LoopTable() { Release(); }
    // One owner per block.
    LoopTable(const LoopTable&) = delete;
    LoopTable& operator=(const LoopTable&) = delete;

    // Allocates validLen x elementNum values, all zero, so a slot read before its first push gives 0; the slot
    // count must fit 32 bits.
    ResultCode Init() {
        const uint64_t count = static_cast<uint64_t>(validLen) * elementNum;
        if (validLen == 0 || elementNum == 0 || count > UINT32_MAX || count > SIZE_MAX / sizeof(T)) {
            EIS_LOGE("init error. table len %u, element num %u", validLen, elementNum);
            return RC_InitFailed;
        }
        std::free(data);
        data = static_cast<T*>(std::calloc(static_cast<size_t>(count), sizeof(T)));
        if (data == nullptr) {
            EIS_LOGE("malloc failed");
            initStatus = false;
            return RC_InitFailed;
        }
        writePos = 0;
        isEmpty = true;
        initStatus = true;
        return RC_OK;
    }

    // Copies elementNum values into the slot at writePos and advances it.
    ResultCode PushData(const T* values) {
        if (values == nullptr || !initStatus) {
            EIS_LOGE("ptr is nullptr, init status %d", initStatus);
            return RC_InvalidArgument;
        }
        const size_t bytes = static_cast<size_t>(elementNum) * sizeof(T);
        T* slot = data + static_cast<size_t>(writePos % validLen) * elementNum;
        const errno_t ret = memcpy_s(slot, bytes, values, bytes);
        if (ret != EOK) {
            EIS_LOGE("memcpy failed, code %d", ret);
            return RC_Error;
        }
        isEmpty = false;
        writePos = (writePos + 1) % validLen;
        return RC_OK;
    }

    // The pos-th oldest of the newest total pushes (pos total - 1 is the newest); null when out of range.
    // Valid until the push that overwrites that slot.
    T* At(unsigned pos, unsigned total) {
        if (!initStatus || pos >= total || total > validLen) {
            EIS_LOGE("param error or init is not ok, init status %d, total %u, pos %u, loop len %u", initStatus, total,
                     pos, validLen);
            return nullptr;
        }
        // total <= validLen keeps the sum non-negative; 64 bits keep it from wrapping.
        const uint64_t slot = (static_cast<uint64_t>(pos) + validLen + writePos - total) % validLen;
        return data + static_cast<size_t>(slot) * elementNum;
    }

    void Release() {
        if (data != nullptr) {
            std::free(data);
            data = nullptr;
        }
        writePos = 0;
        isEmpty = true;
        initStatus = false;
    }

    T* data = nullptr;
    uint32_t validLen;
    uint32_t maxLen;  // checked once, by the constructor
    uint32_t elementNum;
    uint32_t writePos = 0;  // always below validLen
    bool isEmpty = true;    // until the first push after construction, Init or Release
    bool initStatus = false;
};

#endif
