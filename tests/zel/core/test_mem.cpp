// Checked allocation, the run-length codec (worked examples, caps, malformed
// streams, bounded decoding, random round trips) and the allocation tracker.
// Streams under test sit right before an inaccessible page, so any read past
// their end crashes the test instead of passing unnoticed.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "zel_pack_mem.h"

#if defined(__SANITIZE_ADDRESS__)
// Let the sanitizer's malloc return null like the real one, so the
// allocator's own failure message is what the death tests see.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#define ZEL_TEST_ASAN 1
#endif

namespace {

using Units = std::vector<uint32_t>;

// Units as the codec sees them: unsigned integers of `size` bytes in
// machine byte order.
std::vector<unsigned char> pack(const Units& units, int size) {
    std::vector<unsigned char> bytes(units.size() * size);
    for (size_t i = 0; i < units.size(); i++) {
        uint8_t u8 = static_cast<uint8_t>(units[i]);
        uint16_t u16 = static_cast<uint16_t>(units[i]);
        const void* from = size == 1   ? static_cast<const void*>(&u8)
                           : size == 2 ? static_cast<const void*>(&u16)
                                       : static_cast<const void*>(&units[i]);
        memcpy(&bytes[i * size], from, size);
    }
    return bytes;
}

// Takes ownership of a codec result of `count` units.
Units unpack(void* block, int32_t count, int size) {
    Units units(count);
    const auto* bytes = static_cast<const unsigned char*>(block);
    for (int32_t i = 0; i < count; i++) {
        uint32_t v = 0;
        if (size == 1) v = bytes[i];
        if (size == 2) {
            uint16_t u;
            memcpy(&u, bytes + i * 2, 2);
            v = u;
        }
        if (size == 4) memcpy(&v, bytes + i * 4, 4);
        units[i] = v;
    }
    free(block);
    return units;
}

// Holds bytes so that the first byte after them is on a page that cannot
// be read.
class Guarded {
public:
    explicit Guarded(const std::vector<unsigned char>& bytes) {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        size_t dataPages = (bytes.size() + page_ - 1) / page_ + 1;
        mapped_ = (dataPages + 1) * page_;
        base_ = static_cast<unsigned char*>(
            mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        EXPECT_NE(base_, MAP_FAILED);
        unsigned char* guard = base_ + dataPages * page_;
        mprotect(guard, page_, PROT_NONE);
        data_ = guard - bytes.size();
        if (!bytes.empty()) memcpy(data_, bytes.data(), bytes.size());
    }
    ~Guarded() { munmap(base_, mapped_); }
    const void* data() const { return data_; }

private:
    size_t page_ = 0, mapped_ = 0;
    unsigned char* base_ = nullptr;
    unsigned char* data_ = nullptr;
};

Units decode(const Units& stream, int size) {
    Guarded held(pack(stream, size));
    int32_t count = -1;
    void* block = z_mem_decodeRLE(held.data(), static_cast<int32_t>(stream.size()), size, &count);
    return unpack(block, count, size);
}

Units decodeBounded(const Units& stream, int32_t units, int size) {
    Guarded held(pack(stream, size));
    int32_t count = -1;
    void* block = z_mem_decodeRLEBounded(held.data(), units, size, &count);
    return unpack(block, count, size);
}

Units decodeWithin(const Units& stream, int32_t length, int32_t units, int size) {
    Guarded held(pack(stream, size));
    int32_t count = -1;
    void* block = z_mem_decodeRLEWithin(held.data(), length, units, size, &count);
    return unpack(block, count, size);
}

Units encode(const Units& input, int size) {
    Guarded held(pack(input, size));
    int32_t count = -1;
    void* block = z_mem_encodeRLE(held.data(), static_cast<int32_t>(input.size()), size, &count);
    return unpack(block, count, size);
}

Units repeated(size_t n, uint32_t v) { return Units(n, v); }

const Units kWorkedInput = {5, 5, 5, 5, 0, 7, 7, 0, 0};
const Units kWorkedStream = {0, 4, 5, 0, 0, 7, 7, 0, 2, 0};

TEST(Codec, EncodesExamples) {
    struct Case {
        const char* name;
        int size;
        Units input;
        Units stream;
    };
    const Case cases[] = {
        {"worked example", 1, kWorkedInput, kWorkedStream},
        {"zero between literals", 1, {1, 0, 2}, {1, 0, 0, 2}},
        {"pair of non-zeros stays literal", 1, {4, 4}, {4, 4}},
        {"pair of zeros", 2, {0, 0}, {0, 2, 0}},
        {"three zeros", 4, {0, 0, 0}, {0, 3, 0}},
        {"300 threes, 1-byte cap", 1, repeated(300, 3), {0, 255, 3, 0, 45, 3}},
        {"300 threes, 2-byte units", 2, repeated(300, 3), {0, 300, 3}},
        {"256 of v", 1, repeated(256, 9), {0, 255, 9, 9}},
        {"256 zeros", 1, repeated(256, 0), {0, 255, 0, 0, 0}},
        {"65536 of v", 2, repeated(65536, 0xBEEF), {0, 65535, 0xBEEF, 0xBEEF}},
        {"full-width values", 4, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, {0, 3, 0xFFFFFFFF}},
        {"empty", 1, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encode(c.input, c.size), c.stream) << c.name;
        EXPECT_EQ(decode(c.stream, c.size), c.input) << c.name;
    }
}

TEST(Codec, DecodesTokenForms) {
    struct Case {
        const char* name;
        Units stream;
        Units output;
    };
    const Case cases[] = {
        {"lone zero", {0}, {0}},
        {"zero token", {0, 0}, {0}},
        {"run of zeros", {0, 3, 0}, {0, 0, 0}},
        {"literal, zero, literal", {1, 0, 0, 2}, {1, 0, 2}},
        {"trailing zero after literal", {8, 0}, {8, 0}},
        {"stream ends inside a run", {0, 5}, {}},
        {"run cut after literals", {7, 7, 0, 5}, {7, 7}},
    };
    for (int size : {1, 2, 4})
        for (const Case& c : cases)
            EXPECT_EQ(decode(c.stream, size), c.output) << c.name << " size " << size;
}

TEST(Codec, BoundedDecodingStopsAtTheWantedCount) {
    struct Case {
        const char* name;
        Units stream;
        int32_t units;
        Units output;
    };
    const Case cases[] = {
        {"whole worked stream", kWorkedStream, 9, kWorkedInput},
        {"stops inside the stream", kWorkedStream, 6, {5, 5, 5, 5, 0, 7}},
        {"cuts a run", {0, 10, 9, 4}, 4, {9, 9, 9, 9}},
        {"nothing wanted", {0, 10, 9}, 0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeBounded(c.stream, c.units, 2), c.output) << c.name;
}

TEST(Codec, WithinHonoursBothLimits) {
    struct Case {
        const char* name;
        Units stream;
        int32_t length;
        int32_t units;
        Units output;
    };
    const Case cases[] = {
        {"stream ends first", {0, 3, 6, 1}, 4, 100, {6, 6, 6, 1}},
        {"count reached first", {0, 3, 6, 1}, 4, 2, {6, 6}},
        {"length counts units, last zero is one zero", {1, 0}, 2, 5, {1, 0}},
        {"run value beyond the stream", {1, 0, 200}, 3, 1000, {1}},
    };
    for (const Case& c : cases)
        for (int size : {1, 2, 4})
            EXPECT_EQ(decodeWithin(c.stream, c.length, c.units, size), c.output)
                << c.name << " size " << size;
}

TEST(Codec, NullCountAndEmptyInput) {
    unsigned char unit = 0;
    free(z_mem_encodeRLE(&unit, 0, 1, nullptr));
    free(z_mem_decodeRLE(&unit, 1, 1, nullptr));
    free(z_mem_decodeRLEBounded(&unit, 0, 1, nullptr));
    int32_t count = -1;
    free(z_mem_decodeRLE(&unit, 0, 2, &count));
    EXPECT_EQ(count, 0);
}

// Inputs drawn from few values with long runs, so that every token kind and
// the caps show up.
Units randomInput(std::mt19937& rng, int size) {
    const uint32_t wide[] = {0, 1, 0xFF, 0xFFFF, 0xFFFFFFFF, 0x12345678};
    uint32_t mask = size == 1 ? 0xFF : size == 2 ? 0xFFFF : 0xFFFFFFFF;
    Units input;
    int pieces = std::uniform_int_distribution<int>(0, 40)(rng);
    for (int p = 0; p < pieces; p++) {
        uint32_t value = wide[rng() % 6] & mask;
        int run = rng() % 4 == 0 ? std::uniform_int_distribution<int>(1, 600)(rng) : 1 + rng() % 3;
        input.insert(input.end(), run, value);
    }
    return input;
}

TEST(Codec, RandomRoundTrips) {
    std::mt19937 rng(12345);
    for (int size : {1, 2, 4}) {
        for (int round = 0; round < 300; round++) {
            Units input = randomInput(rng, size);
            Units stream = encode(input, size);
            ASSERT_EQ(decode(stream, size), input) << "size " << size << " round " << round;
            // The decoded count alone is enough to read the whole stream
            // and nothing past it.
            ASSERT_EQ(decodeBounded(stream, static_cast<int32_t>(input.size()), size), input);
            ASSERT_EQ(encode(decode(stream, size), size), stream);
        }
    }
}

// Arbitrary bytes are decoded within both limits without reading past the
// stream and without producing more than asked for.
TEST(Codec, ArbitraryStreamsStayWithinLimits) {
    std::mt19937 rng(777);
    for (int size : {1, 2, 4}) {
        for (int round = 0; round < 500; round++) {
            Units stream(rng() % 64);
            for (uint32_t& unit : stream) unit = rng() % 3 == 0 ? 0 : rng();
            int32_t limit = static_cast<int32_t>(rng() % 2000);
            Units out = decodeWithin(stream, static_cast<int32_t>(stream.size()), limit, size);
            ASSERT_LE(out.size(), static_cast<size_t>(limit));
            if (size == 1) decode(stream, size);  // 1-byte runs stay small
        }
    }
}

TEST(Allocator, ReturnsUsableBlocks) {
    void* empty = z_mem_alloc(0);
    EXPECT_NE(empty, nullptr);
    free(empty);
    auto* zeros = static_cast<unsigned char*>(z_mem_calloc(16, 4));
    for (int i = 0; i < 64; i++) ASSERT_EQ(zeros[i], 0);
    free(zeros);
    void* none = z_mem_calloc(0, 8);
    EXPECT_NE(none, nullptr);
    free(none);
}

TEST(AllocatorDeathTest, FailureNamesTheRequestAndAborts) {
    // The default death-test style forks without re-running the program,
    // so it also works under qemu-arm. The size is more than any malloc
    // hands out, on 32-bit and 64-bit systems alike.
    const size_t huge = SIZE_MAX / 2 + 1;
    const std::string size = std::to_string(huge);
    EXPECT_DEATH(z_mem_alloc(huge), "zel: out of memory \\(" + size + " bytes\\)");
    EXPECT_DEATH(z_mem_calloc(huge, 4), "zel: out of memory \\(" + size + " x 4 bytes\\)");
}

}  // namespace

// ---- Tracker. Outside the sanitizer build the test program's free() records
// its arguments, which shows the order in which the tracker releases blocks.
#if !defined(ZEL_TEST_ASAN)
namespace {
constexpr int kRecorded = 32;
void* g_freed[kRecorded];
int g_freedCount = -1;  // -1: not recording
}  // namespace

extern "C" void __libc_free(void*);
extern "C" void free(void* block) noexcept {
    if (g_freedCount >= 0 && g_freedCount < kRecorded) g_freed[g_freedCount++] = block;
    __libc_free(block);
}
#endif

namespace {

TEST(Tracker, ReleasesEveryBlockInTrackingOrder) {
    for (int cycle = 0; cycle < 2; cycle++) {
        z__mem_set();
        void* blocks[3];
        for (void*& block : blocks) {
            block = z_mem_alloc(32);
            EXPECT_EQ(z_mem_track(block), block);
        }
#if !defined(ZEL_TEST_ASAN)
        g_freedCount = 0;
        z__mem_free();
        int freed = g_freedCount;
        g_freedCount = -1;
        // Among everything released (the list's own records too), the
        // tracked blocks come in the order they were tracked.
        std::vector<void*> released;
        for (int i = 0; i < freed; i++)
            if (std::find(std::begin(blocks), std::end(blocks), g_freed[i]) != std::end(blocks))
                released.push_back(g_freed[i]);
        EXPECT_EQ(released, std::vector<void*>(std::begin(blocks), std::end(blocks)));
#else
        z__mem_free();  // the leak checker reports any block left behind
#endif
    }
}

}  // namespace
