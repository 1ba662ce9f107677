// The framework's settings record, its defaults and text conversions, the
// command-line globals, the progress log, and the two hooks every
// application supplies. Every module reads its options from zelSet.
#pragma once
#include <cstdint>

// Every framework option; flags are 1 (on) or 0 (off), texts at most 63
// characters and always terminated.
struct ZelSettings {
    char title[64];  // program name, in the opening and closing log lines
    char version[64];
    char author[64];
    char compiled[64];  // build stamp
    char conf[64];  // configuration file, relative to the working folder
    int32_t quiet;  // no log lines
    int32_t window;  // open a video surface (and SDL's video)
    int32_t gp2xMenu;  // hand over to the firmware menu at the end
    int32_t mhz;  // stored only; nothing acts on it
    int32_t width;  // screen width in pixels
    int32_t height;  // screen height in pixels
    int32_t fps;  // target frames per second
    int32_t trackFps;  // measured rates averaged over 60 frames
    int32_t sound;  // audio wanted; switched off when the device fails
    int32_t musicScale;  // music volume scale, percent
    int32_t sfxScale;  // effect volume scale, percent
    int32_t trackMouse;  // stored only; the pointer is always followed
    int32_t fakeScreen;  // draw into a buffer of its own, copied at each frame
    int32_t fixWizTear;  // the Wiz's tearing fix (turns fakeScreen on)
};

// The one settings record.
extern ZelSettings zelSet;

// The argument count exactly as main received it; the framework never
// reads the command line.
extern int32_t z_argsNum;
// The argument vector exactly as main received it.
extern char** z_args;

// Sets every field of zelSet to its default ("Untitled", "0", "Unknown",
// "?", "zel.cfg", gp2xMenu on, 60 fps, both scales 100, the rest 0).
void zel_defaults();
// Sets the field named key from the text value by the field's type; an
// unknown key changes nothing.
void zel_set(const char* key, const char* value);

// 1 for exactly "yes", "y", "true", "t", "on" or "1", else 0.
int32_t zel_flagValue(const char* value);
// The value read as a base-10 number as strtol does with a 32-bit long (0
// without digits; beyond the 32-bit range INT32_MAX or INT32_MIN).
int32_t zel_numberValue(const char* value);

// Writes "zel: " + text + newline to standard output unless quiet is on now.
void z__log(const char* text);

// Supplied by the application: its settings, through zel_set.
void zel();
// Supplied by the application: chooses the first state with z_state_go.
void Main();
