// A set of byte strings in an open-addressing hash table (FNV-1a hashes,
// linear probing, doubled when half full). Owns its slots and the copies of
// its members.
#include "byte_set.h"

#include <cstdlib>
#include <cstring>

#include "zel_pack_mem.h"

namespace {

constexpr size_t kInitialCapacity = 64;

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
    ByteSet bigger = {newSlots(set->capacity * 2), set->capacity * 2, set->used};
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

ByteSet byteSet_make() { return {newSlots(kInitialCapacity), kInitialCapacity, 0}; }

void byteSet_free(ByteSet* set) {
    for (size_t i = 0; i < set->capacity; i++) free(set->slots[i].bytes);
    free(set->slots);
    *set = {};
}

int32_t byteSet_has(const ByteSet* set, const void* bytes, size_t length) {
    return findSlot(set, bytes, length, hashBytes(bytes, length))->bytes != nullptr;
}

int32_t byteSet_add(ByteSet* set, const void* bytes, size_t length) {
    const uint64_t hash = hashBytes(bytes, length);
    ByteSetSlot* slot = findSlot(set, bytes, length, hash);
    if (slot->bytes != nullptr) return 0;
    slot->bytes = static_cast<char*>(z_mem_alloc(length));
    memcpy(slot->bytes, bytes, length);
    slot->hash = hash;
    slot->length = length;
    slot->value = nullptr;
    if (++set->used * 2 > set->capacity) grow(set);
    return 1;
}

void byteSet_put(ByteSet* set, const void* bytes, size_t length, void* value) {
    byteSet_add(set, bytes, length);
    findSlot(set, bytes, length, hashBytes(bytes, length))->value = value;
}

void* byteSet_get(const ByteSet* set, const void* bytes, size_t length) {
    return findSlot(set, bytes, length, hashBytes(bytes, length))->value;
}
