// Check that a configured path holds no relative components.
#ifndef RUVOV3_COMMON_PATHCHECK_H
#define RUVOV3_COMMON_PATHCHECK_H

#ifdef __cplusplus
extern "C" {
#endif

// -1 for a null path or one containing "./" (which covers "../") anywhere; 0 otherwise.
int IsRelativePath(const char* path);

#ifdef __cplusplus
}
#endif

#endif
