// Reading the card options of a command line and applying them with the
// root folder from the environment.
#include "card_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "card.h"

namespace {

// Ties an option's name to the CardOptions member that takes its folder, so parsing and the usage
// line both walk one table.
struct Option {
    const char* name;
    const char* CardOptions::*folder;
};

constexpr Option kOptions[] = {{CARD_OPTION_SD, &CardOptions::sd},
                               {CARD_OPTION_NAND, &CardOptions::nand}};

}  // namespace

// The width of the first column of a help text's lists, and of the page.
constexpr int kColumn = 23;
constexpr int kPage = 80;

void cardOptions_writeHelpRow(FILE* out, const char* form, const char* text) {
    // The returned count is the column reached: "--sd DIR" gives 2 + 8 = 10, so 13 spaces follow
    // to reach column 23.
    int at = fprintf(out, "  %s", form);
    // At least two spaces must part the form from its text: a form of 19 characters ends at 21 and
    // stays, one of 20 ends at 22 and sends the text to the next line.
    if (at + 2 > kColumn) {
        fputc('\n', out);
        at = 0;
    }
    for (; at < kColumn; at++) fputc(' ', out);
    int lineStart = 1;
    for (const char* word = text; *word != '\0';) {
        const char* end = strchr(word, ' ');
        const int length =
            end != nullptr ? static_cast<int>(end - word) : static_cast<int>(strlen(word));
        // The 1 is the space before the word. From column 74 a word of 5 ends at 80 and stays, one
        // of 6 wraps. The first word of a line is exempt, so a word wider than the column is
        // written whole rather than after a blank line.
        if (!lineStart && at + 1 + length > kPage) {
            fputc('\n', out);
            for (at = 0; at < kColumn; at++) fputc(' ', out);
            lineStart = 1;
        }
        if (!lineStart) {
            fputc(' ', out);
            at++;
        }
        fwrite(word, 1, static_cast<size_t>(length), out);
        at += length;
        lineStart = 0;
        word = end != nullptr ? end + 1 : word + length;
    }
    fputc('\n', out);
}

void cardOptions_writeHelp(FILE* out) {
    char form[64], text[160];
    snprintf(form, sizeof form, "%s DIR", CARD_OPTION_SD);
    snprintf(text, sizeof text,
             "the folder that stands for the SD card (%s), a mounted card's root, which "
             "holds the game folder",
             CARD_SD);
    cardOptions_writeHelpRow(out, form, text);
    snprintf(form, sizeof form, "%s DIR", CARD_OPTION_NAND);
    snprintf(text, sizeof text, "the folder that stands for the internal memory (%s)", CARD_NAND);
    cardOptions_writeHelpRow(out, form, text);
    snprintf(form, sizeof form, "%s=DIR", CARD_ROOT_VARIABLE);
    cardOptions_writeHelpRow(out, form,
                             "in the environment: DIR stands for the device's whole file system");
}

void cardOptions_optionForm(const char* shortName, const char* longName, char* form, size_t size) {
    if (shortName != nullptr)
        snprintf(form, size, "%s, %s", shortName, longName);
    else
        snprintf(form, size, "%s", longName);
}

int32_t cardOptions_names(const char* shortName, const char* longName, const char* word) {
    return strcmp(longName, word) == 0 || (shortName != nullptr && strcmp(shortName, word) == 0);
}

void cardOptions_writeUsage(FILE* out, int32_t bracketed) {
    for (const Option& option : kOptions) {
        // The loop must go by reference: the first option is known by its address being the
        // table's start.
        const char* between = &option == kOptions ? "" : bracketed ? " " : ", ";
        fprintf(out, bracketed ? "%s[%s DIR]" : "%s%s DIR", between, option.name);
    }
}

int32_t cardOptions_take(int32_t argc, char** argv, int32_t* at, CardOptions* options,
                         char* message, size_t size) {
    const char* word = argv[*at];
    for (const Option& option : kOptions) {
        const size_t length = strlen(option.name);
        // A matching prefix is not enough, the character after it decides: "--sdx" passes here but
        // has neither "=" nor the end of the word next, so it is not taken.
        if (strncmp(word, option.name, length) != 0) continue;
        if (word[length] == '=') {
            // Points into argv without a copy, so argv must outlive the options. "--sd=" gives an
            // empty string, not null, which card_configure refuses instead of taking it for not
            // given.
            options->*option.folder = word + length + 1;
            *at += 1;
            return 1;
        }
        if (word[length] != '\0') continue;
        // On this failure neither *at nor the options have changed.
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
    // An unset variable arrives as null, which card_configure takes as no root.
    return card_configure(getenv(CARD_ROOT_VARIABLE), options->sd, options->nand, message, size);
}
