// enosys_run: runs a program with some system calls answering ENOSYS, as a
// kernel without them would. scripts/device.sh runs qemu-arm through it, so
// that the device build meets the Wiz's Linux 2.6.24 where the emulator
// lets it: a seccomp filter, installed here and kept across the exec, sees
// the calls the emulator makes on this machine (host calls, by this
// machine's numbers), not the emulated program's own. A guest call answers
// ENOSYS only where the emulator serves it with a host call of its own and
// hands the error on; scripts/device/newer-syscalls.txt says which do.
//
// statx needs more: qemu-arm serves a guest statx with the host's statx
// and, when that answers ENOSYS, with the host's fstatat on the same
// directory, path and flags, so the guest would never see ENOSYS. When
// statx is among the refused calls, both go to a supervisor (a seccomp
// user notification): it refuses each statx, and refuses the fstatat that
// follows it on the same thread with the same directory, path and flags
// (qemu's own fallback); every other fstatat, the guest's own fallback
// (fstatat64, fstat64) among them, runs as it is.
//   Usage: enosys_run NUMBER[,NUMBER...] PROGRAM [ARGUMENT ...]
// NUMBER: a host system call number (<sys/syscall.h>). Calls of another
// architecture than this machine's own pass unfiltered. The program keeps
// this process (its pid and its signals); the supervisor is a child that
// ends with it. Exits with 127 when the filter or the exec fails, with a
// message; else the program's status.
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kFailed = 127;

// The architectures a filter can be made for: uname's machine name and the
// audit architecture a seccomp filter sees.
struct Arch {
    const char* machine;
    uint32_t audit;
};
constexpr Arch kArches[] = {
    {"x86_64", AUDIT_ARCH_X86_64},
    {"aarch64", AUDIT_ARCH_AARCH64},
};

// At most this many calls: the filter is a fixed array.
constexpr int kMaxCalls = 32;

int fail(const char* what) {
    fprintf(stderr, "enosys_run: %s: %s\n", what, strerror(errno));
    return kFailed;
}

// Parses "N,N,..." into calls; returns their count, or -1.
int parseCalls(const char* list, uint32_t* calls) {
    int count = 0;
    const char* at = list;
    while (*at != '\0') {
        char* end = nullptr;
        errno = 0;
        const unsigned long value = strtoul(at, &end, 10);
        if (end == at || errno != 0 || value > 0xFFFFu || count == kMaxCalls) return -1;
        calls[count++] = static_cast<uint32_t>(value);
        if (*end == ',')
            end++;
        else if (*end != '\0')
            return -1;
        at = end;
    }
    return count;
}

// ---- The statx supervisor

// A statx refused on a thread: what qemu's fallback fstatat will name.
struct Pending {
    uint32_t thread;  // 0: free
    int32_t directory;
    int32_t flags;
    char path[PATH_MAX];
};
// qemu-arm runs one host thread per guest thread, and a few of its own.
constexpr int kMaxPending = 64;
Pending pending[kMaxPending];

Pending* pendingOf(uint32_t thread) {
    for (Pending& entry : pending) {
        if (entry.thread == thread) return &entry;
    }
    return nullptr;
}

// Reads the NUL-ended string at address in the thread's memory into out
// (PATH_MAX bytes); 0 when it cannot be read whole.
int readPath(uint32_t thread, uint64_t address, char* out) {
    char file[32];
    snprintf(file, sizeof file, "/proc/%u/mem", thread);
    const int fd = open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    size_t got = 0;
    int ended = 0;
    // Small steps: a longer read could run into an unmapped page.
    while (!ended && got < PATH_MAX) {
        const ssize_t n = pread(fd, out + got, 64 < PATH_MAX - got ? 64 : PATH_MAX - got,
                                static_cast<off_t>(address + got));
        if (n <= 0) break;
        ended = memchr(out + got, '\0', static_cast<size_t>(n)) != nullptr;
        got += static_cast<size_t>(n);
    }
    close(fd);
    return ended;
}

// Answers one notified statx or fstatat, as the header says.
void answer(int listener, const seccomp_notif& call, uint32_t statxCall) {
    seccomp_notif_resp response{};
    response.id = call.id;
    response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    char path[PATH_MAX];
    const int named = readPath(call.pid, call.data.args[1], path);
    Pending* entry = pendingOf(call.pid);
    if (call.data.nr == static_cast<int>(statxCall)) {
        if (entry == nullptr) entry = pendingOf(0);
        if (entry != nullptr && named) {
            *entry = Pending{call.pid,
                             static_cast<int32_t>(call.data.args[0]),
                             static_cast<int32_t>(call.data.args[2]),
                             {}};
            memcpy(entry->path, path, sizeof path);
        }
        response.flags = 0;
        response.error = -ENOSYS;
    } else if (entry != nullptr) {
        // fstatat(directory, path, buffer, flags): the fallback of the
        // statx just refused, or no fallback at all.
        if (named && entry->directory == static_cast<int32_t>(call.data.args[0]) &&
            entry->flags == static_cast<int32_t>(call.data.args[3]) &&
            strcmp(entry->path, path) == 0) {
            response.flags = 0;
            response.error = -ENOSYS;
        }
        entry->thread = 0;
    }
    // The thread may have gone meanwhile: then nothing waits for an answer.
    ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
}

