// Worker pool of a stream: four workers named "EIS_Sub", one job slot each.
#include "common/mthread.h"
#include "core/EisInitRelease.h"
#include "core/StbTiming.h"
#include "logging/EisLog.h"

// Wraps the MThread pool of a stream behind a plain void pointer. SubThreadInit creates the pool
// and hands the pointer out, WaitForSubThreadDone cleans one job slot by its id, and
// SubThreadRelease cleans the ORB slot and destroys the pool. The pointer has to come from
// SubThreadInit, as the other two cast it back, and must not be used after the release.
int SubThreadInit(int threadNum, int* outThreadNum, void** threadPool) {
    EIS_LOGD(SWITCH_WORKFLOW, "thread initialization start, threadNum %d, outThreadNum %p, threadPool %p", threadNum,
             static_cast<void*>(outThreadNum), static_cast<void*>(threadPool));
    if (outThreadNum == nullptr || threadPool == nullptr) {
        EIS_LOGE("thread init failed. because of input ptr is null");
        return 1;
    }
    const MThreadAttr attr = {0, 0, "EIS_Sub"};
    StbClock clock;
    MThreadPool* pool = MThread_Create(threadNum, &attr, outThreadNum);
    STB_TIME_LINE("MThread_Create", clock);
    *threadPool = pool;
    // The caller's pointer is already written, so after a failed creation it holds null.
    if (pool == nullptr) {
        EIS_LOGE("thread init failed. because of create error");
        return 1;
    }
    EIS_LOGD(SWITCH_WORKFLOW, "thread initialization end, threadNum %d, *outThreadNum %d, *threadPool %p", threadNum,
             *outThreadNum, *threadPool);
    return 0;
}

int SubThreadRelease(void* pool) {
    if (pool == nullptr) return 0;
    MThreadPool* threads = static_cast<MThreadPool*>(pool);
    StbClock clock;
    MThread_Clean(threads, SUB_THREAD_ORB);
    STB_TIME_LINE("MThread_Clean", clock);
    MThread_Destroy(threads);
    return 0;
}

int WaitForSubThreadDone(void* pool, SubThreadID id) {
    return MThread_Clean(static_cast<MThreadPool*>(pool), static_cast<int>(id));
}
