// MThread pool: creation options (names, affinity, nice value), hand-over and waiting, destroy while
// busy, refused worker numbers, and the failure paths that can be reached.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "common/MemoryHelpers.h"
#include "common/mthread.h"
#include "logging/EisLog.h"
#include "support/LogCapture.h"

namespace {

using std::chrono::milliseconds;

// Long enough that the controlling thread reaches its next step while the job still runs.
constexpr milliseconds kSlowJob(300);

// What a job saw on its worker.
struct WorkerView {
    // Raised last in Observe, once the plain fields below are filled. Those fields carry no lock
    // of their own, so a test may read them only after MThread_Clean, or after a run on its own
    // thread.
    std::atomic<int> runs{0};
    int index = -1;
    std::string name;
    uint32_t mask = 0;  // cores 0 to 31
    // 99 lies outside the nice range of -20 to 19, so a view that no job filled cannot pass for a
    // real reading.
    int nice = 99;
    pthread_t self{};
};

struct Views {
    // Observe indexes this array without a bounds check, so a pool used with it may hold at most
    // 16 workers; the largest here has nine.
    WorkerView worker[16];
};

// Each worker writes only the view of its own index, so jobs running at the same time share one
// Views without a lock.
void Observe(void* user, int index) {
    WorkerView& v = static_cast<Views*>(user)->worker[index];
    v.index = index;
    // Linux thread names take up to 16 bytes with the terminator, and pthread_getname_np refuses a
    // smaller buffer.
    char name[32] = {0};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    v.name = name;
    cpu_set_t set;
    CPU_ZERO(&set);
    // Pid 0 means the calling thread, so this reads the worker's own affinity and not that of the
    // test thread.
    sched_getaffinity(0, sizeof(set), &set);
    v.mask = 0;
    for (int c = 0; c < 32; ++c) {
        // Bit c stands for core c: cores 4 to 7 give 0x10 + 0x20 + 0x40 + 0x80 = 0xF0.
        if (CPU_ISSET(c, &set)) v.mask |= 1u << c;
    }
    // Linux keeps the nice value per thread, so the kernel thread id is passed; the process id
    // would answer for the main thread.
    v.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    v.self = pthread_self();
    v.runs.fetch_add(1);
}

// Restores the calling thread's affinity, which bindCoreMode 1 and MThreadBind change.
class AffinityGuard {
  public:
    AffinityGuard() { sched_getaffinity(0, sizeof(saved_), &saved_); }
    ~AffinityGuard() { sched_setaffinity(0, sizeof(saved_), &saved_); }
    // Asks the kernel afresh each time and leaves saved_ alone, so a test can check a binding
    // while the guard still holds the mask to restore.
    uint32_t Current() const {
        cpu_set_t set;
        CPU_ZERO(&set);
        sched_getaffinity(0, sizeof(set), &set);
        uint32_t m = 0;
        for (int c = 0; c < 32; ++c) {
            if (CPU_ISSET(c, &set)) m |= 1u << c;
        }
        return m;
    }

