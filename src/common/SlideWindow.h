// SlideWindow: a fixed-length window of the latest values, oldest first.
#ifndef RUVOV3_COMMON_SLIDEWINDOW_H
#define RUVOV3_COMMON_SLIDEWINDOW_H

#include <algorithm>
#include <vector>

// Drops the first entry and appends value, keeping the length; reuses the storage of the dropped entry, so nothing
// is allocated. An empty window stays empty.
template <typename T>
void SlideWindow(std::vector<T>& window, const T& value) {
    if (window.empty()) return;
    std::rotate(window.begin(), window.begin() + 1, window.end());
    window.back() = value;
}

#endif
