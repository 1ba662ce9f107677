// Reading the card options of a command line and applying them with the
// root folder from the environment.
#include "card_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "card.h"

namespace {

struct Option {
    const char* name;
    // A pointer to the member, so one loop can fill either folder of CardOptions.
    const char* CardOptions::*folder;
};

constexpr Option kOptions[] = {{CARD_OPTION_SD, &CardOptions::sd},
                               {CARD_OPTION_NAND, &CardOptions::nand}};

}  // namespace

void cardOptions_writeHelp(FILE* out) {
    fprintf(out,
            "  %s DIR    the folder that stands for the SD card (%s), a mounted card's\n"
            "              root, which holds the game folder\n"
            "  %s DIR  the folder that stands for the internal memory (%s)\n"
            "  %s=DIR in the environment: DIR stands for the device's whole\n"
            "              file system\n",
            CARD_OPTION_SD, CARD_SD, CARD_OPTION_NAND, CARD_NAND, CARD_ROOT_VARIABLE);
}

// Returns 1 with `*at` moved past what was read, 0 with `*at` unmoved when the word is neither
// option, or -1 with a message when the folder is missing. An option given twice keeps its last
// folder.
int32_t cardOptions_take(int32_t argc, char** argv, int32_t* at, CardOptions* options,
                         char* message, size_t size) {
    const char* word = argv[*at];
    for (const Option& option : kOptions) {
        const size_t length = strlen(option.name);
        if (strncmp(word, option.name, length) != 0) continue;
        if (word[length] == '=') {
            // Points into argv without a copy, so argv must outlive the options. "--sd=/media/x"
            // gives "/media/x"; "--sd=" gives "", which card_configure takes as not given.
            options->*option.folder = word + length + 1;
            *at += 1;
            return 1;
        }
        // A longer word that only begins with the name, such as "--sdx", is not this option.
        if (word[length] != '\0') continue;
        if (*at + 1 >= argc) {
            snprintf(message, size, "%s needs a folder", option.name);
            return -1;
        }
        options->*option.folder = argv[*at + 1];
        *at += 2;
        return 1;
    }
    return 0;
}

// An unset variable reaches card_configure as null, meaning no root.
int32_t cardOptions_apply(const CardOptions* options, char* message, size_t size) {
    return card_configure(getenv(CARD_ROOT_VARIABLE), options->sd, options->nand, message, size);
}
