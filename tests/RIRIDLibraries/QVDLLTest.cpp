// The run-time library binder.
#include <gtest/gtest.h>

#include "RIRIDLibraries/ririd/Source/QVDLL.h"

TEST(DllLoader, MissingLibraryGivesNullForEveryName) {
  CQVDLL missing("NoSuchLibrary4711.DLL");
  EXPECT_FALSE(missing.IsLoaded());
  EXPECT_EQ(missing.GetProc("SetMenuInfo"), nullptr);
  EXPECT_EQ(missing.GetProc(nullptr), nullptr);
  CQVDLL unnamed(nullptr);
  EXPECT_EQ(unnamed.GetProc("anything"), nullptr);
}

TEST(DllLoader, FindsExportsOfALoadedLibrary) {
  CQVDLL zlib("z.dll");  // the compression library every build links
  ASSERT_TRUE(zlib.IsLoaded());
  EXPECT_NE(zlib.GetProc("zlibVersion"), nullptr);
  EXPECT_EQ(zlib.GetProc("NoSuchExport"), nullptr);
}
