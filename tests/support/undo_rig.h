// Shared by the tests of undo, the journal and the plan: a sample card on
// which each task changes something, the journal files of its undo
// folder, and the fixture that builds it and runs undo.
#pragma once
#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/task_rig.h"

namespace taskrig {

// A card on which each task changes something: programs without an INI
// file, INI files without their icon line, INI files of programs gone
// (and, where links can be, a link to one).
inline void sampleCard(const Card& card) {
    card.gameFiles({
        {"loose.gpe", "program"},
        {"a/a.gpe", "program"},
        {"a/a.png", "image"},
        {"b/b.gpe", "program"},
        {"b/b.png", "image"},
        {"a.ini", "[info]\npath=\"/a/a.gpe\"\n"},
        {"b.ini", "[info]\r\npath=\"/b/b.gpe\""},
        {"gone.ini", "[info]\nname=\"gone\"\npath=\"/gone/gone.gpe\"\n"},
        {"empty.ini", ""},
    });
    card.file("mnt/sd/apps/c/c.gpe", "program");
    if (!card.fat) symlink("gone.ini", card.game("linked.ini").c_str());
}

// The journal files of the card's undo folder, sorted.
inline std::vector<std::string> journals(const Card& card) {
    std::vector<std::string> names;
    DIR* dir = opendir(card.at(kUndoFolder).c_str());
    if (dir == nullptr) return names;
    while (const struct dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

class UndoTest : public TaskTest {
protected:
    void SetUp() override {
        TaskTest::SetUp();
        if (IsSkipped()) return;
        sampleCard(card);
    }
    TaskRun undo() {
        const Location* before = settings().location;
        const TaskRun run = runTask(undoTask);
        settings().location = before;
        return run;
    }
};

}  // namespace taskrig
