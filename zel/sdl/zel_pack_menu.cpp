// Vertical list menu: the selection, its wrap-around and auto-repeat, and the
// accept/cancel outcome, driven once per frame by four controls. A Menu owns
// its item list (nodes only) and its caption copy; the items belong to the
// application, which may hand the menu a function that releases them. The
// controls, sprite and effects are only borrowed.
#include "zel_pack_menu.h"

#include <cstdlib>

#include "zel_app_settings.h"
#include "zel_pack_mem.h"
#include "zel_pack_sound.h"
#include "zel_pack_str.h"

namespace {

// Updates a held direction waits before it moves the selection again.
int32_t repeatPause() { return zelSet.fps / 6; }

void playIfSet(Mix_Chunk* sfx) {
    if (sfx) z_sfx_play(sfx);
}

int32_t cancelPressed(Menu* menu) { return menu->cancelInput && z_input_get(menu->cancelInput); }

int32_t anyControlPressed(Menu* menu) {
    return z_input_get(menu->previousInput) || z_input_get(menu->nextInput) ||
           z_input_get(menu->acceptInput) || cancelPressed(menu);
}

// Moving off either end lands on a sentinel; the index then says which end.
void wrapAround(Menu* menu) {
    List* items = menu->itemList;
    if (menu->selectedIndex == -1) {
        menu->selectedNode = items->last->prev;
        menu->selectedIndex = items->items - 1;
    } else if (menu->selectedIndex == items->items) {
        menu->selectedNode = items->first->next;
        menu->selectedIndex = 0;
    }
}

// Returns 1 when the selection moved. Previous wins over next. An empty
// menu has no selection to move from, so it ignores the directions.
int32_t moveSelection(Menu* menu) {
    if (!menu->selectedNode) return 0;
    if (z_input_get(menu->previousInput)) {
        menu->selectedNode = menu->selectedNode->prev;
        menu->selectedIndex--;
    } else if (z_input_get(menu->nextInput)) {
        menu->selectedNode = menu->selectedNode->next;
        menu->selectedIndex++;
    } else {
        return 0;
    }
    menu->moved = 1;
    menu->pause = repeatPause();
    playIfSet(menu->browseSfx);
    wrapAround(menu);
    return 1;
}

void decide(Menu* menu) {
    if (z_input_get(menu->acceptInput)) {
        menu->state = Z_MENU_ACCEPTED;
        playIfSet(menu->acceptSfx);
    } else if (cancelPressed(menu)) {
        menu->state = Z_MENU_CANCELLED;
        playIfSet(menu->cancelSfx);
    }
}

// The deciding press must not reach whatever screen follows.
void unpressControls(Menu* menu) {
    z_input_unpress(menu->nextInput);
    z_input_unpress(menu->previousInput);
    z_input_unpress(menu->acceptInput);
    if (menu->cancelInput) z_input_unpress(menu->cancelInput);
}

}  // namespace

Menu* z_menu_set(Input* next, Input* previous, Input* accept, Input* cancel,
                 MenuItemFree freeItem) {
    Menu* menu = static_cast<Menu*>(z_mem_calloc(1, sizeof(Menu)));
    menu->itemList = z_list_set();
    menu->freeItem = freeItem;
    menu->state = Z_MENU_RUNNING;
    // A direction still held from the previous screen waits like a repeat.
    menu->pause = repeatPause();
    menu->nextInput = next;
    menu->previousInput = previous;
    menu->acceptInput = accept;
    menu->cancelInput = cancel;
    return menu;
}

void z_menu_addItem(Menu* menu, void* item) {
    ListNode* node = z_list_addLast(menu->itemList, item);
    if (!menu->selectedNode) menu->selectedNode = node;
}

void z_menu_addTitle(Menu* menu, const char* text) {
    free(menu->caption);
    menu->caption = z_str_dup(text);
}

void z_menu_addSprite(Menu* menu, Sprite* sprite) { menu->sprite = sprite; }

void z_menu_addSounds(Menu* menu, Mix_Chunk* accept, Mix_Chunk* cancel, Mix_Chunk* browse) {
    menu->acceptSfx = accept;
    menu->cancelSfx = cancel;
    menu->browseSfx = browse;
}

void z_menu_addInput(Menu* menu, MenuHook hook) { menu->inputFn = hook; }

void z_menu_addV(Menu* menu, intptr_t value) { menu->inputValue = value; }

// One update: a move and a decision never happen in the same update, and
// accept/cancel are tested whenever the selection did not move.
void z_menu_input(Menu* menu) {
    if (menu->state != Z_MENU_RUNNING) {
        menu->state = Z_MENU_CLOSED;
        return;
    }
    menu->moved = 0;
    int32_t moved = 0;
    if (menu->pause != 0) {
        // Releasing everything ends the pause, so a fresh press acts at once.
        if (anyControlPressed(menu))
            menu->pause--;
        else
            menu->pause = 0;
    } else {
        moved = moveSelection(menu);
    }
    if (!moved) decide(menu);
    if (menu->inputFn) menu->inputFn(menu, menu->inputValue);
    if (menu->state != Z_MENU_RUNNING) unpressControls(menu);
}

void z_menu_free(Menu* menu) {
    List* items = menu->itemList;
    if (menu->freeItem) {
        while (z_list_iterate(items)) menu->freeItem(items->current->content);
    }
    z_list_free(items);
    free(menu->caption);
    free(menu);
}
