// zuvi::append: flattened, by rows or by columns.
#include "core/eis/camera_path/numerical/append.h"

#include <cstdint>

#include "logging/EisLog.h"
#include "platform/securec/securec.h"

namespace zuvi {

namespace {

// Takes element counts and hands bytes to memcpy_s. dstElems is the room left from dst on, not the
// size of the whole array, so a part too large for it is refused instead of written past the end.
// On false the caller drops the partly filled result.
bool CopyPart(double* dst, size_t dstElems, const double* src, size_t srcElems) {
    size_t dstSize = sizeof(double) * dstElems;
    size_t srcSize = sizeof(double) * srcElems;
    errno_t ret = memcpy_s(dst, dstSize, src, srcSize);
    if (ret != EOK) {
        EIS_LOGE("append memory copy fail. ret=%d dstSize:%lu, srcSize=%lu", ret, static_cast<unsigned long>(dstSize),
                 static_cast<unsigned long>(srcSize));
        return false;
    }
    return true;
}

}  // namespace

NdimArray<double> append(const NdimArray<double>& a, const NdimArray<double>& b, Axis axis) {
    uint64_t rows = 0;
    uint64_t cols = 0;
    switch (axis) {
        case AXIS_FLAT:
            rows = 1;
            // Widened before the sum: 4,000,000,000 plus 500,000,000 elements would wrap to
            // 205,032,704 in 32 bits and pass the limit test below.
            cols = static_cast<uint64_t>(a.mSize) + b.mSize;
            break;
        case AXIS_ROW:
            // An empty array has shape 0 by 0, so it cannot be stacked with a filled one by rows
            // or columns; only AXIS_FLAT accepts that pair.
            if (a.mShape.cols != b.mShape.cols) {
                EIS_LOGE("row append fail cols1 != cols2\n");
                return NdimArray<double>(0u);
            }
            rows = static_cast<uint64_t>(a.mShape.rows) + b.mShape.rows;
            cols = a.mShape.cols;
            break;
        case AXIS_COL:
            if (a.mShape.rows != b.mShape.rows) {
                EIS_LOGE("row append fail rows1 != rows2\n");
                return NdimArray<double>(0u);
            }
            rows = a.mShape.rows;
            cols = static_cast<uint64_t>(a.mShape.cols) + b.mShape.cols;
            break;
        default:
            return NdimArray<double>(0u);
    }
    // Must come before the casts to unsigned, which would silently cut larger values. The product
    // of both is checked by the array's own allocation.
    if (rows > UINT32_MAX || cols > UINT32_MAX) {
        EIS_LOGE("append fail. result (%llu, %llu) exceeds the array limit", static_cast<unsigned long long>(rows),
                 static_cast<unsigned long long>(cols));
        return NdimArray<double>(0u);
    }
    NdimArray<double> result(static_cast<unsigned>(rows), static_cast<unsigned>(cols));
    // Reached when both inputs are empty or when the allocation failed; either way the caller gets
    // an empty array.
    if (result.mSize == 0 || result.mData == nullptr) {
        return result;
    }
    double* dst = result.mData;
    if (axis != AXIS_COL) {
        // Row-major storage: flattening and stacking rows both lay a's elements, then b's.
        if (a.mSize != 0 && !CopyPart(dst, result.mSize, a.mData, a.mSize)) {
            return NdimArray<double>(0u);
        }
        // b starts right after a's elements. An empty input is skipped because it has no storage
        // to copy from.
        if (b.mSize != 0 && !CopyPart(dst + a.mSize, result.mSize - a.mSize, b.mData, b.mSize)) {
            return NdimArray<double>(0u);
        }
        return result;
    }
    // Joining columns mixes the two inputs row by row, so each row needs two copies. With a = (1
    // 2; 3 4) and b = (5; 6), cols is 3 and the storage becomes 1 2 5 3 4 6.
    for (uint64_t r = 0; r < rows; ++r) {
        double* row = dst + r * cols;
        if (a.mSize != 0 && !CopyPart(row, cols, a.mData + r * a.mShape.cols, a.mShape.cols)) {
            return NdimArray<double>(0u);
        }
        if (b.mSize != 0 &&
            !CopyPart(row + a.mShape.cols, cols - a.mShape.cols, b.mData + r * b.mShape.cols, b.mShape.cols)) {
            return NdimArray<double>(0u);
        }
    }
    return result;
}

}  // namespace zuvi
