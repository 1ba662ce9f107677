// The Wiz timer block's mapping, given paths that cannot be mapped (never
// /dev/mem here); the check of the timer's rate against a reference
// clock, both counts fakes whose rates and ticks the cases set; and the
// guard of the first touch, on mappings that fault.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/wiz/zel_wiz_timer.h"
#include "support/descriptors.h"
#include "zel_app_settings.h"

namespace {

// ----- the mapping ------------------------------------------------------

TEST(WizTimer, APathThatDoesNotMapLeavesNothingOpenAndSaysWhy) {
    char regular[] = "/tmp/zel_timer_XXXXXX";
    const int made = mkstemp(regular);
    ASSERT_GE(made, 0);
    ASSERT_EQ(write(made, "sixteen bytes...", 16), 16);
    close(made);
    const std::string missing = "/nonexistent/zel/mem";
    const struct {
        const char* what;
        std::string path;
        std::string why;  // what the log line says failed
    } cases[] = {
        {"missing path", missing, "cannot open " + missing + " (" + strerror(ENOENT) + ")"},
        // a regular file would map past its end and fault at the first write
        {"regular file", regular,
         "no memory device at " + std::string(regular) + " (" + strerror(ENODEV) + ")"},
        {"character device that does not map", "/dev/null",
         std::string("cannot map the timer block of /dev/null (") + strerror(ENODEV) + ")"},
    };
    zel_defaults();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int freeBefore = lowestFreeDescriptor();
        testing::internal::CaptureStdout();
        const TimerMap map = z__wiz_mapTimer(c.path.c_str());
        fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "zel: no hardware timer: " + c.why + "; the monotonic clock stands in for it\n");
        EXPECT_EQ(map.fd, -1);
        EXPECT_EQ(map.regs, nullptr);
        EXPECT_EQ(map.why, c.why) << "the start report tells the same cause";
        EXPECT_EQ(lowestFreeDescriptor(), freeBefore) << "a descriptor was left open";
    }
    zelSet.quiet = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(z__wiz_mapTimer(missing.c_str()).regs, nullptr);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the line is a progress line";
    unlink(regular);
}

// ----- the rate check ---------------------------------------------------

// Time moves on by kStep at every reading of either clock, as in a busy
// loop. The reference is a kernel clock that steps every `tick` (its
// readings the time cut down to a whole tick, from its own start value);
// the timer counts `rate` per microsecond from its own start value.
struct FakeCounters {
    static inline uint64_t time = 0;
    static inline uint32_t tick = 1;
    static inline uint32_t referenceAt = 0;
    static inline uint32_t timerAt = 0;
    static inline double rate = 1.0;
    static constexpr uint32_t kStep = 10;

    static uint32_t readReference() {
        time += kStep;
        return referenceAt + static_cast<uint32_t>(time / tick * tick);
    }
    static uint32_t readTimer() {
        time += kStep;
        return timerAt + static_cast<uint32_t>(rate * static_cast<double>(time));
    }
    static void start(uint64_t phase, uint32_t ticks, uint32_t referenceFrom, uint32_t timerFrom,
                      double perMicro) {
        time = phase;
        tick = ticks;
        referenceAt = referenceFrom;
        timerAt = timerFrom;
        rate = perMicro;
    }
    static TimerRate check() { return z__wiz_checkTimerRate(readTimer, readReference, tick); }
};

