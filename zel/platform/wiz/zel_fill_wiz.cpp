// The fill of pixel pairs on the Wiz: blocks of sixteen pairs copied from a
// block of the colour, which on ARMv5 is a few load-multiple and
// store-multiple instructions a block, then the pairs left one by one.
// musl's wmemset is a loop of one store a pair: over twice the
// instructions.
#include <cstring>

#include "zel_platform.h"

void z__platform_fillPairs(Pixel* at, uint32_t pair, int32_t count) {
    constexpr int32_t kPairs = 16;
    // The block of the colour, made by doubling: two pairs, then copies of
    // what is there (a few load-multiples and store-multiples, not sixteen
    // stores).
    uint32_t block[kPairs];
    block[0] = block[1] = pair;
    std::memcpy(block + 2, block, 2 * sizeof pair);
    std::memcpy(block + 4, block, 4 * sizeof pair);
    std::memcpy(block + 8, block, 8 * sizeof pair);
    Pixel* const blocksEnd = at + 2 * (count - count % kPairs);
    for (; at != blocksEnd; at += 2 * kPairs)
        std::memcpy(__builtin_assume_aligned(at, sizeof pair), block, sizeof block);
    Pixel* const end = at + 2 * (count % kPairs);
    for (; at != end; at += 2)
        std::memcpy(__builtin_assume_aligned(at, sizeof pair), &pair, sizeof pair);
}
