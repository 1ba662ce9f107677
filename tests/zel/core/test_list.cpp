// Linked list: insertion order, the cursor protocol of walks (resume, reset,
// removal under the cursor), removal at the ends, emptying and arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "zel_pack_list.h"
#include "zel_pack_str.h"

namespace {

char kX[] = "x", kY[] = "y", kZ[] = "z";

List* makeList(std::vector<char*> items) {
    List* list = z_list_set();
    for (char* item : items) z_list_addLast(list, item);
    return list;
}

// Walks the list with the standard loop and collects what it yields.
std::string walk(List* list) {
    std::string seen;
    while (z_list_iterate(list)) seen += static_cast<const char*>(list->current->content);
    return seen;
}

// Follows the links in both directions and checks that they agree and that
// the sentinels are intact.
std::string links(const List* list) {
    std::string forward, backward;
    for (ListNode* n = list->first->next; n != list->last; n = n->next)
        forward += static_cast<const char*>(n->content);
    for (ListNode* n = list->last->prev; n != list->first; n = n->prev)
        backward.insert(0, static_cast<const char*>(n->content));
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(list->first->prev, nullptr);
    EXPECT_EQ(list->last->next, nullptr);
    return forward;
}

// As links, and checks that `items` agrees with them.
std::string linked(const List* list) {
    const std::string forward = links(list);
    EXPECT_EQ(static_cast<size_t>(list->items), forward.size());
    return forward;
}

TEST(List, NewListIsEmptyAndAtRest) {
    List* list = z_list_set();
    EXPECT_EQ(list->items, 0);
    EXPECT_EQ(list->first->next, list->last);
    EXPECT_EQ(list->last->prev, list->first);
    EXPECT_EQ(z_list_iterate(list), 0);
    EXPECT_EQ(list->current, list->first);
    EXPECT_EQ(z_list_peek(list), nullptr);
    EXPECT_EQ(z_list_pop(list), nullptr);
    EXPECT_EQ(list->items, 0);
    z_list_free(list);
}

TEST(List, AddFirstReversesAddLastKeepsOrder) {
    List* front = z_list_set();
    List* back = z_list_set();
    for (char* item : {kX, kY, kZ}) {
        z_list_addFirst(front, item);
        z_list_addLast(back, item);
    }
    EXPECT_EQ(linked(front), "zyx");
    EXPECT_EQ(linked(back), "xyz");
    EXPECT_EQ(z_list_peek(back), kX);
    z_list_free(front);
    z_list_free(back);
}

TEST(List, FinishedWalkRestartsWithoutReset) {
    List* list = makeList({kX, kY, kZ});
    EXPECT_EQ(walk(list), "xyz");
    EXPECT_EQ(list->current, list->first);
    EXPECT_EQ(walk(list), "xyz");
    z_list_free(list);
}

TEST(List, EarlyStopResumesUnlessReset) {
    struct Case {
        bool reset;
        const char* next;
    };
    for (Case c : {Case{false, "z"}, Case{true, "xyz"}}) {
        List* list = makeList({kX, kY, kZ});
        while (z_list_iterate(list))
            if (list->current->content == kY) break;
        if (c.reset) z_list_reset(list);
        EXPECT_EQ(walk(list), c.next) << "reset " << c.reset;
        z_list_free(list);
    }
}

TEST(List, RemoveCurrentContinuesWithFollowingItem) {
    struct Case {
        char* removed;
        const char* yieldedAfter;
        const char* left;
    };
    for (Case c : {Case{kX, "yz", "yz"}, Case{kY, "z", "xz"}, Case{kZ, "", "xy"}}) {
        List* list = makeList({kX, kY, kZ});
        std::string after;
        bool removed = false;
        while (z_list_iterate(list)) {
            if (removed) after += static_cast<const char*>(list->current->content);
            if (list->current->content == c.removed) {
                z_list_removeCurrent(list);
                removed = true;
            }
        }
        EXPECT_EQ(after, c.yieldedAfter) << c.removed;
        EXPECT_EQ(linked(list), c.left) << c.removed;
        z_list_free(list);
    }
}

TEST(List, AddLastDuringWalkIsReachedAddFirstIsNot) {
    List* list = makeList({kX, kY});
    std::string seen;
    while (z_list_iterate(list)) {
        seen += static_cast<const char*>(list->current->content);
        if (list->current->content == kX) {
            z_list_addLast(list, kZ);
            z_list_addFirst(list, kZ);
        }
    }
    EXPECT_EQ(seen, "xyz");
    EXPECT_EQ(linked(list), "zxyz");
    z_list_free(list);
}

TEST(List, PopReturnsFirstAndPutsCursorAtRest) {
    List* list = makeList({kX, kY});
    ASSERT_EQ(z_list_iterate(list), 1);
    EXPECT_EQ(z_list_pop(list), kX);
    EXPECT_EQ(list->current, list->first);
    EXPECT_EQ(linked(list), "y");
    z_list_free(list);
}

TEST(List, RemoveAtTheEnds) {
    struct Case {
        void (*remove)(List*);
        const char* left;
    };
    for (Case c : {Case{z_list_removeFirst, "yz"}, Case{z_list_removeLast, "xy"}}) {
        List* list = makeList({kX, kY, kZ});
        c.remove(list);
        EXPECT_EQ(linked(list), c.left);
        z_list_free(list);

        List* empty = z_list_set();
        c.remove(empty);
        EXPECT_EQ(linked(empty), "");
        EXPECT_EQ(empty->first->next, empty->last);
        z_list_free(empty);
    }
}

// The Content forms free what they drop; run under a leak checker this
// also shows nothing else is lost.
TEST(List, ContentFormsFreeTheirContents) {
    struct Case {
        void (*remove)(List*);
        const char* left;
        const char* withoutB;
    };
    for (Case c :
         {Case{z_list_removeFirstContent, "bc", "c"}, Case{z_list_removeLastContent, "ab", "a"}}) {
        List* list = z_list_set();
        for (const char* s : {"a", "b", "c"}) z_list_addLast(list, z_str_dup(s));
        c.remove(list);
        EXPECT_EQ(linked(list), c.left);
        while (z_list_iterate(list))
            if (strcmp(static_cast<const char*>(list->current->content), "b") == 0)
                z_list_removeCurrentContent(list);
        EXPECT_EQ(linked(list), c.withoutB);
        z_list_freeContent(list);
    }
}

// The node operations see no list, so its count is left as it was; walks
// and links do not depend on it.
TEST(List, RemoveNodeUnlinksTheNode) {
    List* list = z_list_set();
    z_list_addLast(list, kX);
    ListNode* middle = z_list_addLast(list, kY);
    ListNode* owned = z_list_addLast(list, z_str_dup("w"));
    z_list_removeNode(middle);
    z_list_removeNodeContent(owned);
    EXPECT_EQ(walk(list), "x");
    EXPECT_EQ(links(list), "x");
    EXPECT_EQ(list->last->prev->content, kX);
    z_list_free(list);
}

// One of the operations at the ends: what it returns (null for those that
// return nothing), and whether it frees what it drops.
struct EndOp {
    const char* name;
    void* (*run)(List*);
    bool freesContent;
};

const EndOp kEndOps[] = {
    {"peek", [](List* l) { return z_list_peek(l); }, false},
    {"pop", [](List* l) { return z_list_pop(l); }, false},
    {"removeFirst", [](List* l) -> void* { return z_list_removeFirst(l), nullptr; }, false},
    {"removeFirstContent", [](List* l) -> void* { return z_list_removeFirstContent(l), nullptr; },
     true},
    {"removeLast", [](List* l) -> void* { return z_list_removeLast(l), nullptr; }, false},
    {"removeLastContent", [](List* l) -> void* { return z_list_removeLastContent(l), nullptr; },
     true},
};

// The count is stale after z_list_removeNode, so the ends go by the links:
// a list whose nodes all went that way is empty to them (they once took the
// tail sentinel for an item and freed it), and one with a node left finds
// that node.
TEST(List, EndsGoByTheLinksAfterNodesWentByThemselves) {
    struct Case {
        const char* name;
        bool bothNodes;  // both x and y removed by node, else only x
        const char* op;
        const char* returned;  // content the operation returns, or null
        const char* left;
    };
    const Case cases[] = {
        {"all gone", true, "peek", nullptr, ""},
        {"all gone", true, "pop", nullptr, ""},
        {"all gone", true, "removeFirst", nullptr, ""},
        {"all gone", true, "removeFirstContent", nullptr, ""},
        {"all gone", true, "removeLast", nullptr, ""},
        {"all gone", true, "removeLastContent", nullptr, ""},
        {"y left", false, "peek", "y", "y"},
        {"y left", false, "pop", "y", ""},
        {"y left", false, "removeFirst", nullptr, ""},
        {"y left", false, "removeFirstContent", nullptr, ""},
        {"y left", false, "removeLast", nullptr, ""},
        {"y left", false, "removeLastContent", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + c.op);
        const EndOp& op =
            *std::find_if(std::begin(kEndOps), std::end(kEndOps),
                          [&c](const EndOp& o) { return std::string(o.name) == c.op; });
        // Contents the operation frees are blocks of their own.
        char* x = op.freesContent ? z_str_dup("x") : kX;
        char* y = op.freesContent ? z_str_dup("y") : kY;
        List* list = z_list_set();
        ListNode* first = z_list_addLast(list, x);
        ListNode* second = z_list_addLast(list, y);
        auto removeNode = op.freesContent ? z_list_removeNodeContent : z_list_removeNode;
        removeNode(first);
        if (c.bothNodes) removeNode(second);

        void* returned = op.run(list);
        if (c.returned == nullptr)
            EXPECT_EQ(returned, nullptr);
        else
            EXPECT_STREQ(static_cast<const char*>(returned), c.returned);
        EXPECT_EQ(links(list), c.left);
        EXPECT_EQ(list->current, list->first);
        EXPECT_GE(list->items, 0);
        // The list is still whole: it takes and gives back new items.
        z_list_addLast(list, kZ);
        EXPECT_EQ(walk(list), std::string(c.left) + "z");
        EXPECT_EQ(z_list_pop(list), c.left[0] != '\0' ? y : kZ);
        op.freesContent ? z_list_freeContent(list) : z_list_free(list);
    }
}

TEST(List, EmptyContentLeavesAUsableList) {
    List* list = z_list_set();
    z_list_addLast(list, z_str_dup("x"));
    z_list_addLast(list, z_str_dup("y"));
    z_list_emptyContent(list);
    EXPECT_EQ(walk(list), "");
    EXPECT_EQ(list->items, 0);
    z_list_addLast(list, kZ);
    z_list_addFirst(list, kY);
    EXPECT_EQ(linked(list), "yz");
    z_list_empty(list);
    EXPECT_EQ(linked(list), "");
    z_list_free(list);
}

TEST(List, GetArrayCopiesRecordsInOrder) {
    int64_t records[] = {11, -22, 33};
    List* list = z_list_set();
    for (int64_t& r : records) z_list_addLast(list, &r);
    auto* block = static_cast<int64_t*>(z_list_getArray(list, sizeof(int64_t)));
    EXPECT_EQ(memcmp(block, records, sizeof records), 0);
    EXPECT_EQ(list->current, list->first);
    free(block);
    z_list_free(list);

    List* empty = z_list_set();
    void* none = z_list_getArray(empty, 8);
    EXPECT_NE(none, nullptr);
    free(none);
    z_list_free(empty);
}

TEST(List, IteratorCopiesListAndCursor) {
    List* list = makeList({kX, kY});
    z_list_iterate(list);
    ListIterator it = z_list_iterator(list);
    EXPECT_EQ(it.list, list);
    EXPECT_EQ(it.current, list->current);
    EXPECT_EQ(walk(list), "y");
    z_list_free(list);
}

}  // namespace