  private:
    cpu_set_t saved_;
};

// The masks name cores 0 to 7; they must all be open to this process.
bool HasEightCores() {
    // Looks at the affinity mask and not at the number of cores in the machine, so a process
    // confined to fewer cores skips the mask tests instead of failing them.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return false;
    for (int c = 0; c < 8; ++c) {
        if (!CPU_ISSET(c, &set)) return false;
    }
    return true;
}

// One pool to create and what its workers should report. With nullAttr set, the mode, priority and
// name of the row are not passed on.
struct CreateCase {
    const char* name;
    bool nullAttr;
    int bindCoreMode;
    int highPriority;
    const char* threadName;
    int threads;
    std::vector<uint32_t> masks;  // per worker
    int nice;
};
// GoogleTest picks this up by argument lookup and prints the row's name in its messages instead of
// the raw bytes.
void PrintTo(const CreateCase& row, std::ostream* os) { *os << row.name; }

class MThreadCreate : public ::testing::TestWithParam<CreateCase> {};

TEST_P(MThreadCreate, WorkersTakeNameAffinityAndNiceValue) {
    const CreateCase& c = GetParam();
    if (!HasEightCores()) GTEST_SKIP() << "the core masks name cores 0 to 7";
    // Must stand before MThread_Create: mode 1 rebinds the creating thread, and without the
    // restore later tests in this process would inherit 0xF0 and HasEightCores would skip them.
    AffinityGuard guard;
    const MThreadAttr attr = {c.bindCoreMode, c.highPriority, c.threadName};
    // Opened before the pool exists so that a refused priority, which is looked up by its log line
    // further down, is not missed.
    ruvov3test::LogCapture capture;
    int created = -1;
    MThreadPool* pool = MThread_Create(c.threads, c.nullAttr ? nullptr : &attr, &created);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(created, c.threads);
    EXPECT_EQ(pool->count, c.threads);
    if (c.bindCoreMode == 1) {
        EXPECT_EQ(guard.Current(), 0xF0u);  // the creating thread too
    }
    Views views;
    // All jobs are handed over before the first wait, so the workers can run side by side.
    for (int i = 0; i < c.threads; ++i) EXPECT_EQ(MThread_Boot(pool, i, &Observe, &views), 0);
    // These waits make it valid to read the plain fields of the views below.
    for (int i = 0; i < c.threads; ++i) EXPECT_EQ(MThread_Clean(pool, i), 0);
    for (int i = 0; i < c.threads; ++i) {
        const WorkerView& v = views.worker[i];
        EXPECT_EQ(v.runs.load(), 1) << i;
        EXPECT_EQ(v.index, i);
        EXPECT_EQ(v.name, c.nullAttr ? "eNorva_Algo" : c.threadName) << i;
        EXPECT_EQ(v.mask, c.masks[i]) << i;
        EXPECT_FALSE(pthread_equal(v.self, pthread_self()));
        // Without the privilege for -20 the worker logs and keeps its inherited value.
        const bool refused = capture.Count("Set Priority for Thread " + std::to_string(i) + " failed") == 1;
        // A refused worker is expected at 0, which holds only if the test process itself runs at
        // nice value 0. Rows without high priority expect 0 either way.
        EXPECT_EQ(v.nice, refused ? 0 : c.nice) << i;
    }
    MThread_Destroy(pool);
}

// The expected masks change after every fourth worker. In mode 2 with nine workers, 0 to 3 expect
// 0x0F, 4 to 7 expect 0xF0 and worker 8 is back at 0x0F. The six-worker rows reach the second
// group with workers 4 and 5.
INSTANTIATE_TEST_SUITE_P(
    Options, MThreadCreate,
    ::testing::Values(
        CreateCase{"NullOptions", true, 0, 0, nullptr, 4, {0xFF, 0xFF, 0xFF, 0xFF}, 0},
        CreateCase{"EngineStream", false, 0, 0, "EIS_Sub", 6, {0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0xF0}, 0},
        CreateCase{"BindMode1HighPriority", false, 1, 1, "anyname", 6, {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F}, -20},
        CreateCase{"BindMode2", false, 2, 0, "m2", 9, {0x0F, 0x0F, 0x0F, 0x0F, 0xF0, 0xF0, 0xF0, 0xF0, 0x0F}, 0}),
    [](const ::testing::TestParamInfo<CreateCase>& p) { return p.param.name; });

TEST(MThreadCreate, CountBelowOneIsRefusedWithoutTouchingTheCount) {
    ruvov3test::LogCapture capture;
    // An arbitrary start value that no creation here would store, so an unwanted write shows up.
    int created = 77;
    EXPECT_EQ(MThread_Create(0, nullptr, &created), nullptr);
    EXPECT_EQ(MThread_Create(-3, nullptr, &created), nullptr);
    EXPECT_EQ(created, 77);
    EXPECT_EQ(capture.Count("Wrong Thread Number (0)!"), 1u);
    EXPECT_EQ(capture.Count("Wrong Thread Number (-3)!"), 1u);
}

// The slot array's byte count does not fit safeNew's int: the creation fails and stores 0.
TEST(MThreadCreate, FailedCreationStoresZero) {
    ruvov3test::LogCapture capture;
    // The created-count line checked below is wanted with this switch on. The switch is global and
    // outlives the test, so it goes back to 0 right after the call.
    g_switch[SWITCH_GENERAL] = 1;
    int created = 77;
    EXPECT_EQ(MThread_Create(INT_MAX, nullptr, &created), nullptr);
    g_switch[SWITCH_GENERAL] = 0;
    // Unlike a count below one, which leaves the caller's variable alone, a creation that fails
    // later overwrites the 77 with 0.
    EXPECT_EQ(created, 0);
    // Widened to 64 bits before the multiplication, so the expected text holds the full byte
    // count.
    const std::string bytes = std::to_string(static_cast<uint64_t>(INT_MAX) * sizeof(MThreadSlot));
    EXPECT_EQ(capture.Count("Failed to Allocate Memory of " + bytes + " for 2147483647 threads!"), 1u);
    EXPECT_EQ(capture.Count("0 / 2147483647 threads Created for thp"), 1u);
}

TEST(MThreadCreate, DebugLinesCountCreatedAndDestroyed) {
    ruvov3test::LogCapture capture;
    g_switch[SWITCH_GENERAL] = 1;
    // The null third argument shows that a caller need not ask for the created count.
    MThreadPool* pool = MThread_Create(3, nullptr, nullptr);
    ASSERT_NE(pool, nullptr);
    MThread_Destroy(pool);
    g_switch[SWITCH_GENERAL] = 0;
    EXPECT_EQ(capture.Count("3 / 3 threads Created for thp"), 1u);
    EXPECT_EQ(capture.Count("3 threads Destroyed for th_pool."), 1u);
    // rfind with position 0 can match only at the start, so a result of 0 means that the first
    // captured line begins with this text.
    EXPECT_EQ(capture.Lines()[0].text.rfind("mthread.cpp, MThread_Create, ", 0), 0u);
}

// A core-mask index outside the table is taken as 0 (cores 0 to 7) with an error line.
TEST(MThreadCreate, CoreIndexOutsideTableIsTakenAsZero) {
    if (!HasEightCores()) GTEST_SKIP() << "the core masks name cores 0 to 7";
    const MThreadAttr attr = {5, 0, "bad"};
    ruvov3test::LogCapture capture;
    MThreadPool* pool = MThread_Create(1, &attr, nullptr);
    ASSERT_NE(pool, nullptr);
    Views views;
    MThread_Boot(pool, 0, &Observe, &views);
    MThread_Clean(pool, 0);
    EXPECT_EQ(views.worker[0].mask, 0xFFu);
    MThread_Destroy(pool);
    EXPECT_EQ(capture.Count("core mask index 5 out of range 0 .. 2, index 0 used"), 1u);
}

// ---- hand-over and waiting ----

struct SlowJob {
    // Written on the worker and read by the test thread while the worker may still be running,
    // hence atomic.
    std::atomic<bool> firstDone{false};
    std::atomic<bool> secondSawFirstDone{false};
    std::atomic<int> secondRuns{0};
};

// Sets the flag only after the sleep, so a true flag proves that the job ran to its end.
void SlowFirst(void* user, int) {
    std::this_thread::sleep_for(kSlowJob);
    static_cast<SlowJob*>(user)->firstDone = true;
}

// Notes what it saw at its own start, which records the order of the two jobs from the worker's
// side.
void Second(void* user, int) {
    auto* s = static_cast<SlowJob*>(user);
    s->secondSawFirstDone = s->firstDone.load();
    s->secondRuns.fetch_add(1);
}

TEST(MThreadBoot, SecondJobWaitsForTheFirst) {
    MThreadPool* pool = MThread_Create(4, nullptr, nullptr);
    ASSERT_NE(pool, nullptr);
    SlowJob job;
    ASSERT_EQ(MThread_Boot(pool, 2, &SlowFirst, &job), 0);
    // Relies on this line being reached within the 300 ms of the first job.
    EXPECT_FALSE(job.firstDone.load());  // the hand-over returns at once
    // Worker 2 is still busy, so this call blocks until SlowFirst has ended. That is why firstDone
    // is already true on the next line without any MThread_Clean.
    ASSERT_EQ(MThread_Boot(pool, 2, &Second, &job), 0);
    EXPECT_TRUE(job.firstDone.load());
    EXPECT_EQ(MThread_Clean(pool, 2), 0);
    EXPECT_EQ(job.secondRuns.load(), 1);
    EXPECT_TRUE(job.secondSawFirstDone.load());
    // After the wait the slot holds neither the job nor its argument, so no pointer to the local
    // job object stays behind in the pool.
    EXPECT_EQ(pool->slots[2].job, nullptr);
    EXPECT_EQ(pool->slots[2].userData, nullptr);
    MThread_Destroy(pool);
}

TEST(MThreadClean, IdleWorkerReturnsAtOnce) {
    MThreadPool* pool = MThread_Create(2, nullptr, nullptr);
    ASSERT_NE(pool, nullptr);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(MThread_Clean(pool, 1), 0);
    // A second wait shows that waiting does not use anything up: an idle worker can be waited for
    // repeatedly.
    EXPECT_EQ(MThread_Clean(pool, 1), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kSlowJob);
    // Without a pool, MThread_Boot has already run the job on the caller's thread, so there is
    // nothing to wait for and the answer is 0.
    EXPECT_EQ(MThread_Clean(nullptr, 0), 0);
    MThread_Destroy(pool);
}

TEST(MThreadBoot, NullPoolRunsTheJobOnTheCallingThread) {
    Views views;
    // The number 3 reaches the job unchanged, although there is no pool whose size it could be
    // checked against.
    EXPECT_EQ(MThread_Boot(nullptr, 3, &Observe, &views), 0);
    EXPECT_EQ(views.worker[3].runs.load(), 1);
    EXPECT_EQ(views.worker[3].index, 3);
    EXPECT_TRUE(pthread_equal(views.worker[3].self, pthread_self()));
}

void SlowMark(void* user, int) {
    std::this_thread::sleep_for(kSlowJob);
    static_cast<std::atomic<bool>*>(user)->store(true);
}

// No MThread_Clean comes before the destroy. The flag is a local of this test, so the destroy
// itself has to outlast the 300 ms job that writes to it.
TEST(MThreadDestroy, WaitsForTheRunningJob) {
    MThreadPool* pool = MThread_Create(2, nullptr, nullptr);
    ASSERT_NE(pool, nullptr);
    std::atomic<bool> done{false};
    ASSERT_EQ(MThread_Boot(pool, 1, &SlowMark, &done), 0);
    MThread_Destroy(pool);
    EXPECT_TRUE(done.load());
}

// Plain ints are enough: workers touch different elements, and the jobs of one worker follow each
// other.
void CountRun(void* user, int index) {
    auto* counts = static_cast<std::vector<int>*>(user);
    (*counts)[static_cast<size_t>(index)] += 1;
}

TEST(MThreadRun, FinishRunsEachWorkerOnceAndWaits) {
    MThreadPool* pool = MThread_Create(4, nullptr, nullptr);
    ASSERT_NE(pool, nullptr);
    std::vector<int> counts(4, 0);
    // The arguments are first worker and number of workers: 1 and 3 mean workers 1, 2 and 3, and
    // worker 0 stays at 0.
    MThread_Finish(pool, 1, 3, &CountRun, &counts);
    EXPECT_EQ(counts, (std::vector<int>{0, 1, 1, 1}));
    // MThread_Run only hands over, so the MThread_Sync must come before the counts are read.
    // Workers 0 and 1 each add one, giving 1, 2, 1, 1.
    MThread_Run(pool, 0, 2, &CountRun, &counts);
    MThread_Sync(pool, 0, 2);
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 1, 1}));
    MThread_Run(pool, 0, 0, &CountRun, &counts);  // n below 1: nothing
    // Waits for all four workers, so a job started by mistake would have been counted before the
    // comparison.
    MThread_Sync(pool, 0, 4);
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 1, 1}));
    MThread_Destroy(pool);
}

