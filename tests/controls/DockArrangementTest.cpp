#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "controls/DockArrangement.h"

namespace {

// "A B | C |": letters are manager bars (739, letter), "|" a row break.
DockArrangement parse(const std::string& text) {
  DockArrangement out;
  std::istringstream in(text);
  std::string token;
  while (in >> token) {
    if (token == "|")
      out.push_back(kRowBreak);
    else
      out.push_back({739, token[0] - 'A' + 1});
  }
  return out;
}

std::string show(const DockArrangement& list) {
  std::string out;
  for (const DockArrangementItem& it : list) {
    if (!out.empty()) out += ' ';
    if (it.isRowBreak())
      out += '|';
    else
      out += static_cast<char>('A' + it.nKey - 1);
  }
  return out;
}

DockArrangementItem bar(char c) { return {739, c - 'A' + 1}; }

TEST(DockArrangement, ItemsAreEqualByIdAndKeyAndEveryRowBreakIsEqual) {
  EXPECT_TRUE((DockArrangementItem{0, 5} == DockArrangementItem{0, -1}));
  EXPECT_TRUE((DockArrangementItem{739, 2} == DockArrangementItem{739, 2}));
  EXPECT_FALSE((DockArrangementItem{739, 2} == DockArrangementItem{739, 3}));
  EXPECT_FALSE((DockArrangementItem{739, 2} == DockArrangementItem{660, 2}));
  EXPECT_TRUE(ArrangementContains(bar('B'), parse("A B | C |")));
  EXPECT_FALSE(ArrangementContains(bar('D'), parse("A B | C |")));
}

TEST(DockArrangement, RowsAreCountedAsRunsBetweenBreaks) {
  const struct {
    const char* list;
    int rows;
  } cases[] = {{"", 0},        {"|", 0},         {"| |", 0},      {"A", 1},
               {"| A B |", 1}, {"A | | B |", 2}, {"A | B | C", 3}};
  for (const auto& c : cases) EXPECT_EQ(CountArrangementRows(parse(c.list)), c.rows) << c.list;
}

TEST(DockArrangement, SavedRowsSplitAroundTheItemAndAnOpenLastRowIsNotFlushed) {
  DockArrangement above, same, below;
  SplitSavedRows(bar('C'), parse("A | B C D | E | F"), above, same, below);
  EXPECT_EQ(show(above), "A");
  EXPECT_EQ(show(same), "B D");
  EXPECT_EQ(show(below), "E");  // F has no closing row break
}

TEST(DockArrangement, LiveRowsSplitByRowAndNewRow) {
  DockArrangement above, same, below;
  SplitLiveRows(1, false, parse("| A | B C | D |"), above, same, below);
  EXPECT_EQ(show(above), "A");
  EXPECT_EQ(show(same), "B C");
  EXPECT_EQ(show(below), "D");
  SplitLiveRows(1, true, parse("| A | B C | D |"), above, same, below);
  EXPECT_EQ(show(same), "");
  EXPECT_EQ(show(below), "B C D");
}

TEST(DockArrangement, ScoreIsTheSharedFractionOfEachLiveGroup) {
  EXPECT_FLOAT_EQ(ScoreRowChoice({}, {}, {}, {}, {}, {}), 3.0f);
  EXPECT_FLOAT_EQ(ScoreRowChoice(parse("A"), parse("B"), {}, parse("A X"), parse("B"), parse("C")),
                  0.5f + 1.0f + 0.0f);
}

TEST(DockArrangement, ClosedMiddleBarReturnsBetweenItsNeighbours) {
  const DockArrangement saved = parse("A B C |");
  const DockArrangement live = parse("| A C |");
  bool newRow = true;
  const int row = ChooseArrangementRow(bar('B'), live, saved, &newRow);
  EXPECT_EQ(row, 0);
  EXPECT_FALSE(newRow);
  const int pos = PositionInRow(live, saved, bar('B'), row);
  EXPECT_EQ(pos, 1);
  DockArrangement list = live;
  InsertIntoArrangement(bar('B'), list, row, pos, newRow);
  CleanArrangement(list);
  EXPECT_EQ(show(list), "A B C |");
}

TEST(DockArrangement, RowWithAllNeighboursGoneGoesToTheBestRowAndTiesJoin) {
  // B sat alone in the middle row between A's and C's rows.
  bool newRow = false;
  int row = ChooseArrangementRow(bar('B'), parse("| A | C |"), parse("A | B | C |"), &newRow);
  EXPECT_EQ(row, 1);
  EXPECT_TRUE(newRow) << "a row of its own between A and C scores 3";
  // B's row neighbours D and E are gone; the rows around it are A's and
  // C's: joining A's row, a new row between, or joining C's row. The new
  // row between scores 3, higher than either join.
  row = ChooseArrangementRow(bar('B'), parse("| A | C |"), parse("A | B D E | C |"), &newRow);
  EXPECT_EQ(row, 1);
  EXPECT_TRUE(newRow);
  // Nothing saved matches: every candidate ties at 2 or less; a join wins a
  // tie with a new row.
  row = ChooseArrangementRow(bar('B'), parse("| X |"), parse("B |"), &newRow);
  EXPECT_FALSE(newRow);
  EXPECT_EQ(row, 0);
}

TEST(DockArrangement, InsertJoinsRowsOpensRowsAndAppendsANewLastRow) {
  const struct {
    const char* list;
    int row, position;
    bool newRow;
    const char* after;
  } cases[] = {
      {"| A C |", 0, 1, false, "| A X C |"},
      {"| A C |", 0, 9, false, "| A C X |"},  // past the end: end of the row
      {"| A | C |", 1, 0, true, "| A | X | C |"},
      {"| A | C |", 0, 0, true, "| X | A | C |"},
      {"| A | C |", 2, 0, true, "| A | C | X |"},  // after the last row
      {"| A | C", 2, 0, true, "| A | C | X |"},
      {"", 0, 0, true, "X |"},
      {"| A |", 3, 0, false, "| A |"},  // row 3 never comes
  };
  for (const auto& c : cases) {
    DockArrangement list = parse(c.list);
    InsertIntoArrangement(bar('X'), list, c.row, c.position, c.newRow);
    EXPECT_EQ(show(list), c.after) << c.list << " row " << c.row;
  }
}

TEST(DockArrangement, PositionFollowsTheNearestSavedPredecessorInTheRow) {
  const DockArrangement saved = parse("A B C D |");
  EXPECT_EQ(PositionInRow(parse("| A B D |"), saved, bar('C'), 0), 2);
  EXPECT_EQ(PositionInRow(parse("| A D |"), saved, bar('C'), 0), 1);
  EXPECT_EQ(PositionInRow(parse("| D |"), saved, bar('C'), 0), 0);
  EXPECT_EQ(PositionInRow(parse("| A B |"), saved, bar('X'), 0), 0);  // never saved
  EXPECT_EQ(PositionInRow(parse("| A B |"), saved, bar('C'), 4), 0);  // no such row
  // A predecessor in an earlier saved row does not count.
  EXPECT_EQ(PositionInRow(parse("| A B |"), parse("A | C |"), bar('C'), 0), 0);
}

TEST(DockArrangement, CleaningDropsLeadingAndDoubledRowBreaks) {
  DockArrangement list = parse("| | A | | B |");
  CleanArrangement(list);
  EXPECT_EQ(show(list), "A | B |");
  list = parse("| |");
  CleanArrangement(list);
  EXPECT_TRUE(list.empty());
}

}  // namespace
