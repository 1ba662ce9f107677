// A set of byte strings (paths, file identities), each member with an
// optional value: an open-addressing hash table that owns a copy of every
// member (not what its value points to, unless byteSet_keep made it). Used for the known targets of
// the make task, the folders its walk has entered and the folders resolved so far.
#pragma once
#include <cstddef>
#include <cstdint>

struct ByteSetSlot {
    uint64_t hash;
    size_t length;
    char* bytes;  // null: the slot is empty
    void* value;
};

// The members' copies, and what byteSet_keep keeps, lie in chunks the set
// owns (each chunk begins with a pointer to the one before it), so that a
// member costs no allocation of its own: a set only grows until it is
// freed.
struct ByteSet {
    ByteSetSlot* slots;
    size_t capacity;  // a power of two, at least twice `used`
    size_t used;
    char* chunk;  // the newest chunk, or null
    size_t chunkUsed;
    size_t chunkRoom;
};

// The FNV-1a hash of no bytes, and the hash continued over more bytes, so
// that a file's hash can be taken piece by piece.
constexpr uint64_t BYTE_HASH_START = 14695981039346656037ull;
uint64_t byteSet_hashMore(uint64_t hash, const void* bytes, size_t length);

// A new empty set.
ByteSet byteSet_make();
// Releases every member and the table.
void byteSet_free(ByteSet* set);
// 1 when the `length` bytes are a member.
int32_t byteSet_has(const ByteSet* set, const void* bytes, size_t length);
// Adds a copy of the bytes; 1 when they were new, 0 when already a member.
int32_t byteSet_add(ByteSet* set, const void* bytes, size_t length);
// Adds a copy of the bytes with a value, or replaces a member's value.
void byteSet_put(ByteSet* set, const void* bytes, size_t length, void* value);
// The member's value, or null when the bytes are not a member.
void* byteSet_get(const ByteSet* set, const void* bytes, size_t length);
// A copy of the bytes that lives as long as the set (for values that are
// freed with it), aligned for any plain record.
void* byteSet_keep(ByteSet* set, const void* bytes, size_t length);
