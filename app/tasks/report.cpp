// Formatting the lines a task reports. A line is formatted whole: into a
// short stack buffer, or into a heap block of its exact size when it is
// longer, so long names are never cut.
#include "report.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "zel_pack_mem.h"

void report_line(const Report* report, LineKind kind, const char* format, ...) {
    char shortLine[256];
    va_list args;
    va_start(args, format);
    const int length = vsnprintf(shortLine, sizeof shortLine, format, args);
    va_end(args);
    if (length < 0) return;
    if (static_cast<size_t>(length) < sizeof shortLine) {
        report->line(report->context, kind, shortLine);
        return;
    }
    auto* longLine = static_cast<char*>(z_mem_alloc(static_cast<size_t>(length) + 1));
    va_start(args, format);
    vsnprintf(longLine, static_cast<size_t>(length) + 1, format, args);
    va_end(args);
    report->line(report->context, kind, longLine);
    free(longLine);
}
