// Configuration file: lets "zel.cfg" (the conf setting) override the
// sound settings once, right after the application's settings hook.
#pragma once

void z__conf_set();
