// Value tables: the MIDI note names as the program's note edits use them.
#include <gtest/gtest.h>

#include <string>

#include "RIRIDLibraries/ririd/Source/QVValueTable.h"

namespace {

CQVValueTable midiNotes() {
  static const char* const names[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                      "F#", "G",  "G#", "A",  "A#", "B"};
  CQVValueTable t;
  for (int n = 0; n < 128; ++n) {
    CQVValueTable::Entry e{static_cast<double>(n),
                           std::string(names[n % 12]) + std::to_string(n / 12 - 2)};
    t.AddEntry(&e);
  }
  return t;
}

}  // namespace

TEST(ValueTable, MapsNumbersAndNamesBothWays) {
  const CQVValueTable t = midiNotes();
  struct Case {
    bool toDisplay;
    const char* in;
    bool ok;
    const char* out;
  } cases[] = {
      {true, "60", true, "60 C3"},     {true, "60.0", true, "60 C3"}, {true, "60.5", false, "60.5"},
      {true, "128", false, "128"},     {true, "", false, ""},         {true, "abc", false, "abc"},
      {false, "C3", true, "60"},       {false, "c3", true, "60"},     {false, "60 C3", true, "60"},
      {false, "60.4", true, "60"},     {false, "Foo", false, "Foo"},  {false, "", false, ""},
      {false, "  G#-1 x", true, "20"},
  };
  for (const auto& c : cases) {
    std::string text = c.in;
    const bool ok = c.toDisplay ? t.ValueToDisplayText(text) : t.DisplayTextToValueText(text);
    EXPECT_EQ(ok, c.ok) << c.in;
    EXPECT_EQ(text, c.out) << c.in;
  }
}

TEST(ValueTable, FormatsAndFirstEntryWins) {
  CQVValueTable t = midiNotes();
  EXPECT_TRUE(t.SetFormats("<STR>", nullptr));
  std::string text = "61";
  EXPECT_TRUE(t.ValueToDisplayText(text));
  EXPECT_EQ(text, "C#3");
  EXPECT_TRUE(t.DisplayTextToValueText(text));
  EXPECT_EQ(text, "61");

  t.SetFormats("fixed", "%.1f");
  text = "1";
  EXPECT_TRUE(t.ValueToDisplayText(text));
  EXPECT_EQ(text, "fixed");
  text = "c#3";
  EXPECT_TRUE(t.DisplayTextToValueText(text));
  EXPECT_EQ(text, "61.0");

  // A number format that does not take exactly one double is refused.
  t.SetFormats(nullptr, "%s %d");
  text = "5";
  EXPECT_TRUE(t.DisplayTextToValueText(text));
  EXPECT_EQ(text, "5.0");

  CQVValueTable::Entry duplicate{60.0, "Middle"};
  t.AddEntry(&duplicate);
  EXPECT_EQ(t.FindByValue(60.0)->text, "C3");
  EXPECT_EQ(t.FindByText("middle")->value, 60.0);
  EXPECT_FALSE(t.AddEntry(nullptr));
}
