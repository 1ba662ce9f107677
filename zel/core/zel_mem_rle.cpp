// The run-length codec for compiled-in data: arrays of 1-, 2- or 4-byte
// units, no state kept; its blocks come from the checked allocator.
#include <algorithm>
#include <cstring>
#include <limits>

#include "zel_pack_mem.h"

namespace {

// ---- Units: unsigned integers of 1, 2 or 4 bytes in machine byte order.

uint32_t readUnit(const void* data, int64_t i, int32_t size) {
    const auto* at = static_cast<const unsigned char*>(data) + i * size;
    switch (size) {
        case 1:
            return *at;
        case 2: {
            uint16_t v;
            memcpy(&v, at, 2);
            return v;
        }
        default: {
            uint32_t v;
            memcpy(&v, at, 4);
            return v;
        }
    }
}

void writeUnit(void* data, int64_t i, int32_t size, uint32_t value) {
    auto* at = static_cast<unsigned char*>(data) + i * size;
    switch (size) {
        case 1:
            *at = static_cast<uint8_t>(value);
            break;
        case 2: {
            auto v = static_cast<uint16_t>(value);
            memcpy(at, &v, 2);
            break;
        }
        default:
            memcpy(at, &value, 4);
            break;
    }
}

// Writes `repeat` copies of value at out[at...]; a null out only counts.
void emitUnits(void* out, int64_t at, int32_t size, uint32_t value, int64_t repeat) {
    if (out == nullptr) return;
    for (int64_t k = 0; k < repeat; k++) writeUnit(out, at + k, size, value);
}

// ---- Decoding

// Stands for "length unknown": output-bounded decoding stops on its unit
// count alone and never treats a position as the last one.
constexpr int64_t kUnknownLength = std::numeric_limits<int64_t>::max();

struct Token {
    uint32_t value;
    int64_t repeat;  // units the token decodes to
    int64_t advance;  // stream units it occupies; 0 for a token cut by the stream's end
};

// Reads the token at position i of a stream of `length` units. A 0 as the
// last unit is one 0; a run whose value unit lies past the end is malformed
// and yields nothing, so the decoder never reads beyond the stream.
Token readToken(const void* data, int64_t i, int64_t length, int32_t size) {
    uint32_t unit = readUnit(data, i, size);
    if (unit != 0 || i + 1 >= length) return Token{unit, 1, 1};
    uint32_t runCount = readUnit(data, i + 1, size);
    if (runCount == 0) return Token{0, 1, 2};
    if (i + 2 >= length) return Token{0, 0, 0};
    return Token{readUnit(data, i + 2, size), runCount, 3};
}

// One decoding pass: counts the output units and, when out is not null,
// writes them. Stops at the stream's end or once `units` units exist.
int64_t decodePass(const void* data, int64_t length, int64_t units, int32_t size, void* out) {
    int64_t produced = 0;
    for (int64_t i = 0; i < length && produced < units;) {
        Token token = readToken(data, i, length, size);
        if (token.advance == 0) break;
        int64_t repeat = std::min(token.repeat, units - produced);
        emitUnits(out, produced, size, token.value, repeat);
        produced += repeat;
        i += token.advance;
    }
    return produced;
}

// Runs a pass once to count, allocates exactly that many units, reports the
// count and runs the pass again to write them.
template <typename Pass>
void* countThenWrite(int32_t size, int32_t* count, Pass pass) {
    int64_t units = pass(nullptr);
    void* out = z_mem_alloc(static_cast<size_t>(units) * size);
    if (count != nullptr) *count = static_cast<int32_t>(units);
    pass(out);
    return out;
}

void* decode(const void* data, int64_t length, int64_t units, int32_t size, int32_t* count) {
    return countThenWrite(size, count,
                          [&](void* out) { return decodePass(data, length, units, size, out); });
}

// ---- Encoding

int64_t runCap(int32_t size) {
    switch (size) {
        case 1:
            return 0xFF;
        case 2:
            return 0xFFFF;
        default:
            return 0xFFFFFFFFLL;
    }
}

// Length of the run of units equal to the one at i, up to the cap.
int64_t runLength(const void* data, int64_t i, int64_t length, int32_t size) {
    uint32_t value = readUnit(data, i, size);
    int64_t limit = std::min(length - i, runCap(size));
    int64_t run = 1;
    while (run < limit && readUnit(data, i + run, size) == value) run++;
    return run;
}

// One encoding pass: counts the stream units and, when out is not null,
// writes them.
int64_t encodePass(const void* data, int64_t length, int32_t size, void* out) {
    int64_t written = 0;
    auto put = [&](uint32_t unit) { emitUnits(out, written++, size, unit, 1); };
    for (int64_t i = 0; i < length;) {
        uint32_t value = readUnit(data, i, size);
        int64_t run = runLength(data, i, length, size);
        if (run >= 3 || (run == 2 && value == 0)) {
            put(0);
            put(static_cast<uint32_t>(run));
            put(value);
            i += run;
            continue;
        }
        if (value == 0) put(0);
        put(value);
        i += 1;
    }
    return written;
}

}  // namespace

// The whole stream; the unit count is capped at what `count` can report.
void* z_mem_decodeRLE(const void* data, int32_t length, int32_t size, int32_t* count) {
    return decode(data, length, std::numeric_limits<int32_t>::max(), size, count);
}

void* z_mem_decodeRLEBounded(const void* data, int32_t units, int32_t size, int32_t* count) {
    return decode(data, kUnknownLength, units, size, count);
}

void* z_mem_decodeRLEWithin(const void* data, int32_t length, int32_t units, int32_t size,
                            int32_t* count) {
    return decode(data, length, units, size, count);
}

void* z_mem_encodeRLE(const void* data, int32_t length, int32_t size, int32_t* count) {
    return countThenWrite(size, count,
                          [&](void* out) { return encodePass(data, length, size, out); });
}
