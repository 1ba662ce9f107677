// Run-length codec for compiled-in data (1-, 2- or 4-byte units), the
// allocation tracker released at shut-down, and the checked allocator that
// every module allocates through.
#pragma once
#include <cstddef>
#include <cstdint>

// malloc that never returns null: on failure it names the request on
// standard error and aborts.
void* z_mem_alloc(size_t bytes);
void* z_mem_calloc(size_t count, size_t bytes);

void* z_mem_decodeRLE(const void* data, int32_t length, int32_t size, int32_t* count);
// Output-bounded: decodes until `units` units are produced, reading nothing
// past the token that completes them.
void* z_mem_decodeRLEBounded(const void* data, int32_t units, int32_t size, int32_t* count);
// Both bounds at once: stops after `units` units or at the end of the
// `length`-unit stream, whichever comes first.
void* z_mem_decodeRLEWithin(const void* data, int32_t length, int32_t units, int32_t size,
                            int32_t* count);
void* z_mem_encodeRLE(const void* data, int32_t length, int32_t size, int32_t* count);

void z__mem_set();
void* z_mem_track(void* block);
void z__mem_free();
