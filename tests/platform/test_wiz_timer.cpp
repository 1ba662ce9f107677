// The Wiz timer block's mapping, given paths that cannot be mapped (never
// /dev/mem here), and the check of the timer's rate against a reference
// clock, both counts fakes whose rates the cases set.
#include <gtest/gtest.h>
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

// The reference moves on by `step` at every reading, as a clock read in a
// busy loop does; the timer reads `rate` counts per microsecond the
// reference has moved since the start, from its own start value.
struct FakeCounters {
    static inline uint32_t reference = 0;
    static inline uint32_t referenceStart = 0;
    static inline uint32_t timerStart = 0;
    static inline double rate = 1.0;
    static constexpr uint32_t kStep = 10;

    static uint32_t readReference() {
        const uint32_t now = reference;
        reference += kStep;
        return now;
    }
    static uint32_t readTimer() {
        const uint32_t moved = reference - referenceStart;
        return timerStart + static_cast<uint32_t>(rate * moved);
    }
    static void start(uint32_t referenceAt, uint32_t timerAt, double perMicro) {
        reference = referenceStart = referenceAt;
        timerStart = timerAt;
        rate = perMicro;
    }
};

TEST(WizTimer, RateCheckTrustsOnlyACountWithinTheTolerance) {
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
        FakeCounters::start(c.referenceAt, c.timerAt, c.rate);
        const TimerRate rate = z__wiz_checkTimerRate(
            FakeCounters::readTimer, FakeCounters::readReference, Z__WIZ_RATE_CHECK_MICROS);
        EXPECT_EQ(rate.steady, c.steady) << rate.counted << " in " << rate.elapsed;
        EXPECT_GE(rate.elapsed, Z__WIZ_RATE_CHECK_MICROS);
        EXPECT_LT(rate.elapsed, Z__WIZ_RATE_CHECK_MICROS + 2 * FakeCounters::kStep)
            << "the wait ends as soon as the interval is over";
        EXPECT_NEAR(rate.counted, c.rate * rate.elapsed, c.rate * 2 * FakeCounters::kStep + 1);
    }
}

TEST(WizTimer, DescribesACheckInPerCentToATenth) {
    const struct {
        TimerRate rate;
        const char* text;
    } cases[] = {
        {{50012, 50000, 1},
         "it counted 50012 us while the monotonic clock counted 50000 us "
         "(100.0 %)"},
        {{52630, 50000, 0},
         "it counted 52630 us while the monotonic clock counted 50000 us "
         "(105.2 %)"},
        {{0, 50000, 0}, "it counted 0 us while the monotonic clock counted 50000 us (0.0 %)"},
        // the count times 1000 is past 32 bits
        {{4294967295u, 50000, 0},
         "it counted 4294967295 us while the monotonic clock counted "
         "50000 us (8589934.5 %)"},
    };
    for (const auto& c : cases) {
        char text[200];
        z__wiz_describeRate(c.rate, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

}  // namespace
