// zuvi::zeros and zuvi::identity.
#include "core/eis/camera_path/numerical/zeros.h"

#include <cstring>

#include "logging/EisLog.h"
#include "platform/securec/securec.h"

namespace zuvi {

// Makes arrays with known contents, either zeros or a unit diagonal on zeros. The in-place form
// clears a buffer that already fits and otherwise assigns a fresh zero array, so pointers into the
// old storage must not be kept across it.
NdimArray<double> zeros(unsigned rows, unsigned cols) {
    NdimArray<double> result(rows, cols);
    size_t bytes = sizeof(double) * result.mSize;
    errno_t ret = memset_s(result.data(), bytes, 0, bytes);
    if (ret != EOK) {
        EIS_LOGE("zeros memory set fail. ret=%d dstMax:%lu, count=%lu", ret, static_cast<unsigned long>(bytes),
                 static_cast<unsigned long>(bytes));
        return NdimArray<double>(0u);
    }
    return result;
}

void zerosInPlace(NdimArray<double>& dst, unsigned rows, unsigned cols) {
    // The product is taken in 64 bits because 65536 x 65536 would wrap to 0 in 32.
    if (dst.mData != nullptr && dst.mShape.rows == rows && dst.mShape.cols == cols &&
        static_cast<uint64_t>(dst.mSize) == static_cast<uint64_t>(rows) * cols && dst.mSize != 0) {
        // All-zero bytes are +0.0: the entries fill(0.0) writes, without its loop of stores.
        std::memset(dst.mData, 0, sizeof(double) * dst.mSize);
        return;
    }
    dst = zeros(rows, cols);
}

NdimArray<double> identity(unsigned n) {
    NdimArray<double> result(n);
    result.fill(0.0);
    // The second bound ends the loop early if the array holds fewer rows than requested.
    for (unsigned i = 0; i < n && i < result.mShape.rows; ++i) {
        result.call(static_cast<int>(i), static_cast<int>(i)) = 1.0;
    }
    return result;
}

}  // namespace zuvi
