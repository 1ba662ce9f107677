/* qemu_count: a qemu-user plugin (QEMU 7.2, plugin API version 1) that
 * counts what an emulated program executes: instructions, loads and stores
 * (memory accesses: a load-multiple of four registers is four loads), and
 * system calls by number, with the calls answered ENOSYS (refused, as a
 * kernel without them answers) apart. The counts are exact and the same
 * on every run of the same binary with the same command line, environment
 * and files, which is why the project measures its device build with them
 * rather than with times.
 *
 * Sections: the measured program calls two marker functions, found by
 * their symbols (default kestrom_count_begin and kestrom_count_end; they
 * must make no calls of their own). Every instruction from the entry of the
 * begin marker to the entry of the end marker counts for one numbered
 * section, and one line per section is written when it ends. A program
 * without markers has no sections; the totals of the whole run are always
 * written at exit.
 *
 *   qemu-arm -plugin qemu_count.so,out=FILE[,mem=off][,profile=on]
 *            [,begin=SYMBOL][,end=SYMBOL] PROGRAM ...
 *
 * out=FILE   where the lines go (else qemu's log, its standard error);
 * mem=off    no loads and stores (each access costs a call into the plugin:
 *            the run is several times faster without);
 * profile=on instructions per function (by symbol: the binary must keep
 *            its symbol table): inside the sections when there are any,
 *            else over the whole run.
 *
 * Lines, tab-separated, numbers in decimal:
 *   section N INSNS LOADS STORES SYSCALLS REFUSED
 *   total INSNS LOADS STORES SYSCALLS REFUSED
 *   syscall SCOPE NUMBER CALLS REFUSED    (SCOPE: sections or total)
 *   profile INSNS SYMBOL                  (most first; mangled names, or
 *                                          @ADDRESS in hex where qemu knows
 *                                          no symbol)
 *   threads N                             (guest threads seen; the counters
 *                                          are shared, so a measured program
 *                                          must run one thread)
 */
#include <fcntl.h>
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "qemu-plugin.h"

QEMU_PLUGIN_EXPORT int qemu_plugin_version = QEMU_PLUGIN_VERSION;

/* What is counted: running totals that only grow. A section is the
 * difference of two snapshots. */
struct counts {
    uint64_t insns, loads, stores, syscalls, refused;
};

/* Calls of one system call number. */
struct call {
    int64_t number;
    uint64_t calls, refused;             /* over the whole run */
    uint64_t sectionCalls, sectionRefused; /* inside the sections */
};

/* One function of the profile. qemu hands out one string per symbol, so
 * the string's address names it. Code that qemu finds no symbol for (an
 * assembly function without a size, such as the C library's memcpy) is
 * kept by the address of each of its runs instead, for the reader to match
 * with the binary's symbol table. */
struct symbol {
    const char *name;
    uint64_t address; /* of the run, where there is no name */
    int used;
    uint64_t insns;   /* running total, added to inline */
    uint64_t atBegin; /* insns when the current section began */
    uint64_t inside;  /* summed over the sections */
};

enum { kMaxCalls = 1024, kSymbolSlots = 1 << 16 };
/* Linux answers a call it lacks with -ENOSYS. */
static const int64_t kEnosys = -38;

static struct counts now, atBegin, inSections;
static struct call calls[kMaxCalls];
static int callCount;
static struct symbol *symbols; /* open addressing, kSymbolSlots slots */
static int symbolCount;
static int inSection, sectionCount, threads;
static int countMemory = 1, profile;
static const char *beginName = "kestrom_count_begin", *endName = "kestrom_count_end";
/* The lines go straight to the file, unbuffered: a child the program forks
 * (system() starting a shell) shares the plugin's state, and must neither
 * write buffered lines a second time nor its own totals (ownPid). */
static int out = -1;
static pid_t ownPid;

static void say(const char *line) {
    if (getpid() != ownPid) return;
    if (out < 0) {
        qemu_plugin_outs(line);
        return;
    }
    for (size_t done = 0, n = strlen(line); done < n;) {
        const ssize_t put = write(out, line + done, n - done);
        if (put <= 0) return;
        done += (size_t)put;
    }
}

static struct call *callOf(int64_t number) {
    for (int i = 0; i < callCount; i++)
        if (calls[i].number == number) return &calls[i];
    if (callCount == kMaxCalls) return NULL;
    calls[callCount].number = number;
    return &calls[callCount++];
}

static struct symbol *symbolOf(const char *name, uint64_t address) {
    if (name) address = 0;
    uint64_t h = (uintptr_t)name ^ address;
    h ^= h >> 17;
    h *= 0x9E3779B97F4A7C15u;
    for (size_t i = (h >> 20) % kSymbolSlots;; i = (i + 1) % kSymbolSlots) {
        struct symbol *sym = &symbols[i];
        if (sym->used && sym->name == name && sym->address == address) return sym;
        if (!sym->used) {
            if (symbolCount + 1 >= kSymbolSlots) return NULL;
            symbolCount++;
            sym->used = 1;
            sym->name = name;
            sym->address = address;
            return sym;
        }
    }
}

