// A set of byte strings (paths, file identities): an open-addressing hash
// table that owns a copy of every member. Used for the known targets of the
// make task and the folders its walk has entered.
#pragma once
#include <cstddef>
#include <cstdint>

struct ByteSetSlot {
    uint64_t hash;
    size_t length;
    char* bytes;  // null: the slot is empty
};

struct ByteSet {
    ByteSetSlot* slots;
    size_t capacity;  // a power of two, at least twice `used`
    size_t used;
};

// A new empty set.
ByteSet byteSet_make();
// Releases every member and the table.
void byteSet_free(ByteSet* set);
// 1 when the `length` bytes are a member.
int32_t byteSet_has(const ByteSet* set, const void* bytes, size_t length);
// Adds a copy of the bytes; 1 when they were new, 0 when already a member.
int32_t byteSet_add(ByteSet* set, const void* bytes, size_t length);
