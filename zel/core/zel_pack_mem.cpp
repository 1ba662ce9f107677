// The allocation tracker, the mem module's start and stop hooks: it owns
// the blocks handed to z_mem_track until shut-down, in one list. (The
// allocator is zel_mem_alloc.cpp, the codec zel_mem_rle.cpp.)
#include "zel_pack_mem.h"
#include "zel_pack_list.h"

namespace {

List* z__memTracker = nullptr;

}  // namespace

void z__mem_set() { z__memTracker = z_list_set(); }

void* z_mem_track(void* block) {
    z_list_addLast(z__memTracker, block);
    return block;
}

// Releases the tracked blocks in the order they were tracked.
void z__mem_free() {
    z_list_freeContent(z__memTracker);
    z__memTracker = nullptr;
}
