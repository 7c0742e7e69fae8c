// Dense row-major two-dimensional array that owns a deep copy of its elements; failures answer empty arrays.
#ifndef RUVOV3_CORE_EIS_CAMERA_PATH_NUMERICAL_ND_ARRAY_H
#define RUVOV3_CORE_EIS_CAMERA_PATH_NUMERICAL_ND_ARRAY_H

#include <cstdint>
#include <initializer_list>

namespace zuvi {

struct Shape {
    uint32_t rows;
    uint32_t cols;
};

// Row or column range. A negative start or stop has the dimension added once; the range runs from the
// smaller to the larger of the two (exclusive) in steps of step, which must be at least 1.
struct Slice {
    int32_t start;
    int32_t stop;
    int32_t step;
};

// T is double or int32. The int32 form offers construction, release, data, element access, renewArray and
// resizeFast; everything else exists for double only.
template <typename T>
class NdimArray {
  public:
    NdimArray(unsigned rows, unsigned cols);
    explicit NdimArray(unsigned n);
    NdimArray(std::initializer_list<double> values);
    NdimArray(const NdimArray& other);
    NdimArray(NdimArray&& other) noexcept;
    NdimArray& operator=(const NdimArray& other);
    NdimArray& operator=(NdimArray&& other) noexcept;
    ~NdimArray();

    // Null (after an error line) when the array has no storage.
    T* data() const;
    // Element i of the row-major storage; out of range or without storage: error line and the sentinel.
    T& at(int i);
    // Element (row, col), negative indexes wrapped once; out of range or without storage: error line and
    // the sentinel.
    T& call(int row, int col);
    const T& call(int row, int col) const;
    // Element (row, col) with the range check; out of range answers the first element after an error line,
    // an array without storage the sentinel.
    T* pos(int row, int col) const;
    T* begin(unsigned row);
    const T* cbegin(unsigned row) const;
    const T* cend(unsigned row) const;
    void fill(T value);
    // Inner product of row `row` with cols elements from other, accumulated from 0.0 in index order.
    double product(unsigned row, const double* other) const;

    void renewArray(const Shape& shape);
    NdimArray& resizeFast(unsigned rows, unsigned cols);

    NdimArray multi(double s) const;
    NdimArray add(double s) const;
    NdimArray add(const NdimArray& b) const;
    NdimArray transpose() const;
    NdimArray dot(const NdimArray& b) const;
    NdimArray call(int row, const Slice& cols) const;
    NdimArray call(const Slice& rows, const Slice& cols) const;

    Shape mShape;
    // rows x cols; requests beyond 32 bits are refused, so the count always fits.
    uint32_t mSize;
    T* mData;
    bool mOwnData;
    uint32_t mSpare;
    // Sentinel element: accessors of an array without storage, or given an index out of range, answer its
    // address; it reads -1 each time it is handed out, so writes through it are lost.
    mutable T mInvalid;

  private:
    bool hasStorage() const { return mSize != 0 && mData != nullptr; }
    void release();
    // Takes the shape and allocates rows x cols elements; false (array released) when the count is zero,
    // exceeds 32 bits or cannot be allocated.
    bool allocate(unsigned rows, unsigned cols);
    T& sentinel() const;
};

}  // namespace zuvi

#endif