// Appends to one shared vector without a lock, so it suits only the null-pool case, where the jobs
// run one after the other on the caller's thread.
void RecordOrder(void* user, int index) { static_cast<std::vector<int>*>(user)->push_back(index); }

TEST(MThreadRun, NullPoolRunsInOrderHere) {
    std::vector<int> order;
    // First 5 and number 3 give the indices 5, 6 and 7.
    MThread_Run(nullptr, 5, 3, &RecordOrder, &order);
    EXPECT_EQ(order, (std::vector<int>{5, 6, 7}));
    MThread_Sync(nullptr, 0, 3);
    MThread_Finish(nullptr, 0, 2, &RecordOrder, &order);
    EXPECT_EQ(order, (std::vector<int>{5, 6, 7, 0, 1}));
}

// ---- refused worker numbers ----

enum class Op { Boot, Clean, Run, Sync, Finish };

// The field n matters only to the range operations; Boot and Clean take a single number and ignore
// it.
struct RefuseCase {
    const char* name;
    Op op;
    int first;
    int n;
    const char* message;
};
void PrintTo(const RefuseCase& row, std::ostream* os) { *os << row.name; }

class MThreadRefused : public ::testing::TestWithParam<RefuseCase> {};

TEST_P(MThreadRefused, NumberOutsideThePoolAnswersAnErrorAndDoesNothing) {
    const RefuseCase& c = GetParam();
    MThreadPool* pool = MThread_Create(4, nullptr, nullptr);
    ASSERT_NE(pool, nullptr);
    // Twice the pool size, so a job wrongly started for number 4 would show as a count instead of
    // writing past the vector.
    std::vector<int> counts(8, 0);
    // Opened after the creation, so only lines from the refused call and what follows are counted.
    ruvov3test::LogCapture capture;
    switch (c.op) {
        case Op::Boot:
            EXPECT_EQ(MThread_Boot(pool, c.first, &CountRun, &counts), -1);
            break;
        case Op::Clean:
            EXPECT_EQ(MThread_Clean(pool, c.first), -1);
            break;
        case Op::Run:
            MThread_Run(pool, c.first, c.n, &CountRun, &counts);
            break;
        case Op::Sync:
            MThread_Sync(pool, c.first, c.n);
            break;
        case Op::Finish:
            MThread_Finish(pool, c.first, c.n, &CountRun, &counts);
            break;
    }
    // A job that had been accepted would finish here, before the counts are compared.
    MThread_Sync(pool, 0, 4);
    EXPECT_EQ(counts, std::vector<int>(8, 0));
    EXPECT_EQ(capture.Count(c.message), 1u);
    MThread_Destroy(pool);
}

