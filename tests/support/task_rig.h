// Shared rig for the tests that run the tool's three tasks: the framework
// started once per test program on SDL's dummy video driver (fonts cut from
// a generated strip, blank bar sprites, the console, the six controls), sample
// cards in temporary folders under the root prefix, runs of a task with its
// echo and console captured, and runs in a child process whose mounts are
// private (read-only or full cards). The screen hook presses MENU once a
// task shows its finished screen and lets a test act at each console line.
#pragma once
#include <fcntl.h>
#include <ftw.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "devices_rig.h"
#include "front.h"
#include "gui.h"
#include "ini.h"
#include "zel.h"

namespace taskrig {

using Lines = std::vector<std::string>;

// ---- The framework, once per test program --------------------------------

inline int32_t menuPressed = 0;
// Called at every presentation while a task runs, with the console's last
// line: lets a test change the card between two steps of a task.
inline std::function<void(const std::string& lastLine)> onPresent;

using rig::pushJoy;

inline std::string lastConsoleLine() {
    if (lines == nullptr || lines->items == 0) return "";
    return static_cast<ConsoleLine*>(lines->last->prev->content)->text;
}

// Lets the test act on the line just shown, and presses MENU once the task
// shows its finished screen, as a user would.
inline void pressMenuWhenFinished(void*) {
    if (onPresent) onPresent(lastConsoleLine());
    if (menuPressed || currentTask == nullptr || strcmp(currentTask, "Finished") != 0) return;
    pushJoy(8, 1);
    menuPressed = 1;
}

// A strip of 93 two-pixel glyphs, each followed by its marker column, and a
// marker row below: enough for the font loader to cut a full font.
inline Sheet* makeFontStrip() {
    constexpr Pixel LIMIT = 0x07E0, CLEAR = 0xF81F, INK = 0xFFFF;
    constexpr int32_t GLYPHS = 93, WIDTH = GLYPHS * 3 + 2, HEIGHT = 5;
    auto* sheet = static_cast<Sheet*>(z_mem_calloc(1, sizeof(Sheet)));
    sheet->width = WIDTH;
    sheet->height = HEIGHT;
    sheet->pixels = static_cast<Pixel*>(z_mem_alloc(WIDTH * HEIGHT * sizeof(Pixel)));
    for (int32_t y = 0; y < HEIGHT; y++)
        for (int32_t x = 0; x < WIDTH; x++)
            sheet->pixels[y * WIDTH + x] =
                y == HEIGHT - 1 ? CLEAR : (x % 3 == 2 && y == 0 ? LIMIT : INK);
    sheet->pixels[(HEIGHT - 1) * WIDTH] = LIMIT;  // glyph height: 4 rows
    sheet->pixels[HEIGHT * WIDTH - 2] = LIMIT;
    sheet->transparent = CLEAR;
    sheet->limit = LIMIT;
    return sheet;
}

// The tool's six controls: MENU, Up, Down, B, X, SELECT.
constexpr const char* BINDINGS[6] = {"pc.Enter, wiz.Menu", "pc.Up, wiz.Up", "pc.Down, wiz.Down",
                                     "pc.z, wiz.B",        "pc.x, wiz.X",   "pc.c, wiz.Select"};

class TaskEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        rig::defaultSettings();
        zelSet.fps = 30;
        z__sdl_set();
        rig::FakeClock::install(0, 5000);
        z__screen_set();
        z__blit_set();
        z__input_set();
        z__fps_set();
        z__font_set();
        Sheet* strip = makeFontStrip();
        for (int32_t& font : fonts)
            font = z_font_load(strip, 0, 0, strip->width, strip->height, 1, Z_FONT_ALL);
        z_blit_freeSheet(strip);
        const int32_t heights[4] = {17, 23, 17, 17};
        for (int32_t i = 0; i < 4; i++) sprites[i] = z_blit_makeBlankSprite(312, heights[i]);
        gui_makeConsole();
        gui_setCurrentTask("Pick a task");
        for (int32_t i = 0; i < 6; i++) controls[i] = z_input_set(BINDINGS[i]);
        z_screen_custom(pressMenuWhenFinished, nullptr);
    }
    void TearDown() override {
        z_screen_custom(nullptr, nullptr);
        for (Input* control : controls) z_input_free(control);
        gui_freeConsole();
        z__input_free();
        z__font_free();
        z__screen_free();
        z__blit_free();
        z_time_setSource(nullptr);
        z__sdl_free();
    }
};

