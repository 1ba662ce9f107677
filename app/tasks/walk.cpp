// The depth-first walk over a folder tree: a stack of folders still to
// list (new ones pushed at the front, the next taken from the front) and
// the set of folders entered so far. Owns both while it runs.
#include "walk.h"

#include <sys/stat.h>

#include <cstdlib>

#include "byte_set.h"
#include "ini_files.h"
#include "ini_format.h"
#include "zel_pack_file.h"
#include "zel_pack_str.h"

namespace {

// 1 the first time a folder is met in this walk, by device and inode; 0
// when it was entered already or is gone.
int32_t firstVisit(ByteSet* entered, const char* dir) {
    struct stat status;
    if (stat(dir, &status) != 0) return 0;
    const uint64_t id[2] = {static_cast<uint64_t>(status.st_dev),
                            static_cast<uint64_t>(status.st_ino)};
    return byteSet_add(entered, id, sizeof id);
}

// Lists one folder: sub-folders go onto the front of the stack in listing
// order, programs are visited at once.
int32_t searchFolder(List* stack, const char* dir, ProgramVisitor visit, void* context) {
    int32_t sum = 0;
    List* entries = z_file_list(dir, nullptr);
    while (z_list_iterate(entries)) {
        auto* entry = static_cast<FilePath*>(entries->current->content);
        if (z_file_isDir(entry->path))
            z_list_addFirst(stack, z_str_dup(entry->path));
        else if (isGpeName(entry->name))
            sum += visit(context, entry->name, entry->path);
    }
    iniFiles_freeListing(entries);
    return sum;
}

}  // namespace

int32_t walk_programs(const char* folder, ProgramVisitor visit, void* context) {
    int32_t sum = 0;
    ByteSet entered = byteSet_make();
    List* stack = z_list_set();
    z_list_addFirst(stack, z_str_dup(folder));
    while (stack->items > 0) {
        auto* dir = static_cast<char*>(z_list_pop(stack));
        if (firstVisit(&entered, dir)) sum += searchFolder(stack, dir, visit, context);
        free(dir);
    }
    z_list_free(stack);
    byteSet_free(&entered);
    return sum;
}
