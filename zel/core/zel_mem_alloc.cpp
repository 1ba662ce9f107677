// The checked allocator every module allocates through: it never returns
// null, it aborts with a message instead. Below every other module of the
// core (the list allocates its nodes here), so it includes none of them.
#include "zel_mem_alloc.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Names the failed request on standard error and stops the program: callers
// never test allocation results, so returning null would only move the crash.
[[noreturn]] void outOfMemory(const char* request) {
    fprintf(stderr, "zel: out of memory (%s)\n", request);
    abort();
}

}  // namespace

// Both ask for at least one byte, so that an empty result is still a real
// block rather than a null that would read as a failure.
void* z_mem_alloc(size_t bytes) {
    void* block = malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) {
        char request[48];
        snprintf(request, sizeof request, "%zu bytes", bytes);
        outOfMemory(request);
    }
    return block;
}

void* z_mem_calloc(size_t count, size_t bytes) {
    void* block = (count == 0 || bytes == 0) ? calloc(1, 1) : calloc(count, bytes);
    if (block == nullptr) {
        char request[64];
        snprintf(request, sizeof request, "%zu x %zu bytes", count, bytes);
        outOfMemory(request);
    }
    return block;
}
