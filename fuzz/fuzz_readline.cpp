// Fuzz target for the line reader: any bytes in a file (control characters,
// no final line end, huge lines, bytes 128 to 255) must come back as exactly
// the runs of non-control bytes, in order, each whole and NUL-terminated.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "zel_pack_file.h"

namespace {

// Control characters of the POSIX locale end lines; everything else,
// including bytes 128 to 255, belongs to them.
bool endsLine(uint8_t byte) { return byte < 32 || byte == 127; }

// The next line the reader must deliver, starting the search at `at`;
// empty when none is left.
std::string nextExpected(const uint8_t* data, size_t size, size_t* at) {
    while (*at < size && endsLine(data[*at])) (*at)++;
    size_t start = *at;
    while (*at < size && !endsLine(data[*at])) (*at)++;
    return std::string(reinterpret_cast<const char*>(data) + start, *at - start);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FileReader* reader = z_file_makeReader(fuzz::scratchFile(data, size));
    size_t at = 0;
    std::string last;
    for (;;) {
        std::string expected = nextExpected(data, size, &at);
        int32_t got = z_file_readLine(reader);
        FUZZ_CHECK(got == (expected.empty() ? 0 : 1));
        if (!got) break;
        FUZZ_CHECK(strlen(reader->line) == expected.size());
        FUZZ_CHECK(expected == reader->line);
        last = expected;
    }
    // Once the end is reached it stays reached, and the last line stays.
    FUZZ_CHECK(z_file_readLine(reader) == 0);
    FUZZ_CHECK(last.empty() ? reader->line == nullptr : last == reader->line);
    z_file_freeReader(reader);
    return 0;
}
