// The rotation smoothing's stream record for tests: the shared record, with its camera-path handle checked.
#ifndef RUVOV3_TESTS_SUPPORT_ROTATIONTESTSTREAM_H
#define RUVOV3_TESTS_SUPPORT_ROTATIONTESTSTREAM_H

#include <gtest/gtest.h>

#include "support/RotationStream.h"

namespace pathtest {

class PathTestStream : public ruvov3test::RotationStream {
  public:
    PathTestStream() { EXPECT_EQ(initResult, 0); }
};

}  // namespace pathtest

#endif
