// Frame pacing, under the frame loop (zel_fps_loop.cpp). Each frame ends
// on an absolute deadline (a whole number of frame lengths after the
// schedule's base time), reached by a sleep for all but the last stretch of
// the wait and a busy wait on the clock for that stretch, which is longer
// the coarser the kernel's clock (a sleep there ends up to two of its ticks
// late); a late frame restarts the schedule, and a wrapped clock or
// deadline re-bases it. Owns the schedule, the frame counter and the
// measured rates (with trackFps on, averaged over 60-frame windows).
#include "zel_pack_fps.h"

#include "zel_app_settings.h"
#include "zel_pack_time.h"

namespace {

constexpr int32_t kWindow = 60;
// The end of a wait that is spun rather than slept: a sleep may wake late by
// the scheduler's granularity, and the clock read in this stretch keeps the
// deadline. The rest of the wait sleeps, so an idle screen leaves the
// processor (a wait spun whole took a core). A kernel clock that ticks
// every few milliseconds adds two of its ticks: a sleep there is rounded up
// to whole ticks and may end a tick after that.
constexpr uint32_t kSpinMilis = 2;
constexpr uint32_t kSpinTicks = 2;

uint32_t milisPerFrame = 16;
uint32_t spinMilis = kSpinMilis;  // the end of each wait that is spun
uint32_t lastMilis = 0;  // base time of the schedule
uint32_t numFrames = 0;  // frames ended since the base time
int32_t counter = 0;  // frames ended since set-up
int32_t fps = 0;
int32_t max = 0;
int32_t fpsBuffer[kWindow];  // frame lengths in ms, oldest first
int32_t maxBuffer[kWindow];  // work times in ms, oldest first

void rebase() {
    numFrames = 0;
    lastMilis = z_time_getMilis();
    z_time_handledOverflow();
}

// The frame's work time: from the previous deadline to the end of its work,
// at least 1 ms since the rates divide 1000 by it. A late frame's work runs
// past its own deadline.
int32_t workTime(uint32_t deadline, uint32_t now) {
    const int64_t left = static_cast<int32_t>(deadline - now);
    const int64_t work = static_cast<int64_t>(milisPerFrame) - left;
    return work < 1 ? 1 : static_cast<int32_t>(work);
}

int32_t windowSum(const int32_t* window) {
    int32_t sum = 0;
    for (int32_t i = 0; i < kWindow; i++) sum += window[i];
    return sum;
}

int32_t averageRate(const int32_t* window) {
    const float average = static_cast<float>(windowSum(window)) / kWindow;
    return static_cast<int32_t>(1000.0f / average);
}

void shiftWindow(int32_t* window) {
    for (int32_t i = 1; i < kWindow; i++) window[i - 1] = window[i];
}

void measure(uint32_t frameLength) {
    if (!zelSet.trackFps) {
        fps = static_cast<int32_t>(1000u / frameLength);
        return;
    }
    fps = averageRate(fpsBuffer);
    max = averageRate(maxBuffer);
    shiftWindow(fpsBuffer);
    shiftWindow(maxBuffer);
    fpsBuffer[kWindow - 1] = static_cast<int32_t>(frameLength);
}

void noteWork(uint32_t deadline, uint32_t now) {
    const int32_t work = workTime(deadline, now);
    if (zelSet.trackFps)
        maxBuffer[kWindow - 1] = work;
    else
        max = 1000 / work;
}

}  // namespace

// Rates outside 1 to 1000 would divide by zero (here, or with a frame
// length of 0 ms later), so the setting is held to that range. The windows
// start full of whole frames whether trackFps is on or not: it may be
// switched on later, and windows of zeros would divide by zero then.
void z__fps_set() {
    int32_t rate = zelSet.fps;
    if (rate < 1) rate = 1;
    if (rate > 1000) rate = 1000;
    milisPerFrame = 1000u / static_cast<uint32_t>(rate);
    spinMilis = kSpinMilis + kSpinTicks * (z_time_getTickMicros() / 1000u);
    fps = 0;
    max = 0;
    for (int32_t i = 0; i < kWindow; i++) {
        fpsBuffer[i] = static_cast<int32_t>(milisPerFrame);
        maxBuffer[i] = static_cast<int32_t>(milisPerFrame);
    }
    numFrames = 0;
    lastMilis = z_time_getMilis();
    counter = 0;
}

void z__fps_pace() {
    numFrames++;
    counter++;
    const uint32_t deadline = lastMilis + milisPerFrame * numFrames;
    if (deadline < lastMilis) return rebase();

    uint32_t now = z_time_getMilis();
    if (z_time_overflowed()) return rebase();
    noteWork(deadline, now);

    if (now < deadline) {
        // A sleep that wakes past the deadline all the same makes this frame
        // long but keeps the schedule: the next deadline stays where it was.
        while (now < deadline && deadline - now > spinMilis) {
            z_time_waitMilis(deadline - now - spinMilis);
            now = z_time_getMilis();
            if (z_time_overflowed()) return rebase();
        }
        while (now < deadline) {
            now = z_time_getMilis();
            if (z_time_overflowed()) return rebase();
        }
    } else if (now > deadline) {
        // Late: start a new schedule from the present; missed frames are
        // not made up. The measurement still uses the first reading.
        numFrames = 0;
        const uint32_t restart = z_time_getMilis();
        if (z_time_overflowed()) return rebase();
        lastMilis = restart;
    }
    measure(milisPerFrame + now - deadline);
}

int32_t z_fps_getFps() { return fps; }

int32_t z_fps_getMaxFps() { return max; }

int32_t z_fps_getCounter() { return counter; }

uint32_t z_fps_getFrameMilis() { return milisPerFrame; }
