// Configuration file: reads the file named by the conf setting once at
// start-up and lets it override the sound settings ("sound", "musicScale",
// "sfxScale"). Every other key, malformed line and missing file is ignored.
#include "zel_pack_conf.h"

#include <cstdlib>
#include <cstring>

#include "zel_app_settings.h"
#include "zel_pack_file.h"
#include "zel_pack_str.h"

namespace {

int32_t isComment(const char* line) { return line[0] == '/' && line[1] == '/'; }

// The file accepts only "on" and "off" for sound, not every flag text.
void applySound(const char* value) {
    if (strcmp(value, "on") == 0) zelSet.sound = 1;
    if (strcmp(value, "off") == 0) zelSet.sound = 0;
}

// A scale outside 0..100 leaves the setting as it was.
void applyScale(int32_t* scale, int32_t number) {
    if (number >= 0 && number <= 100) *scale = number;
}

void applyPair(const char* key, const char* value) {
    int32_t number = zel_numberValue(value);
    if (strcmp(key, "sound") == 0) applySound(value);
    if (strcmp(key, "musicScale") == 0) applyScale(&zelSet.musicScale, number);
    if (strcmp(key, "sfxScale") == 0) applyScale(&zelSet.sfxScale, number);
}

// Key and value are split at the first "=" and not trimmed again, so a
// space before the "=" stays part of the key.
void applyLine(const char* rawLine) {
    char* line = z_str_trim(rawLine);
    if (!isComment(line)) {
        char* key = z_str_getPrefixFirstFind(line, '=');
        char* value = z_str_getSuffixFirstFind(line, '=');
        if (key != nullptr && value != nullptr) applyPair(key, value);
        free(key);
        free(value);
    }
    free(line);
}

}  // namespace

void z__conf_set() {
    FileReader* reader = z_file_makeReader(zelSet.conf);
    while (z_file_readLine(reader)) applyLine(reader->line);
    z_file_freeReader(reader);
}
