// zuvi::NdimArray: construction, release, element access, in-place renewal and the operations that build arrays.
#include "core/eis/camera_path/numerical/nd_array.h"

#include <cstdint>
#include <new>
#include <utility>

#include "logging/EisLog.h"
#include "platform/securec/securec.h"

namespace zuvi {

namespace {

// Printed in place of a size for a request whose element count does not fit in 32 bits.
constexpr int kOversizeMark = -1;

// Element count of a slice of [low, high) with step >= 1: every visited index gets a slot.
uint32_t SliceCount(int64_t low, int64_t high, int64_t step) {
    // Rounds up: 0 to 5 with step 2 gives (5 + 1) / 2 = 3 slots for indexes 0, 2 and 4, and low
    // equal to high gives 0. A step of 0 would divide by zero, so both slice calls reject steps
    // below 1 first.
    return static_cast<uint32_t>((high - low + step - 1) / step);
}

// Row and column failures are kept apart so that the caller can log which index was out.
enum IndexCheck { kInRange, kRowOut, kColOut };

// Row-major offset of (row, col) with negative indexes wrapped once; valid rows are -(rows - 1) .. rows - 1,
// likewise columns.
IndexCheck Locate(const Shape& shape, int row, int col, int64_t* offset) {
    // Widened to 64 bits so that negating the smallest int and multiplying by cols cannot
    // overflow.
    int64_t r = row;
    int64_t c = col;
    const int64_t rows = shape.rows;
    const int64_t cols = shape.cols;
    // With 3 rows, -1 becomes row 2 and -2 becomes row 1, but -3 is refused because its magnitude
    // exceeds 2. An empty array has 0 rows, so every index fails here. The row is tested first and
    // is the one reported when both are out.
    if ((r < 0 ? -r : r) > rows - 1) return kRowOut;
    if ((c < 0 ? -c : c) > cols - 1) return kColOut;
    if (r < 0) r += rows;
    if (c < 0) c += cols;
    *offset = r * cols + c;
    return kInRange;
}

// Normalised slice over a dimension of dim indexes: low <= high.
void NormaliseSlice(const Slice& s, uint32_t dim, int64_t* low, int64_t* high) {
    // A negative bound counts from the end, then the two are put in order: dim 5 with start -2 and
    // stop 1 gives 3 and 1, so the slice runs over [1, 3). Bounds are not clamped to dim; indexes
    // outside are left to pos().
    int64_t a = s.start < 0 ? static_cast<int64_t>(s.start) + dim : s.start;
    int64_t b = s.stop < 0 ? static_cast<int64_t>(s.stop) + dim : s.stop;
    *low = a < b ? a : b;
    *high = a < b ? b : a;
}

}  // namespace

// Overwrites mData without freeing it, so the array must hold no storage of its own when this is
// called. Constructors start with null and renewArray() releases first. Returns false for a count
// of zero as well as for a failure, and the array is then 0 by 0.
template <typename T>
bool NdimArray<T>::allocate(unsigned rows, unsigned cols) {
    mShape = Shape{rows, cols};
    mSpare = 0;
    mOwnData = true;
    uint64_t count = static_cast<uint64_t>(rows) * cols;
    // Checked on the 64-bit product: 70,000 by 70,000 is 4,900,000,000 elements, which mSize
    // cannot hold.
    if (count > UINT32_MAX) {
        release();
        return false;
    }
    mSize = static_cast<uint32_t>(count);
    // The nothrow form reports failure as null instead of an exception. Elements are left
    // uninitialised, so they must be written before they are read.
    mData = mSize == 0 ? nullptr : new (std::nothrow) T[mSize];
    if (mData == nullptr) {
        release();
        return false;
    }
    return true;
}

// Leaves the elements unset; resizeFast() or fill() gives them a value. A size of zero also takes
// the logging path and yields the empty array.
template <typename T>
NdimArray<T>::NdimArray(unsigned rows, unsigned cols)
    : mShape{0, 0}, mSize(0), mData(nullptr), mOwnData(false), mSpare(0), mInvalid(-1) {
    uint64_t count = static_cast<uint64_t>(rows) * cols;
    if (!allocate(rows, cols)) {
        EIS_LOGE("NdimArray new fail. mSize=%d\n", count > INT32_MAX ? kOversizeMark : static_cast<int>(count));
    }
}

// Builds a square n by n array, not a list of n elements. With 0u it is the empty array that the
// operations return on failure.
template <typename T>
NdimArray<T>::NdimArray(unsigned n) : NdimArray(n, n) {}

// Builds a single row. The bytes of the doubles are copied without conversion, which needs T to be
// double; the int instantiation leaves this constructor out.
template <typename T>
NdimArray<T>::NdimArray(std::initializer_list<double> values)
    : mShape{0, 0}, mSize(0), mData(nullptr), mOwnData(false), mSpare(0), mInvalid(-1) {
    uint64_t count = values.size();
    if (count > UINT32_MAX || !allocate(1, static_cast<unsigned>(count))) {
        EIS_LOGE("NdimArray new fail. mSize=%d\n", count > INT32_MAX ? kOversizeMark : static_cast<int>(count));
        return;
    }
    errno_t ret = memcpy_s(mData, sizeof(T) * mSize, values.begin(), sizeof(double) * values.size());
    if (ret != EOK) {
        EIS_LOGE("NdimArray copy data fail. ret=%d\n", ret);
        release();
    }
}

// The copy gets storage of its own even when other does not own what it points to.
template <typename T>
NdimArray<T>::NdimArray(const NdimArray& other)
    : mShape(other.mShape), mSize(other.mSize), mData(nullptr), mOwnData(true), mSpare(other.mSpare), mInvalid(-1) {
    mData = mSize == 0 ? nullptr : new (std::nothrow) T[mSize];
    // Only a failed allocation is reported here; a source without storage reports itself through data().
    if (mSize != 0 && mData == nullptr) {
        EIS_LOGE("NdimArray new fail. \n");
    }
    const T* src = other.data();
    // Copying an array without storage, or running out of memory, ends in an empty array;
    // release() also resets the shape and size taken over above.
    if (mData == nullptr || src == nullptr) {
        release();
        return;
    }
    errno_t ret = memcpy_s(mData, sizeof(T) * mSize, src, sizeof(T) * other.mSize);
    if (ret != EOK) {
        EIS_LOGE("NdimArray copy data fail. ret=%d\n", ret);
        release();
    }
}

// Takes over the pointer together with the ownership flag, so storage that other did not own is
// not freed by this array either.
template <typename T>
NdimArray<T>::NdimArray(NdimArray&& other) noexcept
    : mShape(other.mShape),
      mSize(other.mSize),
      mData(other.mData),
      mOwnData(other.mOwnData),
      mSpare(other.mSpare),
      mInvalid(-1) {
    // Pointer and flag must be cleared before release(), which would otherwise free the storage
    // just taken over. release() then only resets other's shape and size.
    other.mData = nullptr;
    other.mOwnData = false;
    other.release();
}

// Through the copy constructor, so a copy reports its failures in one place and under one name.
template <typename T>
NdimArray<T>& NdimArray<T>::operator=(const NdimArray& other) {
    if (this != &other) {
        // The copy is complete before the old storage goes. If copying fails, the move leaves this
        // array empty rather than with its former contents.
        NdimArray copy(other);
        *this = std::move(copy);
    }
    return *this;
}

template <typename T>
NdimArray<T>& NdimArray<T>::operator=(NdimArray&& other) noexcept {
    // Without this test, moving an array onto itself would free its storage in release() and then
    // lose the contents.
    if (this != &other) {
        release();
        mShape = other.mShape;
        mSize = other.mSize;
        mData = other.mData;
        mOwnData = other.mOwnData;
        mSpare = other.mSpare;
        other.mData = nullptr;
        other.mOwnData = false;
        other.release();
    }
    return *this;
}

template <typename T>
NdimArray<T>::~NdimArray() {
    release();
}

// Can be called repeatedly: the pointer is null after the first call. Storage that is not owned is
// only let go, never deleted.
template <typename T>
void NdimArray<T>::release() {
    if (mOwnData && mData != nullptr) {
        delete[] mData;
    }
    mData = nullptr;
    mSize = 0;
    mOwnData = false;
    mShape = Shape{0, 0};
}

template <typename T>
T& NdimArray<T>::sentinel() const {
    // Set again on each call because callers get a writable reference and may have stored
    // something in it. A write through a failed access therefore ends here and not in the array.
    // Const methods write this member too.
    mInvalid = static_cast<T>(-1);
    return mInvalid;
}

template <typename T>
T* NdimArray<T>::data() const {
    if (!hasStorage()) {
        EIS_LOGE("get data fail. Array is null. \n");
        return nullptr;
    }
    return mData;
}

// Indexes the flat row-major storage. Negative indexes are refused here, while call() wraps them.
template <typename T>
T& NdimArray<T>::at(int i) {
    if (!hasStorage()) {
        EIS_LOGE("get at fail. Array is null. \n");
        return sentinel();
    }
    if (i < 0 || static_cast<uint32_t>(i) >= mSize) {
        EIS_LOGE("at fail . inIndex %d is out of array size %u\n", i, mSize);
        return sentinel();
    }
    return mData[i];
}

// Reads one element by row and column, with negative indexes counted from the end. A failed access
// gives -1, which looks like an ordinary value to a caller that does not check the range itself.
template <typename T>
const T& NdimArray<T>::call(int row, int col) const {
    if (!hasStorage()) {
        EIS_LOGE("get call fail. Array is null. \n");
        return sentinel();
    }
    int64_t offset = 0;
    switch (Locate(mShape, row, col, &offset)) {
        case kRowOut:
            EIS_LOGE("call fail . inRowIndex is greater than array rows\n");
            return sentinel();
        case kColOut:
            EIS_LOGE("call fail . inColIndex is greater than array cols\n");
            return sentinel();
        default:
            return mData[offset];
    }
}

template <typename T>
T& NdimArray<T>::call(int row, int col) {
    // Shares the const version's checks. Removing const is allowed because this overload runs only
    // on a non-const array.
    return const_cast<T&>(static_cast<const NdimArray&>(*this).call(row, col));
}

// Differs from call() on a bad index: the result is the address of element 0, not of the sentinel.
// Without storage it points to the sentinel, where only one element may be read.
template <typename T>
T* NdimArray<T>::pos(int row, int col) const {
    if (!hasStorage()) {
        return &sentinel();
    }
    int64_t offset = 0;
    switch (Locate(mShape, row, col, &offset)) {
        case kRowOut:
            EIS_LOGE("pos fail . inRowIndex is greater than array rows\n");
            return mData;
        case kColOut:
            EIS_LOGE("pos fail . inColIndex is greater than array cols\n");
            return mData;
        default:
            return mData + offset;
    }
}

// A row that is out of range gives the start of row 0, so the pointer alone does not tell the
// caller that the row was refused.
template <typename T>
T* NdimArray<T>::begin(unsigned row) {
    if (!hasStorage()) {
        EIS_LOGE("get begin fail. Array is null. \n");
        return nullptr;
    }
    if (row >= mShape.rows) {
        EIS_LOGE("begin fail . inRow is greater than array rows\n");
        return mData;
    }
    return mData + static_cast<uint64_t>(row) * mShape.cols;
}

template <typename T>
const T* NdimArray<T>::cbegin(unsigned row) const {
    if (!hasStorage()) {
        EIS_LOGE("get cbegin fail. Array is null. \n");
        return mData;
    }
    if (row >= mShape.rows) {
        EIS_LOGE("cbegin fail . inRow is greater than array rows\n");
        return mData;
    }
    return mData + static_cast<uint64_t>(row) * mShape.cols;
}

// Points one past the row's last element. For a row out of range both this and cbegin() return
// mData, so a loop between them runs zero times.
template <typename T>
const T* NdimArray<T>::cend(unsigned row) const {
    if (!hasStorage()) {
        EIS_LOGE("get cend fail. Array is null. \n");
        return mData;
    }
    if (row >= mShape.rows) {
        EIS_LOGE("cend fail . inRow is greater than array rows\n");
        return mData;
    }
    return mData + (static_cast<uint64_t>(row) + 1) * mShape.cols;
}

template <typename T>
void NdimArray<T>::fill(T value) {
    if (!hasStorage()) {
        EIS_LOGE("get fill fail. Array is null. \n");
        return;
    }
    for (uint32_t i = 0; i < mSize; ++i) {
        mData[i] = value;
    }
}

// other must hold at least mShape.cols values; its length cannot be checked here. dot() meets this
// by passing rows of the transposed right operand. A refused call gives 0.0, the same as a genuine
// zero sum.
template <typename T>
double NdimArray<T>::product(unsigned row, const double* other) const {
    if (!hasStorage() || other == nullptr || row >= mShape.rows) {
        EIS_LOGE("get product fail. Array is null. \n");
        return 0.0;
    }
    const T* a = mData + static_cast<uint64_t>(row) * mShape.cols;
    double sum = 0.0;
    for (uint32_t i = 0; i < mShape.cols; ++i) {
        sum += a[i] * other[i];
    }
    return sum;
}

template <typename T>
void NdimArray<T>::renewArray(const Shape& shape) {
    // Has to come before allocate(), which would overwrite the pointer and leak the old storage.
    // The former contents are gone even when the new size is the same or the allocation fails.
    release();
    uint64_t count = static_cast<uint64_t>(shape.rows) * shape.cols;
    if (!allocate(shape.rows, shape.cols)) {
        EIS_LOGE("NdimArray renewArray fail. mSize=%u\n",
                 count > UINT32_MAX ? static_cast<unsigned>(UINT32_MAX) : static_cast<unsigned>(count));
    }
}

// Keeps none of the old elements: the storage is renewed and then set to zero.
template <typename T>
NdimArray<T>& NdimArray<T>::resizeFast(unsigned rows, unsigned cols) {
    renewArray(Shape{rows, cols});
    if (!hasStorage()) {
        EIS_LOGE("get resizeFast fail. Array is null. \n");
        return *this;
    }
    for (uint32_t i = 0; i < mSize; ++i) {
        mData[i] = 0;
    }
    return *this;
}

template <typename T>
NdimArray<T> NdimArray<T>::multi(double s) const {
    // Works on a copy, so this array stays as it is. If the copy could not be made, its mSize is 0
    // and the loop below does nothing.
    NdimArray result(*this);
    if (!hasStorage()) {
        EIS_LOGE("get multi fail. Array is null. \n");
        return result;
    }
    for (uint32_t i = 0; i < result.mSize; ++i) {
        result.mData[i] *= s;
    }
    return result;
}

template <typename T>
NdimArray<T> NdimArray<T>::add(double s) const {
    NdimArray result(*this);
    if (!hasStorage()) {
        EIS_LOGE("get add2 fail. Array is null. \n");
        return result;
    }
    for (uint32_t i = 0; i < result.mSize; ++i) {
        result.mData[i] += s;
    }
    return result;
}

template <typename T>
NdimArray<T> NdimArray<T>::add(const NdimArray& b) const {
    NdimArray result(*this);
    if (!hasStorage()) {
        EIS_LOGE("get add1 fail. Array is null. \n");
        return result;
    }
    // A mismatch returns an unchanged copy of this array, not an empty one, so the caller cannot
    // tell it from a sum by looking at the size.
    if (mShape.rows != b.mShape.rows || mShape.cols != b.mShape.cols) {
        EIS_LOGE("Array operator+ dimensions do not match.");
        return result;
    }
    const T* other = b.data();
    // b can lack storage, or the copy of this array can have failed; the result then goes back
    // without any addition.
    if (other == nullptr || !result.hasStorage()) {
        return result;
    }
    for (uint32_t i = 0; i < result.mSize; ++i) {
        result.mData[i] += other[i];
    }
    return result;
}

template <typename T>
NdimArray<T> NdimArray<T>::transpose() const {
    if (!hasStorage()) {
        EIS_LOGE("get transpose fail. Array is null. \n");
        return NdimArray(0u);
    }
    NdimArray result(mShape.cols, mShape.rows);
    if (!result.hasStorage()) {
        return result;
    }
    for (uint32_t r = 0; r < mShape.rows; ++r) {
        for (uint32_t c = 0; c < mShape.cols; ++c) {
            // Element (r, c) moves to (c, r) in an array whose rows are mShape.rows long. For a 2
            // by 3 source, (0, 2) at offset 2 goes to 2 * 2 + 0 = 4.
            result.mData[static_cast<uint64_t>(c) * mShape.rows + r] =
                mData[static_cast<uint64_t>(r) * mShape.cols + c];
        }
    }
    return result;
}

template <typename T>
NdimArray<T> NdimArray<T>::dot(const NdimArray& b) const {
    if (!hasStorage()) {
        EIS_LOGE("get dot fail. Array is null. \n");
        return NdimArray(0u);
    }
    bool sameShape = mShape.rows == b.mShape.rows && mShape.cols == b.mShape.cols;
    // Two vectors of the same shape give their inner product as a 1 by 1 array: (1 2 3) with (4 5
    // 6) is 4 + 10 + 18 = 32. This is tested before the matrix rule, which would refuse such a
    // pair because 3 columns do not match 1 row.
    if (sameShape && (mShape.rows == 1 || mShape.cols == 1)) {
        const T* other = b.data();
        if (other == nullptr) {
            return NdimArray(0u);
        }
        NdimArray result(1u, 1u);
        if (!result.hasStorage()) {
            return result;
        }
        double sum = 0.0;
        for (uint32_t i = 0; i < mSize; ++i) {
            sum += mData[i] * other[i];
        }
        result.mData[0] = sum;
        return result;
    }
    if (mShape.cols != b.mShape.rows || !b.hasStorage()) {
        EIS_LOGE("the input is invalid, can not dot.\n");
        return NdimArray(0u);
    }
    // Turns b's columns into contiguous rows, so product() can walk each one directly. A row of bt
    // has b.mShape.rows values, which the test above made equal to this array's columns.
    NdimArray bt = b.transpose();
    if (!bt.hasStorage()) {
        return NdimArray(0u);
    }
    NdimArray result(mShape.rows, b.mShape.cols);
    if (!result.hasStorage()) {
        return result;
    }
    for (uint32_t j = 0; j < mShape.rows; ++j) {
        for (uint32_t i = 0; i < b.mShape.cols; ++i) {
            // Entry (j, i) is row j of this array times column i of b, read as row i of bt.
            result.mData[static_cast<uint64_t>(j) * b.mShape.cols + i] =
                product(j, bt.mData + static_cast<uint64_t>(i) * bt.mShape.cols);
        }
    }
    return result;
}

// Returns a new 1 by n array with the selected columns of one row; changing it does not affect
// this array.
template <typename T>
NdimArray<T> NdimArray<T>::call(int row, const Slice& cols) const {
    if (!hasStorage()) {
        EIS_LOGE("get call fail. Array is null. \n");
        return NdimArray(0u);
    }
    if (cols.step < 1) {
        EIS_LOGE("call fail . slice step %d is below 1\n", cols.step);
        return NdimArray(0u);
    }
    int64_t low = 0;
    int64_t high = 0;
    NormaliseSlice(cols, mShape.cols, &low, &high);
    // A slice whose two bounds are equal has no slots and comes back as an empty array.
    NdimArray result(1u, SliceCount(low, high, cols.step));
    if (!result.hasStorage()) {
        return result;
    }
    uint32_t k = 0;
    for (int64_t c = low; c < high && k < result.mSize; c += cols.step) {
        // pos() wraps a negative row and also handles bad indexes: a column beyond the last one
        // yields element 0 of the array instead of stopping the slice.
        result.mData[k++] = *pos(row, static_cast<int>(c));
    }
    return result;
}

template <typename T>
NdimArray<T> NdimArray<T>::call(const Slice& rows, const Slice& cols) const {
    if (!hasStorage()) {
        EIS_LOGE("get call fail. Array is null. \n");
        return NdimArray(0u);
    }
    if (rows.step < 1 || cols.step < 1) {
        EIS_LOGE("call fail . slice step (%d, %d) is below 1\n", rows.step, cols.step);
        return NdimArray(0u);
    }
    int64_t rowLow = 0;
    int64_t rowHigh = 0;
    int64_t colLow = 0;
    int64_t colHigh = 0;
    NormaliseSlice(rows, mShape.rows, &rowLow, &rowHigh);
    NormaliseSlice(cols, mShape.cols, &colLow, &colHigh);
    // In a 4 by 5 array, rows 0 to 4 with step 2 give (4 + 1) / 2 = 2 and columns 1 to 5 with step
    // 3 give (4 + 2) / 3 = 2. The result holds rows 0 and 2 at columns 1 and 4.
    uint32_t k1 = SliceCount(rowLow, rowHigh, rows.step);
    uint32_t k2 = SliceCount(colLow, colHigh, cols.step);
    NdimArray result(k1, k2);
    if (!result.hasStorage()) {
        return result;
    }
    uint32_t i = 0;
    for (int64_t r = rowLow; r < rowHigh && i < k1; r += rows.step, ++i) {
        uint32_t j = 0;
        for (int64_t c = colLow; c < colHigh && j < k2; c += cols.step, ++j) {
            // The result is packed with k2 values per row: in the 4 by 5 example, source element
            // (2, 4) at offset 14 goes to slot 1 * 2 + 1 = 3.
            result.mData[static_cast<uint64_t>(i) * k2 + j] = *pos(static_cast<int>(r), static_cast<int>(c));
        }
    }
    return result;
}

// The member definitions live in this source file, so the types used elsewhere must be
// instantiated here. This line covers every member for double.
template class NdimArray<double>;

// The integer windows use construction, release, data, element access and in-place renewal only.
template NdimArray<int>::NdimArray(unsigned, unsigned);
// Another member needed for int must get a line of its own in this list, or its callers in other
// source files will not link.
template NdimArray<int>::NdimArray(unsigned);
template NdimArray<int>::NdimArray(const NdimArray<int>&);
template NdimArray<int>::NdimArray(NdimArray<int>&&) noexcept;
template NdimArray<int>& NdimArray<int>::operator=(const NdimArray<int>&);
template NdimArray<int>& NdimArray<int>::operator=(NdimArray<int>&&) noexcept;
template NdimArray<int>::~NdimArray();
template int* NdimArray<int>::data() const;
template int& NdimArray<int>::at(int);
template int& NdimArray<int>::call(int, int);
template const int& NdimArray<int>::call(int, int) const;
template int* NdimArray<int>::pos(int, int) const;
template int* NdimArray<int>::begin(unsigned);
template const int* NdimArray<int>::cbegin(unsigned) const;
template const int* NdimArray<int>::cend(unsigned) const;
template void NdimArray<int>::fill(int);
template void NdimArray<int>::renewArray(const Shape&);
template NdimArray<int>& NdimArray<int>::resizeFast(unsigned, unsigned);

}  // namespace zuvi
