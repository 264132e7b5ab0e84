#include "core/Lists.h"
#include "core/ListIndex.h"

#include "core/AccessLocks.h"
#include "platform/base/Log.h"
#include "platform/base/Sync.h"

namespace {

// Links are read and written as words, so the sentinels inside a ListHead
// are reached through the same lvalue type (ListNode*) as the links of a
// real node.
inline ListNode*& succOf(ListNode* node) { return *reinterpret_cast<ListNode**>(node); }
inline ListNode*& predOf(ListNode* node) {
  return *reinterpret_cast<ListNode**>(reinterpret_cast<char*>(node) + sizeof(ListNode*));
}
inline ListNode* frontSentinel(ListHead* list) { return reinterpret_cast<ListNode*>(&list->head); }
inline ListNode* backSentinel(ListHead* list) { return reinterpret_cast<ListNode*>(&list->tail); }

void countUp(int32_t* counter, int lock) {
  if (!counter) return;
  if (lock == -1) {
    plat::interlockedIncrement(counter);
  } else {
    ++*counter;
  }
}

void countDown(int32_t* counter, int lock) {
  if (!counter) return;
  if (lock == -1) {
    plat::interlockedDecrement(counter);
  } else {
    --*counter;
  }
}

bool refuse(const char* operation) {
  plat::log(plat::LogLevel::Warning, "%s: no list or node given", operation);
  return false;
}

ListNode* remTail(ListHead* list, int32_t* counter, int lock) {
  ListNode* last = list->tailPred;
  ListNode* pred = predOf(last);
  if (!pred) return nullptr;  // `last` is the front sentinel: empty
  list->tailPred = pred;
  succOf(pred) = backSentinel(list);
  countDown(counter, lock);
  return last;
}

void addHead(ListHead* list, ListNode* node, int32_t* counter, int lock) {
  ListNode* first = list->head;
  succOf(node) = first;
  predOf(node) = frontSentinel(list);
  list->head = node;
  predOf(first) = node;  // for an empty list this is tailPred
  countUp(counter, lock);
}

}  // namespace

void ListInitRaw(ListHead* list, int32_t* counter) {
  if (!list) {
    refuse("ListInitRaw");
    return;
  }
  list->head = backSentinel(list);
  list->tail = nullptr;
  list->tailPred = frontSentinel(list);
  list->reserved = nullptr;
  if (counter) *counter = 0;
}

void ListInit(ListHead* list, int32_t* counter, int lock) {
  CListAccess guard(lock >= 0, lock);
  ListInitRaw(list, counter);
}

bool ListRemoveRaw(ListNode* node, int32_t* counter, int lock) {
  if (!node) return refuse("ListRemove");
  ListNode* succ = succOf(node);
  ListNode* pred = predOf(node);
  if (!succ || !pred) {
    // A sentinel, or a node that was never linked.
    plat::log(plat::LogLevel::Warning, "ListRemove: node %p is not in a list",
              static_cast<void*>(node));
    return false;
  }
  succOf(pred) = succ;
  predOf(succ) = pred;
  countDown(counter, lock);
  return true;
}

bool ListRemove(ListNode* node, int32_t* counter, int lock) {
  CListAccess guard(lock >= 0, lock);
  return ListRemoveRaw(node, counter, lock);
}

ListNode* ListRemHeadRaw(ListHead* list, int32_t* counter, int lock) {
  if (!list) {
    refuse("ListRemHead");
    return nullptr;
  }
  ListNode* first = list->head;
  ListNode* succ = succOf(first);
  if (!succ) return nullptr;  // `first` is the back sentinel: empty
  list->head = succ;
  predOf(succ) = frontSentinel(list);
  countDown(counter, lock);
  return first;
}

ListNode* ListRemHead(ListHead* list, int32_t* counter, int lock) {
  CListAccess guard(lock >= 0, lock);
  return ListRemHeadRaw(list, counter, lock);
}

ListNode* ListRemTail(ListHead* list, int32_t* counter, int lock) {
  if (!list) {
    refuse("ListRemTail");
    return nullptr;
  }
  CListAccess guard(lock >= 0, lock);
  return remTail(list, counter, lock);
}

bool ListAddHead(ListHead* list, ListNode* node, int32_t* counter, int lock) {
  if (!list || !node) return refuse("ListAddHead");
  CListAccess guard(lock >= 0, lock);
  addHead(list, node, counter, lock);
  return true;
}

bool ListAddTail(ListHead* list, ListNode* node, int32_t* counter, int lock) {
  if (!list || !node) return refuse("ListAddTail");
  CListAccess guard(lock >= 0, lock);
  ListNode* last = list->tailPred;
  predOf(node) = last;
  list->tailPred = node;
  succOf(node) = succOf(last);  // the back sentinel
  succOf(last) = node;
  countUp(counter, lock);
  return true;
}

bool ListInsert(ListHead* list, ListNode* node, ListNode* after, int32_t* counter, int lock) {
  if (!list || !node) return refuse("ListInsert");
  CListAccess guard(lock >= 0, lock);
  if (!after) {
    addHead(list, node, nullptr, lock);
  } else {
    ListNode* next = succOf(after);
    if (!next) {
      plat::log(plat::LogLevel::Warning, "ListInsert: node %p is not in a list",
                static_cast<void*>(after));
      return false;
    }
    succOf(node) = next;
    predOf(node) = after;
    succOf(after) = node;
    predOf(next) = node;
  }
  if (counter) plat::interlockedIncrement(counter);
  return true;
}

void ListAppendList(ListHead* destination, int32_t* destinationCounter, ListHead* source,
                    int32_t* sourceCounter) {
  if (!destination || !source) {
    refuse("ListAppendList");
    return;
  }
  if (destination == source) return;
  ListNode* sourceFirst = source->head;
  ListNode* sourceLast = source->tailPred;
  if (succOf(sourceFirst)) {  // the source holds nodes
    ListNode* destinationFirst = destination->head;
    if (succOf(destinationFirst)) {
      succOf(sourceLast) = destinationFirst;
      predOf(destinationFirst) = sourceLast;
    } else {
      destination->tailPred = sourceLast;
      succOf(sourceLast) = backSentinel(destination);
    }
    destination->head = sourceFirst;
    predOf(sourceFirst) = frontSentinel(destination);
  }
  if (destinationCounter && sourceCounter) *destinationCounter += *sourceCounter;
  ListInitRaw(source, sourceCounter);
}

ListNode* ListFirst(ListHead* list) {
  if (!list) return nullptr;
  ListNode* first = list->head;
  return succOf(first) ? first : nullptr;
}

ListNode* ListLast(ListHead* list) {
  if (!list) return nullptr;
  ListNode* last = list->tailPred;
  return predOf(last) ? last : nullptr;
}

ListNode* ListNext(ListNode* node) {
  if (!node) return nullptr;
  ListNode* next = succOf(node);
  return next && succOf(next) ? next : nullptr;
}

ListNode* ListPrev(ListNode* node) {
  if (!node) return nullptr;
  ListNode* prev = predOf(node);
  return prev && predOf(prev) ? prev : nullptr;
}

ListNode* ListNodeAt(ListHead* list, int index) {
  ListNode* n = index >= 0 ? ListFirst(list) : nullptr;
  for (int k = 0; n && k < index; ++k) n = ListNext(n);
  return n;
}

int ListNodeCount(ListHead* list) {
  int count = 0;
  for (ListNode* n = ListFirst(list); n; n = ListNext(n)) ++count;
  return count;
}
