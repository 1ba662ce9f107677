// Linked list: the framework's only collection. A doubly linked list of
// untyped content pointers between two sentinel nodes, with one built-in
// cursor for walks. The list owns its nodes and header; it owns contents
// only in the *Content operations, which release what they drop with free().
#include "zel_pack_list.h"

#include <cstdlib>
#include <cstring>

#include "zel_mem_alloc.h"

namespace {

ListNode* makeNode(void* content, ListNode* prev, ListNode* next) {
    auto* node = static_cast<ListNode*>(z_mem_alloc(sizeof(ListNode)));
    node->content = content;
    node->next = next;
    node->prev = prev;
    return node;
}

// Links a new node between two neighbours; the sentinels guarantee both exist.
ListNode* insertBetween(List* list, ListNode* prev, ListNode* next, void* content) {
    ListNode* node = makeNode(content, prev, next);
    prev->next = node;
    next->prev = node;
    list->items++;
    return node;
}

// Unlinks an item node and frees it, and its content when asked to.
void unlinkNode(ListNode* node, bool freeContent) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    if (freeContent) free(node->content);
    free(node);
}

void removeItem(List* list, ListNode* node, bool freeContent) {
    unlinkNode(node, freeContent);
    list->items--;
}

// Emptiness goes by the links, not the count: z_list_removeNode leaves the
// count as it was, and taking the count's word there would unlink a
// sentinel.
bool isEmpty(const List* list) { return list->first->next == list->last; }

void removeFirstItem(List* list, bool freeContent) {
    if (isEmpty(list)) return;
    removeItem(list, list->first->next, freeContent);
}

void removeLastItem(List* list, bool freeContent) {
    if (isEmpty(list)) return;
    removeItem(list, list->last->prev, freeContent);
}

// Steps the cursor back to the predecessor so the next iterate yields the
// item that followed the removed one.
void removeCursorItem(List* list, bool freeContent) {
    ListNode* node = list->current;
    list->current = node->prev;
    removeItem(list, node, freeContent);
}

void emptyItems(List* list, bool freeContent) {
    ListNode* node = list->first->next;
    while (node != list->last) {
        ListNode* next = node->next;
        if (freeContent) free(node->content);
        free(node);
        node = next;
    }
    list->first->next = list->last;
    list->last->prev = list->first;
    list->items = 0;
}

void freeList(List* list, bool freeContent) {
    emptyItems(list, freeContent);
    free(list->first);
    free(list->last);
    free(list);
}

}  // namespace

List* z_list_set() {
    auto* list = static_cast<List*>(z_mem_alloc(sizeof(List)));
    list->first = makeNode(nullptr, nullptr, nullptr);
    list->last = makeNode(nullptr, list->first, nullptr);
    list->first->next = list->last;
    list->current = list->first;
    list->items = 0;
    return list;
}

ListNode* z_list_addFirst(List* list, void* content) {
    return insertBetween(list, list->first, list->first->next, content);
}

ListNode* z_list_addLast(List* list, void* content) {
    return insertBetween(list, list->last->prev, list->last, content);
}

void z_list_reset(List* list) { list->current = list->first; }

int32_t z_list_iterate(List* list) {
    ListNode* next = list->current->next;
    if (next == list->last) {
        list->current = list->first;
        return 0;
    }
    list->current = next;
    return 1;
}

void* z_list_peek(List* list) { return isEmpty(list) ? nullptr : list->first->next->content; }

ListIterator z_list_iterator(List* list) { return ListIterator{list, list->current}; }

void* z_list_pop(List* list) {
    if (isEmpty(list)) return nullptr;
    void* content = list->first->next->content;
    removeFirstItem(list, false);
    list->current = list->first;
    return content;
}

void z_list_removeFirst(List* list) { removeFirstItem(list, false); }
void z_list_removeFirstContent(List* list) { removeFirstItem(list, true); }
void z_list_removeLast(List* list) { removeLastItem(list, false); }
void z_list_removeLastContent(List* list) { removeLastItem(list, true); }
void z_list_removeCurrent(List* list) { removeCursorItem(list, false); }
void z_list_removeCurrentContent(List* list) { removeCursorItem(list, true); }

// These receive no list, so the owning list's count and cursor stay as they are.
void z_list_removeNode(ListNode* node) { unlinkNode(node, false); }
void z_list_removeNodeContent(ListNode* node) { unlinkNode(node, true); }

void z_list_empty(List* list) { emptyItems(list, false); }
void z_list_emptyContent(List* list) { emptyItems(list, true); }
void z_list_free(List* list) { freeList(list, false); }
void z_list_freeContent(List* list) { freeList(list, true); }

void* z_list_getArray(List* list, int32_t size) {
    auto* block = static_cast<char*>(z_mem_alloc(static_cast<size_t>(list->items) * size));
    char* slot = block;
    while (z_list_iterate(list)) {
        memcpy(slot, list->current->content, size);
        slot += size;
    }
    return block;
}
