// The library's start-up settings, its INI file cache, the value parsers
// and the window helpers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "RIRIDLibraries/ririd/Source/CQVLibraryDefaults.h"

namespace fs = std::filesystem;

namespace {

class TempFolder {
 public:
  TempFolder() {
    path_ = fs::temp_directory_path() / ("ririd-utils-" + std::to_string(::getpid()));
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string write(const std::string& name, const std::string& text) const {
    const fs::path p = path_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void resetLibrary() {
  SetDialogFontMode(0);
  SetDialogFont("Tahoma", 8);
  SetUseJoystick(false);
  GetGUIUtils().ClearIniCache();
  GetGUIUtils().SetIniCacheLimit(kIniCacheDefaultLimit);
}

TEST(GUILibrarySettings, StartUpReadsTheLibrarySection) {
  TempFolder dir;
  struct Case {
    const char* name;
    const char* text;
    int mode;
    const char* face;
    int size;
    bool joystick;
  };
  const Case cases[] = {
      {"no forcefont ignores asianfont", "[library]\nasianfont=MS Gothic\nasianfontsize=9\n", 0,
       "Tahoma", 8, false},
      {"-1 switches substitution off", "[library]\nforcefont=-1\n", -1, "Tahoma", 8, false},
      {"1 switches it on, with the face", "[library]\nforcefont=1\nasianfont=DejaVu Sans\n", 1,
       "DejaVu Sans", 8, false},
      {"the face's size", "[library]\nforcefont=1\nasianfont=A\nasianfontsize=11\n", 1, "A", 11,
       false},
      {"useJoystick 2 stays off", "[library]\nuseJoystick=2\n", 0, "Tahoma", 8, false},
      {"useJoystick 1 switches it on", "[library]\nuseJoystick=1\n", 0, "Tahoma", 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetLibrary();
    dir.write("v8_style.ini", c.text);
    EXPECT_TRUE(InitGUILibrary((dir.path().string() + "/").c_str(), "v8_style.ini", 12, 1));
    EXPECT_EQ(GetDialogFontMode(), c.mode);
    EXPECT_EQ(GetDialogFontFace(), c.face);
    EXPECT_EQ(GetDialogFontSize(), c.size);
    EXPECT_EQ(GetUseJoystick(), c.joystick);
    EXPECT_EQ(GetLibraryFlags() & ~QVLIB_FLG_JOYSTICK, 12u);
    EXPECT_EQ(GetDefaultCharSet(), 1);
  }
  resetLibrary();
  // Backslashes and case of the program's file name are mapped; a missing
  // file answers FALSE and keeps the defaults.
  fs::create_directories(dir.path() / "ririd.4.0");
  dir.write("ririd.4.0/v8_style.ini", "[library]\nforcefont=-1\n");
  EXPECT_TRUE(InitGUILibrary((dir.path().string() + "/").c_str(), "RIRID.4.0\\V8_Style.ini", 12, 1));
  EXPECT_EQ(GetDialogFontMode(), -1);
  resetLibrary();
  EXPECT_FALSE(InitGUILibrary((dir.path().string() + "/").c_str(), "missing.ini", 12, 1));
  EXPECT_EQ(GetDialogFontMode(), 0);
  EXPECT_TRUE(InitGUILibrary("", "", 12, 1));
}

TEST(GUILibrarySettings, SubstitutionFollowsTheMode) {
  resetLibrary();
  plat::DialogTemplate source;
  source.fontFace = "Tahoma";
  source.fontPoints = 8;
  source.items.push_back({"Static", 5, "x", 0, 0, {1, 2, 3, 4}});
  SetDialogFont("DejaVu Sans", 10);
  const char name[] = "100";
  for (int mode : {-1, 1}) {
    SetDialogFontMode(mode);
    const char* templateName = name;
    plat::DialogTemplate copy;
    void* init = &copy;
    const bool done = SubstituteDialogFont(templateName, &source, &copy, init);
    EXPECT_EQ(done, mode == 1);
    if (done) {
      EXPECT_EQ(copy.fontFace, "DejaVu Sans");
      EXPECT_EQ(copy.fontPoints, 10);
      EXPECT_EQ(copy.items.size(), 1u);
      EXPECT_EQ(templateName, nullptr);
      EXPECT_EQ(init, nullptr);
    } else {
      EXPECT_EQ(templateName, name);
    }
  }
  EXPECT_FALSE(IsFontUsable("Orvanta Corpid"));
  EXPECT_TRUE(IsFontUsable("Tahoma"));
  resetLibrary();
}

// A file whose reader the cache estimates at roughly `kb` kilobytes.
std::string bigIni(int kb) {
  std::string text = "[s]\n";
  const std::string value(100, 'v');
  for (int i = 0; i < kb * 1024 / 120; ++i) text += "key" + std::to_string(i) + "=" + value + "\n";
  return text;
}

TEST(IniFileCache, OneReaderPerPathInAnyCase) {
  resetLibrary();
  TempFolder dir;
  const std::string p = dir.write("Skin.ini", "[a]\nk=1\n");
  CQVGUIUtils& u = GetGUIUtils();
  CQVIniFileReader* first = u.OpenIniFile(p.c_str(), false, false);
  ASSERT_NE(first, nullptr);
  std::string upper = p;
  upper.replace(upper.size() - 8, 8, "SKIN.INI");
  EXPECT_EQ(u.OpenIniFile(upper.c_str(), false, false), first);
  EXPECT_EQ(u.IniRecords().size(), 1u);
  EXPECT_EQ(u.OpenIniFile((dir.path() / "none.ini").string().c_str(), false, false), nullptr);
  EXPECT_EQ(u.IniRecords().size(), 1u);
  EXPECT_FALSE(u.SetIniCacheLimit(0x7FFFF));
  EXPECT_EQ(u.GetIniCacheLimit(), kIniCacheDefaultLimit);
  EXPECT_TRUE(u.SetIniCacheLimit(0x100000));
  EXPECT_EQ(u.GetIniCacheLimit(), 0x100000u);  // the new limit is kept
  resetLibrary();
}

TEST(IniFileCache, ReloadAndTrimNeverFreeAReaderInUse) {
  resetLibrary();
  TempFolder dir;
  CQVGUIUtils& u = GetGUIUtils();
  std::vector<std::string> paths;
  for (int i = 0; i < 6; ++i) paths.push_back(dir.write("f" + std::to_string(i) + ".ini", bigIni(110)));

  CQVIniFileReader* inUse = u.OpenIniFile(paths[0].c_str(), false, false);
  ASSERT_NE(inUse, nullptr);
  ASSERT_GT(inUse->GetMemoryEstimate(), 90u * 1024);
  EXPECT_TRUE(u.SetReaderInUse(inUse, true));
  std::shared_ptr<CQVIniFileReader> shared = u.OpenIniFileShared(paths[1].c_str(), false, false);
  for (int i = 2; i < 6; ++i) ASSERT_NE(u.OpenIniFile(paths[i].c_str(), false, false), nullptr);

  // Six readers of ~110 KB exceed 512 KB: the last open trimmed the oldest
  // free readers, never the one in use nor the shared one.
  auto cached = [&](const std::string& p) {
    for (const auto& r : u.IniRecords())
      if (r.path == p) return true;
    return false;
  };
  EXPECT_TRUE(cached(paths[0]));
  EXPECT_TRUE(cached(paths[1]));
  EXPECT_FALSE(cached(paths[2]));
  EXPECT_TRUE(cached(paths[5]));

  // An explicit trim to 80 % of 512 KB keeps both, whatever the target.
  EXPECT_TRUE(u.TrimIniCache(kIniCacheDefaultLimit * 8 / 10));
  EXPECT_TRUE(cached(paths[0]));
  EXPECT_TRUE(cached(paths[1]));
  EXPECT_LE(u.GetIniCacheUsage() - 6 * 40, kIniCacheDefaultLimit);

  // A reload while the old reader is in use: a new reader in the cache, the
  // old one still readable (AddressSanitizer would stop a freed one here).
  CQVIniFileReader* fresh = u.OpenIniFile(paths[0].c_str(), true, false);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, inUse);
  char buffer[512];
  EXPECT_GT(inUse->GetString("s", "key1", "", buffer, sizeof buffer), 0);
  EXPECT_EQ(std::string(buffer).size(), 100u);
  EXPECT_TRUE(u.SetReaderInUse(inUse, false));  // its use ends: now it goes
  EXPECT_FALSE(u.SetReaderInUse(inUse, false));

  u.ClearIniCache();
  EXPECT_GT(shared->GetString("s", "key2", "", buffer, sizeof buffer), 0);
  EXPECT_EQ(u.IniRecords().size(), 0u);
  resetLibrary();
}

TEST(ValueParsers, TableOfTexts) {
  struct RectCase {
    const char* text;
    int v[4];
  };
  const RectCase rects[] = {
      {"5", {5, 0, 0, 0}},        {"1 2 3 4", {1, 2, 3, 4}},     {"1,2,3,4", {1, 2, 3, 4}},
      {"1, 2, 3, 4", {1, 2, 3, 4}}, {"-1,-2 x 3", {-1, -2, 3, 0}}, {"", {0, 0, 0, 0}},
  };
  for (const auto& c : rects) {
    SCOPED_TRACE(c.text);
    int out[4] = {9, 9, 9, 9};
    ParseRect(c.text, out);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.v[i]);
  }
  struct ColorCase {
    const char* text;
    plat::ColorRef c;
  };
  const ColorCase colors[] = {
      {"300 0 0", plat::RGB(44, 0, 0)},
      {"255 0 0", plat::RGB(255, 0, 0)},
      {"255,128,0", plat::RGB(255, 128, 0)},
      {"1", plat::RGB(1, 0, 0)},
  };
  for (const auto& c : colors) {
    SCOPED_TRACE(c.text);
    plat::ColorRef out = 0xFFFFFF;
    ParseColor(c.text, &out);
    EXPECT_EQ(out, c.c);
  }
  std::vector<CQVRegionPoint> points;
  EXPECT_EQ(ParseRegionPoints("(10, 0, 0, 0); (-1, 5, 12, 0)", &points), 2);
  EXPECT_EQ(points[1], (CQVRegionPoint{-1, 5, 12, 0}));
  EXPECT_EQ(ParseRegionPoints("1 2 3 4 5 6 7 8", &points), 2);  // the last number ends the text
  EXPECT_EQ(points[1].bottom, 8);
  EXPECT_EQ(ParseRegionPoints("1 2 3 4 5 6", &points), 1);  // an incomplete group is dropped
  std::vector<plat::Point> resolved;
  ParseRegionPoints("(10, 0, 0, 0); (-1, 5, 12, 0)", &points);
  EXPECT_EQ(ResolveRegionPoints(&resolved, points, {100, 200, 300, 400}), 2);
  EXPECT_EQ(resolved[0], (plat::Point{110, 200}));
  EXPECT_EQ(resolved[1], (plat::Point{288, 205}));

  EXPECT_EQ(ParseFlags("RIRID_LEFT | RIRID_BOTTOM", 77), RIRID_LEFT | RIRID_BOTTOM);
  char field[16];
  EXPECT_TRUE(ExtractField("a;bb;c", field, sizeof field, ";", 2));
  EXPECT_STREQ(field, "bb");
  EXPECT_FALSE(ExtractField("a;bb;c", field, sizeof field, ";", 4));
  EXPECT_FALSE(ExtractField("abc", field, sizeof field, ";", 1));
  int n = 0;
  EXPECT_TRUE(ExtractIntField("4|-17", &n, "|", 2));
  EXPECT_EQ(n, -17);
  std::string longest;
  LongestToken(longest, "ab cde fgh", " ");
  EXPECT_EQ(longest, "cde");
  EXPECT_EQ(RoundToInt(-2.5), -3);
  EXPECT_EQ(RoundToInt(2.5), 3);
  EXPECT_EQ(RoundToInt(2.49), 2);
}

TEST(ValueParsers, ReadersFallBackAndCombineOptions) {
  CQVIniFileReader r;
  const std::string text =
      "[c]\nrect=1,2,3,4\ncolor=0 255 0\nint=12abc\noptions=RIRID_LEFT|RIRID_TOP\n"
      "optionsToAdd=RIRID_RIGHT\noptionsToRemove=RIRID_TOP\n[d]\noptionsToRemove=RIRID_LEFT\n";
  ASSERT_TRUE(r.LoadFromMemory(text.c_str(), text.size()));
  plat::Rect rect;
  const plat::Rect def{7, 7, 7, 7};
  EXPECT_TRUE(ReadRectValue(&r, "c", "rect", &rect, &def));
  EXPECT_EQ(rect, (plat::Rect{1, 2, 3, 4}));
  EXPECT_FALSE(ReadRectValue(&r, "c", "none", &rect, &def));
  EXPECT_EQ(rect, def);
  EXPECT_FALSE(ReadRectValue(nullptr, "c", "rect", &rect, &def));
  plat::Point pt;
  EXPECT_TRUE(ReadPointValue(&r, "c", "rect", &pt, nullptr));
  EXPECT_EQ(pt, (plat::Point{1, 2}));
  EXPECT_EQ(ReadColorValue(&r, "c", "color", 5), plat::RGB(0, 255, 0));
  EXPECT_EQ(ReadColorValue(&r, "c", "none", 5), 5u);
  EXPECT_EQ(ReadIntValue(&r, "c", "int", 3), 12);
  EXPECT_EQ(ReadIntValue(&r, "c", "none", 3), 3);
  EXPECT_EQ(ReadOptionsValue(&r, "c", "options", "optionsToAdd", "optionsToRemove", 0x100),
            RIRID_LEFT | RIRID_RIGHT);
  EXPECT_EQ(ReadOptionsValue(&r, "d", "options", "optionsToAdd", "optionsToRemove",
                             RIRID_LEFT | RIRID_SIZEX),
            RIRID_SIZEX);
  EXPECT_EQ(ReadFlagsValue(&r, "d", "none", 0x42), 0x42u);
}

TEST(ValueParsers, ImageRectangles) {
  CQV_DIB dib;
  ASSERT_TRUE(dib.Create(20, 10, 32, 0));
  plat::Rect inverted{15, 8, 5, 2};
  plat::Rect out{};
  EXPECT_TRUE(ValidateImageRect(&out, &dib, &inverted));
  EXPECT_EQ(out, (plat::Rect{5, 2, 15, 8}));
  plat::Rect outside{0, 0, 21, 10};
  EXPECT_FALSE(IsRectInsideImage(&dib, &outside));
  plat::Rect empty{3, 3, 3, 9};
  EXPECT_FALSE(IsRectInsideImage(&dib, &empty));
  EXPECT_FALSE(IsRectInsideImage(nullptr, &out));
}

class WindowHelpers : public ::testing::Test {
 protected:
  void SetUp() override { plat::setMessageClock(&clock_); }
  void TearDown() override {
    plat::resetWindowSystemForTesting();
    plat::setMessageClock(nullptr);
  }
  plat::ManualClock clock_;
};

TEST_F(WindowHelpers, FreeIdsAndAlignment) {
  using namespace plat;
  HWND dlg = CreateWindowEx(0, "#32770", "d", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr, 0);
  CreateWindowEx(0, "Static", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, dlg, 101);
  HWND ref = CreateWindowEx(0, "Static", "", WS_CHILD | WS_VISIBLE, 50, 60, 100, 20, dlg, 102);
  EXPECT_EQ(FindFreeDlgCtrlId(dlg), 103);
  HWND w = CreateWindowEx(0, "Static", "", WS_CHILD | WS_VISIBLE, 0, 0, 30, 10, dlg, 103);
  EXPECT_EQ(FindFreeDlgCtrlId(dlg), 104);

  // The left edge to the reference's right plus 5, the top to its bottom.
  const Point offset{5, 2};
  EXPECT_TRUE(AlignToWindow(w, ref, RIRID_RIGHT | RIRID_BOTTOM, RIRID_LEFT | RIRID_TOP, false,
                            &offset));
  Rect r;
  GetWindowRect(w, &r);
  Point tl{r.left, r.top};
  ScreenToClient(dlg, &tl);
  EXPECT_EQ(tl, (Point{155, 82}));
  EXPECT_EQ(r.width(), 30);
  // With resize only the named edge moves: the left edge to the reference's left.
  EXPECT_TRUE(AlignToWindow(w, ref, RIRID_LEFT, RIRID_LEFT, true, nullptr));
  GetWindowRect(w, &r);
  Point br{r.right, r.bottom};
  ScreenToClient(dlg, &br);
  EXPECT_EQ(br.x, 185);
  EXPECT_EQ(r.width(), 135);
  EXPECT_FALSE(AlignToWindow(w, nullptr, RIRID_LEFT, RIRID_LEFT, false, nullptr));

  std::string text;
  EXPECT_EQ(GetWindowTextChecked(nullptr, &text), -1);
  EXPECT_TRUE(SetWindowTextChecked(w, "abc"));
  EXPECT_EQ(GetWindowTextChecked(w, &text), 3);
  EXPECT_TRUE(IsControlEnabled(w));
  EnableWindow(w, false);
  EXPECT_FALSE(IsControlEnabled(w));
  const int ids[] = {101, 102, 0};
  EXPECT_TRUE(ShowDlgItems(dlg, SW_HIDE, ids));
  EXPECT_FALSE(IsWindowVisible(ref));
}

TEST(RegionsFromImages, RunsOfOpaquePixels) {
  // Magenta key; a 6 x 3 picture with runs per row.
  CQV_DIB dib;
  ASSERT_TRUE(dib.Create(6, 3, 24, 0));
  const char* rows[] = {"..XX..", "XXXXXX", "X.X..X"};
  for (int y = 0; y < 3; ++y) {
    uint8_t* p = dib.GetRow(y);
    for (int x = 0; x < 6; ++x) {
      const bool opaque = rows[y][x] == 'X';
      p[3 * x] = opaque ? 20 : 0xFF;
      p[3 * x + 1] = opaque ? 40 : 0x08;  // within the tolerance of magenta
      p[3 * x + 2] = opaque ? 60 : 0xF0;
    }
  }
  const plat::Rect all{0, 0, 6, 3};
  for (bool byRows : {true, false}) {
    plat::Region region;
    ASSERT_TRUE(CreateRegionFromImage(&region, &dib, &all, plat::RGB(255, 0, 255),
                                      plat::RGB(0x14, 0x14, 0x14), byRows));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 6; ++x) EXPECT_EQ(region.contains({x, y}), rows[y][x] == 'X') << x << y;
  }
  plat::Region region;
  const plat::Rect tooWide{0, 0, 7, 3};
  EXPECT_FALSE(CreateRegionFromImage(&region, &dib, &tooWide, 0, 0, true));
}

// The skin generator's keyed shape, read by netpbm: every pixel that is not
// magenta lies in the region built from the picture, and no other.
TEST(RegionsFromImages, TheGeneratedShapeMatchesItsNetpbmDump) {
  const fs::path file =
      fs::path(CORVADYNE_TEST_RESOURCE_DIR) / "bitmaps" / "ririd.4.0" / "v8_style_shape.bmp";
  ASSERT_TRUE(fs::exists(file)) << "the build draws the skin first";
  const std::string command = "bmptopnm '" + file.string() + "' 2>/dev/null | pnmtoplainpnm";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char magic[3] = {};
  int w = 0, h = 0, maxval = 0;
  ASSERT_EQ(std::fscanf(pipe, "%2s %d %d %d", magic, &w, &h, &maxval), 4);
  ASSERT_STREQ(magic, "P3");
  std::vector<bool> opaque;
  for (int i = 0; i < w * h; ++i) {
    int r = 0, g = 0, b = 0;
    ASSERT_EQ(std::fscanf(pipe, "%d %d %d", &r, &g, &b), 3);
    opaque.push_back(!(r == 255 && g == 0 && b == 255));
  }
  ::pclose(pipe);

  CQV_DIB dib;
  ASSERT_TRUE(dib.LoadFromFile(file.c_str()));
  ASSERT_EQ(dib.GetWidth(), w);
  ASSERT_EQ(dib.GetAbsHeight(), h);
  const plat::Rect all{0, 0, w, h};
  plat::Region region;
  ASSERT_TRUE(CreateRegionFromImage(&region, &dib, &all, plat::RGB(255, 0, 255), 0, true));
  int mismatches = 0, inside = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool in = region.contains({x, y});
      inside += in;
      if (in != opaque[static_cast<size_t>(y * w + x)]) ++mismatches;
    }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(inside, w * h / 2);  // a real shape, not an empty or full one
  EXPECT_LT(inside, w * h);

