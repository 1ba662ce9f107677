// A set of byte strings in an open-addressing hash table (FNV-1a hashes,
// linear probing, doubled when half full). Owns its slots and the chunks
// that hold the copies of its members and what it keeps.
#include "byte_set.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "zel_pack_mem.h"

namespace {

constexpr size_t kInitialCapacity = 64;
// The first chunk's room, doubled for each next chunk up to the largest
// (a longer copy gets a chunk of its own size), so that a small set stays
// small; and the alignment of what is kept in a chunk.
constexpr size_t kFirstChunk = 256;
constexpr size_t kLargestChunk = 4096;
constexpr size_t kAlign = alignof(std::max_align_t);

// Room for `length` bytes in the set's chunks, aligned.
char* takeRoom(ByteSet* set, size_t length) {
    size_t at = (set->chunkUsed + kAlign - 1) & ~(kAlign - 1);
    if (set->chunk == nullptr || at + length > set->chunkRoom) {
        constexpr size_t kHeader = (sizeof(char*) + kAlign - 1) & ~(kAlign - 1);
        size_t room = set->chunk == nullptr ? kFirstChunk : set->chunkRoom * 2;
        if (room > kLargestChunk) room = kLargestChunk;
        if (room < kHeader + length) room = kHeader + length;
        auto* chunk = static_cast<char*>(z_mem_alloc(room));
        memcpy(chunk, &set->chunk, sizeof(char*));
        set->chunk = chunk;
        set->chunkRoom = room;
        at = kHeader;
    }
    set->chunkUsed = at + length;
    return set->chunk + at;
}

uint64_t hashBytes(const void* bytes, size_t length) {
    return byteSet_hashMore(BYTE_HASH_START, bytes, length);
}

ByteSetSlot* newSlots(size_t capacity) {
    return static_cast<ByteSetSlot*>(z_mem_calloc(capacity, sizeof(ByteSetSlot)));
}

// The slot holding the bytes, or the empty slot where they would go.
ByteSetSlot* findSlot(const ByteSet* set, const void* bytes, size_t length, uint64_t hash) {
    const size_t mask = set->capacity - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        ByteSetSlot* slot = &set->slots[i];
        if (slot->bytes == nullptr) return slot;
        if (slot->hash == hash && slot->length == length && memcmp(slot->bytes, bytes, length) == 0)
            return slot;
    }
}

void grow(ByteSet* set) {
    ByteSet bigger = {newSlots(set->capacity * 2),
                      set->capacity * 2,
                      set->used,
                      set->chunk,
                      set->chunkUsed,
                      set->chunkRoom};
    for (size_t i = 0; i < set->capacity; i++) {
        const ByteSetSlot& slot = set->slots[i];
        if (slot.bytes != nullptr) *findSlot(&bigger, slot.bytes, slot.length, slot.hash) = slot;
    }
    free(set->slots);
    *set = bigger;
}

}  // namespace

uint64_t byteSet_hashMore(uint64_t hash, const void* bytes, size_t length) {
    for (size_t i = 0; i < length; i++) {
        hash ^= static_cast<const unsigned char*>(bytes)[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

ByteSet byteSet_make() { return {newSlots(kInitialCapacity), kInitialCapacity, 0, nullptr, 0, 0}; }

void byteSet_free(ByteSet* set) {
    for (char* chunk = set->chunk; chunk != nullptr;) {
        char* before;
        memcpy(&before, chunk, sizeof(char*));
        free(chunk);
        chunk = before;
    }
    free(set->slots);
    *set = {};
}

int32_t byteSet_has(const ByteSet* set, const void* bytes, size_t length) {
    return findSlot(set, bytes, length, hashBytes(bytes, length))->bytes != nullptr;
}

namespace {

// Adds the bytes with a value when they are new (1), else leaves the
// member as it is (0).
int32_t addWith(ByteSet* set, const void* bytes, size_t length, void* value) {
    const uint64_t hash = hashBytes(bytes, length);
    ByteSetSlot* slot = findSlot(set, bytes, length, hash);
    if (slot->bytes != nullptr) return 0;
    // Even an empty member has bytes somewhere: null marks an empty slot.
    slot->bytes = takeRoom(set, length > 0 ? length : 1);
    memcpy(slot->bytes, bytes, length);
    slot->hash = hash;
    slot->length = length;
    slot->value = value;
    if (++set->used * 2 > set->capacity) grow(set);
    return 1;
}

}  // namespace

int32_t byteSet_add(ByteSet* set, const void* bytes, size_t length) {
    return addWith(set, bytes, length, nullptr);
}

void byteSet_put(ByteSet* set, const void* bytes, size_t length, void* value) {
    if (addWith(set, bytes, length, value)) return;
    findSlot(set, bytes, length, hashBytes(bytes, length))->value = value;
}

void* byteSet_get(const ByteSet* set, const void* bytes, size_t length) {
    return findSlot(set, bytes, length, hashBytes(bytes, length))->value;
}

void* byteSet_keep(ByteSet* set, const void* bytes, size_t length) {
    char* kept = takeRoom(set, length > 0 ? length : 1);
    memcpy(kept, bytes, length);
    return kept;
}
