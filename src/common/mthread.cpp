// MThread worker pool: creation with CPU affinity and nice value, job hand-over, waiting, destruction.
#include "common/mthread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>

#include "common/MemoryHelpers.h"
#include "logging/EisLog.h"

namespace {
// CPU masks handed to the affinity call with a mask size of 4 bytes: cores 0-7, 4-7, 0-3.
const uint32_t coreMaskTable[3] = {0xFF, 0xF0, 0x0F};
// Must stay equal to the number of entries in coreMaskTable, because CoreMask checks its index
// against this constant alone.
constexpr int kCoreMaskCount = 3;
constexpr int kHighNice = -20;
// Thread names on Linux may hold 15 characters plus the terminator; these 11 fit.
const char* const kDefaultName = "eNorva_Algo";

// The long long parameter takes both the signed slot index and the unsigned one of MThreadBind
// without changing their value. A bad index is not an error for the caller: 3 or -1 logs a line
// and gives entry 0, cores 0-7.
uint32_t CoreMask(long long index) {
    if (index < 0 || index >= kCoreMaskCount) {
        EIS_LOGE("core mask index %lld out of range 0 .. 2, index 0 used", index);
        index = 0;
    }
    return coreMaskTable[index];
}

// Passes a plain 32-bit mask straight to the kernel, so tid has to be a kernel thread id, not a
// pthread_t. The result is 0 on success and -1 with errno set on failure.
long BindThread(long tid, uint32_t mask) { return syscall(SYS_sched_setaffinity, tid, sizeof(mask), &mask); }

long CurrentTid() { return syscall(SYS_gettid); }

// sem_wait that resumes after a signal interrupts it.
int SemWait(sem_t* sem) {
    int ret;
    do {
        ret = sem_wait(sem);
    } while (ret != 0 && errno == EINTR);
    return ret;
}

// Body of each worker. One pass of the loop takes one start_sem post and gives one end_sem post,
// which keeps the hand-over balanced: the side that took end_sem may write the slot until it posts
// start_sem, and the worker owns the slot from then until it posts end_sem.
void* WorkerMain(void* arg) {
    MThreadSlot* slot = static_cast<MThreadSlot*>(arg);
    const int index = slot->index;
    const long tid = CurrentTid();
    // MThread_ChangeBindCoreFlag may write the index while a worker that has just started reads it.
    if (BindThread(tid, CoreMask(__atomic_load_n(&slot->coreIndex, __ATOMIC_RELAXED))) != 0) {
        EIS_LOGE("Fail to Set CPU Affinity for Thead %d!\n", index);
    }
    // Linux keeps the nice value per thread, so a thread id works with PRIO_PROCESS. Raising
    // priority to -20 usually needs a privilege; without it the worker logs the failure and
    // carries on at its inherited value.
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), slot->priority) != 0) {
        EIS_LOGE("Set Priority for Thread %d failed, priority %d!\n", index, slot->priority);
    }
    for (;;) {
        SemWait(&slot->start_sem);
        // Tested before the job, since the slot may still hold the last job when StopWorkers wakes
        // the thread; the other order would run that job a second time.
        if (slot->stop != 0) break;
        if (slot->job != nullptr) slot->job(slot->userData, index);
        sem_post(&slot->end_sem);
    }
    return nullptr;
}

// Waits for each worker's job, stops and joins it, destroys its semaphores.
void StopWorkers(MThreadSlot* slots, int count) {
    for (int i = 0; i < count; ++i) {
        MThreadSlot* slot = &slots[i];
        // Once end_sem is taken the worker is idle and blocked on start_sem, or about to block
        // there, so stop can be written without a race and is seen after the post below.
        SemWait(&slot->end_sem);
        slot->stop = 1;
        sem_post(&slot->start_sem);
        // The join has to come before the semaphores are destroyed and before the caller frees the
        // slots, as the worker uses both until it returns.
        pthread_join(slot->thread, nullptr);
        sem_destroy(&slot->start_sem);
        sem_destroy(&slot->end_sem);
    }
}

bool WorkerInPool(const MThreadPool* pool, int i) {
    if (pool->slots == nullptr || i < 0 || i >= pool->count) {
        EIS_LOGE("Wrong worker number %d, pool holds %d workers", i, pool->count);
        return false;
    }
    return true;
}

bool WorkersInPool(const MThreadPool* pool, int start, int n) {
    // The sum is formed in 64 bits so that a large start and n cannot wrap round to a small
    // number. With 8 workers, start 6 and n 3 give 9 and are refused, while n 2 gives 8 and
    // passes.
    if (pool->slots == nullptr || start < 0 || static_cast<int64_t>(start) + n > pool->count) {
        EIS_LOGE("Wrong worker numbers %d .. %lld, pool holds %d workers", start, static_cast<long long>(start) + n - 1,
                 pool->count);
        return false;
    }
    return true;
}
}  // namespace