// The last number in a range message is first + n - 1. For 3 and 2 that is 4, and since worker 3
// must not run either, the range is refused as a whole. For 2 and INT_MAX it is 2147483648, which
// no longer fits an int.
INSTANTIATE_TEST_SUITE_P(
    Numbers, MThreadRefused,
    ::testing::Values(
        RefuseCase{"BootNegative", Op::Boot, -1, 1, "Wrong worker number -1, pool holds 4 workers"},
        RefuseCase{"BootCount", Op::Boot, 4, 1, "Wrong worker number 4, pool holds 4 workers"},
        RefuseCase{"CleanNegative", Op::Clean, -1, 1, "Wrong worker number -1, pool holds 4 workers"},
        RefuseCase{"CleanCount", Op::Clean, 4, 1, "Wrong worker number 4, pool holds 4 workers"},
        RefuseCase{"RunPastTheEnd", Op::Run, 3, 2, "Wrong worker numbers 3 .. 4, pool holds 4 workers"},
        RefuseCase{"RunNegativeStart", Op::Run, -1, 2, "Wrong worker numbers -1 .. 0, pool holds 4 workers"},
        RefuseCase{"RunOverflowingEnd", Op::Run, 2, INT_MAX,
                   "Wrong worker numbers 2 .. 2147483648, pool holds 4 workers"},
        RefuseCase{"SyncNegativeStart", Op::Sync, -1, 1, "Wrong worker numbers -1 .. -1, pool holds 4 workers"},
        RefuseCase{"FinishPastTheEnd", Op::Finish, 2, 3, "Wrong worker numbers 2 .. 4, pool holds 4 workers"}),
    [](const ::testing::TestParamInfo<RefuseCase>& p) { return p.param.name; });

