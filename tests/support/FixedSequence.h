// A fixed xorshift sequence of floats for test tables: the same values on every machine and run.
#ifndef RUVOV3_TESTS_SUPPORT_FIXEDSEQUENCE_H
#define RUVOV3_TESTS_SUPPORT_FIXEDSEQUENCE_H

#include <cstdint>

namespace ruvov3test {

class FixedSequence {
  public:
    explicit FixedSequence(uint32_t seed) : state_(seed * 2654435761u + 1u) {}
    // The next value in [0, 1).
    float Unit() { return static_cast<float>(Bits()) / static_cast<float>(1 << 24); }
    // The next value in [-1, 1).
    float Signed() {
        return static_cast<float>(static_cast<int32_t>(Bits()) - (1 << 23)) / static_cast<float>(1 << 23);
    }

  private:
    // The next 24 bits.
    uint32_t Bits() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_ >> 8;
    }

    uint32_t state_;
};

}  // namespace ruvov3test

#endif