TEST(WizTimer, RateCheckTrustsOnlyACountWithinWhatItAllows) {
    const struct {
        const char* what;
        uint32_t referenceAt, timerAt;
        double rate;
        int32_t steady;
    } cases[] = {
        {"keeps time", 1000, 0, 1.0, 1},
        {"4 % fast", 1000, 0, 1.04, 1},
        {"4 % slow", 1000, 0, 0.96, 1},
        {"6 % fast", 1000, 0, 1.06, 0},
        {"6 % slow", 1000, 0, 0.94, 0},
        {"half the rate", 1000, 0, 0.5, 0},
        {"stands still", 1000, 77, 0.0, 0},
        {"a thousand counts a microsecond", 1000, 0, 1000.0, 0},
        // 32-bit counts wrap: the differences must be taken modulo 2^32
        {"timer wraps during the check", 1000, 0xFFFFF000u, 1.0, 1},
        {"reference wraps during the check", 0xFFFFF000u, 5, 1.0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeCounters::start(0, 1, c.referenceAt, c.timerAt, c.rate);
        const TimerRate rate = FakeCounters::check();
        EXPECT_EQ(rate.steady, c.steady) << rate.counted << " in " << rate.elapsed;
        EXPECT_GE(rate.elapsed, Z__WIZ_RATE_CHECK_MICROS);
        EXPECT_LT(rate.elapsed, Z__WIZ_RATE_CHECK_MICROS + 2 * FakeCounters::kStep)
            << "the wait ends as soon as the interval is over";
        EXPECT_EQ(rate.allowed, rate.elapsed * 5 / 100 + 1);
        EXPECT_NEAR(rate.counted, c.rate * rate.elapsed, c.rate * 2 * FakeCounters::kStep + 1);
    }
}

// A kernel clock of 1, 4 or 10 ms (HZ 1000, 250, 100): a perfect 1 MHz
// timer is kept whatever the moment in a tick the check starts, and one
// off by 12 % is dropped every time; the check lasts 20 ticks when that is
// longer than 50 ms.
TEST(WizTimer, RateCheckHoldsOnACoarseKernelClockWhereverItStarts) {
    const struct {
        uint32_t tick;
        uint32_t length;
    } clocks[] = {{1000, 50000}, {4000, 80000}, {10000, 200000}};
    constexpr int32_t kStarts = 200;
    for (const auto& clock : clocks) {
        SCOPED_TRACE(testing::Message() << clock.tick << " us a tick");
        for (double rate : {1.0, 1.12, 0.88}) {
            int32_t kept = 0;
            for (int32_t start = 0; start < kStarts; start++) {
                FakeCounters::start(uint64_t{clock.tick} * start / kStarts, clock.tick, 0, 0, rate);
                const TimerRate checked = FakeCounters::check();
                kept += checked.steady;
                ASSERT_EQ(checked.elapsed, clock.length) << "from one edge to another";
            }
            EXPECT_EQ(kept, rate == 1.0 ? kStarts : 0) << "at " << rate << " of the rate";
        }
    }
}

TEST(WizTimer, DescribesACheckInPerCentToATenth) {
    const struct {
        TimerRate rate;
        const char* text;
    } cases[] = {
        {{50012, 50000, 2501, 1},
         "it counted 50012 us while the monotonic clock counted 50000 us (100.0 %; 2501 us "
         "allowed)"},
        {{52630, 50000, 2501, 0},
         "it counted 52630 us while the monotonic clock counted 50000 us (105.2 %; 2501 us "
         "allowed)"},
        {{0, 50000, 2501, 0},
         "it counted 0 us while the monotonic clock counted 50000 us (0.0 %; 2501 us allowed)"},
        // the count times 1000 is past 32 bits
        {{4294967295u, 50000, 2501, 0},
         "it counted 4294967295 us while the monotonic clock counted 50000 us (8589934.5 %; 2501 "
         "us allowed)"},
    };
    for (const auto& c : cases) {
        char text[200];
        z__wiz_describeRate(c.rate, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

// ----- the guarded first touch ---------------------------------------------

void readFirstWord(volatile uint32_t* regs) { (void)regs[0]; }
void writeFirstWord(volatile uint32_t* regs) { regs[0] = 0x4B; }

int32_t handlerCalls = 0;
void countSignal(int) { handlerCalls++; }

// Mappings standing for a timer block where nothing answers: a page that
// may not be touched (SIGSEGV), one that may only be read, and a file's
// page past its end (SIGBUS). Each touch that faults is stopped and said;
// the handlers the process had before are there again afterwards.
TEST(WizTimer, AFaultingFirstTouchIsStoppedAndSaid) {
    const long page = sysconf(_SC_PAGESIZE);
    char path[] = "/tmp/zel_timer_XXXXXX";
    const int file = mkstemp(path);
    ASSERT_GE(file, 0);
    unlink(path);
    void* pastEnd = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    void* none = mmap(nullptr, page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    void* readOnly = mmap(nullptr, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    void* fine = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    for (void* map : {pastEnd, none, readOnly, fine}) ASSERT_NE(map, MAP_FAILED);
    const struct {
        const char* what;
        void* map;
        RegisterTouch touch;
        int fault;
    } cases[] = {
        {"a file's page past its end", pastEnd, readFirstWord, SIGBUS},
        {"a page that may not be touched", none, readFirstWord, SIGSEGV},
        {"a read-only page written", readOnly, writeFirstWord, SIGSEGV},
        {"a read-only page read", readOnly, readFirstWord, 0},
        {"a page that answers", fine, writeFirstWord, 0},
    };
    struct sigaction counting {};
    counting.sa_handler = countSignal;
    sigemptyset(&counting.sa_mask);
    struct sigaction busBefore {};
    struct sigaction segvBefore {};
    sigaction(SIGBUS, &counting, &busBefore);
    sigaction(SIGSEGV, &counting, &segvBefore);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(z__wiz_touchGuarded(c.touch, static_cast<volatile uint32_t*>(c.map)), c.fault);
        struct sigaction now {};
        sigaction(SIGBUS, nullptr, &now);
        EXPECT_EQ(now.sa_handler, countSignal) << "SIGBUS's handler put back";
        sigaction(SIGSEGV, nullptr, &now);
        EXPECT_EQ(now.sa_handler, countSignal) << "SIGSEGV's handler put back";
        sigset_t blocked;
        sigprocmask(SIG_BLOCK, nullptr, &blocked);
        EXPECT_EQ(sigismember(&blocked, SIGBUS) || sigismember(&blocked, SIGSEGV), 0)
            << "neither signal left blocked";
    }
    raise(SIGBUS);
    EXPECT_EQ(handlerCalls, 1) << "the handler before the guard takes the signals again";
    sigaction(SIGBUS, &busBefore, nullptr);
    sigaction(SIGSEGV, &segvBefore, nullptr);
    for (void* map : {pastEnd, none, readOnly, fine}) munmap(map, page);
    close(file);
}

}  // namespace
