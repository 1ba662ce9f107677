// Vertical list menu state driven by next, previous, accept and an optional
// cancel control, with wrap-around and auto-repeat. It draws nothing.
#pragma once
#include <cstdint>

#include "zel_pack_input.h"
#include "zel_pack_list.h"

// Holds a menu's items, selection, controls, sounds and hook in one struct. Sprite and Mix_Chunk
// are only declared, since pointers to them are all the struct needs.
struct Sprite;
struct Mix_Chunk;

// Zero is the running state, so a plain truth test on a state value separates it from the other
// three.
constexpr int32_t Z_MENU_RUNNING = 0;
constexpr int32_t Z_MENU_ACCEPTED = 1;
constexpr int32_t Z_MENU_CANCELLED = 2;
constexpr int32_t Z_MENU_CLOSED = 3;

// Declared ahead of its body because MenuHook takes a Menu pointer.
struct Menu;
using MenuItemFree = void (*)(void* item);
using MenuHook = void (*)(Menu* menu, intptr_t value);

struct Menu {
    List* itemList;
    MenuItemFree freeItem;
    // Points at a list node, not at the item itself; the item is the node's content.
    ListNode* selectedNode;
    int32_t selectedIndex;
    int32_t state;
    int32_t pause;
    int32_t moved;
    MenuHook inputFn;
    // Has the type of the hook's second parameter; intptr_t can carry an integer or a pointer cast
    // to it.
    intptr_t inputValue;
    char* caption;
    Sprite* sprite;
    Mix_Chunk* acceptSfx;
    Mix_Chunk* cancelSfx;
    Mix_Chunk* browseSfx;
    Input* nextInput;
    Input* previousInput;
    Input* acceptInput;
    Input* cancelInput;
};

Menu* z_menu_set(Input* next, Input* previous, Input* accept, Input* cancel, MenuItemFree freeItem);
void z_menu_addItem(Menu* menu, void* item);
void z_menu_addTitle(Menu* menu, const char* text);
void z_menu_addSprite(Menu* menu, Sprite* sprite);
void z_menu_addSounds(Menu* menu, Mix_Chunk* accept, Mix_Chunk* cancel, Mix_Chunk* browse);
void z_menu_addInput(Menu* menu, MenuHook hook);
void z_menu_addV(Menu* menu, intptr_t value);
void z_menu_input(Menu* menu);
void z_menu_free(Menu* menu);
