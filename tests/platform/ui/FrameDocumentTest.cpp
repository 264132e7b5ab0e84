#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "tests/platform/ui/FrameKitFixture.h"

namespace plat::testing {
namespace {

using FrameDocuments = FrameKit;

TEST_F(FrameDocuments, NewFileMakesDocumentChildAndViewWithInitialUpdate) {
  command(ID_FILE_NEW);
  ASSERT_EQ(songs_->documents().size(), 1u);
  Document* d = songs_->documents().front().get();
  ASSERT_EQ(d->views().size(), 1u);
  View* v = d->views().front();
  EXPECT_EQ(v->parentFrame(), frame_->mdiGetActive());
  EXPECT_EQ(frame_->activeDocument(), d);
  EXPECT_EQ(d->title(), "Song1");
  EXPECT_EQ(windowText(frame_->mdiGetActive()->hwnd()), "Song1");
  EXPECT_EQ(windowText(frame_->hwnd()), "Tonehall - Song1");
  // Closing the child ends the document with its last view.
  SendMessage(frame_->mdiGetActive()->hwnd(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(songs_->documents().empty());
  EXPECT_EQ(windowText(frame_->hwnd()), "Tonehall");
}

TEST_F(FrameDocuments, RecentFilesFillTheMenuAndOpenThroughTheirIds) {
  const auto dir = std::filesystem::current_path() / "frame-recent";
  std::filesystem::create_directories(dir);
  const std::string a = (dir / "a.song").string(), b = (dir / "b & c.song").string();
  std::ofstream(a) << "a";
  std::ofstream(b) << "b";
  HMENU file = GetSubMenu(GetMenu(frame_->hwnd()), 0);
  // Empty: the item keeps its text and is greyed.
  SendMessage(frame_->hwnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0);
  EXPECT_EQ(menuString(file, ID_FILE_MRU_FILE1, MF_BYCOMMAND), "Recent File");
  EXPECT_EQ(GetMenuState(file, ID_FILE_MRU_FILE1, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
  const std::string gone = (dir / "gone.song").string();
  for (const std::string& p : {gone, a, b, a}) recent_.add(p);
  ASSERT_EQ(recent_.count(), 3);
  EXPECT_EQ(recent_[0], a);
  SendMessage(frame_->hwnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0);
  EXPECT_EQ(menuString(file, ID_FILE_MRU_FILE1, MF_BYCOMMAND), "&1 " + recent_.displayName(0));
  EXPECT_EQ(GetMenuState(file, ID_FILE_MRU_FILE1 + 2, MF_BYCOMMAND) & MF_GRAYED, 0u);
  EXPECT_NE(recent_.displayName(1).find("b && c.song"), std::string::npos);
  // A second update does not add the entries twice.
  int items = GetMenuItemCount(file);
  SendMessage(frame_->hwnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0);
  EXPECT_EQ(GetMenuItemCount(file), items);
  // The second entry opens; the third, missing, leaves the list.
  command(ID_FILE_MRU_FILE1 + 1);
  ASSERT_EQ(songs_->documents().size(), 1u);
  EXPECT_EQ(songs_->documents().front()->pathName(), b);
  EXPECT_EQ(recent_[0], b);
  command(ID_FILE_MRU_FILE1 + 2);
  EXPECT_EQ(recent_.count(), 2);
  EXPECT_EQ(songs_->documents().size(), 1u);
  // A manager without templates shows the entries greyed, tries nothing
  // and keeps the entry.
  DocumentManager bare;
  bare.setRecentFileList(&recent_);
  int at = 0;
  while (at < GetMenuItemCount(file) && GetMenuItemID(file, at) != ID_FILE_MRU_FILE1) ++at;
  MenuCommandUi first(file, at);
  ASSERT_EQ(first.id(), ID_FILE_MRU_FILE1);
  first.doUpdate(&bare, true);
  EXPECT_FALSE(first.enabled());
  EXPECT_EQ(menuString(file, ID_FILE_MRU_FILE1, MF_BYCOMMAND), "&1 " + recent_.displayName(0));
  bare.onCmdMsg(ID_FILE_MRU_FILE1, CN_COMMAND, nullptr);
  EXPECT_EQ(recent_.count(), 2);
  std::filesystem::remove_all(dir);
}

TEST(FrameRecentFiles, ReadAndWriteThroughTheAccessorsAndShortenLongPaths) {
  std::map<std::string, std::string> profile = {{"Recent File List/File1", "/songs/one.song"},
                                                {"Recent File List/File3", "/songs/three.song"},
                                                {"Other/File2", "/no.song"}};
  RecentFileList list(ID_FILE_MRU_FILE1, "Recent File List", "File%d", 4, 24);
  list.readList([&](const std::string& s, const std::string& k) { return profile[s + "/" + k]; });
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list[1], "/songs/three.song");
  list.add("/a/very/long/folder/name/that/goes/on/mix.song");
  EXPECT_EQ(list.displayName(0), "/a/.../mix.song");
  for (int i = 0; i < 5; ++i) list.add("/s/" + std::to_string(i) + ".song");
  EXPECT_EQ(list.count(), 4);
  EXPECT_EQ(list[0], "/s/4.song");
  std::map<std::string, std::string> written;
  list.writeList([&](const std::string& s, const std::string& k, const std::string& v) {
    written[s + "/" + k] = v;
  });
  EXPECT_EQ(written.size(), 4u);
  EXPECT_EQ(written["Recent File List/File1"], "/s/4.song");
  EXPECT_EQ(written["Recent File List/File4"], "/s/1.song");
}

}  // namespace
}  // namespace plat::testing
