// The safety switch: on at start, flipped by SELECT in either menu; while it
// is on every task is a dry run.
#pragma once
#include <cstdint>

// 1 while the switch is on (every task only reports), 0 when off.
extern int32_t dryRun;

// The switch: 1 on, 0 off.
int32_t ini_dryRun();
// Flips the switch when SELECT was pressed since it was last read.
void ini_toggleDryRun();
