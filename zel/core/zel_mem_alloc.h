// The checked allocator that every module allocates through, apart from the
// rest of the mem module so that the list, which the tracker is built on,
// allocates without including it.
#pragma once
#include <cstddef>

// malloc that never returns null: on failure it names the request on
// standard error and aborts. At least one byte is allocated.
void* z_mem_alloc(size_t bytes);
// calloc with the same guarantee.
void* z_mem_calloc(size_t count, size_t bytes);
