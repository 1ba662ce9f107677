// Doubly linked list with head and tail sentinels, an item count and one
// built-in cursor. Every collection in the framework and the tool is a List.
#pragma once
#include <cstdint>

// One node: an item's content pointer between its neighbours.
struct ListNode {
    void* content;
    ListNode* next;
    ListNode* prev;
};

// A list: the head and tail sentinels (never items), the cursor, which is
// at rest on the head sentinel between walks, and the number of items.
struct List {
    ListNode* first;
    ListNode* last;
    ListNode* current;
    int32_t items;
};

// A copy of a list's cursor.
struct ListIterator {
    List* list;
    ListNode* current;
};

// A new empty list, its cursor at rest.
List* z_list_set();
// Adds content as the first item and returns its node; the cursor stays.
ListNode* z_list_addFirst(List* list, void* content);
// Adds content as the last item and returns its node; the cursor stays.
ListNode* z_list_addLast(List* list, void* content);
// Puts the cursor at rest, so the next walk starts at the first item.
void z_list_reset(List* list);
// Steps the cursor to the next item: 1 on an item, 0 at the end (the cursor
// back at rest).
int32_t z_list_iterate(List* list);
// The first item's content, or null for an empty list.
void* z_list_peek(List* list);
// The list and its cursor node as a record; changes nothing.
ListIterator z_list_iterator(List* list);
// Removes the first item and returns its content (null when empty); the
// cursor goes back to rest.
void* z_list_pop(List* list);
// Removes the first item, keeping its content; nothing when empty.
void z_list_removeFirst(List* list);
// Removes the first item and frees its content; nothing when empty.
void z_list_removeFirstContent(List* list);
// Removes the last item, keeping its content; nothing when empty.
void z_list_removeLast(List* list);
// Removes the last item and frees its content; nothing when empty.
void z_list_removeLastContent(List* list);
// Removes the item under the cursor, keeping its content; the cursor steps
// back, so the walk goes on with the item that followed.
void z_list_removeCurrent(List* list);
// As z_list_removeCurrent, and frees the content.
void z_list_removeCurrentContent(List* list);
// Unlinks and frees the node, keeping its content; its list's count and
// cursor are not updated (the operations at the ends go by the links, so
// they stay safe).
void z_list_removeNode(ListNode* node);
// As z_list_removeNode, and frees the content.
void z_list_removeNodeContent(ListNode* node);
// Removes every item, keeping the contents; the list stays usable.
void z_list_empty(List* list);
// Removes every item and frees the contents; the list stays usable.
void z_list_emptyContent(List* list);
// Frees the list and its nodes, not the contents.
void z_list_free(List* list);
// Frees the list, its nodes and the contents.
void z_list_freeContent(List* list);
// A new block of items x size bytes: the size bytes each content points at,
// in list order; the cursor ends at rest.
void* z_list_getArray(List* list, int32_t size);
