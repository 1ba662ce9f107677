// kestrom-cli: the tasks from a PC's command line, over the task library
// alone (no SDL, no window, no framework start-up). It reads the command
// line, sets the card folders by the same options and rules as the screen
// program, runs the one task asked for, the safety switch on unless --write
// is given, and prints the task's lines on standard output as they come, a
// failure with its cause; its exit status says whether a line reported a
// failure, and after a dry run that found something to do standard error
// says that nothing was changed. A --write run stops between two changes on
// Ctrl-C, SIGTERM or SIGHUP, says how far it got, and exits with the
// signal's status. The tasks, their words and help come from the task
// table; this file owns the usage and help texts around them, the words
// that name the locations and the stop signals.
#include <signal.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "card.h"
#include "card_options.h"
#include "tasks.h"
#include "version.h"

namespace {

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

// The make task's locations as the command line names them.
struct LocationWord {
    const char* word;
    int32_t location;
};

constexpr LocationWord kLocationWords[] = {
    {"game", LOCATION_GAME}, {"sd", LOCATION_SD}, {"nand", LOCATION_NAND}};

constexpr const char* kOptionsBefore = "[--sd DIR] [--nand DIR] [--write]";
// The width of the first column of the help's lists, and of the page.
constexpr int kColumn = 23;
constexpr int kPage = 80;

// The task with its location words, as the usage and the help show it:
// "make [game|sd|nand]". Returns its length.
int taskForm(const Task& task, char* form, size_t size) {
    int used = snprintf(form, size, "%s", task.word);
    if (!task.takesLocation) return used;
    const char* separator = " [";
    for (const LocationWord& location : kLocationWords) {
        used += snprintf(form + used, size - used, "%s%s", separator, location.word);
        separator = "|";
    }
    return used + snprintf(form + used, size - used, "]");
}

void writeUsage(FILE* out) {
    char form[128];
    for (int32_t i = 0; i < TASK_COUNT; i++) {
        taskForm(TASKS[i], form, sizeof form);
        fprintf(out, "%s kestrom-cli %s %s\n", i == 0 ? "usage:" : "      ", kOptionsBefore, form);
    }
    fputs("       kestrom-cli -h | --help | --version\n", out);
}

// Writes the text in the second column of a list, its words wrapped to the
// page; the first line goes on after `used` columns already written.
void writeWrapped(FILE* out, const char* text, int used) {
    int at = used;
    for (; at < kColumn; at++) fputc(' ', out);
    const char* word = text;
    int lineStart = 1;
    while (*word != '\0') {
        const char* end = strchr(word, ' ');
        const int length =
            end != nullptr ? static_cast<int>(end - word) : static_cast<int>(strlen(word));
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
        int used = 2 + taskForm(TASKS[i], form, sizeof form);
        fprintf(out, "  %s", form);
        // A form too wide for the column puts its help on the next line.
        if (used + 2 > kColumn) {
            fputc('\n', out);
            used = 0;
        }
        writeWrapped(out, TASKS[i].help, used);
    }
    fputs(
        "\n"
        "Nothing on the card is written, appended to or deleted without --write: the\n"
        "task then only reports what it would do, with the same lines (the screen\n"
        "program's safety switch, on).\n"
        "\n"
        "Options:\n"
        "  --write     write, append to and delete INI files (the safety switch off)\n",
        out);
    cardOptions_writeHelp(out);
    fputs(
        "  -h, --help  prints this help\n"
        "  --version   prints the program's name and version\n"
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
};

// Refuses a command line or a card folder that cannot be used, before any
// task has run: a message, the usage, exit status 2.
[[noreturn, gnu::format(printf, 1, 2)]] void refuse(const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    fprintf(stderr, "kestrom-cli: %s\n", message);
    writeUsage(stderr);
    exit(kExitRefused);
}

// The task the word names; refuses any other word.
const Task* taskNamed(const char* word) {
    if (const Task* task = task_named(word)) return task;
    char words[256] = "";
    for (int32_t i = 0; i < TASK_COUNT; i++) {
        const size_t used = strlen(words);
        snprintf(words + used, sizeof words - used, "%s%s", TASKS[i].word,
                 i + 2 < TASK_COUNT    ? ", "
                 : i + 2 == TASK_COUNT ? " or "
                                       : "");
    }
    refuse("unknown task %s (%s)", word, words);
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
    } else if (strcmp(word, "--help") == 0 || strcmp(word, "-h") == 0) {
        writeHelp(stdout);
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
    char message[1024];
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
    if (!request.dryRun) catchStopSignals();
    RunEnd end = RunEnd::Ran;
    const int32_t count = task_run(request.task, request.location, request.dryRun, &report, &end);
    // Lines that could not be written (a full disk behind a redirection) are
    // a failure too: the report the user keeps is not whole.
    if (ferror(stdout) || fflush(stdout) != 0) {
        fprintf(stderr, "kestrom-cli: the lines could not all be written to standard output\n");
        return kExitFailures;
    }
    if (end == RunEnd::Busy) return kExitRefused;
    if (end == RunEnd::Stopped) {
        sayStopped(request.task);
        return kExitSignal + stopSignal;
    }
    // The lines read like a real run's: say, apart from them, that they
    // were not one.
    if (request.dryRun && count > 0)
        fprintf(stderr,
                "kestrom-cli: a dry run: nothing was changed; run it again with --write to "
                "make these changes\n");
    return failures > 0 ? kExitFailures : kExitDone;
}
