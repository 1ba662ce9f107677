// The fill of pixel pairs on a PC: the C library's 32-bit fill, wmemset.
// glibc picks a vector loop for the processor it runs on, wider stores than
// any loop the framework could write without asking for the processor's
// extensions.
#include <cwchar>

#include "zel_platform.h"

// wmemset writes the pairs as 32-bit words: that needs a 4-byte wchar_t
// (Linux has one) that a 4-byte boundary aligns, as the caller's is.
static_assert(sizeof(wchar_t) == sizeof(uint32_t), "wmemset must write 32-bit words");
static_assert(alignof(wchar_t) <= sizeof(uint32_t), "a 4-byte boundary must align a wchar_t");

void z__platform_fillPairs(Pixel* at, uint32_t pair, int32_t count) {
    std::wmemset(reinterpret_cast<wchar_t*>(at), static_cast<wchar_t>(pair),
                 static_cast<size_t>(count));
}
