// Stream constructor records for tests, and process probes.
#include "support/StreamParam.h"

#include <dirent.h>
#include <malloc.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "support/RecordBuilders.h"

namespace ruvov3test {

STBHeaderNewParamTag MakeStbParam(const zir_algo_mem_allocator_t* allocator) {
    STBHeaderNewParamTag param;
    std::memset(&param, 0, sizeof(param));
    param.frameWidth = 4000;
    param.frameHeight = 3000;
    param.outWidth = 3840;
    param.outHeight = 2160;
    param.allocator = allocator;
    param.callerHandle = &g_hostCallerHandle;
    param.eisNormalEnable = 1;
    param.eisMacroEnable = 1;
    param.gyroFrequency = 500.0f;
    param.productID = 16;
    return param;
}

namespace {

int CountThreadsNamedOnce(const std::string& name) {
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return -1;
    int count = 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string threadName;
        if (std::getline(comm, threadName) && threadName == name) ++count;
    }
    closedir(dir);
    return count;
}

}  // namespace

int CountThreadsNamed(const std::string& name) {
    // A joined thread can stay listed under /proc/self/task for a moment after the join returns, and a new one
    // names itself after it starts: a non-zero count is read again until it has held for 20 ms (at most 2 s).
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2);
    int count = CountThreadsNamedOnce(name);
    Clock::time_point since = Clock::now();
    while (count > 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const int again = CountThreadsNamedOnce(name);
        if (again != count) {
            count = again;
            since = Clock::now();
        } else if (Clock::now() - since >= std::chrono::milliseconds(20)) {
            break;
        }
    }
    return count;
}

size_t HeapBytesInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

}  // namespace ruvov3test
