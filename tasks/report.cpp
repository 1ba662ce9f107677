// Formatting the lines a task reports. A line is formatted whole: into a
// short stack buffer, or into a heap block of its exact size when it is
// longer, so long names are never cut. Control characters (only names can
// bring them) are shown escaped, so every line stays one line; in a cause
// too, which may be a reason naming a file.
#include "report.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zel_pack_mem.h"

namespace {

int32_t isControl(unsigned char byte) { return byte < 32 || byte == 127; }

// The text with each control character written as \xNN (two lower-case
// hex digits): the text itself when it has none, else a new block in
// `*owned`.
const char* escaped(const char* text, char** owned) {
    *owned = nullptr;
    if (text == nullptr) return nullptr;
    size_t controls = 0;
    for (const char* c = text; *c != '\0'; c++)
        controls += isControl(static_cast<unsigned char>(*c));
    if (controls == 0) return text;
    auto* shown = static_cast<char*>(z_mem_alloc(strlen(text) + 3 * controls + 1));
    char* out = shown;
    for (const char* c = text; *c != '\0'; c++) {
        const auto byte = static_cast<unsigned char>(*c);
        if (isControl(byte))
            out += snprintf(out, 5, "\\x%02x", byte);
        else
            *out++ = *c;
    }
    *out = '\0';
    *owned = shown;
    return shown;
}

void deliver(const Report* report, LineKind kind, const char* text, const char* cause) {
    char* ownedText = nullptr;
    char* ownedCause = nullptr;
    const char* shownText = escaped(text, &ownedText);
    const char* shownCause = escaped(cause, &ownedCause);
    report->line(report->context, kind, shownText, shownCause);
    free(ownedText);
    free(ownedCause);
}

void deliverFormatted(const Report* report, LineKind kind, const char* cause, const char* format,
                      va_list args) {
    char shortLine[256];
    va_list again;
    va_copy(again, args);
    const int length = vsnprintf(shortLine, sizeof shortLine, format, args);
    if (length >= 0 && static_cast<size_t>(length) < sizeof shortLine) {
        deliver(report, kind, shortLine, cause);
    } else if (length >= 0) {
        auto* longLine = static_cast<char*>(z_mem_alloc(static_cast<size_t>(length) + 1));
        vsnprintf(longLine, static_cast<size_t>(length) + 1, format, again);
        deliver(report, kind, longLine, cause);
        free(longLine);
    }
    va_end(again);
}

}  // namespace

void report_slowStep(const Report* report) {
    if (report->slowStep != nullptr) report->slowStep(report->context);
}

void report_cardWait(const Report* report) {
    if (report->cardWait != nullptr) report->cardWait(report->context);
}

void report_line(const Report* report, LineKind kind, const char* format, ...) {
    va_list args;
    va_start(args, format);
    deliverFormatted(report, kind, nullptr, format, args);
    va_end(args);
}

void report_failure(const Report* report, const char* cause, const char* format, ...) {
    va_list args;
    va_start(args, format);
    deliverFormatted(report, LineKind::Error, cause, format, args);
    va_end(args);
}

void report_text(const Report* report, LineKind kind, const char* text, const char* cause) {
    deliver(report, kind, text, cause);
}

void report_bytes(const Report* report, const char* bytes, size_t length) {
    for (size_t at = 0; at < length;) {
        const char* end = static_cast<const char*>(memchr(bytes + at, '\n', length - at));
        const size_t stop = end != nullptr ? static_cast<size_t>(end - bytes) : length;
        report_line(report, LineKind::Detail, "%.*s", static_cast<int>(stop - at), bytes + at);
        at = stop + 1;
    }
}

const char* report_cause(int32_t error) { return strerror(error); }

void report_finish(const Report* report, const char* summaryFormat, int32_t count) {
    report_line(report, LineKind::Done, "%s", "Done!");
    if (summaryFormat != nullptr) report_line(report, LineKind::Summary, summaryFormat, count);
}
