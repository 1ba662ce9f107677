// Arrays of plain records that grow as a task reads: one way to make room,
// for every list the task library builds as it goes (listings, journal
// entries, plan steps, the levels of a path), and one way to sort them.
// Only a header: templates.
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

// Sorts the first `count` items by `less` (a stable merge sort through a
// second block): the comparison is inlined, where the C library's qsort
// calls through a pointer for every one.
template <class T, class Less>
void array_sort(T* items, int32_t count, Less less) {
    if (count < 2) return;
    auto* other = static_cast<T*>(z_mem_alloc(sizeof(T) * static_cast<size_t>(count)));
    T* from = items;
    T* to = other;
    for (int32_t width = 1; width < count; width *= 2) {
        for (int32_t left = 0; left < count; left += 2 * width) {
            const int32_t middle = left + width < count ? left + width : count;
            const int32_t right = left + 2 * width < count ? left + 2 * width : count;
            int32_t a = left, b = middle, out = left;
            while (a < middle && b < right)
                to[out++] = less(from[b], from[a]) ? from[b++] : from[a++];
            while (a < middle) to[out++] = from[a++];
            while (b < right) to[out++] = from[b++];
        }
        T* swap = from;
        from = to;
        to = swap;
    }
    if (from != items) memcpy(items, from, sizeof(T) * static_cast<size_t>(count));
    free(other);
}
