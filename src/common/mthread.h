// MThread worker pool: numbered long-lived workers, one job slot each, handed over by two semaphores.
#ifndef RUVOV3_COMMON_MTHREAD_H
#define RUVOV3_COMMON_MTHREAD_H

#include <pthread.h>
#include <semaphore.h>

#ifdef __cplusplus
extern "C" {
#endif

// A job receives its user pointer and the number of the worker that runs it.
typedef void (*MThreadJob)(void* userData, int index);

typedef struct {
    int bindCoreMode;  // index into the core-mask table for the workers; 1 also binds the creating thread
    int highPriority;  // non-zero: every worker at nice -20, else 0
    const char* name;  // thread name of every worker, or null
} MThreadAttr;

typedef struct {
    pthread_t thread;
    sem_t start_sem;  // posted once per job handed over, and once more to stop the worker
    sem_t end_sem;    // available while the worker has no unfinished job
    int stop;         // 1: end at the next wake-up
    int index;        // worker number, passed to every job
    void* userData;
    MThreadJob job;  // current job or null
    int priority;    // nice value, -20 or 0
    int coreIndex;   // core-mask table index, read when the worker starts
} MThreadSlot;

typedef struct {
    MThreadSlot* slots;
    int count;
} MThreadPool;

// threads workers, all or none; null attr: mode 0, normal priority, name "eNorva_Algo". created (if not
// null) receives the number of workers, 0 when the creation fails after the thread-count check.
MThreadPool* MThread_Create(int threads, const MThreadAttr* attr, int* created);
// Waits for worker i's previous job, then hands it job(userData, i). Null pool: runs the job here, answers 0.
// Answers the post's result, or -1 for a worker number outside 0 .. count - 1.
int MThread_Boot(MThreadPool* pool, int i, MThreadJob job, void* userData);
// Waits until worker i has no unfinished job and clears its slot; 0, or -1 for a bad worker number.
int MThread_Clean(MThreadPool* pool, int i);
// MThread_Boot for workers start .. start + n - 1 with the same job (null pool: run here in order).
void MThread_Run(MThreadPool* pool, int start, int n, MThreadJob job, void* userData);
// MThread_Clean for workers start .. start + n - 1.
void MThread_Sync(MThreadPool* pool, int start, int n);
void MThread_Finish(MThreadPool* pool, int start, int n, MThreadJob job, void* userData);
// Waits for every worker's job, stops and joins the workers, frees the pool.
void MThread_Destroy(MThreadPool* pool);
// New core-mask index for workers started afterwards.
void MThread_ChangeBindCoreFlag(MThreadPool* pool, int coreIndex);
// Binds the calling thread to core-mask entry i; answers the system call's result.
long MThreadBind(unsigned i);
// Names *thread, or the calling thread when thread is null; a null name does nothing.
void MThread_Name(pthread_t* thread, const char* name);

#ifdef __cplusplus
}
#endif

#endif
