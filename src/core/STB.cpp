// Provisional stream lifecycle: no stream can be built yet, so every start ends after its checks.
#include "core/STB.h"

#include "core/STBHeader.h"

_stb_header_t* stb_header_new(STBHeaderNewParamTag* /*param*/, uint64_t /*paramSize*/) { return nullptr; }

void stb_header_initialize(_stb_header_t* /*stb*/, int /*imgNum*/, int /*resType*/, float /*gyroOffset*/,
                           float /*rsTime*/, float /*focalLength*/, float /*exposure*/, float /*unused*/,
                           float /*minLensPos*/, float /*maxLensPos*/, float /*minLensPosCode*/,
                           float /*maxLensPosCode*/) {}

int stb_header_stop(_stb_header_t* /*stb*/) { return 0; }

void stb_header_destroy(_stb_header_t* /*stb*/) {}
