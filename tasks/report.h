// What a task tells its user: one line at a time, each of a kind that the
// front end shows in its own way (a font on the screen), a failure line
// with its cause. A task only ever reports through a Report; it never
// draws, waits or prints by itself.
#pragma once
#include <cstddef>
#include <cstdint>

// The kinds of line a task reports, in the order a run usually gives them.
enum class LineKind : int32_t {
    Progress,  // reading and counting ("Reading INI files", "Found 3 INI files")
    Normal,  // one item done, or that would be done in a dry run
    Error,  // one item that failed ("Can't ...")
    Done,  // the task has finished
    Summary,  // the closing count
    Detail,  // one line of the bytes a change writes (a front end that asked for details)
};

// Where a task's lines go: `line` is called once per line, in order, with
// `context`, the line's text and, for a failure, its cause (the system's
// error text or a short reason; null when the line says it all); both are
// valid only during the call. `slowStep`, when set, is called before each
// step that may take long (a folder listed, a file written, appended to or
// deleted), so that a front end that holds lines back for a while can show
// them first. `cardWait`, when set, is called before the task waits on the
// card itself (the sync of a real run, seconds on a slow card): everything
// reported so far should be shown then. A front end that speaks of a dry
// run as a preview sets `previews`: a dry run's change lines and closing
// count then read "Would write ...", "Would write 8 INI files". One that
// sets `details` gets each change made (or foreseen) with its reason as the
// line's cause ("Deleted x.ini" with "/mnt/sd/game/x.gpe is gone") and then
// the lines it writes, one Detail line each.
struct Report {
    void (*line)(void* context, LineKind kind, const char* text, const char* cause);
    void* context;
    void (*slowStep)(void* context) = nullptr;
    void (*cardWait)(void* context) = nullptr;
    int32_t previews = 0;
    int32_t details = 0;
};

// Tells the report that a slow step comes next.
void report_slowStep(const Report* report);
// Tells the report that the task waits on the card next.
void report_cardWait(const Report* report);
// Formats a line with printf's rules (any length) and hands it to the report.
void report_line(const Report* report, LineKind kind, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Formats a failure line (an Error) and hands it to the report with its
// cause (null: none).
void report_failure(const Report* report, const char* cause, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Hands a line already written out (no format) to the report, with its
// cause (null: none).
void report_text(const Report* report, LineKind kind, const char* text, const char* cause);
// Hands each line of the bytes (split at line feeds; the one after the last
// line ends it) to the report as a Detail line.
void report_bytes(const Report* report, const char* bytes, size_t length);
// The cause of a failure from its errno: the system's error text.
const char* report_cause(int32_t error);
// "Done!" and the closing count line (a format taking the count; null:
// none).
void report_finish(const Report* report, const char* summaryFormat, int32_t count);
