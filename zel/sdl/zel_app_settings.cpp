// Settings record: the global zelSet, its defaults, the conversion of the
// texts that applications and the configuration file give for each key, the
// command-line globals, and the framework's progress log on standard output.
#include "zel_app_settings.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

ZelSettings zelSet;
int32_t z_argsNum = 0;
char** z_args = nullptr;

namespace {

enum class Kind { Text, Flag, Number };

struct Field {
    const char* key;
    Kind kind;
    size_t offset;
};

// One entry per settings key, in the record's order; zel_set looks keys up
// here, so a key that is missing from the table changes nothing.
constexpr Field kFields[] = {
    {"title", Kind::Text, offsetof(ZelSettings, title)},
    {"version", Kind::Text, offsetof(ZelSettings, version)},
    {"author", Kind::Text, offsetof(ZelSettings, author)},
    {"compiled", Kind::Text, offsetof(ZelSettings, compiled)},
    {"conf", Kind::Text, offsetof(ZelSettings, conf)},
    {"quiet", Kind::Flag, offsetof(ZelSettings, quiet)},
    {"window", Kind::Flag, offsetof(ZelSettings, window)},
    {"gp2xMenu", Kind::Flag, offsetof(ZelSettings, gp2xMenu)},
    {"mhz", Kind::Number, offsetof(ZelSettings, mhz)},
    {"width", Kind::Number, offsetof(ZelSettings, width)},
    {"height", Kind::Number, offsetof(ZelSettings, height)},
    {"fps", Kind::Number, offsetof(ZelSettings, fps)},
    {"trackFps", Kind::Flag, offsetof(ZelSettings, trackFps)},
    {"sound", Kind::Flag, offsetof(ZelSettings, sound)},
    {"musicScale", Kind::Number, offsetof(ZelSettings, musicScale)},
    {"sfxScale", Kind::Number, offsetof(ZelSettings, sfxScale)},
    {"trackMouse", Kind::Flag, offsetof(ZelSettings, trackMouse)},
    {"fakeScreen", Kind::Flag, offsetof(ZelSettings, fakeScreen)},
    {"fixWizTear", Kind::Flag, offsetof(ZelSettings, fixWizTear)},
};

// The only texts that switch a flag on; anything else switches it off.
constexpr const char* kOnTexts[] = {"yes", "y", "true", "t", "on", "1"};

constexpr size_t kTextMax = sizeof(ZelSettings::title) - 1;

// Copies at most 63 bytes and always terminates; memmove so that a value
// taken from the record itself is copied safely.
void setText(char* field, const char* value) {
    size_t length = strnlen(value, kTextMax);
    memmove(field, value, length);
    field[length] = '\0';
}

void setField(const Field& field, const char* value) {
    char* base = reinterpret_cast<char*>(&zelSet) + field.offset;
    switch (field.kind) {
        case Kind::Text:
            setText(base, value);
            break;
        case Kind::Flag:
            *reinterpret_cast<int32_t*>(base) = zel_flagValue(value);
            break;
        case Kind::Number:
            *reinterpret_cast<int32_t*>(base) = zel_numberValue(value);
            break;
    }
}

}  // namespace

void zel_defaults() {
    zelSet = ZelSettings{};
    setText(zelSet.title, "Untitled");
    setText(zelSet.version, "0");
    setText(zelSet.author, "Unknown");
    setText(zelSet.compiled, "?");
    setText(zelSet.conf, "zel.cfg");
    zelSet.gp2xMenu = 1;
    zelSet.fps = 60;
    zelSet.musicScale = 100;
    zelSet.sfxScale = 100;
}

void zel_set(const char* key, const char* value) {
    for (const Field& field : kFields) {
        if (strcmp(field.key, key) == 0) {
            setField(field, value);
            return;
        }
    }
}

int32_t zel_flagValue(const char* value) {
    for (const char* on : kOnTexts) {
        if (strcmp(on, value) == 0) return 1;
    }
    return 0;
}

// Read through 64 bits and held to the 32-bit range, which is what strtol
// gives where long is 32 bits (the Wiz), on a 64-bit PC too; cutting a
// 64-bit long to 32 bits would keep only its low bits (2^32 + 50 read as 50).
int32_t zel_numberValue(const char* value) {
    const long long number = strtoll(value, nullptr, 10);
    if (number > INT32_MAX) return INT32_MAX;
    if (number < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(number);
}

// The prefix and the text are separate writes and the newline a single
// character; quiet is read afresh for every line.
void z__log(const char* text) {
    if (zelSet.quiet) return;
    fputs("zel: ", stdout);
    fputs(text, stdout);
    fputc('\n', stdout);
}