// Serves the listener until no process is left on the filter's side.
[[noreturn]] void supervise(int listener, uint32_t statxCall) {
    for (;;) {
        pollfd wait{listener, POLLIN, 0};
        if (poll(&wait, 1, -1) < 0) {
            if (errno == EINTR) continue;
            _exit(0);
        }
        if ((wait.revents & POLLIN) == 0) _exit(0);
        seccomp_notif call{};
        if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &call) != 0) continue;
        answer(listener, call, statxCall);
    }
}

// One byte with room for one descriptor beside it, as SCM_RIGHTS carries
// it; built in place (it points into itself), never copied.
struct DescriptorMessage {
    char data = 0;
    iovec part{&data, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};

    DescriptorMessage() {
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
    }
    DescriptorMessage(const DescriptorMessage&) = delete;
};

// Sends the descriptor over the socket.
int sendDescriptor(int socket, int fd) {
    DescriptorMessage sent;
    cmsghdr* header = CMSG_FIRSTHDR(&sent.message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    memcpy(CMSG_DATA(header), &fd, sizeof fd);
    return sendmsg(socket, &sent.message, 0) == 1 ? 0 : -1;
}

// The descriptor sent over the socket, or -1.
int receiveDescriptor(int socket) {
    DescriptorMessage received;
    if (recvmsg(socket, &received.message, 0) != 1) return -1;
    const cmsghdr* header = CMSG_FIRSTHDR(&received.message);
    if (header == nullptr || header->cmsg_type != SCM_RIGHTS) return -1;
    int fd = -1;
    memcpy(&fd, CMSG_DATA(header), sizeof fd);
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: enosys_run NUMBER[,NUMBER...] PROGRAM [ARGUMENT ...]\n");
        return kFailed;
    }
    uint32_t calls[kMaxCalls];
    const int count = parseCalls(argv[1], calls);
    if (count < 0) {
        fprintf(stderr, "enosys_run: bad list of call numbers: %s\n", argv[1]);
        return kFailed;
    }
    utsname host{};
    uname(&host);
    uint32_t audit = 0;
    for (const Arch& arch : kArches) {
        if (strcmp(arch.machine, host.machine) == 0) audit = arch.audit;
    }
    if (audit == 0) {
        fprintf(stderr, "enosys_run: no filter for this machine (%s)\n", host.machine);
        return kFailed;
    }
    const uint32_t statxCall = SYS_statx;
    int withStatx = 0;
    for (int i = 0; i < count; i++) withStatx |= calls[i] == statxCall;

    // The filter: another architecture's call passes; statx and fstatat go
    // to the supervisor when statx is refused; each other listed number
    // answers ENOSYS; every other call passes.
    sock_filter filter[8 + 2 * kMaxCalls];
    int n = 0;
    filter[n++] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch));
    filter[n++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, audit, 1, 0);
    filter[n++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    filter[n++] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
    if (withStatx) {
        filter[n++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, statxCall, 1, 0);
        filter[n++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_newfstatat, 0, 1);
        filter[n++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF);
    }
    for (int i = 0; i < count; i++) {
        filter[n++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, calls[i], 0, 1);
        filter[n++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA));
    }
    filter[n++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    const sock_fprog program = {static_cast<unsigned short>(n), filter};

    // The supervisor is forked before the filter exists, so its own calls
    // are not filtered; it gets the listener from this process once the
    // filter is in place.
    int sockets[2] = {-1, -1};
    if (withStatx) {
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
            return fail("socketpair");
        }
        const pid_t child = fork();
        if (child < 0) return fail("fork");
        if (child == 0) {
            close(sockets[0]);
            const int listener = receiveDescriptor(sockets[1]);
            if (listener < 0) _exit(0);
            close(sockets[1]);
            supervise(listener, statxCall);
        }
        close(sockets[1]);
    }

    // Without new privileges a process that is not privileged may install
    // a filter, and nothing it execs can shed it.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return fail("PR_SET_NO_NEW_PRIVS");
    const unsigned long flags = withStatx ? SECCOMP_FILTER_FLAG_NEW_LISTENER : 0;
    const long listener = syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, flags, &program);
    if (listener < 0) return fail("seccomp");
    if (withStatx) {
        if (sendDescriptor(sockets[0], static_cast<int>(listener)) != 0) return fail("sendmsg");
        close(static_cast<int>(listener));
        close(sockets[0]);
    }
    execvp(argv[2], argv + 2);
    return fail(argv[2]);
}
