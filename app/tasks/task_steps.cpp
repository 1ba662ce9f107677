// The opening and closing lines the tasks share and the icon and delete
// tasks' run over the game folder's INI files.
#include "task_steps.h"

#include "ini_files.h"

void task_finish(const Report* report, const char* summaryFormat, int32_t count) {
    report_line(report, LineKind::Done, "%s", "Done!");
    report_line(report, LineKind::Summary, summaryFormat, count);
}

int32_t task_overIniFiles(IniFileHandler handle, int32_t dryRun, const Report* report,
                          const char* summaryFormat) {
    report_line(report, LineKind::Progress, "%s", "Reading INI files");
    List* files = iniFiles_list();
    report_line(report, LineKind::Progress, "Found %d INI files", files->items);
    int32_t count = 0;
    while (z_list_iterate(files))
        count += handle(static_cast<FilePath*>(files->current->content), dryRun, report);
    iniFiles_freeListing(files);
    task_finish(report, summaryFormat, count);
    return count;
}
