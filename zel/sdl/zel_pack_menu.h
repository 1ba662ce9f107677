// Vertical list menu state driven by next, previous, accept and an optional
// cancel control, with wrap-around and auto-repeat. It draws nothing.
#pragma once
#include <cstdint>

#include "zel_pack_input.h"
#include "zel_pack_list.h"

struct Sprite;
struct Mix_Chunk;

// Menu states.
constexpr int32_t Z_MENU_RUNNING = 0;  // no decision yet
constexpr int32_t Z_MENU_ACCEPTED = 1;  // accept pressed: the selection is the choice
constexpr int32_t Z_MENU_CANCELLED = 2;  // cancel pressed
constexpr int32_t Z_MENU_CLOSED = 3;  // updated again after the decision

struct Menu;
// Frees one item; a menu calls it on every item when it is freed.
using MenuItemFree = void (*)(void* item);
// Called after every update with the menu and its stored value.
using MenuHook = void (*)(Menu* menu, intptr_t value);

// A menu's state. It owns its item list (nodes only) and its caption copy;
// items, controls, sprite and effects are the application's.
struct Menu {
    List* itemList;
    MenuItemFree freeItem;
    ListNode* selectedNode;  // null while the menu is empty
    int32_t selectedIndex;  // 0 for the first item
    int32_t state;  // one of Z_MENU_*
    int32_t pause;  // updates left before a held direction repeats
    int32_t moved;  // 1 when the last update moved the selection
    MenuHook inputFn;
    intptr_t inputValue;
    char* caption;
    Sprite* sprite;
    Mix_Chunk* acceptSfx;
    Mix_Chunk* cancelSfx;
    Mix_Chunk* browseSfx;
    Input* nextInput;
    Input* previousInput;
    Input* acceptInput;
    Input* cancelInput;  // may be null
};

// A new empty menu over the four controls (cancel may be null), waiting
// fps / 6 updates before a held direction acts.
Menu* z_menu_set(Input* next, Input* previous, Input* accept, Input* cancel, MenuItemFree freeItem);
// Appends an item; the first one added is selected.
void z_menu_addItem(Menu* menu, void* item);
// Stores a copy of text as the caption.
void z_menu_addTitle(Menu* menu, const char* text);
// Stores the sprite (borrowed).
void z_menu_addSprite(Menu* menu, Sprite* sprite);
// Stores the three effects played on accept, cancel and a move (each may be
// null).
void z_menu_addSounds(Menu* menu, Mix_Chunk* accept, Mix_Chunk* cancel, Mix_Chunk* browse);
// Stores the hook called after every update.
void z_menu_addInput(Menu* menu, MenuHook hook);
// Stores the value handed to the hook.
void z_menu_addV(Menu* menu, intptr_t value);
// One update, once per frame after the input poll: moves the selection
// (wrapping, with auto-repeat) or decides accept or cancel.
void z_menu_input(Menu* menu);
// Frees the menu, its item list and caption, and its items through
// freeItem when set.
void z_menu_free(Menu* menu);
