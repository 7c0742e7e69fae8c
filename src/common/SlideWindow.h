// SlideWindow: a fixed-length window of the latest values, oldest first.
#ifndef RUVOV3_COMMON_SLIDEWINDOW_H
#define RUVOV3_COMMON_SLIDEWINDOW_H

#include <algorithm>
#include <cstddef>
#include <vector>

// Drops the first entry and appends value, keeping the length; reuses the storage of the dropped entry, so nothing
// is allocated. An empty window stays empty.
template <typename T>
void SlideWindow(std::vector<T>& window, const T& value) {
    if (window.empty()) return;
    std::rotate(window.begin(), window.begin() + 1, window.end());
    window.back() = value;
}

// The same window for histories slid many times between reads: its entries lie in storage of twice the length,
// a slide writes the new entry past the window's end and moves the window's start by one, and the window moves
// back to the front of the storage once every length + 1 slides. The entries stay contiguous, oldest first, and
// read as those of a vector slid by SlideWindow. Allocated once, at construction.
template <typename T>
class SlidingWindow {
  public:
    SlidingWindow(size_t length, const T& fill) : store_(2 * length, fill), length_(length) {}

    void Slide(const T& value) {
        if (length_ == 0) return;
        if (start_ + length_ == store_.size()) {
            std::copy(store_.begin() + static_cast<std::ptrdiff_t>(start_ + 1), store_.end(), store_.begin());
            start_ = 0;
            store_[length_ - 1] = value;
            return;
        }
        store_[start_ + length_] = value;
        ++start_;
    }

    size_t size() const { return length_; }
    bool empty() const { return length_ == 0; }
    T* data() { return store_.data() + start_; }
    const T* data() const { return store_.data() + start_; }
    T* begin() { return data(); }
    T* end() { return data() + length_; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + length_; }
    T& operator[](size_t i) { return data()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }
    T& back() { return data()[length_ - 1]; }
    const T& back() const { return data()[length_ - 1]; }

  private:
    std::vector<T> store_;
    size_t length_;
    size_t start_ = 0;
};

#endif
