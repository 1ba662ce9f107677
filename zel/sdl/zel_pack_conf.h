// Configuration file: lets "zel.cfg" (the conf setting) override the
// sound settings once, right after the application's settings hook.
#pragma once

// Start hook: reads the file named by conf; "sound=on|off", "musicScale=" and
// "sfxScale=" (0..100) override the settings, anything else is ignored.
void z__conf_set();
