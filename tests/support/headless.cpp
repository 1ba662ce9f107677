// Linked into every test program: unless the caller chose drivers (the
// real-window tests under Xvfb do), SDL runs on its dummy video and audio
// drivers, so no test opens a window or a sound card.
#include <cstdlib>

namespace {
const bool headless = [] {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return true;
}();
}  // namespace
