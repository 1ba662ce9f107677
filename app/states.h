// The tool's states, each a screen run by the framework's state machine,
// and the successors each one asks for:
//   load (first) -> front, or noButtons when no button can be pressed,
//                   or noCard when there is no card to work on
//   noButtons    -> unload (after five seconds)
//   noCard       -> unload (MENU)
//   front        -> iniMake (a task that takes a location), iniWork, unload
//   iniMake      -> iniWork, front, unload
//   iniWork      -> front
//   unload       -> none: the program ends
// States name their successors through this header only.
#pragma once

// The splash, while every asset is made.
void load();
// The fade-out that releases the assets.
void unload();
// The screen that says no buttons were found, in place of the task menu.
void noButtons();
// The screen that says no card was found, in place of the task menu.
void noCard();
// The task menu.
void front();
// The location menu of the make task.
void iniMake();
// The task chosen last (ini.h), in the location chosen last.
void iniWork();
