// Shared rig for the tests of the task library, without SDL or a screen:
// sample cards in temporary folders under the root prefix, runs of a task
// with every reported line recorded (and a hook that lets a test act at each
// line), and runs in a child process whose mounts are private (read-only or
// full cards).
#pragma once
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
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

#include "card.h"
#include "tasks.h"

namespace taskrig {

using Lines = std::vector<std::string>;

// ---- The task to run and its settings ----------------------------------------

// What the front end would pass: the safety switch and the chosen location.
struct Settings {
    int32_t dryRun = 1;
    const Location* location = &locations[LOCATION_GAME];
};
// The settings the rig's task calls run with; each test sets what it needs.
inline Settings& settings() {
    static Settings held;
    return held;
}
// Chooses the location by its index in `locations`.
inline void useLocation(int32_t index) { settings().location = &locations[index]; }

// A task as the tests run it: the settings above, the given report.
using TaskCall = int32_t (*)(const Report* report);
inline int32_t makeTask(const Report* report) {
    return task_make(settings().location, settings().dryRun, report);
}
inline int32_t iconsTask(const Report* report) { return task_icons(settings().dryRun, report); }
inline int32_t deleteTask(const Report* report) { return task_delete(settings().dryRun, report); }
inline int32_t undoTask(const Report* report) { return task_undo(settings().dryRun, report); }

// Called at every reported line with its text: lets a test change the card
// between two steps of a task.
inline std::function<void(const std::string& line)> onLine;
// Called before every slow step a task reports (a folder listed, a change
// made): lets a test change the card while the task reads it.
inline std::function<void()> onSlowStep;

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

// Sets the card folders to the device's own under the root prefix.
inline void useRoot(const std::string& root) {
    char message[512];
    EXPECT_EQ(card_configure(root.c_str(), nullptr, nullptr, message, sizeof message), 1)
        << message;
}

// ---- FAT cards -----------------------------------------------------------------

// With KESTROM_TEST_CARD=fat in the environment, every card of the tests is
// a FAT32 file system, as the device's cards are: an image made by mkfs.vfat
// and mounted in user space by fusefat (this kernel may have no FAT driver).
inline bool fatCards() {
    const char* kind = getenv("KESTROM_TEST_CARD");
    return kind != nullptr && strcmp(kind, "fat") == 0;
}

// The first program of that name on the PATH or in the system folders.
inline std::string findProgram(const char* name) {
    std::string folders = std::string(getenv("PATH") != nullptr ? getenv("PATH") : "") +
                          ":/sbin:/usr/sbin:/usr/local/sbin";
    for (size_t from = 0; from <= folders.size();) {
        size_t colon = folders.find(':', from);
        if (colon == std::string::npos) colon = folders.size();
        const std::string path = folders.substr(from, colon - from) + "/" + name;
        if (access(path.c_str(), X_OK) == 0) return path;
        from = colon + 1;
    }
    return "";
}

// Why FAT cards cannot be had here, or "" when they can.
inline std::string fatMissing() {
    if (access("/dev/fuse", R_OK | W_OK) != 0) return "no /dev/fuse (FUSE) on this machine";
    if (findProgram("fusefat").empty()) return "fusefat is not installed (Debian: fusefat)";
    if (findProgram("mkfs.vfat").empty()) return "mkfs.vfat is not installed (Debian: dosfstools)";
    return "";
}

// Moves the test process, once, into a mount namespace of its own whose
// mounts reach no other, so that the FAT cards it mounts go with its last
// process even when it is killed before it could unmount them (a test that
// runs into ctest's time limit). Where that cannot be had, the mounts are
// shared and only the unmount at the end takes them away.
inline void privateMounts() {
    static const bool once = [] {
        return unshare(CLONE_NEWNS) == 0 &&
               mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    (void)once;
}

// A FAT32 image mounted at a folder by a fusefat process of our own, in the
// test's own mount namespace. The process ends with the mount: on
// destruction it is told to stop (it unmounts itself, writing the image),
// and it is also stopped when the test process dies, however it dies.
struct FatMount {
    std::string image;
    std::string point;
    pid_t daemon = -1;

    // 1 once the folder shows the new file system.
    int32_t mountAt(const std::string& imagePath, const std::string& folder) {
        privateMounts();
        image = imagePath;
        point = folder;
        const std::string make = "truncate -s 64M '" + image + "' && '" + findProgram("mkfs.vfat") +
                                 "' -F 32 '" + image + "' >/dev/null 2>&1";
        if (system(make.c_str()) != 0) return 0;
        struct stat before {};
        if (stat(point.c_str(), &before) != 0) return 0;
        const std::string fusefat = findProgram("fusefat");
        fflush(stdout);
        daemon = fork();
        if (daemon == 0) {
            // A session of its own, so that signals for the test's process
            // group do not stop it before the test has unmounted it.
            setsid();
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            execl(fusefat.c_str(), "fusefat", "-f", "-o", "rw+", image.c_str(), point.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int32_t tries = 0; tries < 500; tries++) {
            struct stat now {};
            if (stat(point.c_str(), &now) == 0 && now.st_dev != before.st_dev) return 1;
            if (waitpid(daemon, nullptr, WNOHANG) == daemon) {
                daemon = -1;
                return 0;
            }
            usleep(10000);
        }
        return 0;
    }
    void stop() {
        if (daemon <= 0) return;
        kill(daemon, SIGTERM);
        waitpid(daemon, nullptr, 0);
        daemon = -1;
        // The process unmounts on its way out; should it have been unable
        // to, the mount goes anyway.
        umount2(point.c_str(), MNT_DETACH);
        unlink(image.c_str());
    }
    ~FatMount() { stop(); }
};

// The undo folder below a card's root.
inline const std::string kUndoFolder = "mnt/sd/kestrom-undo";

// A card in a temporary folder: real/ holds mnt/sd/game and mnt/nand, and
// the prefix is given through the symbolic link link/ -> real/, so walked
// paths and resolved targets only agree when the prefix is canonical. On
// FAT cards, real/mnt/sd and real/mnt/nand are FAT file systems of their
// own.
struct Card {
    std::string base;
    std::string real;
    FatMount sd, nand;
    bool fat = false;
    std::string unavailable;  // why the FAT card asked for could not be made
    // The card made last, whose root the tasks work under.
    static inline const Card* newest = nullptr;

    Card() {
        char folder[] = "/tmp/kestrom_card_XXXXXX";
        base = mkdtemp(folder);
        real = base + "/real";
        mkdir(real.c_str(), 0755);
        dir("mnt/sd");
        dir("mnt/nand");
        if (fatCards()) {
            unavailable = fatMissing();
            if (unavailable.empty() && (!sd.mountAt(base + "/sd.img", at("mnt/sd")) ||
                                        !nand.mountAt(base + "/nand.img", at("mnt/nand"))))
                unavailable = "fusefat did not mount the image";
            fat = unavailable.empty();
        }
        dir("mnt/sd/game");
        symlink("real", (base + "/link").c_str());
        useRoot(base + "/link");
        newest = this;
    }
    ~Card() {
        if (newest == this) newest = nullptr;
        useRoot("");
        sd.stop();
        nand.stop();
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
    // `times`, also each entry's modification time to the nanosecond. The
    // undo folder, the tool's own bookkeeping of real runs, is left out
    // unless `withUndo` (the undo tests look at it themselves).
    std::map<std::string, std::string> snapshot(bool times = false, bool withUndo = false) const {
        std::map<std::string, std::string> entries;
        std::vector<std::string> pending = {""};
        while (!pending.empty()) {
            std::string rel = pending.back();
            pending.pop_back();
            if (!withUndo && rel == kUndoFolder) {
                entries.erase(rel);
                continue;
            }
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
                } else if (S_ISREG(status.st_mode)) {
                    seen = "file " + readFile(at(child));
                } else {
                    seen = "special";  // a pipe is never read: it would wait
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

// Everything a task reported: its lines with their kinds, the lines joined
// one a line as the console shows them, the same with each failure's cause
// as the command line prints them ("Can't ...: cause"), and the count it
// returned.
struct TaskRun {
    std::string out;
    std::string withCauses;
    std::vector<std::pair<LineKind, std::string>> lines;
    int32_t count = 0;
};

// Every line that reports a failure, and only such a line, is an error
// line: "Can't ...", or the line of an undo journal that is damaged.
inline bool failureLine(const char* text) {
    return strncmp(text, "Can't", 5) == 0 ||
           (strncmp(text, "The undo journal ", 17) == 0 && strstr(text, " is damaged") != nullptr);
}

inline void recordLine(void* context, LineKind kind, const char* text, const char* cause) {
    EXPECT_EQ(kind == LineKind::Error, failureLine(text)) << text;
    auto* run = static_cast<TaskRun*>(context);
    run->lines.emplace_back(kind, text);
    run->out += std::string(text) + "\n";
    run->withCauses +=
        std::string(text) + (cause != nullptr ? std::string(": ") + cause : "") + "\n";
    if (onLine) onLine(text);
}

inline void noteSlowStep(void*) {
    if (onSlowStep) onSlowStep();
}

inline TaskRun runOnce(TaskCall task) {
    TaskRun run;
    const Report report = {recordLine, &run, noteSlowStep};
    run.count = task(&report);
    return run;
}

// Runs the task as set. A real run is first run dry on the same card, which
// must change nothing there and report exactly what the real run then
// does, causes included: a dry run foresees the real one. A test that
// changes the card while the task runs (onLine, onSlowStep) gets the one
// run it asked for.
inline TaskRun runTask(TaskCall task);

inline TaskRun runTask(TaskCall task) {
    if (settings().dryRun || onLine || onSlowStep) return runOnce(task);
    const Card* card = Card::newest;
    const auto before =
        card != nullptr ? card->snapshot(true, true) : std::map<std::string, std::string>();
    settings().dryRun = 1;
    const TaskRun dry = runOnce(task);
    settings().dryRun = 0;
    if (card != nullptr) {
        EXPECT_EQ(card->snapshot(true, true), before) << "the dry run changed the card";
    }
    TaskRun real = runOnce(task);
    EXPECT_EQ(dry.withCauses, real.withCauses) << "the dry run did not foresee the real run";
    EXPECT_EQ(dry.count, real.count);
    return real;
}

// Mount changes made in a child's private mount namespace: nonzero when
// they worked. Root ignores permissions; a read-only file system does not.
using CardChange = int32_t (*)(const Card& card);

// The whole card read-only, the FAT cards mounted inside it too.
inline int32_t mountReadOnly(const Card& card) {
    const char* real = card.real.c_str();
    if (mount(real, real, nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
        mount(nullptr, real, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        return 0;
    if (!card.fat) return 1;
    for (const char* inside : {"mnt/sd", "mnt/nand"}) {
        if (mount(nullptr, card.at(inside).c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                  nullptr) != 0)
            return 0;
    }
    return 1;
}

// The SD card read-only but for its game folder, which stays writable (a
// mount of its own): the undo journal cannot be kept, the INI files could
// be written.
inline int32_t mountRootReadOnly(const Card& card) {
    const std::string game = card.game(""), sd = card.at("mnt/sd");
    return mount(game.c_str(), game.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           mount(sd.c_str(), sd.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0 &&
           mount(nullptr, sd.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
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

inline std::string contents(FILE* file) {
    std::string bytes;
    rewind(file);
    for (int c; (c = fgetc(file)) != EOF;) bytes += static_cast<char>(c);
    return bytes;
}

// The lines of the last isolated run with each failure's cause.
inline std::string isolatedWithCauses;

// Runs the task in a child process that `prepare` sets up first (0: it
// could not, and nothing runs), a real run foreseen by a dry run first
// (runTask) unless `foreseen` is 0; `out` receives the task's lines,
// isolatedWithCauses the same with the causes, and `left` (when given) the
// game folder afterwards, as the child saw it. Returns 0 when the child
// could not be set up.
inline int32_t runInChild(TaskCall task, const std::function<int32_t()>& prepare, const Card& card,
                          std::string* out, std::string* left, int32_t foreseen) {
    FILE* echo = tmpfile();
    FILE* dryEcho = tmpfile();
    FILE* listing = tmpfile();
    const int32_t foresee = !settings().dryRun && foreseen;
    fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        if (!prepare()) _exit(77);
        if (foresee) {
            settings().dryRun = 1;
            const std::string lines = runOnce(task).withCauses;
            fwrite(lines.data(), 1, lines.size(), dryEcho);
            fflush(dryEcho);
            settings().dryRun = 0;
        }
        const TaskRun real = runOnce(task);
        const std::string lines = real.out + '\x1e' + real.withCauses;
        fwrite(lines.data(), 1, lines.size(), echo);
        fflush(echo);
        const std::string names = gameListing(card);
        fwrite(names.data(), 1, names.size(), listing);
        fflush(listing);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const std::string both = contents(echo);
    const size_t split = both.find('\x1e');
    *out = both.substr(0, split);
    isolatedWithCauses = split == std::string::npos ? "" : both.substr(split + 1);
    if (left != nullptr) *left = contents(listing);
    const int32_t ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (ran && foresee) {
        EXPECT_EQ(contents(dryEcho), isolatedWithCauses) << "not foreseen by a dry run";
    }
    fclose(echo);
    fclose(dryEcho);
    fclose(listing);
    return ran;
}

// Runs the task in a child process whose mounts are private and changed as
// given (runInChild). Returns 0 when this system cannot make such mounts.
inline int32_t runIsolated(TaskCall task, const Card& card, CardChange change, std::string* out,
                           std::string* left, int32_t foreseen = 1) {
    return runInChild(
        task,
        [&]() {
            return unshare(CLONE_NEWNS) == 0 &&
                   mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 && change(card);
        },
        card, out, left, foreseen);
}

// The user the tests run tasks as when they need someone other than root
// (who ignores permissions): nobody.
constexpr uid_t kOtherUser = 65534;

inline int changeOwner(const char* path, const struct stat*, int, struct FTW*) {
    return lchown(path, kOtherUser, kOtherUser);
}

// Gives every entry of the card to the other user, who may then reach it.
inline void giveToOtherUser(const Card& card) {
    chmod(card.base.c_str(), 0755);
    nftw(card.real.c_str(), changeOwner, 16, FTW_PHYS);
}

// Runs the task as the other user in a child process (runInChild) on the
// newest card. Returns 0 when the child could not become that user.
inline int32_t runAsOtherUser(TaskCall task, std::string* out) {
    return runInChild(
        task,
        []() {
            return setgroups(0, nullptr) == 0 &&
                   setresgid(kOtherUser, kOtherUser, kOtherUser) == 0 &&
                   setresuid(kOtherUser, kOtherUser, kOtherUser) == 0;
        },
        *Card::newest, out, nullptr, 1);
}

inline std::string joined(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The line of a real run that cannot keep its undo journal (a read-only
// card): it then changes nothing.
inline const std::string kNoJournal = "Can't keep the undo journal in /mnt/sd/kestrom-undo";

// The lines of a make run: opening lines, the given lines, the closing ones.
inline std::string makeEcho(int32_t good, const Lines& middle, int32_t written) {
    Lines all = {"Reading current INI files", "Found " + std::to_string(good) + " good INI files"};
    all.insert(all.end(), middle.begin(), middle.end());
    all.insert(all.end(), {"Done!", "Wrote " + std::to_string(written) + " INI files"});
    return joined(all);
}

// The lines of an icon or delete run.
inline std::string listEcho(int32_t files, const Lines& middle, const std::string& summary) {
    Lines all = {"Reading INI files", "Found " + std::to_string(files) + " INI files"};
    all.insert(all.end(), middle.begin(), middle.end());
    all.insert(all.end(), {"Done!", summary});
    return joined(all);
}

inline std::string iniBytes(const std::string& name, const std::string& path,
                            const std::string& icon) {
    return "[info]\nname=\"" + name + "\"\npath=\"" + path + "\"\nicon=\"" + icon + "\"\n";
}

// Skips the rest of a test on a FAT card, which cannot hold what it needs.
#define SKIP_ON_FAT(card, why) \
    if ((card).fat) GTEST_SKIP() << "a FAT card " why

// Each test starts with the safety switch off, in the game folder, on a
// card of its own, with no action at the lines.
class TaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings().dryRun = 0;
        useLocation(LOCATION_GAME);
        if (!card.unavailable.empty()) GTEST_SKIP() << "no FAT card: " << card.unavailable;
    }
    void TearDown() override {
        onLine = nullptr;
        onSlowStep = nullptr;
    }
    Card card;
};

// 21 names in no order (capitals and small letters mixed, "a10" beside
// "a9"), no two differing in letter case only: enough that a sort of them
// ends on its second array and its last run is short.
inline std::vector<std::string> unorderedNames() {
    std::vector<std::string> names;
    for (int32_t i = 0; i < 21; i++)
        names.push_back(std::string(1, "aZm"[i % 3]) + std::to_string(i * 8 % 21));
    return names;
}

}  // namespace taskrig
