// The tool's two hooks for the framework's main: its settings, including a
// build stamp derived from the compiler's date and time, the card folders
// its command line and KESTROM_ROOT name (checked before anything starts),
// --help (the options and the keys, from the controls' bindings) and
// --version, and its opening hook, which opens with the splash.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets.h"
#include "card_options.h"
#include "states.h"
#include "version.h"
#include "zel.h"
#include "zel_pack_str.h"

namespace {

struct Stamp {
    char text[17];  // "YYYY-MM-DD HH:MM" and a NUL
};

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The month number (1 to 12) of __DATE__'s "Mmm" abbreviation.
constexpr int monthOf(const char* date) {
    for (int m = 0; m < 12; m++) {
        if (kMonths[m][0] == date[0] && kMonths[m][1] == date[1] && kMonths[m][2] == date[2]) {
            return m + 1;
        }
    }
    return 0;
}

// __DATE__ is "Mmm dd yyyy" with a space-padded day, __TIME__ "hh:mm:ss".
constexpr Stamp makeStamp(const char* date, const char* time) {
    Stamp stamp{};
    int month = monthOf(date);
    const char parts[16] = {
        date[7],
        date[8],
        date[9],
        date[10],
        '-',
        static_cast<char>('0' + month / 10),
        static_cast<char>('0' + month % 10),
        '-',
        date[4] == ' ' ? '0' : date[4],
        date[5],
        ' ',
        time[0],
        time[1],
        ':',
        time[3],
        time[4],
    };
    for (int i = 0; i < 16; i++) stamp.text[i] = parts[i];
    return stamp;
}

constexpr Stamp kCompiled = makeStamp(__DATE__, __TIME__);

// The program's name, as its messages and --version give it.
constexpr const char* kProgram = "kestrom";

// The options that answer at once, beside the card options: what they do,
// their names (the usage names the long one alone) and their help lines.
enum class Answer : int32_t { Help, Version };

struct AnswerOption {
    Answer answer;
    const char* shortName;  // or null
    const char* longName;
    const char* help;
};

constexpr AnswerOption kAnswers[] = {
    {Answer::Help, "-h", "--help", "print this help"},
    {Answer::Version, nullptr, "--version", "print the program's name and version"},
};

// "usage: kestrom [--sd DIR] [--nand DIR] | --help | --version".
void writeUsage(FILE* out) {
    fprintf(out, "usage: %s ", kProgram);
    cardOptions_writeUsage(out, 1);
    for (const AnswerOption& option : kAnswers) fprintf(out, " | %s", option.longName);
    fputc('\n', out);
}

// The answering option the word names, or null.
const AnswerOption* answerNamed(const char* word) {
    for (const AnswerOption& option : kAnswers)
        if (cardOptions_names(option.shortName, option.longName, word)) return &option;
    return nullptr;
}

constexpr const char* kHelpKeys =
    "\n"
    "Keys: the device's button, the key on a PC that stands for it, and what it\n"
    "does (a report: a finished task's report, on its screen until MENU):\n";

constexpr const char* kHelpEnd =
    "\n"
    "Closing the window, Ctrl-C or SIGTERM ends the program from any screen.\n";

// Key names are a few letters.
constexpr size_t kKeyNameSize = 16;

// The part after prefix ("pc.", "wiz.") of the binding's first name that
// begins with it; empty when it names none.
void nameIn(const char* binding, const char* prefix, char* name, size_t size) {
    const size_t length = strlen(prefix);
    name[0] = '\0';
    StrTok* tok = z_str_makeTok(binding, ", ");
    while (name[0] == '\0' && z_str_nextTok(tok)) {
        const char* word = z_str_getTok(tok);
        if (strncmp(word, prefix, length) == 0) snprintf(name, size, "%s", word + length);
    }
    z_str_freeTok(tok);
}

// One line a control, from its binding: the Wiz button as the footer names
// it, the PC key as the binding names it, and the control's role.
void printKeys() {
    for (int32_t i = 0; i < CONTROL_COUNT; i++) {
        char button[kKeyNameSize], key[kKeyNameSize];
        nameIn(CONTROL_BINDINGS[i], "wiz.", key, sizeof key);
        control_keyName(key, button, sizeof button);
        nameIn(CONTROL_BINDINGS[i], "pc.", key, sizeof key);
        printf("  %-6s  %-8s  %s\n", button[0] != '\0' ? button : "(none)",
               key[0] != '\0' ? key : "(none)", CONTROL_ROLES[i]);
    }
}

// The help: the usage, the options, the keys.
void writeHelp() {
    writeUsage(stdout);
    cardOptions_writeHelp(stdout);
    char form[32];
    for (const AnswerOption& option : kAnswers) {
        cardOptions_optionForm(option.shortName, option.longName, form, sizeof form);
        cardOptions_writeHelpRow(stdout, form, option.help);
    }
    fputs(kHelpKeys, stdout);
    printKeys();
    fputs(kHelpEnd, stdout);
}

// Refuses a command line or a card folder that cannot be used, before
// anything has started: a message, the usage, exit status 2.
[[noreturn]] void refuse(const char* message) {
    fprintf(stderr, "%s: %s\n", kProgram, message);
    writeUsage(stderr);
    cardOptions_writeHelp(stderr);
    exit(2);
}

// Reads the card options and sets the card folders from them.
void takeCommandLine() {
    CardOptions options = {nullptr, nullptr};
    char message[512];
    for (int32_t at = 1; at < z_argsNum;) {
        if (const AnswerOption* option = answerNamed(z_args[at])) {
            if (option->answer == Answer::Version) {
                printf("%s %s\n", kProgram, KESTROM_VERSION);
                exit(0);
            }
            writeHelp();
            exit(0);
        }
        const int32_t taken =
            cardOptions_take(z_argsNum, z_args, &at, &options, message, sizeof message);
        if (taken < 0) refuse(message);
        if (taken == 0) {
            snprintf(message, sizeof message, "unknown argument %s", z_args[at]);
            refuse(message);
        }
    }
    if (!cardOptions_apply(&options, message, sizeof message)) refuse(message);
}

}  // namespace

void zel() {
    takeCommandLine();
    zel_set("title", KESTROM_NAME);
    zel_set("version", KESTROM_VERSION);
    zel_set("author", KESTROM_AUTHOR);
    zel_set("window", "yes");
    zel_set("width", "320");
    zel_set("height", "240");
    zel_set("fps", "30");
    zel_set("quiet", "no");
    zel_set("compiled", kCompiled.text);
    zel_set("gp2xMenu", "yes");
    zel_set("fixWizTear", "no");
}

void Main() { z_state_go(load); }
