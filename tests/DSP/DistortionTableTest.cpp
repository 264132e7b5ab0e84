#include "DSP/DistortionTable.h"

#include <gtest/gtest.h>

#include "core/Memory.h"

namespace {

struct TableOwner {
  DistortionParams params;
  ~TableOwner() { ReleaseDistortionTable(params.table); }
};

TEST(DistortionTable, FullDriveAtZeroDecibelsIsLinearThenHeldAtTheKnee) {
  TableOwner t;
  t.params.drive = 100;
  t.params.level = 0;
  BuildDistortionTable(&t.params);
  ASSERT_NE(t.params.table, nullptr);
  EXPECT_EQ(t.params.table->refCount, 1);
  const int16_t* e = t.params.table->entries;
  for (int i = 0; i <= 3275; ++i) ASSERT_EQ(e[i], 10 * i) << "entry " << i;
  // The knee overwrites the linear 32760 at the truncated knee point.
  EXPECT_EQ(e[3276], 32763);
  for (int i = 3277; i < kDistortionTableEntries; ++i) ASSERT_EQ(e[i], 32767) << "entry " << i;
}

TEST(DistortionTable, LastEntryIsComputedAfterOtherSettings) {
  // A negative drive fills the last entry with 32766; a later positive drive
  // must not leave that value behind.
  TableOwner t;
  t.params.drive = -100;
  BuildDistortionTable(&t.params);
  ASSERT_NE(t.params.table, nullptr);
  EXPECT_EQ(t.params.table->entries[32767], 32766);
  t.params.drive = 100;
  BuildDistortionTable(&t.params);
  EXPECT_EQ(t.params.table->entries[32767], 32767);
  // A soft drive whose curve stays below full scale: the last entry follows
  // the curve, continuing the entries below it.
  t.params.drive = 10;
  t.params.level = -40;
  BuildDistortionTable(&t.params);
  const int16_t* e = t.params.table->entries;
  EXPECT_GT(e[32767], e[32766] - 2);
  EXPECT_LE(e[32767] - e[32766], 2);
  EXPECT_LT(e[32767], 32767);
}

TEST(DistortionTable, FullNegativeDriveIsTheSquare) {
  TableOwner t;
  t.params.drive = -100;
  BuildDistortionTable(&t.params);
  ASSERT_NE(t.params.table, nullptr);
  for (int i = 0; i < kDistortionTableEntries; ++i)
    ASSERT_EQ(t.params.table->entries[i], static_cast<int16_t>((int64_t{i} * i) / 32768)) << i;
}

TEST(DistortionTable, ZeroDriveFreesTheTable) {
  const int64_t before = MemTypeBytes(kDistortionTableMemType);
  DistortionParams p;
  p.drive = 50;
  BuildDistortionTable(&p);
  ASSERT_NE(p.table, nullptr);
  EXPECT_EQ(MemTypeBytes(kDistortionTableMemType), before + 65540);
  p.drive = 0;
  BuildDistortionTable(&p);
  EXPECT_EQ(p.table, nullptr);
  EXPECT_EQ(MemTypeBytes(kDistortionTableMemType), before);
  BuildDistortionTable(nullptr);  // does nothing
}

TEST(DistortionTable, ReleasingASharedBlockOnlyLowersItsCount) {
  const int64_t before = MemTypeBytes(kDistortionTableMemType);
  DistortionParams p;
  p.drive = 30;
  BuildDistortionTable(&p);
  ASSERT_NE(p.table, nullptr);
  p.table->refCount = 2;
  ReleaseDistortionTable(p.table);
  EXPECT_EQ(p.table->refCount, 1);
  EXPECT_EQ(MemTypeBytes(kDistortionTableMemType), before + 65540);
  ReleaseDistortionTable(p.table);
  EXPECT_EQ(MemTypeBytes(kDistortionTableMemType), before);
  ReleaseDistortionTable(nullptr);
}

TEST(DistortionTable, ExtremeSettingsStayInsideTheTable) {
  // Values from a damaged effect record: no undefined arithmetic (the
  // sanitizers watch), every entry written.
  const int cases[][2] = {{2147483647, 0},  {-2147483647 - 1, 0}, {1, 2147483647},
                          {1, -2147483647}, {100000, 900},        {-32768, -900}};
  for (const auto& c : cases) {
    TableOwner t;
    t.params.drive = c[0];
    t.params.level = c[1];
    BuildDistortionTable(&t.params);
    ASSERT_NE(t.params.table, nullptr) << c[0] << " " << c[1];
  }
}

}  // namespace
