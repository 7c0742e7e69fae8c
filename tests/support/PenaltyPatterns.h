// Difference-penalty matrices Dk'Dk of a path of n samples, rebuilt from their published row patterns.
#ifndef RUVOV3_TESTS_SUPPORT_PENALTYPATTERNS_H
#define RUVOV3_TESTS_SUPPORT_PENALTYPATTERNS_H

#include <vector>

namespace ruvov3test {

// Row-major n x n matrix of order 1 to 4: rows 0.. start at column 0, rows ..n-1 end at column n-1, middle rows
// are centred on their diagonal; every other entry 0.
std::vector<double> PatternPenalty(int order, int n);

}  // namespace ruvov3test

#endif
