// Doubly linked list with head and tail sentinels, an item count and one
// built-in cursor. Every collection in the framework and the tool is a List.
#pragma once
#include <cstdint>

struct ListNode {
    void* content;
    ListNode* next;
    ListNode* prev;
};

struct List {
    ListNode* first;
    ListNode* last;
    ListNode* current;
    int32_t items;
};

struct ListIterator {
    List* list;
    ListNode* current;
};

List* z_list_set();
ListNode* z_list_addFirst(List* list, void* content);
ListNode* z_list_addLast(List* list, void* content);
void z_list_reset(List* list);
int32_t z_list_iterate(List* list);
void* z_list_peek(List* list);
ListIterator z_list_iterator(List* list);
void* z_list_pop(List* list);
void z_list_removeFirst(List* list);
void z_list_removeFirstContent(List* list);
void z_list_removeLast(List* list);
void z_list_removeLastContent(List* list);
void z_list_removeCurrent(List* list);
void z_list_removeCurrentContent(List* list);
void z_list_removeNode(ListNode* node);
void z_list_removeNodeContent(ListNode* node);
void z_list_empty(List* list);
void z_list_emptyContent(List* list);
void z_list_free(List* list);
void z_list_freeContent(List* list);
void* z_list_getArray(List* list, int32_t size);
