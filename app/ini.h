// The launcher INI files and the three tasks on them: the fixed folders
// (under the KESTROM_ROOT prefix on a PC), the file format, reading keys,
// the name filters, the safety switch, and the states iniWork, iniIcons and
// iniDelete.
#pragma once
#include <dirent.h>
#include <cstdint>

// A location root and the templates of the INI lines written for programs
// found under it. The paths are the device's; file operations take them
// under the root prefix (ini_root).
struct Location {
    const char* root;
    const char* pathFormat;
    const char* iconFormat;
};

constexpr const char* INI_GAME_FOLDER = "/mnt/sd/game";
constexpr int32_t LOCATION_GAME = 0;
constexpr int32_t LOCATION_SD = 1;
constexpr int32_t LOCATION_NAND = 2;
extern const Location locations[3];

// The chosen location (one of locations[]), set by the location menu.
extern const Location* startPath;
// The safety switch: 1 while every task is a dry run.
extern int32_t dryRun;

int32_t ini_dryRun();
void ini_toggleDryRun();

// The root prefix under which the device's folders are found: KESTROM_ROOT,
// made canonical, read once; empty on the device.
const char* ini_root();
// Overrides the prefix (tests); the text is made canonical like the variable.
void ini_setRoot(const char* prefix);

char* extractArg(const char* line, const char* key);
int isIni(const struct dirent* entry);
int isPng(const struct dirent* entry);
int32_t isGpeName(const char* name);

void iniWork();
void iniIcons();
void iniDelete();
