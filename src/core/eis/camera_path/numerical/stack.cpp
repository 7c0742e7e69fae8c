// zuvi::vstack and zuvi::hstack.
#include "core/eis/camera_path/numerical/stack.h"

#include <cstdint>

#include "logging/EisLog.h"
#include "platform/securec/securec.h"

namespace zuvi {

namespace {

// Stacking rows (byRows) needs one column count, stacking columns one row count: the reference count is taken from
// the first array and again from each later one met while nothing has been stacked yet. Answers the first array
// whose count differs, or null with the common count and the sum of the stacked dimension.
const NdimArray<double>* FirstMismatch(const std::vector<NdimArray<double>>& list, bool byRows, uint32_t* common,
                                       uint64_t* total) {
    *common = 0;
    *total = 0;
    // Leading arrays that add nothing to the stacked dimension do not fix the common count.
    // Stacking rows of 0x3, 2x4 and 1x4, the count is first 3, becomes 4 at the second array
    // because the total is still 0, and the third then agrees, giving a total of 3.
    for (const NdimArray<double>& item : list) {
        const uint32_t other = byRows ? item.mShape.cols : item.mShape.rows;
        if (*total == 0) {
            *common = other;
        } else if (other != *common) {
            return &item;
        }
        *total += byRows ? item.mShape.rows : item.mShape.cols;
    }
    return nullptr;
}

}  // namespace

// Row-major storage makes stacking rows a plain append: each array is copied as one block behind
// the previous one. A 2x3 and a 1x3 array give 3x3, the second block starting at element 6.
NdimArray<double> vstack(const std::vector<NdimArray<double>>& list) {
    if (list.empty()) {
        return NdimArray<double>(0u);
    }
    uint32_t cols = 0;
    uint64_t rows = 0;
    const NdimArray<double>* mismatch = FirstMismatch(list, true, &cols, &rows);
    if (mismatch != nullptr) {
        EIS_LOGE("row_stack fail. the list clos is not same.");
        return *mismatch;
    }
    // The sum is kept in 64 bits so that it can be checked before the cast below, which would
    // otherwise wrap it to a small row count.
    if (rows > UINT32_MAX) {
        EIS_LOGE("row_stack fail. %llu rows exceed the array limit.", static_cast<unsigned long long>(rows));
        return NdimArray<double>(0u);
    }
    NdimArray<double> result(static_cast<unsigned>(rows), cols);
    double* dst = result.data();
    // Covers a stack with zero rows or columns, an element count beyond 32 bits and a failed
    // allocation alike.
    if (dst == nullptr) {
        return NdimArray<double>(0u);
    }
    size_t offset = 0;
    for (const NdimArray<double>& item : list) {
        if (item.mSize == 0) {
            continue;
        }
        // Bytes still free behind offset, which counts elements. With 9 elements in the result and
        // offset 6, 24 bytes remain.
        size_t dstSize = sizeof(double) * (result.mSize - offset);
        size_t srcSize = sizeof(double) * item.mSize;
        errno_t ret = memcpy_s(dst + offset, dstSize, item.mData, srcSize);
        if (ret != EOK) {
            EIS_LOGE("%s:%d eis memory copy fail. ret=%d dstSize:%lu, srcSize=%lu\n", __FILE__, __LINE__, ret,
                     static_cast<unsigned long>(dstSize), static_cast<unsigned long>(srcSize));
            return NdimArray<double>(0u);
        }
        offset += item.mSize;
    }
    return result;
}

// Each array fills a vertical band of the result, so its rows are copied one at a time with the
// result's width as stride. For 2x2 beside 2x1, row 1 of the second array lands at element 1 * 3 +
// 2 = 5.
NdimArray<double> hstack(const std::vector<NdimArray<double>>& list) {
    if (list.empty()) {
        return NdimArray<double>(0u);
    }
    uint32_t rows = 0;
    uint64_t cols = 0;
    const NdimArray<double>* mismatch = FirstMismatch(list, false, &rows, &cols);
    if (mismatch != nullptr) {
        EIS_LOGE("column_stack fail. the list row is not same.");
        return *mismatch;
    }
    if (cols > UINT32_MAX) {
        EIS_LOGE("column_stack fail. %llu cols exceed the array limit.", static_cast<unsigned long long>(cols));
        return NdimArray<double>(0u);
    }
    NdimArray<double> result(rows, static_cast<unsigned>(cols));
    double* dst = result.data();
    if (dst == nullptr) {
        return NdimArray<double>(0u);
    }
    uint64_t outCols = result.mShape.cols;
    uint64_t offset = 0;
    for (const NdimArray<double>& item : list) {
        if (item.mSize == 0) {
            continue;
        }
        for (uint32_t r = 0; r < rows; ++r) {
            // The limit is the room left in the current output row, not in the buffer, so a copy
            // that is too wide is refused before it reaches the next row.
            size_t dstSize = sizeof(double) * (outCols - offset);
            size_t srcSize = sizeof(double) * item.mShape.cols;
            errno_t ret = memcpy_s(dst + r * outCols + offset, dstSize,
                                   item.mData + static_cast<uint64_t>(r) * item.mShape.cols, srcSize);
            if (ret != EOK) {
                EIS_LOGE("%s:%d eis memory copy fail. ret=%d dstSize:%lu, srcSize=%lu\n", __FILE__, __LINE__, ret,
                         static_cast<unsigned long>(dstSize), static_cast<unsigned long>(srcSize));
                return NdimArray<double>(0u);
            }
        }
        // Here offset is a column, so it moves on only after all rows of the band are written.
        offset += item.mShape.cols;
    }
    return result;
}

}  // namespace zuvi
