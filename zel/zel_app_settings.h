// The framework's settings record, its defaults and text conversions, the
// command-line globals, the progress log, and the two hooks every
// application supplies. Every module reads its options from zelSet.
#pragma once
#include <cstdint>

struct ZelSettings {
    char title[64];
    char version[64];
    char author[64];
    char compiled[64];
    char conf[64];
    int32_t quiet;
    int32_t window;
    int32_t gp2xMenu;
    int32_t mhz;
    int32_t width;
    int32_t height;
    int32_t fps;
    int32_t trackFps;
    int32_t sound;
    int32_t musicScale;
    int32_t sfxScale;
    int32_t trackMouse;
    int32_t fakeScreen;
    int32_t fixWizTear;
};

extern ZelSettings zelSet;

// Command line exactly as main received it; the framework never reads it.
extern int32_t z_argsNum;
extern char** z_args;

void zel_defaults();
void zel_set(const char* key, const char* value);

// Settings conversions shared with the configuration file reader.
int32_t zel_flagValue(const char* value);
int32_t zel_numberValue(const char* value);

// Writes "zel: " + text + newline to standard output unless quiet is on now.
void z__log(const char* text);

// Hooks the application supplies.
void zel();
void Main();
