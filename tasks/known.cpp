// The programs that INI files point to. Owns the two sets of a
// KnownTargets.
#include "known.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "card.h"

namespace {

// The device and inode numbers of the file at a place with no link in it.
int32_t fileId(const char* place, uint64_t id[2]) {
    struct stat status;
    if (place == nullptr || stat(place, &status) != 0) return 0;
    id[0] = static_cast<uint64_t>(status.st_dev);
    id[1] = static_cast<uint64_t>(status.st_ino);
    return 1;
}

// The lookup of a place, and where it is missing, of the same place in
// other letters.
Resolved resolveAsFatWould(Identities* identities, const char* place) {
    Resolved resolved = identity_resolve(identities, place);
    if (resolved.lookup != Lookup::Missing) return resolved;
    char* spelled = identity_spelledInAnyCase(identities, place);
    if (spelled == nullptr) return resolved;
    Resolved again = identity_resolve(identities, spelled);
    free(spelled);
    if (again.lookup != Lookup::Found) {
        identity_freeResolved(&again);
        return resolved;
    }
    identity_freeResolved(&resolved);
    return again;
}

}  // namespace

KnownTargets known_make() { return {byteSet_make(), byteSet_make(), 0}; }

void known_free(KnownTargets* known) {
    byteSet_free(&known->identities);
    byteSet_free(&known->files);
}

Lookup known_add(KnownTargets* known, Identities* identities, const char* value) {
    char* target = card_valueOnPc(value);
    if (target == nullptr) return Lookup::Unknown;
    Resolved resolved = resolveAsFatWould(identities, target);
    const Lookup lookup = resolved.lookup;
    if (resolved.identity != nullptr) {
        byteSet_add(&known->identities, resolved.identity, strlen(resolved.identity));
        uint64_t id[2];
        if (fileId(resolved.place, id)) byteSet_add(&known->files, id, sizeof id);
        known->good++;
    }
    identity_freeResolved(&resolved);
    free(target);
    return lookup;
}

int32_t known_has(const KnownTargets* known, const Program* program) {
    if (program->identity != nullptr &&
        byteSet_has(&known->identities, program->identity, strlen(program->identity)))
        return 1;
    uint64_t id[2];
    return fileId(program->place, id) && byteSet_has(&known->files, id, sizeof id);
}
