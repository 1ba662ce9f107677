// The device build's pixel benchmark: every side of every pair of the
// shared table (gfx_pairs.h), drawn once between the two marks that the
// counting plugin (tools/qemu_count.c) recognises by their symbols, so that
// under qemu-arm it counts exactly that side's instructions, loads and
// stores. Each side is drawn once before its marks, so that what SDL does
// on a surface's first blit (its blit mapping, its run-length encoding) is
// not counted. For the n-th pair of marks it prints one line on standard
// output, "n<TAB>pair<TAB>side<TAB>pixels", which scripts/count.sh joins
// with the plugin's line for section n. Given a pair's name and a side
// (ours, sdl or floor), it counts that side alone (for a profile).
#include <cstdio>
#include <cstring>

#include "gfx_pairs.h"

// The marks: calls of functions that do nothing, kept out of line and
// apart from each other (noipa: not inlined, cloned or merged), under
// names the plugin looks for.
extern "C" __attribute__((noipa)) void kestrom_count_begin() {}
extern "C" __attribute__((noipa)) void kestrom_count_end() {}

int main(int argc, char** argv) {
    const char* onlyPair = argc == 3 ? argv[1] : nullptr;
    const char* onlySide = argc == 3 ? argv[2] : nullptr;
    if (!gfx_start()) return 1;
    const int32_t count = gfx_makePairs();
    int32_t section = 0;
    for (int32_t i = 0; i < count; ++i) {
        const GfxPair& pair = gfx_pairs[i];
        for (const char* which : GFX_SIDES) {
            const GfxSide& side = gfx_side(pair, which);
            if (side.draw == nullptr) continue;
            if (onlyPair && (strcmp(pair.name, onlyPair) != 0 || strcmp(which, onlySide) != 0))
                continue;
            side.draw(pair);
            kestrom_count_begin();
            side.draw(pair);
            kestrom_count_end();
            printf("%d\t%s\t%s\t%lld\n", ++section, pair.name, which,
                   static_cast<long long>(side.pixels));
        }
    }
    z_app_stop();
    return 0;
}
