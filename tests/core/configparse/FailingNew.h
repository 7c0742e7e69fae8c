// Makes a chosen non-throwing allocation of the test process fail, to reach the allocation-failure paths.
#ifndef RUVOV3_TESTS_CORE_CONFIGPARSE_FAILINGNEW_H
#define RUVOV3_TESTS_CORE_CONFIGPARSE_FAILINGNEW_H

namespace configtest {

// While alive, the n-th (0-based) `new (std::nothrow)` from now answers null; the others succeed.
class FailNothrowNew {
  public:
    explicit FailNothrowNew(int n);
    ~FailNothrowNew();
    FailNothrowNew(const FailNothrowNew&) = delete;
    FailNothrowNew& operator=(const FailNothrowNew&) = delete;
    // Non-throwing allocations seen since construction.
    int Seen() const;
};

}  // namespace configtest

#endif
