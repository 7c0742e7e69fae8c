// Difference-penalty matrices from their row patterns.
#include "support/PenaltyPatterns.h"

#include <cstddef>

namespace ruvov3test {

namespace {

// One edge row: (row, first column, values); negative indexes count from n.
struct RowPattern {
    int row;
    int start;
    std::vector<double> values;
};

}  // namespace

std::vector<double> PatternPenalty(int order, int n) {
    // Indexed by order - 1. Each set lists the first and last order rows, the last ones being the
    // first ones reversed in both directions.
    static const std::vector<std::vector<RowPattern>> kEdges = {
        {{0, 0, {1, -1}}, {-1, -2, {-1, 1}}},
        {{0, 0, {1, -2, 1}}, {1, 0, {-2, 5, -4, 1}}, {-2, -4, {1, -4, 5, -2}}, {-1, -3, {1, -2, 1}}},
        {{0, 0, {1, -3, 3, -1}},
         {1, 0, {-3, 10, -12, 6, -1}},
         {2, 0, {3, -12, 19, -15, 6, -1}},
         {-3, -6, {-1, 6, -15, 19, -12, 3}},
         {-2, -5, {-1, 6, -12, 10, -3}},
         {-1, -4, {-1, 3, -3, 1}}},
        {{0, 0, {1, -4, 6, -4, 1}},
         {1, 0, {-4, 17, -28, 22, -8, 1}},
         {2, 0, {6, -28, 53, -52, 28, -8, 1}},
         {3, 0, {-4, 22, -52, 69, -56, 28, -8, 1}},
         {-4, -8, {1, -8, 28, -56, 69, -52, 22, -4}},
         {-3, -7, {1, -8, 28, -52, 53, -28, 6}},
         {-2, -6, {1, -8, 22, -28, 17, -4}},
         {-1, -5, {1, -4, 6, -4, 1}}},
    };
    // Each middle row holds the products of the difference stencil with its own shifts: for order
    // 2, the stencil 1, -2, 1 gives 1 + 4 + 1 = 6 on the diagonal, -2 - 2 = -4 beside it and 1 at
    // the ends.
    static const std::vector<std::vector<double>> kMiddle = {
        {-1, 2, -1}, {1, -4, 6, -4, 1}, {-1, 6, -15, 20, -15, 6, -1}, {1, -8, 28, -56, 70, -56, 28, -8, 1}};
    std::vector<double> m(static_cast<size_t>(n * n), 0.0);
    auto place = [&](int row, int start, const std::vector<double>& values) {
        for (size_t j = 0; j < values.size(); ++j) m[static_cast<size_t>(row * n + start) + j] = values[j];
    };
    // With order 2 and n = 10 this fills rows 2 to 7, row 2 from column 0 and row 7 up to column
    // 9. n must be at least 2 * order, the width of the widest edge row; a smaller n would put
    // values outside their row.
    for (int i = order; i < n - order; ++i) place(i, i - order, kMiddle[order - 1]);
    for (const RowPattern& p : kEdges[order - 1]) {
        place(p.row < 0 ? p.row + n : p.row, p.start < 0 ? p.start + n : p.start, p.values);
    }
    return m;
}

}  // namespace ruvov3test
