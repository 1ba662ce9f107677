// Fuzz target for extractArg over arbitrary lines, for each key the tool
// reads or writes: a value is at least two bytes taken from the line, and
// no line sets two different keys.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "ini_format.h"

namespace {
constexpr const char* kKeys[] = {"path", "icon", "name"};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The line is a C string: it ends at the first NUL byte.
    std::string line(reinterpret_cast<const char*>(data),
                     strnlen(reinterpret_cast<const char*>(data), size));
    int32_t keysSet = 0;
    for (const char* key : kKeys) {
        char* value = extractArg(line.c_str(), key);
        if (value == nullptr) continue;
        keysSet++;
        FUZZ_CHECK(strlen(value) >= 2);
        FUZZ_CHECK(line.find(value) != std::string::npos);
        free(value);
    }
    FUZZ_CHECK(keysSet <= 1);
    return 0;
}
