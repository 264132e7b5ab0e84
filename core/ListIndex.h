// Positions in the program's lists (Lists.h): the node at an index from the
// front, null past the end or for a null list; and the number of nodes,
// counted by walking the list. No lock.
#pragma once

#include "core/Lists.h"

ListNode* ListNodeAt(ListHead* list, int index);
int ListNodeCount(ListHead* list);
