// Frame pacing: absolute deadlines at the fps setting, a wait that sleeps
// and then spins its last 2 ms, late frames restarting the schedule, and the
// measured frame rate.
#pragma once
#include <cstdint>

// Start hook: frame length 1000 / fps ms (fps held to 1..1000), a new
// schedule from now, the counter at 0, both 60-frame windows full of whole
// frames (trackFps may be switched on later).
void z__fps_set();
// Begins a frame: polls the input, then the volume buttons.
void z_fps_start();
// Ends a frame: presents it, then waits for the frame's deadline: sleeps
// until 2 ms before it (z_time_waitMilis), then reads the clock until it.
void z_fps_end();
// The pacing under z_fps_end, once a frame after presenting: counts the
// frame and waits for its deadline (a late frame restarts the schedule),
// then measures it.
void z__fps_pace();
// The measured frame rate in frames per second.
int32_t z_fps_getFps();
// The rate the frames' work alone would allow, in frames per second.
int32_t z_fps_getMaxFps();
// Frames ended since the start hook.
int32_t z_fps_getCounter();
// The frame length in ms the frames are paced to: 1000 / fps (fps held to
// 1..1000).
uint32_t z_fps_getFrameMilis();
