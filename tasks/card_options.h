// The command-line options that say where the cards are, shared by every
// front end so that all of them take them alike: "--sd DIR" and "--nand
// DIR" (or "--sd=DIR", "--nand=DIR"), with KESTROM_ROOT from the
// environment.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Writes the card options' lines of a help text, the same in every front
// end (cardOptions_writeHelpRow).
void cardOptions_writeHelp(FILE* out);
// Writes one entry of a help text's list: "  ", the form ("--sd DIR"),
// then the text from the second column (23) on, its words wrapped to an
// 80-column page; a form too wide for the first column puts the text on
// the next line.
void cardOptions_writeHelpRow(FILE* out, const char* form, const char* text);
// An option as a usage or help text names it: "-q, --quiet", or the long
// name alone where it has no short one.
void cardOptions_optionForm(const char* shortName, const char* longName, char* form, size_t size);
// 1 when the word is the option's long name or its short one (null: none).
int32_t cardOptions_names(const char* shortName, const char* longName, const char* word);

// Writes the card options as a usage line names them, without a line feed:
// listed ("--sd DIR, --nand DIR") or, `bracketed` 1, as optional words
// ("[--sd DIR] [--nand DIR]").
void cardOptions_writeUsage(FILE* out, int32_t bracketed);

// The card folders a command line gave (null: not given).
struct CardOptions {
    const char* sd;
    const char* nand;
};

// Takes the card option at argv[*at]: 1 when it was one (its folder kept in
// `options`, *at moved past it), 0 when argv[*at] is no card option, -1
// when the option lacks its folder (a message in `message`).
int32_t cardOptions_take(int32_t argc, char** argv, int32_t* at, CardOptions* options,
                         char* message, size_t size);
// Sets the card folders from KESTROM_ROOT and the options (card_configure);
// 0 with a message naming the folder that cannot be used.
int32_t cardOptions_apply(const CardOptions* options, char* message, size_t size);