TEST(MThreadDestroy, NullAndEmptyPools) {
    ruvov3test::LogCapture capture;
    MThread_Destroy(nullptr);
    MThread_ChangeBindCoreFlag(nullptr, 1);
    // One line from each of the two calls above.
    EXPECT_EQ(capture.Count("NULL Pointer of Thread Pool."), 2u);

    // This one lives on the stack and is therefore only passed to MThread_ChangeBindCoreFlag;
    // MThread_Destroy frees the handle it is given.
    MThreadPool empty = {nullptr, 0};
    MThread_ChangeBindCoreFlag(&empty, 1);
    EXPECT_EQ(capture.Count("NULL Pointer / Threads (0) of Thread Pool."), 1u);
    EXPECT_EQ(capture.Lines().back().level, LOG_ERROR);

    // Comes from safeNew because the destroy below releases it.
    auto* heapEmpty = static_cast<MThreadPool*>(safeNew(sizeof(MThreadPool)));
    ASSERT_NE(heapEmpty, nullptr);
    heapEmpty->slots = nullptr;
    heapEmpty->count = 0;
    g_switch[SWITCH_GENERAL] = 1;
    MThread_Destroy(heapEmpty);  // frees the handle; the sanitizer build checks it
    g_switch[SWITCH_GENERAL] = 0;
    // The capture still holds the line of the earlier call, so the total is two. The same text is
    // an error there and a debug line here.
    EXPECT_EQ(capture.Count("NULL Pointer / Threads (0) of Thread Pool."), 2u);
    EXPECT_EQ(capture.Lines().back().level, LOG_DEBUG);
}