  // The window shape drawn at the picture's size is the same region; with
  // borders the inner part is taken whole and only the strips are scanned.
  tagsRIRIDGenericOptions settings;
  plat::Region window;
  ASSERT_TRUE(CreateWindowRegion(&window, &all, nullptr, &dib, settings, plat::RGB(255, 0, 255),
                                 0));
  EXPECT_EQ(window, region);
  const plat::Rect borders{16, 30, 16, 16};
  plat::Region framed;
  ASSERT_TRUE(CreateWindowRegion(&framed, &all, &borders, &dib, settings, plat::RGB(255, 0, 255),
                                 0));
  EXPECT_EQ(framed, plat::Region::combine(region, plat::Region::fromRect({16, 30, w - 16, h - 16}),
                                          plat::RegionOp::Or));

  // A damaged picture does not load, and an empty one makes no region.
  TempFolder dir;
  const std::string broken = dir.write("broken.bmp", "BM\x10\x00\x00\x00garbage");
  CQV_DIB damaged;
  EXPECT_FALSE(damaged.LoadFromFile(broken.c_str()));
  plat::Region none;
  EXPECT_FALSE(CreateRegionFromImage(&none, &damaged, &all, 0, 0, true));
  EXPECT_TRUE(none.empty());
}

TEST(GUILibrarySettings, TheProgramsSettingsFileLoads) {
  resetLibrary();
  EXPECT_TRUE(InstallGUILibrary());
  EXPECT_EQ(GetDialogFontMode(), 0);
  EXPECT_EQ(GetDialogFontFace(), "DejaVu Sans");
  EXPECT_EQ(GetDialogFontSize(), 9);
  EXPECT_EQ(GetLibraryFlags(), 12u);
  // The numeric edits drag with the program's cursors.
  uint16_t cursors[3];
  GetDefaultEditCursors(cursors);
  EXPECT_EQ(cursors[0], plat::kCursorVerticalDrag);
  EXPECT_EQ(cursors[1], plat::kCursorVerticalDragCtrl);
  EXPECT_EQ(cursors[2], plat::kCursorVerticalDragShift);
  SetDefaultEditCursors(0xFFFF, 0xFFFF, 0xFFFF);
  resetLibrary();
}

}  // namespace
