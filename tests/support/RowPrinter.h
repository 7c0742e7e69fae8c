// Printing of test-table rows, so that gtest shows a failing row (and the test list) as its case, never as raw bytes.
#ifndef RUVOV3_TESTS_SUPPORT_ROWPRINTER_H
#define RUVOV3_TESTS_SUPPORT_ROWPRINTER_H

#include <ostream>

namespace ruvov3test {

// The row's `name` member, a C string or a std::string.
template <typename Row>
void PrintRowName(const Row& row, std::ostream* os) {
    *os << row.name;
}

}  // namespace ruvov3test

// The gtest printer of a row type with a `name` member; written beside the row type, in its namespace, where
// gtest's lookup finds it.
#define RUVOV3_PRINT_ROW_BY_NAME(Row) \
    [[maybe_unused]] void PrintTo(const Row& row, std::ostream* os) { ::ruvov3test::PrintRowName(row, os); }

#endif
