// Intrusive doubly linked lists: the links live in the listed records.
//
// A record that goes into a list starts with a ListNode. The ListHead folds
// two sentinels into three words: the address of `head` is the front
// sentinel (its succ is `head`, its pred the always-null `tail`), the address
// of `tail` the back sentinel (its succ is the null `tail`, its pred
// `tailPred`). So insertion and removal never test for an empty list, and a
// node is the last one when its successor's succ is null.
//
// Every operation takes the caller's element counter (null: nothing is
// counted) and a list-lock number: 0..9 runs the operation under that list
// lock (CListAccess, core/AccessLocks.h) with plain counter changes; -1 runs
// it unlocked and changes the counter with interlocked operations; any other
// negative number runs unlocked with plain counter changes (for callers that
// hold the lock already). The ...Raw forms and ListAppendList take no lock.
//
// Walking with ListFirst/ListNext takes no lock: callers that walk shared
// lists hold the list's lock around the walk. Null lists and nodes are
// refused (null or false, with a log line for operations that change a list).
// These records are never written to files: the words are pointers.
#pragma once

#include <cstddef>
#include <cstdint>

struct ListNode {
  ListNode* succ;
  ListNode* pred;
};

struct ListHead {
  ListNode* head;
  ListNode* tail;  // always null
  ListNode* tailPred;
  ListNode* reserved;
};

static_assert(offsetof(ListHead, tail) == offsetof(ListNode, pred));
static_assert(offsetof(ListHead, tailPred) - offsetof(ListHead, tail) == offsetof(ListNode, pred));

void ListInitRaw(ListHead* list, int32_t* counter);
void ListInit(ListHead* list, int32_t* counter, int lock);

// Unlinks the node from its neighbours; its own links are left as they were.
bool ListRemoveRaw(ListNode* node, int32_t* counter, int lock);
bool ListRemove(ListNode* node, int32_t* counter, int lock);

// The first (last) node, unlinked, or null when the list is empty; the
// counter changes only when a node was removed.
ListNode* ListRemHeadRaw(ListHead* list, int32_t* counter, int lock);
ListNode* ListRemHead(ListHead* list, int32_t* counter, int lock);
ListNode* ListRemTail(ListHead* list, int32_t* counter, int lock);

bool ListAddHead(ListHead* list, ListNode* node, int32_t* counter, int lock);
bool ListAddTail(ListHead* list, ListNode* node, int32_t* counter, int lock);

// Inserts right behind `after` (a node of this list), at the front when
// `after` is null. The counter rises by an interlocked increment.
bool ListInsert(ListHead* list, ListNode* node, ListNode* after, int32_t* counter, int lock);

// Moves every node of the source in front of the destination's nodes,
// keeping their order; the destination counter grows by the source counter
// when both are given; the source is left empty with counter 0. No lock.
void ListAppendList(ListHead* destination, int32_t* destinationCounter, ListHead* source,
                    int32_t* sourceCounter);

// Null when the list is empty, at the end, or for a null argument.
ListNode* ListFirst(ListHead* list);
ListNode* ListLast(ListHead* list);
ListNode* ListNext(ListNode* node);
ListNode* ListPrev(ListNode* node);
