// The millisecond clock over a free-running 32-bit microsecond count, with
// the wrap flag that frame pacing handles.
#pragma once
#include <cstdint>

void z__time_set();
void z__time_free();
uint32_t z_time_getMilis();
int32_t z_time_overflowed();
void z_time_handledOverflow();
void z_time_waitMilis(uint32_t ms);

// Test seam: substitutes the microsecond source (null restores the
// platform's own counter).
using MicrosSource = uint32_t (*)();
void z_time_setSource(MicrosSource source);
