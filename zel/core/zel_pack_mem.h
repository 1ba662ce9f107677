// Run-length codec for compiled-in data (1-, 2- or 4-byte units), the
// allocation tracker released at shut-down, and (zel_mem_alloc.h, which the
// list includes alone) the checked allocator that every module allocates
// through.
#pragma once
#include <cstddef>
#include <cstdint>

#include "zel_mem_alloc.h"

// Decodes the whole stream of length units of size bytes (1, 2 or 4) into a
// new block; count (may be null) receives the number of units decoded.
void* z_mem_decodeRLE(const void* data, int32_t length, int32_t size, int32_t* count);
// Output-bounded: decodes until `units` units are produced, reading nothing
// past the token that completes them.
void* z_mem_decodeRLEBounded(const void* data, int32_t units, int32_t size, int32_t* count);
// Both bounds at once: stops after `units` units or at the end of the
// `length`-unit stream, whichever comes first.
void* z_mem_decodeRLEWithin(const void* data, int32_t length, int32_t units, int32_t size,
                            int32_t* count);
// Encodes length units of size bytes into a new stream; count (may be null)
// receives its length in units.
void* z_mem_encodeRLE(const void* data, int32_t length, int32_t size, int32_t* count);

// Start hook: makes the tracker.
void z__mem_set();
// Hands block to the tracker, which frees it at shut-down; returns block.
void* z_mem_track(void* block);
// Stop hook: frees every tracked block, in the order they were tracked.
void z__mem_free();
