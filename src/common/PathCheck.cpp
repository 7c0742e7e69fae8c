// Relative-component check of configured paths.
#include "common/PathCheck.h"

#include <cstring>

#include "logging/EisLog.h"

extern "C" int IsRelativePath(const char* path) {
    if (path == nullptr) {
        EIS_LOGE("Input selflearn path is null");
        return -1;
    }
    // "./" also finds every "../".
    if (std::strstr(path, "./") != nullptr) {
        EIS_LOGE("it is not absulate path");
        return -1;
    }
    return 0;
}
