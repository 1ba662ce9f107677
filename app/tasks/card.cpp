// The root prefix under which the device's folders are found on a PC, and
// the device paths taken under it. Owns the prefix.
#include "card.h"

#include <cstdlib>
#include <cstring>

#include "ini_format.h"
#include "zel_pack_str.h"

namespace {

char* rootPrefix = nullptr;

// Canonical form of a prefix: symbolic links resolved, no trailing slash,
// "" for none (the device's own paths) and for the file system root.
char* canonicalPrefix(const char* prefix) {
    if (prefix == nullptr || prefix[0] == '\0') return z_str_dup("");
    char* resolved = realpath(prefix, nullptr);
    char* text = z_str_dup(resolved != nullptr ? resolved : prefix);
    free(resolved);
    size_t length = strlen(text);
    while (length > 0 && text[length - 1] == '/') text[--length] = '\0';
    return text;
}

}  // namespace

const char* card_root() {
    if (rootPrefix == nullptr) rootPrefix = canonicalPrefix(getenv("KESTROM_ROOT"));
    return rootPrefix;
}

void card_setRoot(const char* prefix) {
    free(rootPrefix);
    rootPrefix = canonicalPrefix(prefix);
}

char* card_path(const char* devicePath) { return z_str_merge(2, card_root(), devicePath); }

char* card_valuePath(const char* value) {
    return z_str_merge(4, card_root(), INI_GAME_FOLDER, "/", value);
}