static void onMemory(unsigned int vcpu, qemu_plugin_meminfo_t info, uint64_t vaddr, void *udata) {
    (void)vcpu, (void)vaddr, (void)udata;
    if (qemu_plugin_mem_is_store(info))
        now.stores++;
    else
        now.loads++;
}

static void onSyscall(qemu_plugin_id_t id, unsigned int vcpu, int64_t number, uint64_t a1,
                      uint64_t a2, uint64_t a3, uint64_t a4, uint64_t a5, uint64_t a6, uint64_t a7,
                      uint64_t a8) {
    (void)id, (void)vcpu, (void)a1, (void)a2, (void)a3, (void)a4, (void)a5, (void)a6, (void)a7,
        (void)a8;
    now.syscalls++;
    struct call *c = callOf(number);
    if (c == NULL) return;
    c->calls++;
    if (inSection) c->sectionCalls++;
}

static void onSyscallReturn(qemu_plugin_id_t id, unsigned int vcpu, int64_t number, int64_t ret) {
    (void)id, (void)vcpu;
    if (ret != kEnosys) return;
    now.refused++;
    struct call *c = callOf(number);
    if (c == NULL) return;
    c->refused++;
    if (inSection) c->sectionRefused++;
}

static void onBegin(unsigned int vcpu, void *udata) {
    (void)vcpu, (void)udata;
    if (inSection) return; /* a begin inside a section changes nothing */
    inSection = 1;
    atBegin = now;
    if (profile)
        for (size_t i = 0; i < kSymbolSlots; i++) symbols[i].atBegin = symbols[i].insns;
}

static void onEnd(unsigned int vcpu, void *udata) {
    (void)vcpu, (void)udata;
    if (!inSection) return;
    inSection = 0;
    const struct counts d = {now.insns - atBegin.insns, now.loads - atBegin.loads,
                             now.stores - atBegin.stores, now.syscalls - atBegin.syscalls,
                             now.refused - atBegin.refused};
    inSections.insns += d.insns;
    inSections.loads += d.loads;
    inSections.stores += d.stores;
    inSections.syscalls += d.syscalls;
    inSections.refused += d.refused;
    if (profile)
        for (size_t i = 0; i < kSymbolSlots; i++)
            symbols[i].inside += symbols[i].insns - symbols[i].atBegin;
    char line[160];
    snprintf(line, sizeof line,
             "section\t%d\t%" PRIu64 "\t%" PRIu64 "\t%" PRIu64 "\t%" PRIu64 "\t%" PRIu64 "\n",
             ++sectionCount, d.insns, d.loads, d.stores, d.syscalls, d.refused);
    say(line);
}

/* Every block adds its length to the instruction count when it runs; each
 * instruction that touches memory calls onMemory; a block that starts a
 * marker function opens or closes a section first. With the profile, each
 * run of instructions of one function within the block adds its length to
 * that function's count. */
static void onTranslate(qemu_plugin_id_t id, struct qemu_plugin_tb *tb) {
    (void)id;
    const size_t n = qemu_plugin_tb_n_insns(tb);
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &now.insns, n);
    struct qemu_plugin_insn *first = qemu_plugin_tb_get_insn(tb, 0);
    const char *name = qemu_plugin_insn_symbol(first);
    if (name && strcmp(name, beginName) == 0)
        qemu_plugin_register_vcpu_insn_exec_cb(first, onBegin, QEMU_PLUGIN_CB_NO_REGS, NULL);
    else if (name && strcmp(name, endName) == 0)
        qemu_plugin_register_vcpu_insn_exec_cb(first, onEnd, QEMU_PLUGIN_CB_NO_REGS, NULL);
    size_t runStart = 0;
    const char *runName = name;
    for (size_t i = 0; i < n; i++) {
        struct qemu_plugin_insn *insn = qemu_plugin_tb_get_insn(tb, i);
        if (countMemory)
            qemu_plugin_register_vcpu_mem_cb(insn, onMemory, QEMU_PLUGIN_CB_NO_REGS,
                                             QEMU_PLUGIN_MEM_RW, NULL);
        if (!profile) continue;
        const char *s = i + 1 < n ? qemu_plugin_insn_symbol(qemu_plugin_tb_get_insn(tb, i + 1))
                                  : NULL;
        if (i + 1 < n && s == runName) continue;
        struct symbol *sym = symbolOf(
            runName, qemu_plugin_insn_vaddr(qemu_plugin_tb_get_insn(tb, runStart)));
        if (sym)
            qemu_plugin_register_vcpu_insn_exec_inline(
                qemu_plugin_tb_get_insn(tb, runStart), QEMU_PLUGIN_INLINE_ADD_U64, &sym->insns,
                i + 1 - runStart);
        runStart = i + 1;
        runName = s;
    }
}

