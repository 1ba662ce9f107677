// Frame pacing: absolute deadlines at the fps setting, a busy wait, late
// frames restarting the schedule, and the measured frame rate.
#pragma once
#include <cstdint>

void z__fps_set();
void z_fps_start();
void z_fps_end();
int32_t z_fps_getFps();
int32_t z_fps_getMaxFps();
int32_t z_fps_getCounter();
