// kestrom-cli: the tasks from a PC's command line, over the task library
// alone (no SDL, no window, no framework start-up). It reads the command
// line, sets the card folders by the same options and rules as the screen
// program, runs the one task asked for, the safety switch on unless --write
// is given, and prints the task's lines on standard output as they come, a
// failure with its cause (and on standard error too). A dry run speaks as a
// preview ("Would write ..."), opens with a line saying it is one and, when
// it found something to do, closes on standard error with the way to make
// the changes. Files are named by their paths on this machine, as the card
// folders were given, unless --device-paths asks for the device's. Its exit
// status says whether a line reported a failure. A --write run stops between
// two changes on Ctrl-C, SIGTERM or SIGHUP, says how far it got, and exits
// with the signal's status. The tasks, their words and help come from the
// task table; this file owns the option table, the usage and help texts
// around them, the words that name the locations and the stop signals.
#include <signal.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "card.h"
#include "card_options.h"
#include "tasks.h"
#include "version.h"

namespace {

// The program's name, as its messages and --version give it.
constexpr const char* kProgram = "kestrom-cli";

// Exit statuses: the task ran and no line reported a failure; it ran and
// at least one did; the command line or a card folder cannot be used, or
// another real run or undo is working on the card. A real run stopped by a
// signal exits with 128 and the signal's number, as a shell shows it.
constexpr int kExitDone = 0;
constexpr int kExitFailures = 1;
constexpr int kExitRefused = 2;
constexpr int kExitSignal = 128;

// The signals that stop a real run between two changes: Ctrl-C, a polite
// kill and a closed terminal.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t stopSignal = 0;

// The first stop signal is kept and the run stops once the change under
// way is made; a second one ends the program at once, as it would have.
void noteStop(int signal) {
    stopSignal = signal;
    struct sigaction plain = {};
    plain.sa_handler = SIG_DFL;
    for (int each : kStopSignals) sigaction(each, &plain, nullptr);
}

int32_t stopRequested() { return stopSignal != 0; }

void catchStopSignals() {
    struct sigaction caught = {};
    caught.sa_handler = noteStop;
    // Calls under way are finished, not cut short.
    caught.sa_flags = SA_RESTART;
    sigemptyset(&caught.sa_mask);
    for (int each : kStopSignals) sigaddset(&caught.sa_mask, each);
    for (int each : kStopSignals) sigaction(each, &caught, nullptr);
    plan_setStopCheck(stopRequested);
}

// What a run stopped by a signal tells the user on standard error, after
// its line of how far it got.
void sayStopped(const Task* task) {
    const char* name = stopSignal == SIGINT    ? "SIGINT"
                       : stopSignal == SIGTERM ? "SIGTERM"
                                               : "SIGHUP";
    const char* what = strcmp(task->word, "undo") == 0 ? "the rest of the run" : "the changes made";
    fprintf(stderr, "kestrom-cli: stopped by %s; kestrom-cli --write undo takes back %s\n", name,
            what);
}

// What an option of this program does (the card options are card_options.h's).
enum class OptionRole : int32_t { Write, Quiet, Verbose, DevicePaths, Help, Version, EndOfOptions };

// One option: its short name (or null), its long name, what it does, and
// its line in the help. Those that answer at once (help, version) and the
// end of the options stand apart in the usage.
struct CliOption {
    const char* shortName;
    const char* longName;
    OptionRole role;
    const char* help;
};

constexpr CliOption kOptions[] = {
    {nullptr, "--write", OptionRole::Write,
     "write, append to and delete INI files (the safety switch off)"},
    {"-q", "--quiet", OptionRole::Quiet,
     "print only the lines that report a failure, and the closing count"},
    {"-v", "--verbose", OptionRole::Verbose,
     "print each change with its reason, and the lines it writes"},
    {nullptr, "--device-paths", OptionRole::DevicePaths,
     "name files by the device's own paths (/mnt/sd/...), not by their paths on this machine"},
    {"-h", "--help", OptionRole::Help, "print this help"},
    {nullptr, "--version", OptionRole::Version, "print the program's name and version"},
    {nullptr, "--", OptionRole::EndOfOptions,
     "end the options: every word after it is the task or its location"},
};

// 1 for an option the usage lists among the options of a run.
int32_t takesPartInRun(const CliOption& option) {
    return option.role != OptionRole::Help && option.role != OptionRole::Version &&
           option.role != OptionRole::EndOfOptions;
}

// The task with its location words, as the usage and the help show it:
// "make [game|sd|nand]". Returns its length.
int taskForm(const Task& task, char* form, size_t size) {
    int used = snprintf(form, size, "%s", task.word);
    if (!task.takesLocation) return used;
    const char* separator = " [";
    for (const Location& location : locations) {
        used += snprintf(form + used, size - used, "%s%s", separator, location.word);
        separator = "|";
    }
    return used + snprintf(form + used, size - used, "]");
}

// An option as the usage and the help name it: "-q, --quiet".
void optionForm(const CliOption& option, char* form, size_t size) {
    cardOptions_optionForm(option.shortName, option.longName, form, size);
}

void writeUsage(FILE* out) {
    char form[128];
    for (int32_t i = 0; i < TASK_COUNT; i++) {
        taskForm(TASKS[i], form, sizeof form);
        fprintf(out, "%s %s [OPTION]... [--] %s\n", i == 0 ? "usage:" : "      ", kProgram, form);
    }
    // The options that answer at once, each name an alternative.
    fprintf(out, "       %s", kProgram);
    const char* between = " ";
    for (const CliOption& option : kOptions) {
        if (option.role != OptionRole::Help && option.role != OptionRole::Version) continue;
        if (option.shortName != nullptr) {
            fprintf(out, "%s%s", between, option.shortName);
            between = " | ";
        }
        fprintf(out, "%s%s", between, option.longName);
        between = " | ";
    }
    fputc('\n', out);
    fputs("OPTION: ", out);
    cardOptions_writeUsage(out, 0);
    for (const CliOption& option : kOptions) {
        if (!takesPartInRun(option)) continue;
        optionForm(option, form, sizeof form);
        fprintf(out, ", %s", form);
    }
    fputc('\n', out);
}

void writeHelp(FILE* out) {
    writeUsage(out);
    fprintf(out,
            "\n"
            "Keeps the launcher INI files of the game folder (%s) in order, as\n"
            "Kestrom's task menu does, and prints the lines the task shows on its console.\n"
            "\n"
            "Tasks:\n",
            CARD_GAME);
    char form[128];
    for (int32_t i = 0; i < TASK_COUNT; i++) {
        taskForm(TASKS[i], form, sizeof form);
        cardOptions_writeHelpRow(out, form, TASKS[i].help);
    }
    fputs(
        "\n"
        "Nothing on the card is written, appended to or deleted without --write: the\n"
        "task then only shows what it would do (\"Would write ...\"; the screen\n"
        "program's safety switch, on).\n"
        "\n"
        "Options:\n",
        out);
    cardOptions_writeHelp(out);
    for (const CliOption& option : kOptions) {
        optionForm(option, form, sizeof form);
        cardOptions_writeHelpRow(out, form, option.help);
    }
    fputs(
        "\n"
        "Exit status: 0 the task ran and no line reported a failure; 1 it ran and at\n"
        "least one line reported a failure (\"Can't ...\"); 2 the command line or a card\n"
        "folder cannot be used, or another run or undo is changing the card (nothing is\n"
        "touched); 130, 143 or 129 a --write run stopped by Ctrl-C, SIGTERM or SIGHUP\n"
        "after the change under way (kestrom-cli --write undo takes it back).\n",
        out);
}

// What the command line asked for.
struct Request {
    CardOptions cards;
    const Task* task;
    const Location* location;
    int32_t dryRun;
    int32_t quiet;
    int32_t verbose;
    int32_t devicePaths;
    int32_t optionsEnded;  // "--" was met
};

// Refuses a command line or a card folder that cannot be used, before any
// task has run: a message, the usage, exit status 2.
[[noreturn, gnu::format(printf, 1, 2)]] void refuse(const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    fprintf(stderr, "%s: %s\n", kProgram, message);
    writeUsage(stderr);
    exit(kExitRefused);
}

// The `count` words `wordAt` gives as a refusal lists them: "game, sd or
// nand".
void joinWords(char* words, size_t size, int32_t count, const char* (*wordAt)(int32_t)) {
    words[0] = '\0';
    for (int32_t i = 0; i < count; i++) {
        const size_t used = strlen(words);
        snprintf(words + used, size - used, "%s%s", wordAt(i),
                 i + 2 < count    ? ", "
                 : i + 2 == count ? " or "
                                  : "");
    }
}

// The task the word names; refuses any other word.
const Task* taskNamed(const char* word) {
    if (const Task* task = task_named(word)) return task;
    char words[256];
    joinWords(words, sizeof words, TASK_COUNT, [](int32_t i) { return TASKS[i].word; });
    refuse("unknown task %s (%s)", word, words);
}

// The location the word names; refuses any other word.
const Location* locationNamed(const char* word) {
    if (const Location* location = ini_locationNamed(word)) return location;
    char words[256];
    joinWords(words, sizeof words, LOCATION_COUNT, [](int32_t i) { return locations[i].word; });
    refuse("unknown location %s (%s)", word, words);
}

// The option of this program the word names, or null.
const CliOption* optionNamed(const char* word) {
    for (const CliOption& option : kOptions)
        if (cardOptions_names(option.shortName, option.longName, word)) return &option;
    return nullptr;
}

// Does what an option says; help and version answer at once.
void takeOption(const CliOption& option, Request* request) {
    switch (option.role) {
        case OptionRole::Write:
            request->dryRun = 0;
            break;
        case OptionRole::Quiet:
            request->quiet = 1;
            break;
        case OptionRole::Verbose:
            request->verbose = 1;
            break;
        case OptionRole::DevicePaths:
            request->devicePaths = 1;
            break;
        case OptionRole::Help:
            writeHelp(stdout);
            exit(kExitDone);
        case OptionRole::Version:
            printf("%s %s\n", kProgram, KESTROM_VERSION);
            exit(kExitDone);
        case OptionRole::EndOfOptions:
            request->optionsEnded = 1;
            break;
    }
}

// Takes one word that is no card option: an option of this program (until
// "--"), the task, or the make task's location.
void takeWord(const char* word, Request* request) {
    if (!request->optionsEnded) {
        if (const CliOption* option = optionNamed(word)) {
            takeOption(*option, request);
            return;
        }
        if (word[0] == '-') refuse("unknown option %s", word);
    }
    if (request->task == nullptr) {
        request->task = taskNamed(word);
    } else if (!request->task->takesLocation) {
        refuse("%s takes no location: %s", request->task->word, word);
    } else if (request->location != nullptr) {
        refuse("one location only: %s", word);
    } else {
        request->location = locationNamed(word);
    }
}

// Reads the whole command line; options may come before or after the task,
// up to "--".
Request takeCommandLine(int32_t argc, char** argv) {
    Request request = {{nullptr, nullptr}, nullptr, nullptr, 1, 0, 0, 0, 0};
    char message[1024];
    for (int32_t at = 1; at < argc;) {
        int32_t taken = 0;
        if (!request.optionsEnded) {
            taken = cardOptions_take(argc, argv, &at, &request.cards, message, sizeof message);
            if (taken < 0) refuse("%s", message);
        }
        if (taken == 0) takeWord(argv[at++], &request);
    }
    if (request.quiet && request.verbose) refuse("-q and -v cannot go together");
    if (request.task == nullptr) refuse("no task given");
    if (request.location == nullptr) request.location = &locations[LOCATION_GAME];
    if (!cardOptions_apply(&request.cards, message, sizeof message)) refuse("%s", message);
    if (card_notFound())
        refuse(
            "no card found: there is no %s on this machine; name the card's folder with %s DIR "
            "(a mounted card's root) or %s=DIR (a copy of the device's whole file system)",
            CARD_GAME, CARD_OPTION_SD, CARD_ROOT_VARIABLE);
    // A location on a card that was not given cannot be searched at all.
    char* root = card_onPc(request.location->root);
    if (request.task->takesLocation && root == nullptr)
        refuse("%s %s: %s is not given (%s DIR names it)", request.task->word,
               request.location->word, request.location->root,
               card_optionFor(request.location->root));
    free(root);
    return request;
}

// How the lines are printed: only failures and the closing count (quiet),
// and each failure on standard error as well, unless standard error is the
// same file as standard output (a terminal): it would show twice.
struct Printer {
    int32_t quiet;
    int32_t failuresToError;
    int32_t failures;  // lines that reported a failure
};

int32_t sameFile(int a, int b) {
    struct stat first, second;
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

void writeLine(FILE* out, const char* prefix, const char* text, const char* cause) {
    fputs(prefix, out);
    fputs(text, out);
    if (cause != nullptr) {
        fputs(": ", out);
        fputs(cause, out);
    }
    fputc('\n', out);
    fflush(out);
}

// Prints each line as it comes, flushed, so a pipe or a terminal sees it
// at once: a failure or a change with its cause or reason, the lines a
// change writes indented below it.
void printLine(void* context, LineKind kind, const char* text, const char* cause) {
    auto* printer = static_cast<Printer*>(context);
    const int32_t failure = kind == LineKind::Error;
    if (failure) printer->failures++;
    if (!printer->quiet || failure || kind == LineKind::Summary)
        writeLine(stdout, kind == LineKind::Detail ? "    " : "", text, cause);
    if (failure && printer->failuresToError) {
        char prefix[32];
        snprintf(prefix, sizeof prefix, "%s: ", kProgram);
        writeLine(stderr, prefix, text, cause);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const Request request = takeCommandLine(argc, argv);
    card_showPcPaths(!request.devicePaths);
    const int32_t dry = request.dryRun && request.task->changesCard;
    Printer printer = {request.quiet, !sameFile(1, 2), 0};
    Report report = {printLine, &printer};
    report.previews = 1;
    report.details = request.verbose;
    if (dry && !request.quiet)
        printLine(&printer, LineKind::Progress,
                  "A dry run: nothing on the card is changed (--write makes the changes)", nullptr);
    if (!request.dryRun) catchStopSignals();
    RunEnd end = RunEnd::Ran;
    const int32_t count = task_run(request.task, request.location, request.dryRun, &report, &end);
    // Lines that could not be written (a full disk behind a redirection) are
    // a failure too: the report the user keeps is not whole.
    if (ferror(stdout) || fflush(stdout) != 0) {
        fprintf(stderr, "%s: the lines could not all be written to standard output\n", kProgram);
        return kExitFailures;
    }
    if (end == RunEnd::Busy) return kExitRefused;
    if (end == RunEnd::Stopped) {
        sayStopped(request.task);
        return kExitSignal + stopSignal;
    }
    if (dry && count > 0 && !request.quiet)
        fprintf(stderr,
                "%s: a dry run: nothing was changed; run it again with --write to make these "
                "changes\n",
                kProgram);
    return printer.failures > 0 ? kExitFailures : kExitDone;
}