inline const auto* const environment = ::testing::AddGlobalTestEnvironment(new TaskEnvironment);

// ---- Sample cards ------------------------------------------------------------

inline std::string readFile(const std::string& path) {
    std::string bytes;
    FILE* in = fopen(path.c_str(), "rb");
    if (in == nullptr) return "(missing)";
    for (int c; (c = fgetc(in)) != EOF;) bytes += static_cast<char>(c);
    fclose(in);
    return bytes;
}

inline int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
}

// A card in a temporary folder: real/ holds mnt/sd/game and mnt/nand, and
// the prefix is given through the symbolic link link/ -> real/, so walked
// paths and resolved targets only agree when the prefix is canonical.
struct Card {
    std::string base;
    std::string real;

    Card() {
        char folder[] = "/tmp/kestrom_card_XXXXXX";
        base = mkdtemp(folder);
        real = base + "/real";
        mkdir(real.c_str(), 0755);
        dir("mnt/sd/game");
        dir("mnt/nand");
        symlink("real", (base + "/link").c_str());
        ini_setRoot((base + "/link").c_str());
    }
    ~Card() {
        ini_setRoot("");
        nftw(base.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    std::string at(const std::string& rel) const { return real + "/" + rel; }
    std::string game(const std::string& rel) const { return at("mnt/sd/game/" + rel); }

    void dir(const std::string& rel) const {
        std::string path;
        for (size_t from = 0; from <= rel.size();) {
            size_t slash = rel.find('/', from);
            if (slash == std::string::npos) slash = rel.size();
            path = rel.substr(0, slash);
            mkdir(at(path).c_str(), 0755);
            from = slash + 1;
        }
    }
    // A file under the card's root; its folders are made as needed.
    void file(const std::string& rel, const std::string& bytes) const {
        size_t slash = rel.rfind('/');
        if (slash != std::string::npos) dir(rel.substr(0, slash));
        FILE* out = fopen(at(rel).c_str(), "wb");
        ASSERT_NE(out, nullptr) << rel;
        fwrite(bytes.data(), 1, bytes.size(), out);
        fclose(out);
    }
    void gameFile(const std::string& rel, const std::string& bytes) const {
        file("mnt/sd/game/" + rel, bytes);
    }
    void gameFiles(const std::vector<std::pair<std::string, std::string>>& files) const {
        for (const auto& [rel, bytes] : files) gameFile(rel, bytes);
    }
    std::string gameBytes(const std::string& rel) const { return readFile(game(rel)); }

    // Every entry below real/ with its kind and bytes (or link target); with
    // `times`, also each entry's modification time to the nanosecond.
    std::map<std::string, std::string> snapshot(bool times = false) const {
        std::map<std::string, std::string> entries;
        std::vector<std::string> pending = {""};
        while (!pending.empty()) {
            std::string rel = pending.back();
            pending.pop_back();
            DIR* folder = opendir(at(rel).c_str());
            if (folder == nullptr) continue;
            while (struct dirent* entry = readdir(folder)) {
                std::string name = entry->d_name;
                if (name == "." || name == "..") continue;
                std::string child = rel.empty() ? name : rel + "/" + name;
                struct stat status {};
                lstat(at(child).c_str(), &status);
                std::string& seen = entries[child];
                if (S_ISDIR(status.st_mode)) {
                    seen = "dir";
                    pending.push_back(child);
                } else if (S_ISLNK(status.st_mode)) {
                    char target[4096] = {};
                    readlink(at(child).c_str(), target, sizeof target - 1);
                    seen = std::string("link ") + target;
                } else {
                    seen = "file " + readFile(at(child));
                }
                if (times)
                    seen += " @" + std::to_string(status.st_mtim.tv_sec) + "." +
                            std::to_string(status.st_mtim.tv_nsec);
            }
            closedir(folder);
        }
        return entries;
    }
};

// ---- Running a task ----------------------------------------------------------

struct TaskRun {
    std::string out;  // standard output, whole
    std::vector<std::pair<int32_t, std::string>> console;  // font index, text
    State next = nullptr;
};

inline int32_t fontIndex(int32_t font) {
    for (int32_t i = 0; i < 9; i++)
        if (fonts[i] == font) return i;
    return -1;
}

// Runs the task with standard output captured in `file`.
inline void runCaptured(State task, FILE* file) {
    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    dup2(fileno(file), STDOUT_FILENO);
    menuPressed = 0;
    z_state_go(nullptr);
    task();
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    pushJoy(8, 0);
}

inline std::string contents(FILE* file) {
    std::string bytes;
    rewind(file);
    for (int c; (c = fgetc(file)) != EOF;) bytes += static_cast<char>(c);
    return bytes;
}

inline TaskRun runTask(State task) {
    TaskRun run;
    FILE* file = tmpfile();
    runCaptured(task, file);
    run.out = contents(file);
    fclose(file);
    while (z_list_iterate(lines)) {
        auto* line = static_cast<ConsoleLine*>(lines->current->content);
        run.console.emplace_back(fontIndex(line->font), line->text);
    }
    run.next = z_state_current();
    return run;
}

// Mount changes made in a child's private mount namespace: nonzero when
// they worked. Root ignores permissions; a read-only file system does not.
using CardChange = int32_t (*)(const Card& card);

inline int32_t mountReadOnly(const Card& card) {
    const char* real = card.real.c_str();
    return mount(real, real, nullptr, MS_BIND | MS_REC, nullptr) == 0 &&
           mount(nullptr, real, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

// A game folder of one memory page per given file (each at most a page
// long) and `spare` pages more: once the spare pages are used, new files
// can be created, not filled, and a file can only grow within its page.
inline int32_t mountFullFolder(const Card& card,
                               const std::vector<std::pair<std::string, std::string>>& files,
                               size_t spare = 0) {
    const std::string game = card.game("");
    const std::string size = "size=" + std::to_string(4 * (files.size() + spare)) + "k";
    if (mount("none", game.c_str(), "tmpfs", 0, size.c_str()) != 0) return 0;
    for (const auto& [name, bytes] : files) {
        FILE* out = fopen((game + name).c_str(), "wb");
        if (out == nullptr) return 0;
        fwrite(bytes.data(), 1, bytes.size(), out);
        if (fclose(out) != 0) return 0;
    }
    return 1;
}

inline int32_t mountFullGameFolder(const Card& card) {
    return mountFullFolder(card, {{"filler", std::string(4096, 'f')}});
}

// The names in the game folder with their sizes, one a line.
inline std::string gameListing(const Card& card) {
    std::string names;
    for (const auto& [rel, kind] : card.snapshot()) {
        if (rel.rfind("mnt/sd/game/", 0) != 0) continue;
        struct stat status {};
        lstat(card.at(rel).c_str(), &status);
        names += rel.substr(12) + " " + std::to_string(status.st_size) + "\n";
    }
    return names;
}

// Runs the task in a child process whose mounts are private and changed as
// given; `out` receives the echo and `left` the game folder afterwards, as
// the child saw it. Returns 0 when this system cannot make such mounts.
inline int32_t runIsolated(State task, const Card& card, CardChange change, std::string* out,
                           std::string* left) {
    FILE* echo = tmpfile();
    FILE* listing = tmpfile();
    fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || !change(card))
            _exit(77);
        runCaptured(task, echo);
        const std::string names = gameListing(card);
        fwrite(names.data(), 1, names.size(), listing);
        fflush(listing);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    *out = contents(echo);
    *left = contents(listing);
    fclose(echo);
    fclose(listing);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline std::string joined(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The echo of a make run: opening lines, the given lines, the summary.
inline std::string makeEcho(int32_t good, const Lines& middle, int32_t written) {
    Lines all = {"Reading current INI files", "Found " + std::to_string(good) + " good INI files"};
    all.insert(all.end(), middle.begin(), middle.end());
    all.insert(all.end(), {"Done!", "Wrote " + std::to_string(written) + " INI files",
                           "Press MENU to continue"});
    return joined(all);
}

// The echo of an icon or delete run.
inline std::string listEcho(int32_t files, const Lines& middle, const std::string& summary) {
    Lines all = {"Reading INI files", "Found " + std::to_string(files) + " INI files"};
    all.insert(all.end(), middle.begin(), middle.end());
    all.insert(all.end(), {"Done!", summary, "Press MENU to continue"});
    return joined(all);
}

inline std::string iniBytes(const std::string& name, const std::string& path,
                            const std::string& icon) {
    return "[info]\nname=\"" + name + "\"\npath=\"" + path + "\"\nicon=\"" + icon + "\"\n";
}

// Each test starts with the safety switch off, in the game folder, on a
// card of its own, with no action at the console lines.
class TaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        dryRun = 0;
        startPath = &locations[LOCATION_GAME];
    }
    void TearDown() override { onPresent = nullptr; }
    Card card;
};

}  // namespace taskrig
