// kestrom-cli: the three tasks from a PC's command line, over the task
// library alone (no SDL, no window, no framework start-up). It reads the
// command line, sets the card folders by the same options and rules as the
// screen program, runs the one task asked for, the safety switch on unless
// --write is given, and prints the task's lines on standard output as they
// come; its exit status says whether a line reported a failure. Owns the
// usage and help texts and the words that name the tasks and locations.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "card_options.h"
#include "tasks.h"
#include "version.h"

namespace {

// Exit statuses: the task ran and no line reported a failure; it ran and
// at least one did; the command line or a card folder cannot be used.
constexpr int kExitDone = 0;
constexpr int kExitFailures = 1;
constexpr int kExitRefused = 2;

constexpr const char* kUsage =
    "usage: kestrom-cli [--sd DIR] [--nand DIR] [--write] make [game|sd|nand]\n"
    "       kestrom-cli [--sd DIR] [--nand DIR] [--write] icons\n"
    "       kestrom-cli [--sd DIR] [--nand DIR] [--write] delete\n"
    "       kestrom-cli --help | --version\n";

constexpr const char* kHelpTasks =
    "\n"
    "Keeps the launcher INI files of the game folder (/mnt/sd/game) in order, as\n"
    "Kestrom's task menu does, and prints the lines the task shows on its console.\n"
    "\n"
    "Tasks:\n"
    "  make [game|sd|nand]  writes an INI file for every .gpe program that has none,\n"
    "                       searching the game folder (game, the default), the entire\n"
    "                       SD card (sd) or the internal memory (nand)\n"
    "  icons                appends an icon line to every INI file whose icon is\n"
    "                       missing, using a .png found next to its program\n"
    "  delete               deletes every INI file whose program is gone\n"
    "\n"
    "Nothing on the card is written, appended to or deleted without --write: the\n"
    "task then only reports what it would do, with the same lines (the screen\n"
    "program's safety switch, on).\n"
    "\n"
    "Options:\n"
    "  --write     write, append to and delete INI files (the safety switch off)\n";

constexpr const char* kHelpEnd =
    "  --help      prints this help\n"
    "  --version   prints the program's name and version\n"
    "\n"
    "Exit status: 0 the task ran and no line reported a failure; 1 it ran and at\n"
    "least one line reported a failure (\"Can't ...\"); 2 the command line or a card\n"
    "folder cannot be used (nothing is touched).\n";

// A task as the command line names it.
struct Task {
    const char* word;
    int32_t takesLocation;
    int32_t (*run)(const Location* location, int32_t dryRun, const Report* report);
};

constexpr Task kTasks[] = {
    {"make", 1, task_make},
    {"icons", 0,
     [](const Location*, int32_t dryRun, const Report* report) {
         return task_icons(dryRun, report);
     }},
    {"delete", 0,
     [](const Location*, int32_t dryRun, const Report* report) {
         return task_delete(dryRun, report);
     }},
};

// The make task's locations as the command line names them.
struct LocationWord {
    const char* word;
    int32_t location;
};

constexpr LocationWord kLocationWords[] = {
    {"game", LOCATION_GAME}, {"sd", LOCATION_SD}, {"nand", LOCATION_NAND}};

// What the command line asked for.
struct Request {
    CardOptions cards;
    const Task* task;
    const Location* location;
    int32_t dryRun;
};

// Refuses a command line or a card folder that cannot be used, before any
// task has run: a message, the usage, exit status 2.
[[noreturn, gnu::format(printf, 1, 2)]] void refuse(const char* format, ...) {
    char message[512];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    fprintf(stderr, "kestrom-cli: %s\n%s", message, kUsage);
    exit(kExitRefused);
}

// The task the word names; refuses any other word.
const Task* taskNamed(const char* word) {
    for (const Task& task : kTasks)
        if (strcmp(task.word, word) == 0) return &task;
    refuse("unknown task %s (make, icons or delete)", word);
}

// The location the word names; refuses any other word.
const Location* locationNamed(const char* word) {
    for (const LocationWord& named : kLocationWords)
        if (strcmp(named.word, word) == 0) return &locations[named.location];
    refuse("unknown location %s (game, sd or nand)", word);
}

// Takes one word that is no card option: an option of this program, the
// task, or the make task's location. --help and --version answer at once.
void takeWord(const char* word, Request* request) {
    if (strcmp(word, "--write") == 0) {
        request->dryRun = 0;
    } else if (strcmp(word, "--help") == 0) {
        printf("%s%s%s%s", kUsage, kHelpTasks, CARD_OPTIONS_HELP, kHelpEnd);
        exit(kExitDone);
    } else if (strcmp(word, "--version") == 0) {
        printf("%s %s\n", KESTROM_NAME, KESTROM_VERSION);
        exit(kExitDone);
    } else if (word[0] == '-') {
        refuse("unknown option %s", word);
    } else if (request->task == nullptr) {
        request->task = taskNamed(word);
    } else if (!request->task->takesLocation) {
        refuse("%s takes no location: %s", request->task->word, word);
    } else if (request->location != nullptr) {
        refuse("one location only: %s", word);
    } else {
        request->location = locationNamed(word);
    }
}

// Reads the whole command line; options may come before or after the task.
Request takeCommandLine(int32_t argc, char** argv) {
    Request request = {{nullptr, nullptr}, nullptr, nullptr, 1};
    char message[512];
    for (int32_t at = 1; at < argc;) {
        const int32_t taken =
            cardOptions_take(argc, argv, &at, &request.cards, message, sizeof message);
        if (taken < 0) refuse("%s", message);
        if (taken == 0) takeWord(argv[at++], &request);
    }
    if (request.task == nullptr) refuse("no task given");
    if (request.location == nullptr) request.location = &locations[LOCATION_GAME];
    if (!cardOptions_apply(&request.cards, message, sizeof message)) refuse("%s", message);
    return request;
}

// Prints each line as it comes, a failure with its cause, flushed, so a
// pipe or a terminal sees it at once; counts the lines that report a
// failure.
void printLine(void* context, LineKind kind, const char* text, const char* cause) {
    fputs(text, stdout);
    if (cause != nullptr) {
        fputs(": ", stdout);
        fputs(cause, stdout);
    }
    fputc('\n', stdout);
    fflush(stdout);
    if (kind == LineKind::Error) *static_cast<int32_t*>(context) += 1;
}

}  // namespace

int main(int argc, char** argv) {
    const Request request = takeCommandLine(argc, argv);
    int32_t failures = 0;
    const Report report = {printLine, &failures};
    request.task->run(request.location, request.dryRun, &report);
    // Lines that could not be written (a full disk behind a redirection) are
    // a failure too: the report the user keeps is not whole.
    if (ferror(stdout) || fflush(stdout) != 0) {
        fprintf(stderr, "kestrom-cli: the lines could not all be written to standard output\n");
        return kExitFailures;
    }
    return failures > 0 ? kExitFailures : kExitDone;
}
