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
    const char* CardOptions::*folder;
};

constexpr Option kOptions[] = {{"--sd", &CardOptions::sd}, {"--nand", &CardOptions::nand}};

}  // namespace

int32_t cardOptions_take(int32_t argc, char** argv, int32_t* at, CardOptions* options,
                         char* message, size_t size) {
    const char* word = argv[*at];
    for (const Option& option : kOptions) {
        const size_t length = strlen(option.name);
        if (strncmp(word, option.name, length) != 0) continue;
        if (word[length] == '=') {
            options->*option.folder = word + length + 1;
            *at += 1;
            return 1;
        }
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

int32_t cardOptions_apply(const CardOptions* options, char* message, size_t size) {
    return card_configure(getenv("KESTROM_ROOT"), options->sd, options->nand, message, size);
}
