// Replacement of the non-throwing operator new that fails on request; every other allocation goes to the
// ordinary operator new, so allocation and release stay matched under the sanitizers.
#include "FailingNew.h"

#include <atomic>
#include <new>

namespace {
std::atomic<int> g_failAt{-1};
std::atomic<int> g_seen{0};
}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    const int index = g_seen.fetch_add(1);
    if (g_failAt.load() >= 0 && index == g_failAt.load()) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace configtest {

FailNothrowNew::FailNothrowNew(int n) {
    g_seen.store(0);
    g_failAt.store(n);
}

FailNothrowNew::~FailNothrowNew() { g_failAt.store(-1); }

int FailNothrowNew::Seen() const { return g_seen.load(); }

}  // namespace configtest