static void onThread(qemu_plugin_id_t id, unsigned int vcpu) {
    (void)id, (void)vcpu;
    threads++;
}

static int byCountThenName(const void *a, const void *b) {
    const struct symbol *x = a, *y = b;
    const uint64_t cx = inSections.insns ? x->inside : x->insns;
    const uint64_t cy = inSections.insns ? y->inside : y->insns;
    if (cx != cy) return cx > cy ? -1 : 1;
    if (x->used != y->used) return x->used ? -1 : 1;
    const int byName = strcmp(x->name ? x->name : "", y->name ? y->name : "");
    if (byName) return byName;
    return x->address < y->address ? -1 : x->address > y->address;
}

static int byNumber(const void *a, const void *b) {
    const struct call *x = a, *y = b;
    return x->number < y->number ? -1 : x->number > y->number;
}

static void onExit(qemu_plugin_id_t id, void *udata) {
    (void)id, (void)udata;
    char line[512];
    snprintf(line, sizeof line,
             "total\t%" PRIu64 "\t%" PRIu64 "\t%" PRIu64 "\t%" PRIu64 "\t%" PRIu64 "\n", now.insns,
             now.loads, now.stores, now.syscalls, now.refused);
    say(line);
    qsort(calls, callCount, sizeof calls[0], byNumber);
    for (int i = 0; i < callCount; i++) {
        if (calls[i].sectionCalls) {
            snprintf(line, sizeof line, "syscall\tsections\t%" PRId64 "\t%" PRIu64 "\t%" PRIu64 "\n",
                     calls[i].number, calls[i].sectionCalls, calls[i].sectionRefused);
            say(line);
        }
    }
    for (int i = 0; i < callCount; i++) {
        snprintf(line, sizeof line, "syscall\ttotal\t%" PRId64 "\t%" PRIu64 "\t%" PRIu64 "\n",
                 calls[i].number, calls[i].calls, calls[i].refused);
        say(line);
    }
    if (profile) {
        qsort(symbols, kSymbolSlots, sizeof symbols[0], byCountThenName);
        for (size_t i = 0; i < kSymbolSlots && symbols[i].used; i++) {
            const uint64_t c = inSections.insns ? symbols[i].inside : symbols[i].insns;
            if (c == 0) break;
            if (symbols[i].name)
                snprintf(line, sizeof line, "profile\t%" PRIu64 "\t%s\n", c, symbols[i].name);
            else
                snprintf(line, sizeof line, "profile\t%" PRIu64 "\t@%" PRIx64 "\n", c,
                         symbols[i].address);
            say(line);
        }
    }
    snprintf(line, sizeof line, "threads\t%d\n", threads);
    say(line);
}

/* Takes one NAME=VALUE argument; 0 when it is not one of ours. */
static int takeArgument(char *arg) {
    char *eq = strchr(arg, '=');
    if (eq == NULL) return 0;
    *eq = '\0';
    const char *name = arg, *value = eq + 1;
    bool flag;
    int taken = 1;
    if (strcmp(name, "out") == 0) {
        out = open(value, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        taken = out >= 0;
    } else if (strcmp(name, "begin") == 0) {
        beginName = value;
    } else if (strcmp(name, "end") == 0) {
        endName = value;
    } else if (strcmp(name, "mem") == 0 && qemu_plugin_bool_parse(name, value, &flag)) {
        countMemory = flag;
    } else if (strcmp(name, "profile") == 0 && qemu_plugin_bool_parse(name, value, &flag)) {
        profile = flag;
    } else {
        taken = 0;
    }
    *eq = '=';
    return taken;
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *info, int argc,
                                           char **argv) {
    (void)info;
    ownPid = getpid();
    for (int i = 0; i < argc; i++) {
        if (!takeArgument(argv[i])) {
            fprintf(stderr, "qemu_count: cannot take the argument %s\n", argv[i]);
            return 1;
        }
    }
    if (profile) {
        symbols = calloc(kSymbolSlots, sizeof symbols[0]);
        if (symbols == NULL) return 1;
    }
    qemu_plugin_register_vcpu_init_cb(id, onThread);
    qemu_plugin_register_vcpu_tb_trans_cb(id, onTranslate);
    qemu_plugin_register_vcpu_syscall_cb(id, onSyscall);
    qemu_plugin_register_vcpu_syscall_ret_cb(id, onSyscallReturn);
    qemu_plugin_register_atexit_cb(id, onExit, NULL);
    return 0;
}
