// The millisecond clock and frame pacing, driven by a fake microsecond
// counter, a fake sleep and a fake kernel tick: absolute deadlines, a wait
// that sleeps for all but its last 2 ms and two of the kernel clock's
// ticks, late frames, the wrap, the measured rates. (The Wiz
// timer block's mapping is tested in platform/test_wiz_timer.cpp.)
#include "support/devices_rig.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using rig::FakeClock;

// ----- the clock --------------------------------------------------------

struct ClockCase {
    const char* what;
    std::vector<uint32_t> micros;  // successive counter values
    int32_t overflowed;  // flag after reading them all
};
void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.what; }

uint32_t scripted[8];
int32_t scriptedAt = 0;
uint32_t readScripted() { return scripted[scriptedAt++]; }

class ClockTest : public ::testing::TestWithParam<ClockCase> {
protected:
    void TearDown() override { z_time_setSource(nullptr); }
};

TEST_P(ClockTest, NotesAWrapOnlyWhenTheCountFalls) {
    const ClockCase& c = GetParam();
    std::copy(c.micros.begin(), c.micros.end(), scripted);
    scriptedAt = 0;
    z_time_setSource(readScripted);
    for (uint32_t micros : c.micros) EXPECT_EQ(z_time_getMilis(), micros / 1000u);
    EXPECT_EQ(z_time_overflowed(), c.overflowed);
    z_time_handledOverflow();
    EXPECT_EQ(z_time_overflowed(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, ClockTest,
    ::testing::Values(ClockCase{"same millisecond twice", {5000, 5999}, 0},
                      ClockCase{"steady climb", {1000, 2000, 3000}, 0},
                      ClockCase{"top of the count", {4294967000u, 4294967295u}, 0},
                      ClockCase{"count wrapped", {4294967295u, 300}, 1},
                      ClockCase{"wrap stays noted", {4294000000u, 10, 20000, 30000}, 1}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    });

TEST(Clock, PlatformCountAdvancesWithoutTheDevice) {
    z_time_setSource(nullptr);
    const uint32_t first = z_time_getMilis();
    SDL_Delay(20);
    const uint32_t later = z_time_getMilis();
    EXPECT_GE(later - first, 15u);
    EXPECT_LE(later - first, 1000u);
}

// A fake clock never sleeps for real: its time moves only through its own
// readings or a sleep substituted beside it, which a new source takes back.
TEST(Clock, ASubstitutedSourceSleepsOnlyThroughItsOwnSleep) {
    FakeClock::install(0);
    z_time_waitMilis(7);
    EXPECT_EQ(FakeClock::sleeps, std::vector<uint32_t>{7});
    EXPECT_EQ(FakeClock::micros, 7000u);
    z_time_setSource(readScripted);
    // A real sleep of a minute here would show as a test that hangs.
    z_time_waitMilis(60000);
    EXPECT_EQ(FakeClock::sleeps, std::vector<uint32_t>{7}) << "the new source took the sleep back";
    z_time_setSource(nullptr);
}

// ----- frame pacing -----------------------------------------------------

class PacingTest : public rig::FrameTest {
protected:
    void TearDown() override {
        z_time_setTick(0);
        rig::FrameTest::TearDown();
    }
    // Starts the schedule afresh at the given count with the given settings,
    // on a kernel clock of tickMicros (1: as fine as a PC's).
    void restart(uint32_t startMicros, int32_t trackFps, int32_t rate = 60,
                 uint32_t tickMicros = 1) {
        zelSet.trackFps = trackFps;
        zelSet.fps = rate;
        FakeClock::install(startMicros);
        z_time_setTick(tickMicros);
        z__fps_set();
    }
    // One frame whose work takes workMicros; returns the clock reading at
    // which z_fps_end let the loop go on.
    uint32_t frame(uint32_t workMicros) {
        FakeClock::micros += workMicros;
        z_fps_start();
        z_fps_end();
        return FakeClock::lastMilis();
    }
};

TEST_F(PacingTest, DeadlinesAreAbsoluteMultiplesOfTheFrameLength) {
    restart(0, 0);
    EXPECT_EQ(frame(5000), 16u);
    EXPECT_EQ(frame(5000), 32u);
    EXPECT_EQ(frame(5000), 48u);
    EXPECT_EQ(z_fps_getFps(), 62);  // 1000 / 16
    EXPECT_EQ(z_fps_getMaxFps(), 1000 / 5);
}

struct WaitCase {
    const char* what;
    int32_t fps;
    uint32_t tickMicros;  // the kernel clock's
    uint32_t oversleep;  // how late each sleep wakes, in us
    uint32_t workMicros;  // the frame's work from the schedule's start
    std::vector<uint32_t> sleeps;  // what the wait sleeps, in ms
    uint32_t endsAt;  // ms: the deadline, or the late frame's reading
};
void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.what; }

class WaitTest : public PacingTest, public ::testing::WithParamInterface<WaitCase> {};

// Each sleep's end, as a count of the fake clock's microseconds.
std::vector<uint32_t> wakes;
void sleepAndNoteTheWake(uint32_t ms) {
    FakeClock::sleep(ms);
    wakes.push_back(FakeClock::micros);
}

TEST_P(WaitTest, SleepsButForTwoMillisecondsAndTwoTicksAndNeverPastTheDeadline) {
    const WaitCase& c = GetParam();
    restart(0, 0, c.fps, c.tickMicros);
    FakeClock::oversleep = c.oversleep;
    z_time_setSleep(sleepAndNoteTheWake);
    wakes.clear();
    const uint32_t deadline = z_fps_getFrameMilis();
    const uint32_t spin = 2 + 2 * (c.tickMicros / 1000);
    EXPECT_EQ(frame(c.workMicros), c.endsAt);
    EXPECT_EQ(FakeClock::sleeps, c.sleeps);
    // The readings are whole ms, so a sleep ends within a millisecond of
    // the spun stretch's start, plus how late it wakes; never past the
    // deadline.
    for (uint32_t wake : wakes) {
        EXPECT_GE(wake, (deadline - spin - 1) * 1000 + c.oversleep) << "the sleep's end";
        EXPECT_LT(wake, (deadline - spin + 1) * 1000 + c.oversleep) << "the sleep's end";
        EXPECT_LT(wake, deadline * 1000) << "the sleep's end";
    }
    // The clock moves 0.1 ms a reading, so the spin after it takes at most
    // ten readings a millisecond.
    EXPECT_LE(FakeClock::reads, 2 + 10 * (static_cast<int32_t>(spin) + 1));
}

// At 60 frames per second the deadline is 16 ms, at 30 33 ms; the first
// reading is the work's end in whole ms. A kernel clock of 4 or 10 ms
// (HZ 250, 100) spins the last 10 or 22 ms, as its sleeps may end up to two
// ticks late.
INSTANTIATE_TEST_SUITE_P(
    Waits, WaitTest,
    ::testing::Values(WaitCase{"shortWork", 60, 1, 0, 5000, {9}, 16},
                      WaitCase{"threeMillisecondsLeft", 60, 1, 0, 13500, {1}, 16},
                      WaitCase{"twoMillisecondsLeftAreSpunOnly", 60, 1, 0, 14000, {}, 16},
                      WaitCase{"oneMillisecondLeft", 60, 1, 0, 15999, {}, 16},
                      WaitCase{"onTime", 60, 1, 0, 16000, {}, 16},
                      WaitCase{"lateFramesDoNotSleep", 60, 1, 0, 17000, {}, 17},
                      WaitCase{"thirtyFramesASecond", 30, 1, 0, 0, {31}, 33},
                      WaitCase{"oneFrameASecond", 1, 1, 0, 0, {998}, 1000},
                      WaitCase{"oneMillisecondTick", 60, 1000, 0, 5000, {7}, 16},
                      WaitCase{"fourMillisecondTick", 30, 4000, 0, 0, {23}, 33},
                      WaitCase{"fourMillisecondTickLateByTwoTicks", 30, 4000, 8000, 0, {23}, 33},
                      WaitCase{"tenMillisecondTick", 30, 10000, 0, 0, {11}, 33},
                      WaitCase{"tenMillisecondTickLateByTwoTicks", 30, 10000, 20000, 0, {11}, 33},
                      WaitCase{"tenMillisecondTickShortFrameIsSpun", 60, 10000, 0, 5000, {}, 16}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(PacingTest, ASleepThatWakesLateKeepsTheSchedule) {
    restart(0, 0);
    FakeClock::oversleep = 5000;
    EXPECT_EQ(frame(5000), 19u) << "5 ms of work, 9 ms asleep, 5 ms late awake";
    FakeClock::oversleep = 0;
    EXPECT_EQ(frame(5000), 32u) << "the next deadline is the schedule's second, not 19 + 16";
    EXPECT_EQ(frame(5000), 48u);
}

TEST_F(PacingTest, LateFrameRestartsTheScheduleFromItsSecondReading) {
    restart(0, 0);
    const int32_t readsBefore = FakeClock::reads;
    EXPECT_EQ(frame(40000), 40u);  // no wait: the second reading is 40.1 ms
    EXPECT_EQ(FakeClock::reads - readsBefore, 2);
    EXPECT_EQ(z_fps_getFps(), 25);
    EXPECT_EQ(z_fps_getMaxFps(), 25);  // 40 ms of work
    // New base 40 ms: the next deadline is 56 ms, not 32 or 48.
    EXPECT_EQ(frame(5000), 56u);
    EXPECT_EQ(z_fps_getFps(), 62);
}

// The windows start full of 16 ms frames, also when tracking is switched
// on only after the start hook ran with it off.
TEST_F(PacingTest, TrackedRateAveragesTheLastSixtyFrames) {
    for (const int32_t trackedAtStart : {0, 1}) {
        SCOPED_TRACE(trackedAtStart ? "tracked from the start" : "tracked after the start");
        restart(0, trackedAtStart);
        zelSet.trackFps = 1;
        frame(5000);
        EXPECT_EQ(z_fps_getFps(), 62);
        EXPECT_EQ(z_fps_getMaxFps(), 63);  // 59 work times of 16 ms and one of 5 ms
        for (int32_t i = 0; i < 70; i++) frame(5000);
        EXPECT_EQ(z_fps_getFps(), 62);
        EXPECT_EQ(z_fps_getMaxFps(), 200);  // every work time now 5 ms
    }
}

TEST_F(PacingTest, TrackedWorkTimeOfALateFrameCountsItsOverrun) {
    restart(0, 1);
    for (int32_t i = 0; i < 60; i++) frame(40000);
    // Every frame is 40 ms long and its work ran 40 ms past the previous
    // deadline; the rate window is one frame behind.
    EXPECT_EQ(z_fps_getMaxFps(), 25);
    frame(40000);
    EXPECT_EQ(z_fps_getFps(), 25);
}

TEST_F(PacingTest, WrappedCountRebasesWithoutWaiting) {
    // 20 ms before the 32-bit microsecond count wraps.
    restart(4294967295u - 20000u, 0);
    const uint32_t base = FakeClock::lastMilis();
    EXPECT_EQ(frame(5000), base + 16);
    const int32_t fpsBefore = z_fps_getFps();
    const int32_t readsBefore = FakeClock::reads;
    const uint32_t rebasedAt = frame(5000);  // the count wraps during the work
    EXPECT_EQ(FakeClock::reads - readsBefore, 2);  // the reading, the new base
    EXPECT_LT(rebasedAt, 10u);
    EXPECT_EQ(z_time_overflowed(), 0);
    EXPECT_EQ(z_fps_getFps(), fpsBefore);  // a re-based frame is not measured
    EXPECT_EQ(frame(5000), rebasedAt + 16);
    EXPECT_EQ(frame(5000), rebasedAt + 32);
}

TEST_F(PacingTest, WrapNotedByAnotherReaderRebasesTheNextFrame) {
    restart(0, 0);
    frame(5000);
    FakeClock::micros = 4294967295u;
    z_time_getMilis();
    FakeClock::micros = 1000;
    z_time_getMilis();  // someone else's reading notes the wrap
    ASSERT_EQ(z_time_overflowed(), 1);
    const int32_t readsBefore = FakeClock::reads;
    frame(0);
    EXPECT_LE(FakeClock::reads - readsBefore, 3);
    EXPECT_EQ(z_time_overflowed(), 0);
}

TEST_F(PacingTest, CounterCountsEveryEndedFrame) {
    restart(0, 0);
    frame(5000);
    frame(40000);  // late
    FakeClock::micros = 4294967000u;  // a jump (late), then the wrap (re-based)
    frame(5000);
    frame(5000);
    EXPECT_EQ(z_fps_getCounter(), 4);
    restart(0, 0);
    EXPECT_EQ(z_fps_getCounter(), 0);
}

struct RateCase {
    int32_t fps;
    uint32_t firstDeadline;  // ms after set-up
};
void PrintTo(const RateCase& c, std::ostream* os) { *os << "fps " << c.fps; }

class RateTest : public PacingTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(RateTest, FrameLengthIsThousandOverTheSettingHeldToOneToThousand) {
    restart(0, 0, GetParam().fps);
    EXPECT_EQ(z_fps_getFrameMilis(), GetParam().firstDeadline);
    EXPECT_EQ(frame(0), GetParam().firstDeadline);
}

INSTANTIATE_TEST_SUITE_P(Settings, RateTest,
                         ::testing::Values(RateCase{60, 16}, RateCase{30, 33}, RateCase{1, 1000},
                                           RateCase{1000, 1}, RateCase{0, 1000}, RateCase{5000, 1}),
                         [](const auto& info) { return "fps" + std::to_string(info.param.fps); });

}  // namespace