// The new index applies to workers started afterwards; the running ones keep their masks.
TEST(MThreadChangeBindCoreFlag, StoresTheIndexInEverySlot) {
    MThreadPool* pool = MThread_Create(3, nullptr, nullptr);
    ASSERT_NE(pool, nullptr);
    MThread_ChangeBindCoreFlag(pool, 2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pool->slots[i].coreIndex, 2);
    MThread_Destroy(pool);
}

TEST(MThreadBind, BindsTheCallingThread) {
    if (!HasEightCores()) GTEST_SKIP() << "the core masks name cores 0 to 7";
    AffinityGuard guard;
    // The guard above puts the mask back, since this call rebinds the test thread itself.
    EXPECT_EQ(MThreadBind(2), 0);
    EXPECT_EQ(guard.Current(), 0x0Fu);
    ruvov3test::LogCapture capture;
    EXPECT_EQ(MThreadBind(7), 0);
    // The mask was 0x0F before, so 0xFF shows that index 0 was really applied and the old binding
    // not simply left in place.
    EXPECT_EQ(guard.Current(), 0xFFu);
    EXPECT_EQ(capture.Count("core mask index 7 out of range 0 .. 2, index 0 used"), 1u);
}

TEST(MThreadName, NamesTheGivenOrTheCallingThread) {
    std::atomic<bool> named{false};
    std::atomic<bool> release{false};
    std::string seen;
    // The thread waits for named before it reads its name, which also keeps it alive, and its
    // handle valid, while MThread_Name runs.
    std::thread other([&] {
        while (!named.load()) std::this_thread::sleep_for(milliseconds(1));
        char name[32] = {0};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        seen = name;
        while (!release.load()) std::this_thread::sleep_for(milliseconds(1));
    });
    pthread_t handle = other.native_handle();
    MThread_Name(&handle, "named_other");
    named = true;
    release = true;
    other.join();
    EXPECT_EQ(seen, "named_other");

    // Kept so that the last line can give the test thread its old name back.
    char before[32] = {0};
    pthread_getname_np(pthread_self(), before, sizeof(before));
    MThread_Name(nullptr, "named_self");
    char now[32] = {0};
    pthread_getname_np(pthread_self(), now, sizeof(now));
    EXPECT_STREQ(now, "named_self");
    MThread_Name(nullptr, nullptr);  // nothing
    pthread_getname_np(pthread_self(), now, sizeof(now));
    EXPECT_STREQ(now, "named_self");
    MThread_Name(nullptr, before);
}

// ---- a signal during a wait ----

void NoteSignal(int) {}

TEST(MThreadClean, SignalDuringTheWaitDoesNotEndIt) {
    // Without a handler, the default action of SIGUSR1 would end the whole test process.
    struct sigaction action = {};
    action.sa_handler = &NoteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: sem_wait returns EINTR
    struct sigaction previous = {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    MThreadPool* pool = MThread_Create(1, nullptr, nullptr);
    ASSERT_NE(pool, nullptr);
    std::atomic<bool> done{false};
    ASSERT_EQ(MThread_Boot(pool, 0, &SlowMark, &done), 0);
    std::atomic<bool> cleaned{false};
    std::atomic<bool> doneWhenCleaned{false};
    // The wait runs on a thread of its own so that the signal can be aimed at exactly the thread
    // that is waiting.
    std::thread waiter([&] {
        MThread_Clean(pool, 0);
        // Read straight after the wait: had the signal ended it at about 40 ms, the 300 ms job
        // would not have set the flag yet.
        doneWhenCleaned = done.load();
        cleaned = true;
    });
    // Gives the waiter time to enter its wait while staying well below the length of the job.
    std::this_thread::sleep_for(milliseconds(40));
    pthread_kill(waiter.native_handle(), SIGUSR1);
    waiter.join();
    EXPECT_TRUE(cleaned.load());
    EXPECT_TRUE(doneWhenCleaned.load());
    MThread_Destroy(pool);
    sigaction(SIGUSR1, &previous, nullptr);
}

}  // namespace
