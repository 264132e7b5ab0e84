#include "controls/DockArrangement.h"

#include <algorithm>

bool operator==(const DockArrangementItem& a, const DockArrangementItem& b) {
  return a.nControlID == b.nControlID && (a.nControlID == 0 || a.nKey == b.nKey);
}

bool ArrangementContains(const DockArrangementItem& item, const DockArrangement& list) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

int CountArrangementRows(const DockArrangement& list) {
  int rows = 0;
  bool inRow = false;
  for (const DockArrangementItem& it : list) {
    if (it.isRowBreak()) {
      inRow = false;
    } else if (!inRow) {
      inRow = true;
      ++rows;
    }
  }
  return rows;
}

void SplitSavedRows(const DockArrangementItem& item, const DockArrangement& saved,
                    DockArrangement& above, DockArrangement& same, DockArrangement& below) {
  above.clear();
  below.clear();
  enum { Before, After } state = Before;
  DockArrangement row;
  for (const DockArrangementItem& it : saved) {
    if (!it.isRowBreak()) {
      row.push_back(it);
      continue;
    }
    if (row.empty()) continue;
    if (state == Before && ArrangementContains(item, row)) {
      for (const DockArrangementItem& r : row)
        if (!(r == item)) same.push_back(r);
      state = After;
    } else {
      DockArrangement& to = state == Before ? above : below;
      to.insert(to.end(), row.begin(), row.end());
    }
    row.clear();
  }
}

void SplitLiveRows(int k, bool newRow, const DockArrangement& live, DockArrangement& above,
                   DockArrangement& same, DockArrangement& below) {
  above.clear();
  same.clear();
  below.clear();
  int rowIndex = -1;
  bool inRow = false;
  for (const DockArrangementItem& it : live) {
    if (it.isRowBreak()) {
      inRow = false;
      continue;
    }
    if (!inRow) {
      inRow = true;
      ++rowIndex;
    }
    if (rowIndex < k)
      above.push_back(it);
    else if (rowIndex == k && !newRow)
      same.push_back(it);
    else
      below.push_back(it);
  }
}

namespace {

float share(const DockArrangement& saved, const DockArrangement& live) {
  if (live.empty()) return 1.0f;
  int found = 0;
  for (const DockArrangementItem& it : live) found += ArrangementContains(it, saved) ? 1 : 0;
  return static_cast<float>(found) / static_cast<float>(live.size());
}

}  // namespace

float ScoreRowChoice(const DockArrangement& savedAbove, const DockArrangement& savedSame,
                     const DockArrangement& savedBelow, const DockArrangement& liveAbove,
                     const DockArrangement& liveSame, const DockArrangement& liveBelow) {
  return share(savedAbove, liveAbove) + share(savedSame, liveSame) + share(savedBelow, liveBelow);
}

int ChooseArrangementRow(const DockArrangementItem& item, const DockArrangement& live,
                         const DockArrangement& saved, bool* newRow) {
  const int rows = CountArrangementRows(live);
  DockArrangement sa, ss, sb, la, ls, lb;
  SplitSavedRows(item, saved, sa, ss, sb);
  int best = 0;
  float bestScore = 0.0f;
  for (int c = 0; c <= 2 * rows; ++c) {
    SplitLiveRows(c >> 1, (c & 1) == 0, live, la, ls, lb);
    const float score = ScoreRowChoice(sa, ss, sb, la, ls, lb);
    if (score > bestScore || (score == bestScore && (best & 1) == 0 && (c & 1) == 1)) {
      best = c;
      bestScore = score;
    }
  }
  if (newRow) *newRow = (best & 1) == 0;
  return best >> 1;
}

int PositionInRow(const DockArrangement& live, const DockArrangement& saved,
                  const DockArrangementItem& item, int k) {
  auto at = std::find(saved.begin(), saved.end(), item);
  if (at == saved.end()) return 0;
  // Row k of the live list.
  DockArrangement row;
  int rowIndex = -1;
  bool inRow = false;
  for (const DockArrangementItem& it : live) {
    if (it.isRowBreak()) {
      inRow = false;
      if (rowIndex == k) break;
      continue;
    }
    if (!inRow) {
      inRow = true;
      ++rowIndex;
    }
    if (rowIndex == k) row.push_back(it);
  }
  if (row.empty()) return 0;
  for (auto p = at; p != saved.begin();) {
    --p;
    if (p->isRowBreak()) break;
    auto found = std::find(row.begin(), row.end(), *p);
    if (found != row.end()) return static_cast<int>(found - row.begin()) + 1;
  }
  return 0;
}

void InsertIntoArrangement(const DockArrangementItem& item, DockArrangement& list, int k,
                           int position, bool newRow) {
  int rowIndex = -1;
  bool inRow = false;
  int indexInRow = 0;
  for (size_t j = 0; j < list.size(); ++j) {
    const DockArrangementItem& e = list[j];
    if (e.isRowBreak()) {
      if (inRow && rowIndex == k && !newRow) {
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(j), item);
        return;
      }
      inRow = false;
      continue;
    }
    if (!inRow) {
      inRow = true;
      ++rowIndex;
      indexInRow = 0;
      if (newRow && rowIndex == k) {
        const DockArrangementItem pair[2] = {item, kRowBreak};
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(j), pair, pair + 2);
        return;
      }
    }
    if (!newRow && rowIndex == k && indexInRow == position) {
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(j), item);
      return;
    }
    ++indexInRow;
  }
  if (!newRow) {
    // Row k ends the list without its row break.
    if (inRow && rowIndex == k) list.push_back(item);
    return;
  }
  // A new row after the last one: appended as the new last row, so the bar
  // keeps its place in the arrangement.
  if (k == rowIndex + 1) {
    if (!list.empty() && !list.back().isRowBreak()) list.push_back(kRowBreak);
    list.push_back(item);
    list.push_back(kRowBreak);
  }
}

void CleanArrangement(DockArrangement& list) {
  DockArrangement out;
  out.reserve(list.size());
  for (const DockArrangementItem& it : list) {
    if (it.isRowBreak() && (out.empty() || out.back().isRowBreak())) continue;
    out.push_back(it);
  }
  list = std::move(out);
}
