// Arrays of plain records that grow as a task reads: one way to make room,
// for every list the task library builds as it goes (listings, journal
// entries, plan steps, the levels of a path). Only a header: a template.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "zel_pack_mem.h"

// Makes room for one more item after the first `count` of `*items`, which
// holds `*capacity`: a full block is moved to one twice its size (16 items
// at first; null and 0 stand for none yet). The items are copied byte for
// byte, so they must be plain records.
template <class T>
void array_room(T** items, int32_t count, int32_t* capacity) {
    if (count < *capacity) return;
    const int32_t more = *capacity > 0 ? *capacity * 2 : 16;
    auto* grown = static_cast<T*>(z_mem_alloc(sizeof(T) * static_cast<size_t>(more)));
    if (count > 0) memcpy(grown, *items, sizeof(T) * static_cast<size_t>(count));
    free(*items);
    *items = grown;
    *capacity = more;
}