extern "C" {

MThreadPool* MThread_Create(int threads, const MThreadAttr* attr, int* created) {
    if (threads < 1) {
        EIS_LOGE("Wrong Thread Number (%d)!", threads);
        return nullptr;
    }
    const MThreadAttr defaults = {0, 0, kDefaultName};
    const MThreadAttr& options = attr != nullptr ? *attr : defaults;
    pthread_attr_t threadAttr;
    bool attrReady = false;
    MThreadSlot* slots = nullptr;
    int made = 0;
    MThreadPool* pool = nullptr;

    // Runs once: each failure breaks out to the shared clean-up below, and success returns from
    // inside the body.
    do {
        if (pthread_attr_init(&threadAttr) != 0) {
            EIS_LOGE("Failed to Init Thread attribute.");
            break;
        }
        attrReady = true;
        // 64-bit byte count: safeNew takes an int.
        const uint64_t slotBytes = static_cast<uint64_t>(threads) * sizeof(MThreadSlot);
        // A byte count above INT_MAX leaves slots null and so ends in the same failure branch as a
        // refused allocation.
        if (slotBytes <= static_cast<uint64_t>(INT_MAX))
            slots = static_cast<MThreadSlot*>(safeNew(static_cast<int>(slotBytes)));
        if (slots == nullptr) {
            EIS_LOGE("Failed to Allocate Memory of %lu for %d threads!", static_cast<unsigned long>(slotBytes),
                     threads);
            break;
        }
        if (options.bindCoreMode == 1 && BindThread(CurrentTid(), coreMaskTable[1]) != 0) {
            EIS_LOGE("Fail to Set CPU Affinity for Main Thead!");
        }
        // A failed worker does not advance made, so the next attempt reuses its slot and slots 0
        // .. made - 1 are exactly the running ones. That is what StopWorkers relies on. In a pool
        // that is returned nothing failed, so slot position and index agree.
        for (int i = 0; i < threads; ++i) {
            MThreadSlot* slot = &slots[made];
            if (sem_init(&slot->start_sem, 0, 1) != 0) {
                EIS_LOGE("Failed to init start_sem of thread %d", i);
                continue;
            }
            if (sem_init(&slot->end_sem, 0, 1) != 0) {
                EIS_LOGE("Failed to init end_sem of thread %d", i);
                sem_destroy(&slot->start_sem);
                continue;
            }
            SemWait(&slot->start_sem);  // now 0: the worker blocks until a job arrives
            slot->stop = 0;
            slot->index = i;
            slot->userData = nullptr;
            slot->job = nullptr;
            slot->priority = options.highPriority != 0 ? kHighNice : 0;
            // Workers 4 to 7 take the other half of the cores.
            if (i >= 4 && i <= 7) {
                // Mode 1 puts workers 0-3 on cores 4-7 and workers 4-7 on cores 0-3. Mode 2 does
                // the reverse. Mode 0 leaves workers 0-3 on all of cores 0-7 and puts workers 4-7
                // on cores 4-7.
                slot->coreIndex = options.bindCoreMode == 1 ? 2 : 1;
            } else {
                slot->coreIndex = options.bindCoreMode;
            }
            // The slot has to be complete by now, because the new thread reads its core index and
            // priority at once.
            if (pthread_create(&slot->thread, &threadAttr, WorkerMain, slot) != 0) {
                sem_destroy(&slot->start_sem);
                sem_destroy(&slot->end_sem);
                EIS_LOGE("Failed to Create Thread %d!", i);
                continue;
            }
            // A name the system refuses leaves the thread unnamed.
            if (options.name != nullptr) (void)pthread_setname_np(slot->thread, options.name);
            ++made;
        }
        if (made < threads) {
            EIS_LOGE("Not Enough Thread Created!");
            break;
        }
        pool = static_cast<MThreadPool*>(safeNew(static_cast<int>(sizeof(MThreadPool))));
        if (pool == nullptr) {
            EIS_LOGE("Failed to Allocate Memory of %lu!", static_cast<unsigned long>(sizeof(MThreadPool)));
            break;
        }
        pool->slots = slots;
        pool->count = made;
        if (pthread_attr_destroy(&threadAttr) != 0) EIS_LOGE("Failed to Destroy Thread Attr!");
        if (created != nullptr) *created = made;
        EIS_LOGD(SWITCH_GENERAL, "%d / %d threads Created for thp", made, threads);
        return pool;
    } while (false);

    // attrReady guards against destroying an attribute object that was never initialised.
    if (attrReady && pthread_attr_destroy(&threadAttr) != 0) EIS_LOGE("Failed to Destroy Thread Attr!");
    if (created != nullptr) *created = 0;
    if (slots != nullptr) {
        // No job has been handed over yet, so each end_sem is still 1 and this does not wait for
        // work.
        StopWorkers(slots, made);
        safeDelete(slots);
    }
    EIS_LOGD(SWITCH_GENERAL, "%d / %d threads Created for thp", 0, threads);
    return nullptr;
}

int MThread_Boot(MThreadPool* pool, int i, MThreadJob job, void* userData) {
    if (pool == nullptr) {
        if (job != nullptr) job(userData, i);
        return 0;
    }
    if (!WorkerInPool(pool, i)) return -1;
    MThreadSlot* slot = &pool->slots[i];
    SemWait(&slot->end_sem);  // the previous job has finished
    // Between taking end_sem and posting start_sem the worker cannot touch the slot, so job and
    // userData change together from its point of view.
    slot->job = job;
    slot->userData = userData;
    return sem_post(&slot->start_sem);
}

int MThread_Clean(MThreadPool* pool, int i) {
    if (pool == nullptr) return 0;
    if (!WorkerInPool(pool, i)) return -1;
    MThreadSlot* slot = &pool->slots[i];
    SemWait(&slot->end_sem);
    slot->job = nullptr;
    slot->userData = nullptr;
    // Gives back what was taken above, leaving the worker marked idle; otherwise the next Boot,
    // Clean or Destroy on it would block for ever.
    return sem_post(&slot->end_sem);
}

void MThread_Run(MThreadPool* pool, int start, int n, MThreadJob job, void* userData) {
    if (n < 1) return;
    if (pool == nullptr) {
        const int64_t end = static_cast<int64_t>(start) + n;
        // The 64-bit counter lets the range end beyond INT_MAX without overflow, and the second
        // test stops before a number that an int cannot hold.
        for (int64_t i = start; i < end && i <= INT_MAX; ++i) {
            if (job != nullptr) job(userData, static_cast<int>(i));
        }
        return;
    }
    // The whole range is checked before the first hand-over, so a refused call starts no job at
    // all.
    if (!WorkersInPool(pool, start, n)) return;
    for (int i = start; i < start + n; ++i) MThread_Boot(pool, i, job, userData);
}

void MThread_Sync(MThreadPool* pool, int start, int n) {
    if (n < 1 || pool == nullptr) return;
    if (!WorkersInPool(pool, start, n)) return;
    for (int i = start; i < start + n; ++i) MThread_Clean(pool, i);
}

void MThread_Finish(MThreadPool* pool, int start, int n, MThreadJob job, void* userData) {
    // One refusal line, not one from each half.
    if (pool != nullptr && n >= 1 && !WorkersInPool(pool, start, n)) return;
    MThread_Run(pool, start, n, job, userData);
    // Returns once these workers are idle, so the caller may then release userData. With a null
    // pool the jobs have already run inside MThread_Run.
    MThread_Sync(pool, start, n);
}

void MThread_Destroy(MThreadPool* pool) {
    if (pool == nullptr) {
        EIS_LOGE("NULL Pointer of Thread Pool.");
        return;
    }
    if (pool->slots == nullptr || pool->count < 1) {
        EIS_LOGD(SWITCH_GENERAL, "NULL Pointer / Threads (%d) of Thread Pool.", pool->count);
    } else {
        StopWorkers(pool->slots, pool->count);
        EIS_LOGD(SWITCH_GENERAL, "%d threads Destroyed for th_pool.", pool->count);
        safeDelete(pool->slots);
    }
    safeDelete(pool);
}

void MThread_ChangeBindCoreFlag(MThreadPool* pool, int coreIndex) {
    if (pool == nullptr) {
        EIS_LOGE("NULL Pointer of Thread Pool.");
        return;
    }
    if (pool->slots == nullptr || pool->count < 1) {
        EIS_LOGE("NULL Pointer / Threads (%d) of Thread Pool.", pool->count);
        return;
    }
    for (int i = 0; i < pool->count; ++i) {
        MThreadSlot* slot = &pool->slots[i];
        SemWait(&slot->end_sem);
        // WorkerMain reads this index once, before its loop, and so before it ever waits on a
        // semaphore. Holding end_sem therefore does not keep that read out, which is why the
        // access is atomic.
        __atomic_store_n(&slot->coreIndex, coreIndex, __ATOMIC_RELAXED);
        sem_post(&slot->end_sem);
    }
}

long MThreadBind(unsigned i) { return BindThread(CurrentTid(), CoreMask(static_cast<long long>(i))); }

void MThread_Name(pthread_t* thread, const char* name) {
    if (name == nullptr) return;
    (void)pthread_setname_np(thread != nullptr ? *thread : pthread_self(), name);
}

}  // extern "C"
