// The task screen (iniWork, declared with the other states in states.h),
// the task the task menu chose and the location the location menu chose.
#pragma once

#include "ini_format.h"
#include "tasks.h"

// The task chosen in the task menu, one of TASKS.
extern const Task* chosenTask;
// The location chosen in the location menu, one of `locations`.
extern const Location* startPath;
