// Fuzz target for the run-length codec. The first input byte picks the unit
// size (1, 2 or 4), the next four an output bound; the rest is a stream.
// Arbitrary streams are decoded with their length (z_mem_decodeRLE) and with
// both limits (z_mem_decodeRLEWithin, the form for untrusted data); the same
// bytes read as plain units must survive encode -> decode in all three
// decoders, z_mem_decodeRLEBounded included (it trusts its stream, which
// the encoder's is). Every stream lies in a block of its exact size, so any
// read past its end is caught.
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "zel_pack_mem.h"

namespace {

constexpr int32_t kSizes[] = {1, 2, 4};
// Streams may promise billions of units; decoding without an output bound
// is only tried where a bounded decode showed the result stays below this.
constexpr int32_t kMaxUnits = 1 << 16;

void checkSame(const void* a, const void* b, int32_t units, int32_t size) {
    FUZZ_CHECK(units == 0 || memcmp(a, b, static_cast<size_t>(units) * size) == 0);
}

// Decoding an arbitrary stream: the bounded forms agree with each other and
// with the unbounded decode, and a smaller bound gives a prefix.
void decodeArbitrary(const void* stream, int32_t length, int32_t size, int32_t bound) {
    free(z_mem_decodeRLEWithin(stream, length, kMaxUnits, size, nullptr));  // null count allowed
    int32_t allCount = -1;
    void* all = z_mem_decodeRLEWithin(stream, length, kMaxUnits, size, &allCount);
    FUZZ_CHECK(allCount >= 0 && allCount <= kMaxUnits);
    if (allCount < kMaxUnits) {
        int32_t count = -1;
        void* whole = z_mem_decodeRLE(stream, length, size, &count);
        FUZZ_CHECK(count == allCount);
        checkSame(whole, all, count, size);
        free(whole);
    }
    int32_t count = -1;
    void* prefix = z_mem_decodeRLEWithin(stream, length, bound, size, &count);
    FUZZ_CHECK(count == (bound < allCount ? bound : allCount));
    checkSame(prefix, all, count, size);
    free(prefix);
    free(all);
}

// Encoding the units and decoding the result gives them back, whichever
// decoder reads the encoder's stream, and a bound gives a prefix.
void roundTrip(const void* units, int32_t length, int32_t size, int32_t bound) {
    int32_t encoded = -1;
    void* stream = z_mem_encodeRLE(units, length, size, &encoded);
    FUZZ_CHECK(encoded >= 0);
    int32_t count = -1;
    void* back = z_mem_decodeRLE(stream, encoded, size, &count);
    FUZZ_CHECK(count == length);
    checkSame(back, units, length, size);
    free(back);
    back = z_mem_decodeRLEWithin(stream, encoded, length, size, &count);
    FUZZ_CHECK(count == length);
    checkSame(back, units, length, size);
    free(back);
    back = z_mem_decodeRLEBounded(stream, length, size, &count);
    FUZZ_CHECK(count == length);
    checkSame(back, units, length, size);
    free(back);
    int32_t wanted = bound < length ? bound : length;
    back = z_mem_decodeRLEBounded(stream, wanted, size, &count);
    FUZZ_CHECK(count == wanted);
    checkSame(back, units, wanted, size);
    free(back);
    free(stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    int32_t unitSize = kSizes[data[0] % 3];
    uint32_t rawBound;
    memcpy(&rawBound, data + 1, 4);
    auto bound = static_cast<int32_t>(rawBound % (kMaxUnits + 1));
    auto length = static_cast<int32_t>((size - 5) / unitSize);
    // An exact-size copy: the input's tail bytes beyond whole units are dropped.
    size_t bytes = static_cast<size_t>(length) * unitSize;
    void* units = z_mem_alloc(bytes);
    memcpy(units, data + 5, bytes);
    decodeArbitrary(units, length, unitSize, bound);
    roundTrip(units, length, unitSize, bound);
    free(units);
    return 0;
}
