// SlidingWindow against a vector slid by SlideWindow: the same entries in the same places after every slide,
// across the moves back to the front of the storage, with entries written through the window between slides.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "common/SlideWindow.h"
#include "support/RowPrinter.h"

namespace {

using Entry = std::array<double, 3>;

struct SlideCase {
    const char* name;
    size_t length;
    int slides;
    int writeEvery;  // 0: no writes through the window; k: every k-th slide, entry k % length is rewritten
};
RUVOV3_PRINT_ROW_BY_NAME(SlideCase)

class SlidingWindowSame : public ::testing::TestWithParam<SlideCase> {};

void ExpectSameEntries(const SlidingWindow<Entry>& window, const std::vector<Entry>& plain, int step) {
    ASSERT_EQ(window.size(), plain.size()) << "slide " << step;
    ASSERT_EQ(window.empty(), plain.empty()) << "slide " << step;
    ASSERT_EQ(static_cast<size_t>(window.end() - window.begin()), plain.size()) << "slide " << step;
    for (size_t i = 0; i < plain.size(); ++i) {
        ASSERT_EQ(std::memcmp(&window[i], &plain[i], sizeof(Entry)), 0) << "slide " << step << " entry " << i;
        ASSERT_EQ(window.data() + i, &window[i]) << "slide " << step << " entry " << i;
    }
    if (!plain.empty()) {
        ASSERT_EQ(std::memcmp(&window.back(), &plain.back(), sizeof(Entry)), 0) << "slide " << step;
    }
}

TEST_P(SlidingWindowSame, ReadsAsTheSlidVector) {
    const SlideCase& row = GetParam();
    const Entry fill{0.0, -0.0, 1.5};
    SlidingWindow<Entry> window(row.length, fill);
    std::vector<Entry> plain(row.length, fill);
    ExpectSameEntries(window, plain, 0);
    for (int s = 1; s <= row.slides; ++s) {
        const Entry value{static_cast<double>(s), -static_cast<double>(s) * 0.25, 1.0 / s};
        window.Slide(value);
        SlideWindow(plain, value);
        if (row.writeEvery > 0 && s % row.writeEvery == 0 && row.length > 0) {
            const size_t at = static_cast<size_t>(s) % row.length;
            const Entry written{-1.0 * s, 2.0 * s, 0.5};
            window[at] = written;
            plain[at] = written;
        }
        ExpectSameEntries(window, plain, s);
    }
}

const SlideCase kSlideCases[] = {
    {"EmptyStaysEmpty", 0, 5, 0},
    {"OneEntry", 1, 7, 0},
    {"TwoEntriesAcrossSeveralMoves", 2, 11, 0},
    {"FiveEntriesWrittenBetween", 5, 23, 3},
    {"HistoryLengthAcrossTwoMoves", 150, 320, 0},
    {"HistoryLengthWrittenThrough", 150, 460, 7},
};
INSTANTIATE_TEST_SUITE_P(Sequences, SlidingWindowSame, ::testing::ValuesIn(kSlideCases),
                         [](const ::testing::TestParamInfo<SlideCase>& p) { return std::string(p.param.name); });

}  // namespace
