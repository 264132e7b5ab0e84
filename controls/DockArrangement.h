// The order of the docking windows' bars inside each of the main frame's
// four dock bars, closed ones included, so that a tool window opened again
// comes back into its old row next to its old neighbours.
//
// A list holds items (control id, window key); the item (0, key) is a row
// break and a row is a maximal run of other items. The live list of a dock
// bar is read from the kit's bar array (rows ended by nulls, placeholders
// of bars that left for a mini frame). The functions here work on lists
// only; the DockingManager's CaptureArrangement and DockAtRememberedPlace
// (DockingManager.h) apply them to the dock bars.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

struct DockArrangementItem {
  int32_t nControlID = 0;
  int32_t nKey = -1;
  bool isRowBreak() const { return nControlID == 0; }
};
// Equal control ids and, unless both are row breaks, equal keys.
bool operator==(const DockArrangementItem& a, const DockArrangementItem& b);

using DockArrangement = std::vector<DockArrangementItem>;

constexpr DockArrangementItem kRowBreak{0, -1};

bool ArrangementContains(const DockArrangementItem& item, const DockArrangement& list);
int CountArrangementRows(const DockArrangement& list);
// The saved list around the item's row: the rows before it, the other items
// of its row, the rows after it (row breaks are not copied). A last row
// without its closing row break is left out.
void SplitSavedRows(const DockArrangementItem& item, const DockArrangement& saved,
                    DockArrangement& above, DockArrangement& same, DockArrangement& below);
// The live list around row k: rows before k, row k (into below instead
// when newRow), rows after k.
void SplitLiveRows(int row, bool newRow, const DockArrangement& live, DockArrangement& above,
                   DockArrangement& same, DockArrangement& below);
// For each group, the share of the live group's items that stand in the
// saved group of the same name (1 for an empty live group); summed.
float ScoreRowChoice(const DockArrangement& savedAbove, const DockArrangement& savedSame,
                     const DockArrangement& savedBelow, const DockArrangement& liveAbove,
                     const DockArrangement& liveSame, const DockArrangement& liveBelow);
// The best of the 2r + 1 places (a new row before each row and after the
// last, or joining a row); ties prefer joining. Answers the row; *newRow
// says whether a row of its own is opened before it.
int ChooseArrangementRow(const DockArrangementItem& item, const DockArrangement& live,
                         const DockArrangement& saved, bool* newRow);
// The place within live row k right after the nearest saved predecessor of
// the item (same saved row) that stands in that row; 0 when none does.
int PositionInRow(const DockArrangement& live, const DockArrangement& saved,
                  const DockArrangementItem& item, int row);
// Joins row k at the position (a position past the row's end puts it at
// the end), or, with newRow, opens a row of its own before row k; a new row
// after the last row is appended as a new last row.
void InsertIntoArrangement(const DockArrangementItem& item, DockArrangement& list, int row,
                           int position, bool newRow);
// Second row breaks of a pair and leading row breaks go.
void CleanArrangement(DockArrangement& list);
