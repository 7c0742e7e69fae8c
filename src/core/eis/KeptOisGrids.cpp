// OIS grid builds through the grids of the thread's last builds.
#include "core/eis/KeptOisGrids.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kRowValues = 6;  // the affine part of a row's matrix, all the build reads

int32_t Count(int32_t n, int32_t cap) { return n < 0 ? 0 : (n > cap ? cap : n); }

static_assert(sizeof(WarpGridFrame) == 10 * sizeof(int32_t), "the geometry is compared as bytes");

// The last builds' inputs (the geometry, each row's six values or its absence) and the grids they wrote, copied;
// the least recently used entry is written over.
class OisGridStore {
  public:
    // Copies a kept build's grids into warp when its inputs are bit-equal to these.
    bool CopyKept(const WarpGridFrame& frame, const float* const* rows, WarpParam& warp) {
        const int32_t n = Count(frame.gridHnum, kWarpGridMaxRows);
        const int32_t m = Count(frame.gridWnum, kWarpGridMaxCols);
        ++clock_;
        for (Entry& e : entries_) {
            if (!e.valid || !Same(e, frame, rows, n)) {
                continue;
            }
            e.used = clock_;
            warp.NoteWritten(1, n, 2 * m);
            for (int32_t r = 0; r < n; ++r) {
                if (rows[r] == nullptr) {
                    continue;  // the build leaves a missing row alone
                }
                const int32_t at = r * kWarpGridRowFloats;
                std::copy_n(e.diff + at, 2 * m, warp.oisBlockDiff + at);
                std::copy_n(e.ref + at, 2 * m, warp.oisBlockRef + at);
                std::copy_n(e.warp + at, 2 * m, warp.oisBlockWarp + at);
            }
            return true;
        }
        return false;
    }

    // Keeps the inputs of a build just made and the grids it wrote into warp.
    void Keep(const WarpGridFrame& frame, const float* const* rows, const WarpParam& warp) {
        const int32_t n = Count(frame.gridHnum, kWarpGridMaxRows);
        const int32_t m = Count(frame.gridWnum, kWarpGridMaxCols);
        Entry* slot = &entries_[0];
        for (Entry& e : entries_) {
            if (!e.valid) {
                slot = &e;
                break;
            }
            slot = e.used < slot->used ? &e : slot;
        }
        slot->valid = true;
        slot->used = clock_;
        slot->frame = frame;
        for (int32_t r = 0; r < n; ++r) {
            slot->present[r] = rows[r] != nullptr;
            if (rows[r] == nullptr) {
                continue;
            }
            std::copy_n(rows[r], kRowValues, slot->rows[r]);
            const int32_t at = r * kWarpGridRowFloats;
            std::copy_n(warp.oisBlockDiff + at, 2 * m, slot->diff + at);
            std::copy_n(warp.oisBlockRef + at, 2 * m, slot->ref + at);
            std::copy_n(warp.oisBlockWarp + at, 2 * m, slot->warp + at);
        }
    }

  private:
    static constexpr int kEntries = 4;
    struct Entry {
        bool valid = false;
        uint64_t used = 0;
        WarpGridFrame frame{};
        bool present[kWarpGridMaxRows] = {};
        float rows[kWarpGridMaxRows][kRowValues] = {};
        float diff[kWarpGridFloats];
        float ref[kWarpGridFloats];
        float warp[kWarpGridFloats];
    };

    static bool Same(const Entry& e, const WarpGridFrame& frame, const float* const* rows, int32_t n) {
        if (std::memcmp(&e.frame, &frame, sizeof(frame)) != 0) {
            return false;
        }
        for (int32_t r = 0; r < n; ++r) {
            if (e.present[r] != (rows[r] != nullptr)) {
                return false;
            }
            if (rows[r] != nullptr && std::memcmp(e.rows[r], rows[r], sizeof(e.rows[r])) != 0) {
                return false;
            }
        }
        return true;
    }

    Entry entries_[kEntries];
    uint64_t clock_ = 0;
};

}  // namespace

void WarpPointsGridsOisKept(const WarpGridFrame& frame, const float* const* rows, WarpParam& warp) {
    if (rows == nullptr || warp.blockNum < kWarpGridFloats || warp.oisBlockDiff == nullptr ||
        warp.oisBlockRef == nullptr || warp.oisBlockWarp == nullptr) {
        WarpPointsGridsOis(frame, rows, warp);
        return;
    }
    thread_local OisGridStore store;
    if (store.CopyKept(frame, rows, warp)) {
        return;
    }
    WarpPointsGridsOis(frame, rows, warp);
    store.Keep(frame, rows, warp);
}

void WarpPointsGridsOisKept(const StbFrameInfo* frame, const std::vector<std::vector<float>>& rows, WarpParam& warp) {
    // The rows as the build reads them: a row holding fewer than six values is missing.
    const float* table[kWarpGridMaxRows];
    for (int32_t r = 0; r < kWarpGridMaxRows; ++r) {
        const size_t i = static_cast<size_t>(r);
        table[r] = i < rows.size() && rows[i].size() >= static_cast<size_t>(kRowValues) ? rows[i].data() : nullptr;
    }
    WarpPointsGridsOisKept(WarpGridFrameOf(frame), table, warp);
}
