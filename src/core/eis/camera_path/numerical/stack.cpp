// zuvi::vstack and zuvi::hstack.
#include "core/eis/camera_path/numerical/stack.h"

#include <cstdint>

#include "logging/EisLog.h"
#include "platform/securec/securec.h"

namespace zuvi {

NdimArray<double> vstack(const std::vector<NdimArray<double>>& list) {
    if (list.empty()) {
        return NdimArray<double>(0u);
    }
    uint32_t cols = list[0].mShape.cols;
    uint64_t rows = 0;
    for (const NdimArray<double>& item : list) {
        if (rows == 0) {
            cols = item.mShape.cols;
        } else if (item.mShape.cols != cols) {
            EIS_LOGE("row_stack fail. the list clos is not same.");
            return item;
        }
        rows += item.mShape.rows;
    }
    if (rows > UINT32_MAX) {
        EIS_LOGE("row_stack fail. %llu rows exceed the array limit.", static_cast<unsigned long long>(rows));
        return NdimArray<double>(0u);
    }
    NdimArray<double> result(static_cast<unsigned>(rows), cols);
    double* dst = result.data();
    if (dst == nullptr) {
        return NdimArray<double>(0u);
    }
    size_t offset = 0;
    for (const NdimArray<double>& item : list) {
        if (item.mSize == 0) {
            continue;
        }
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

NdimArray<double> hstack(const std::vector<NdimArray<double>>& list) {
    if (list.empty()) {
        return NdimArray<double>(0u);
    }
    uint32_t rows = list[0].mShape.rows;
    uint64_t cols = 0;
    for (const NdimArray<double>& item : list) {
        if (cols == 0) {
            rows = item.mShape.rows;
        } else if (item.mShape.rows != rows) {
            EIS_LOGE("column_stack fail. the list row is not same.");
            return item;
        }
        cols += item.mShape.cols;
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
        offset += item.mShape.cols;
    }
    return result;
}

}  // namespace zuvi
