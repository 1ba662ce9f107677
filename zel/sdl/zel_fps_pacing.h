// The pacing under the frame loop: the schedule of deadlines, the wait and
// the measured rates (zel_fps_pacing.cpp); the frame loop calls it once a
// frame, after presenting.
#pragma once

// Counts the frame ended and waits for its deadline: sleeps until the last
// stretch before it, then reads the clock until it; a late frame restarts
// the schedule. Then measures the frame.
void z__fps_pace();
