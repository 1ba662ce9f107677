// The undo folder and its journals: the folder's checks, the card's lock,
// numbering and writing a run's journal, reading one back for undo, marking
// it undone and pruning. Owns the on/off switch.
//
// A journal is the file "NNNNNN-<task>.journal" (NNNNNN counts the runs of
// every task in one sequence; ".undone" once taken back), never a program's
// name, so neither the firmware menu nor a task takes it for anything. It
// is written as "NNNNNN-<task>.writing", synced, and only then given its
// name and the folder synced: a journal under its name is whole, and one
// that is not is damaged, never passed over. Its bytes are journal_format's.
//
// The lock is an flock on the card's root folder: it is there before the
// undo folder is made, on a read-only card too, and the kernel drops it when
// the process ends however it ends.
#include "journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "array.h"
#include "card.h"
#include "zel_pack_str.h"

namespace {

constexpr const char* kOpen = ".journal";
constexpr const char* kUndone = ".undone";
constexpr const char* kWriting = ".writing";
// The longest task word in a journal's name, and the longest run number.
constexpr size_t kWordMax = 15;
constexpr size_t kDigitsMax = 19;

int32_t enabled = 1;

// The state of a journal file by the ending of its name.
enum class State { kOpen, kUndone, kWriting };

// The run number and state of a journal's file name: 1, or 0 for any other
// name (digits that overflow too: they are never wrapped).
int32_t parseName(const char* name, int64_t* number, State* state) {
    const size_t digits = strspn(name, "0123456789");
    if (digits == 0 || digits > kDigitsMax || name[digits] != '-') return 0;
    int64_t value = 0;
    for (size_t i = 0; i < digits; i++) {
        const int64_t digit = name[i] - '0';
        if (value > (INT64_MAX - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    const char* word = name + digits + 1;
    const size_t wordLength = strspn(word, "abcdefghijklmnopqrstuvwxyz");
    if (wordLength == 0 || wordLength > kWordMax) return 0;
    const char* ending = word + wordLength;
    if (strcmp(ending, kOpen) == 0)
        *state = State::kOpen;
    else if (strcmp(ending, kUndone) == 0)
        *state = State::kUndone;
    else if (strcmp(ending, kWriting) == 0)
        *state = State::kWriting;
    else
        return 0;
    *number = value;
    return 1;
}

// A journal file found in the folder.
struct Found {
    char* name;
    int64_t number;
    State state;
};

int compareFound(const void* a, const void* b) {
    const auto* x = static_cast<const Found*>(a);
    const auto* y = static_cast<const Found*>(b);
    if (x->number != y->number) return x->number < y->number ? -1 : 1;
    return strcmp(x->name, y->name);
}

// The folder's journal files, oldest first (by number, then name). `error`
// receives the errno that kept it from being listed to its end.
Found* listFolder(int folderFd, int32_t* count, int32_t* error) {
    *count = 0;
    *error = 0;
    const int listed = dup(folderFd);
    DIR* dir = listed >= 0 ? fdopendir(listed) : nullptr;
    if (dir == nullptr) {
        *error = errno;
        if (listed >= 0) close(listed);
        return nullptr;
    }
    rewinddir(dir);
    Found* found = nullptr;
    int32_t capacity = 0;
    for (;;) {
        errno = 0;
        const struct dirent* entry = readdir(dir);
        if (entry == nullptr) {
            *error = errno;
            break;
        }
        int64_t number = 0;
        State state = State::kOpen;
        if (!parseName(entry->d_name, &number, &state)) continue;
        array_room(&found, *count, &capacity);
        found[(*count)++] = {z_str_dup(entry->d_name), number, state};
    }
    closedir(dir);
    // qsort is not to be given the null array of an empty folder.
    if (*count > 1) qsort(found, static_cast<size_t>(*count), sizeof(Found), compareFound);
    return found;
}

void freeFound(Found* found, int32_t count) {
    for (int32_t i = 0; i < count; i++) free(found[i].name);
    free(found);
}

// Syncs a folder's entries; a file system that cannot sync a folder (some
// answer EINVAL) has them synced with the file.
int32_t syncFolder(int fd) {
    return fsync(fd) == 0 || errno == EINVAL || errno == ENOSYS ? 0 : errno;
}

// The undo folder opened, never through a link, and checked to be a folder
// on the file system of the card's root: its descriptor, or -1 with the
// errno in `error` (ENOENT when it is not there) or the text of what is
// wrong in `problem`. With `make`, it is made first where it is missing.
int openFolder(int32_t make, int32_t* error, const char** problem) {
    *error = 0;
    *problem = nullptr;
    char* folder = card_onPc(CARD_UNDO);
    char* root = card_onPc(CARD_SD);
    int fd = -1;
    if (folder == nullptr || root == nullptr) {
        *error = ENOENT;
    } else {
        if (make && mkdir(folder, 0777) != 0 && errno != EEXIST) *error = errno;
        fd = *error == 0 ? open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
        struct stat own, card;
        if (*error == 0 && fd < 0) {
            // A link refuses O_NOFOLLOW with ELOOP, or, with O_DIRECTORY,
            // ENOTDIR: lstat tells which entry it is.
            *error = errno;
            if ((errno == ELOOP || errno == ENOTDIR) && lstat(folder, &own) == 0 &&
                S_ISLNK(own.st_mode))
                *problem = "it is a symbolic link";
        } else if (fd >= 0 && (fstat(fd, &own) != 0 || stat(root, &card) != 0)) {
            *error = errno;
        } else if (fd >= 0 && own.st_dev != card.st_dev) {
            *problem = "it is on another file system than the card";
        }
        if (*error == ENOTDIR && *problem == nullptr) *problem = strerror(ENOTDIR);
        if ((*error != 0 || *problem != nullptr) && fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
    free(root);
    free(folder);
    return fd;
}

// The undo folder opened to read and change its journals: its descriptor,
// or -1 with the errno (a folder that may not be used counts as missing:
// every run refuses it at start).
int openExisting(int32_t* error) {
    const char* problem = nullptr;
    const int fd = openFolder(0, error, &problem);
    if (fd < 0 && *error == 0) *error = ENOENT;
    return fd;
}

// The largest record a journal of the folder can hold: the size of the
// file system it lies on, where that says (a sparse journal claims more).
int64_t largestRecord(int folderFd) {
    struct statvfs status;
    if (fstatvfs(folderFd, &status) != 0 || status.f_blocks == 0) return INT64_MAX;
    const uint64_t unit = status.f_frsize != 0 ? status.f_frsize : status.f_bsize;
    const uint64_t size = static_cast<uint64_t>(status.f_blocks) * unit;
    return size > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(size);
}

// The size the plan's journal will have, for the room it takes.
uint64_t journalSize(const Plan* plan) {
    uint64_t size = 128 + strlen(plan->word);
    for (int32_t i = 0; i < plan->count; i++) {
        const PlanStep& step = plan->steps[i];
        if (step.kind == StepKind::Line) continue;
        const uint64_t bytes = step.kind == StepKind::Delete && !step.link
                                   ? static_cast<uint64_t>(step.size)
                                   : step.length;
        size += 160 + strlen(step.name != nullptr ? step.name : "") + bytes;
    }
    return size;
}

// A file's permission bits, owner and modification time.
FileMeta metaOf(const struct stat& status) {
    return {static_cast<uint32_t>(status.st_mode & 07777), status.st_uid, status.st_gid,
            static_cast<int64_t>(status.st_mtim.tv_sec),
            static_cast<int64_t>(status.st_mtim.tv_nsec)};
}

// The record of a file to delete, streamed from the game folder: 0, or the
// error of the record (JOURNAL_STALE or another for the step; a writer's
// error stops the journal).
int32_t putDeletion(JournalWriter* writer, PlanStep* step, int gameFd) {
    if (step->link) {
        struct stat status;
        char target[PATH_MAX];
        if (fstatat(gameFd, step->name, &status, AT_SYMLINK_NOFOLLOW) != 0) return errno;
        const ssize_t got =
            S_ISLNK(status.st_mode) ? readlinkat(gameFd, step->name, target, sizeof target) : -1;
        if (got < 0 || static_cast<size_t>(got) != step->length ||
            memcmp(target, step->bytes, step->length) != 0)
            return JOURNAL_STALE;
        const FileMeta meta = metaOf(status);
        journal_putUnlinked(writer, step->name, step->bytes, step->length, &meta);
        return 0;
    }
    const int fd =
        openat(gameFd, step->name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ELOOP ? JOURNAL_STALE : errno;
    struct stat status;
    int32_t error = fstat(fd, &status) != 0 ? errno : 0;
    if (error == 0 && (!S_ISREG(status.st_mode) || status.st_size != step->size))
        error = JOURNAL_STALE;
    if (error == 0) {
        const FileMeta meta = metaOf(status);
        error = journal_putDeleted(writer, step->name, fd, step->size, step->hash, &meta);
    }
    close(fd);
    return error;
}

// The record of a line to append, with the file's time before.
int32_t putAppending(JournalWriter* writer, const PlanStep* step, int gameFd) {
    struct stat status;
    if (fstatat(gameFd, step->name, &status, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!S_ISREG(status.st_mode) || status.st_size != step->size) return JOURNAL_STALE;
    const FileMeta meta = metaOf(status);
    journal_putAppended(writer, step->name, step->size, step->hash, &meta, step->bytes,
                        step->length);
    return 0;
}

// Every record of the plan's changes.
void putSteps(JournalWriter* writer, Plan* plan, int gameFd) {
    for (int32_t i = 0; i < plan->count && writer->error == 0; i++) {
        PlanStep& step = plan->steps[i];
        int32_t error = 0;
        switch (step.kind) {
            case StepKind::Create:
                journal_putCreated(writer, step.name, step.bytes, step.length);
                break;
            case StepKind::Append:
                error = putAppending(writer, &step, gameFd);
                break;
            case StepKind::Delete:
                error = putDeletion(writer, &step, gameFd);
                break;
            case StepKind::Line:
            case StepKind::Truncate:
            case StepKind::CreateLink:
                break;
        }
        if (writer->error == 0 && error != 0) step.journalError = error;
    }
}

// The next run's number, above every journal's of the folder.
int32_t nextNumber(int folderFd, int64_t* number) {
    int32_t count = 0, error = 0;
    Found* found = listFolder(folderFd, &count, &error);
    // A folder that cannot be listed gives no number above every journal's:
    // a journal numbered below another would not be the newest, and undo
    // would take back the run before this one.
    const int64_t newest = count > 0 ? found[count - 1].number : 0;
    freeFound(found, count);
    if (error != 0) return error;
    if (newest == INT64_MAX) return JOURNAL_NO_NUMBER;
    *number = newest + 1;
    return 0;
}

char* nameOf(int64_t number, const char* word, const char* ending) {
    char name[kDigitsMax + kWordMax + 16];
    snprintf(name, sizeof name, "%06" PRId64 "-%s%s", number, word, ending);
    return z_str_dup(name);
}

// The name with its ending replaced, a new string.
char* withEnding(const char* name, const char* ending) {
    const char* dot = strrchr(name, '.');
    char* stem = z_str_sub(name, 0, static_cast<int32_t>(dot - name));
    char* renamed = z_str_merge(2, stem, ending);
    free(stem);
    return renamed;
}

// Writes the journal under its writing name, syncs it and gives it its name.
int32_t writeNamed(Plan* plan, int folderFd, int gameFd, int64_t number) {
    char* writing = nameOf(number, plan->word, kWriting);
    const int fd =
        openat(folderFd, writing, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    int32_t error = fd < 0 ? errno : 0;
    if (error == 0) {
        JournalWriter writer;
        journal_startWriting(&writer, fd, plan->word);
        putSteps(&writer, plan, gameFd);
        error = journal_finishWriting(&writer);
        if (error == 0 && fsync(fd) != 0) error = errno;
        if (close(fd) != 0 && error == 0) error = errno;
        char* named = nameOf(number, plan->word, kOpen);
        if (error == 0 && renameat(folderFd, writing, folderFd, named) != 0) error = errno;
        if (error == 0) error = syncFolder(folderFd);
        if (error == 0) {
            free(plan->kept);
            plan->kept = named;
            plan->runNumber = number;
        } else {
            // A journal that is not whole is none: it goes, and no change is made.
            unlinkat(folderFd, named, 0);
            unlinkat(folderFd, writing, 0);
            free(named);
        }
    }
    free(writing);
    return error;
}

}  // namespace

const char* journal_cause(int32_t error) {
    if (error == JOURNAL_STALE) return PLAN_CHANGED_SINCE_CAUSE;
    if (error == JOURNAL_NO_NUMBER) return "no run number is left";
    if (error == JOURNAL_TOO_MANY) return "more changes than one journal holds";
    return strerror(error);
}

const char* journal_folderProblem() {
    int32_t error = 0;
    const char* problem = nullptr;
    const int fd = openFolder(0, &error, &problem);
    if (fd >= 0) close(fd);
    // A folder missing, or there but not to be read, is no problem here:
    // the run itself says so when it comes to the journal.
    return problem;
}

int32_t journal_lockCard(int* fd) {
    *fd = -1;
    char* root = card_onPc(CARD_SD);
    if (root == nullptr) return 0;
    const int card = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    free(root);
    if (card < 0) return 0;
    if (flock(card, LOCK_EX | LOCK_NB) == 0) {
        *fd = card;
        return 0;
    }
    const int32_t error = errno;
    close(card);
    // A file system without locks (ENOLCK, EINVAL) leaves the card unlocked.
    return error == EWOULDBLOCK ? EWOULDBLOCK : 0;
}

void journal_unlockCard(int fd) {
    if (fd >= 0) close(fd);
}

int32_t journal_write(Plan* plan, int gameFd) {
    if (plan_changes(plan) > JOURNAL_MOST_RECORDS) return JOURNAL_TOO_MANY;
    int32_t error = 0;
    const char* problem = nullptr;
    const int folderFd = openFolder(1, &error, &problem);
    if (folderFd < 0) return error != 0 ? error : ENOTDIR;
    int64_t number = 0;
    error = nextNumber(folderFd, &number);
    if (error == 0) error = writeNamed(plan, folderFd, gameFd, number);
    close(folderFd);
    return error;
}

int32_t journal_foresee(const Plan* plan, Space* space) {
    if (plan_changes(plan) > JOURNAL_MOST_RECORDS) return JOURNAL_TOO_MANY;
    char* folder = card_onPc(CARD_UNDO);
    if (folder == nullptr) return ENOENT;
    struct stat status;
    char* where = lstat(folder, &status) == 0 ? z_str_dup(folder) : card_onPc(CARD_SD);
    int32_t error = access(where, W_OK) == 0 ? 0 : errno;
    int64_t newest = 0;
    int32_t count = 0, listError = 0;
    int folderFd = error == 0 ? openExisting(&listError) : -1;
    if (folderFd >= 0) {
        Found* found = listFolder(folderFd, &count, &listError);
        if (count > 0) newest = found[count - 1].number;
        freeFound(found, count);
        close(folderFd);
        if (listError != 0) error = listError;
    }
    if (error == 0 && newest == INT64_MAX) error = JOURNAL_NO_NUMBER;
    if (error == 0) {
        Space own = foresight_space(where);
        Space* room = own.device == space->device ? space : &own;
        const Need need = {0, (journalSize(plan) + room->blockSize - 1) / room->blockSize, 1};
        error = foresight_take(room, &need);
    }
    free(where);
    free(folder);
    return error;
}

void journal_discard(const Plan* plan) {
    const char* name = static_cast<const char*>(plan->kept);
    if (name == nullptr) return;
    int32_t error = 0;
    const int folderFd = openExisting(&error);
    if (folderFd < 0) return;
    unlinkat(folderFd, name, 0);
    close(folderFd);
}

void journal_prune() {
    int32_t error = 0;
    const int folderFd = openExisting(&error);
    if (folderFd < 0) return;
    int32_t count = 0;
    Found* found = listFolder(folderFd, &count, &error);
    // A listing cut short could hold fewer than the newest: nothing goes.
    int32_t open = 0, undone = 0;
    for (int32_t i = 0; error == 0 && i < count; i++) {
        open += found[i].state == State::kOpen;
        undone += found[i].state == State::kUndone;
    }
    // Undone journals go first, oldest first, while there are more than
    // the journals kept; then the oldest of those that can still be undone.
    for (int32_t i = 0; error == 0 && i < count; i++) {
        Found& file = found[i];
        int32_t remove = file.state == State::kWriting;
        if (file.state == State::kUndone && open + undone > JOURNAL_KEPT) {
            remove = 1;
            undone--;
        }
        if (remove) unlinkat(folderFd, file.name, 0);
    }
    for (int32_t i = 0; error == 0 && i < count && open > JOURNAL_KEPT; i++) {
        if (found[i].state != State::kOpen) continue;
        unlinkat(folderFd, found[i].name, 0);
        open--;
    }
    freeFound(found, count);
    close(folderFd);
}

void journal_setEnabled(int32_t on) { enabled = on; }

int32_t journal_enabled() { return enabled; }

JournalFile* journal_list(int32_t* count, int32_t* error) {
    *count = 0;
    const int folderFd = openExisting(error);
    if (folderFd < 0) {
        if (*error == ENOENT) *error = 0;
        return nullptr;
    }
    int32_t found = 0;
    Found* all = listFolder(folderFd, &found, error);
    close(folderFd);
    JournalFile* files = nullptr;
    int32_t capacity = 0;
    for (int32_t i = 0; i < found; i++) {
        if (all[i].state == State::kWriting) continue;
        array_room(&files, *count, &capacity);
        files[(*count)++] = {all[i].name, all[i].number, all[i].state == State::kUndone};
        all[i].name = nullptr;
    }
    freeFound(all, found);
    if (*error != 0) {
        journal_freeList(files, *count);
        *count = 0;
        return nullptr;
    }
    return files;
}

void journal_freeList(JournalFile* files, int32_t count) {
    for (int32_t i = 0; i < count; i++) free(files[i].name);
    free(files);
}

Journal* journal_open(const char* name, const char** damage, int32_t* error) {
    *damage = nullptr;
    const int folderFd = openExisting(error);
    if (folderFd < 0) return nullptr;
    const int fd =
        openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    Journal* journal = nullptr;
    if (fd < 0) {
        *error = errno;
        if (errno == ELOOP) {
            *error = 0;
            *damage = "it is a symbolic link";
        }
    } else {
        journal = journal_read(fd, largestRecord(folderFd), damage, error);
        close(fd);
    }
    close(folderFd);
    return journal;
}

int journal_openBytes(const char* name) {
    int32_t error = 0;
    const int folderFd = openExisting(&error);
    if (folderFd < 0) {
        errno = error;
        return -1;
    }
    const int fd =
        openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const int opened = errno;
    close(folderFd);
    errno = opened;
    return fd;
}

int32_t journal_markUndone(const char* name) {
    int32_t error = 0;
    const int folderFd = openExisting(&error);
    if (folderFd < 0) return error;
    char* undone = withEnding(name, kUndone);
    if (renameat(folderFd, name, folderFd, undone) != 0)
        error = errno;
    else
        error = syncFolder(folderFd);
    free(undone);
    close(folderFd);
    return error;
}

int32_t journal_foreseeMark() {
    char* folder = card_onPc(CARD_UNDO);
    if (folder == nullptr) return ENOENT;
    const int32_t error = access(folder, W_OK) == 0 ? 0 : errno;
    free(folder);
    return error;
}

char* journal_devicePath(const char* name) { return z_str_merge(3, CARD_UNDO, "/", name); }

namespace {

// A real run journals its changes first while journals are on and it has
// any.
int32_t journaling(const Plan* plan) { return journal_enabled() && plan_changes(plan) > 0; }

int32_t foreseeJournal(const Plan* plan, Space* space) {
    return journaling(plan) ? journal_foresee(plan, space) : 0;
}

int32_t beginJournal(Plan* plan, int gameFd, int32_t gameError, const Report*) {
    if (!journaling(plan)) return 0;
    return gameFd >= 0 ? journal_write(plan, gameFd) : gameError;
}

void reportNoJournal(const Plan*, const Report* report, int32_t error) {
    char* shown = card_shownPath(CARD_UNDO);
    report_failure(report, journal_cause(error), "Can't keep the undo journal in %s", shown);
    free(shown);
}

// A run that changed nothing keeps no journal: it would push real runs out,
// and undo would have nothing to take back.
void endJournal(Plan* plan, const Report*, int32_t made, int32_t, int32_t touched) {
    if (!journaling(plan)) return;
    if (made == 0 && !touched) journal_discard(plan);
    journal_prune();
}

void releaseJournal(Plan* plan) {
    free(plan->kept);
    plan->kept = nullptr;
}

constexpr PlanKeeping kJournalKeeping = {
    foreseeJournal, beginJournal, reportNoJournal, "no undo journal",
    endJournal,     nullptr,      releaseJournal,
};

}  // namespace

const PlanKeeping* journal_keeping() { return &kJournalKeeping; }
