// What a platform changes in the process for its own run (SDL's
// environment, a signal it must not die of), remembered as it was when the
// program started and put back right before the hand-off, so that the
// firmware menu starts with the environment and signal handling the
// program was given. Owns the remembered values. Built on both platforms.
#include <signal.h>

#include <cstdlib>
#include <cstring>

#include "zel_platform.h"

namespace {

// One change: an environment variable (with its value, or absent) or a
// signal (with its handling).
struct Change {
    const char* name;  // the variable's name; null for a signal
    int32_t signal;
    char* value;  // the variable's value before, or null when it was absent
    struct sigaction handling;
};

constexpr int32_t kChanges = 8;
Change changes[kChanges];
int32_t changeCount = 0;

// Only the first change of each is remembered: it holds how the program
// was started.
bool remembered(const char* name, int32_t signal) {
    for (int32_t i = 0; i < changeCount; i++) {
        const Change& change = changes[i];
        if (name != nullptr ? change.name != nullptr && strcmp(change.name, name) == 0
                            : change.name == nullptr && change.signal == signal)
            return true;
    }
    return false;
}

}  // namespace

void z__platform_setDefaultEnvironment(const char* name, const char* value) {
    if (!remembered(name, 0) && changeCount < kChanges) {
        const char* before = getenv(name);
        changes[changeCount++] = Change{name, 0, before ? z_str_dup(before) : nullptr, {}};
    }
    setenv(name, value, 0);
}

void z__platform_ignoreSignal(int32_t signal) {
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    sigemptyset(&ignored.sa_mask);
    struct sigaction before {};
    sigaction(signal, &ignored, &before);
    if (!remembered(nullptr, signal) && changeCount < kChanges)
        changes[changeCount++] = Change{nullptr, signal, nullptr, before};
}

// Newest first, so that what was changed twice ends as it first was.
void z__platform_restoreStart() {
    while (changeCount > 0) {
        Change& change = changes[--changeCount];
        if (change.name == nullptr) {
            sigaction(change.signal, &change.handling, nullptr);
            continue;
        }
        if (change.value != nullptr)
            setenv(change.name, change.value, 1);
        else
            unsetenv(change.name);
        free(change.value);
        change.value = nullptr;
    }
}
