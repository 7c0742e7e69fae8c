// Names of the two stream kinds, built at load time before any entry runs.
#ifndef RUVOV3_CORE_STREAMNAMES_H
#define RUVOV3_CORE_STREAMNAMES_H

#include <string>

// The name every stream takes.
extern const std::string g_previewStreamName;
// Kept beside it; read by nothing.
extern const std::string g_recordStreamName;

#endif
