// Document templates, the document manager and the recent-file list.
//
// A multi-document template makes, for a new or opened document, the
// document, an MDI child frame and a view from its three factories, in the
// frame's MDI frame; its resource id names the child's frame menu and
// accelerators (shown while the child is active) and its title.
// createNewFrame is the override point for how the child is made.
//
// The document manager is a command target (put it in the application's
// route): ID_FILE_NEW (57600) makes a new document of the first template,
// ID_FILE_MRU_FILE1..ID_FILE_MRU_LAST (57616..57631) open the recent file
// of that number, and their update handlers fill the menu.
//
// The recent-file list keeps up to its size of paths, the newest first;
// adding a path already there moves it to the front. It reads and writes
// "Recent File List"/"File1".. through the accessors it is given (the
// program passes core's profile functions). In a menu it takes the place
// of the ID_FILE_MRU_FILE1 item: "&1 name" .. with the ids from 57616, each
// name shortened to the display length; with no entries the item stays,
// greyed, with its own text.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/frame/Document.h"
#include "platform/ui/frame/MdiWindows.h"

namespace plat {

class MultiDocTemplate : public CommandTarget {
 public:
  using DocumentFactory = std::function<std::unique_ptr<Document>()>;
  using FrameFactory = std::function<std::unique_ptr<MdiChildWindow>()>;
  using ViewFactory = std::function<std::unique_ptr<View>()>;

  MultiDocTemplate(UINT resourceId, DocumentFactory document, FrameFactory frame, ViewFactory view);
  ~MultiDocTemplate() override;

  UINT resourceId() const { return resourceId_; }
  HMENU menu() const { return menu_; }
  HACCEL accelerators() const { return accel_; }
  // The MDI frame new children go into.
  void setMainFrame(MdiFrameWindow* frame) { mainFrame_ = frame; }

  // Null path: a new document (onNewDocument); otherwise onOpenDocument.
  // Null when the document refuses or a window cannot be made (nothing is
  // left behind).
  virtual Document* openDocumentFile(const char* path, bool makeVisible = true);
  // Makes the child frame and its view for the document.
  virtual MdiChildWindow* createNewFrame(Document* document, FrameWindow* other);
  // Sends the views WM_INITIALUPDATE, activates the view and shows the frame.
  void initialUpdateFrame(FrameWindow* frame, Document* document, bool makeVisible = true);

  const std::vector<std::unique_ptr<Document>>& documents() const { return documents_; }
  // The document's frames are gone; the template deletes the document.
  void removeDocument(Document* document);
  // The frame of a child the template made (its view's frame).
  MdiChildWindow* frameOf(Document* document) const;
  MdiFrameWindow* mainFrame() const { return mainFrame_; }

 protected:
  // What createNewFrame does, with the child's style, frame menu (owned by
  // the caller) and placement in the client (null: cascaded).
  MdiChildWindow* makeChildFrame(Document* document, DWORD style, HMENU menu, const Rect* rect);

 private:
  UINT resourceId_;
  DocumentFactory makeDocument_;
  FrameFactory makeFrame_;
  ViewFactory makeView_;
  HMENU menu_ = nullptr;
  HACCEL accel_ = nullptr;
  MdiFrameWindow* mainFrame_ = nullptr;
  std::vector<std::unique_ptr<Document>> documents_;
  std::vector<std::unique_ptr<MdiChildWindow>> frames_;
  std::vector<std::unique_ptr<View>> views_;
  int untitled_ = 0;
  friend class Document;
};

class RecentFileList {
 public:
  using Reader = std::function<std::string(const std::string& section, const std::string& key)>;
  using Writer =
      std::function<void(const std::string& section, const std::string& key, const std::string&)>;

  RecentFileList(UINT start = ID_FILE_MRU_FILE1, std::string section = "Recent File List",
                 std::string entryFormat = "File%d", int size = 4, int maxDisplayLength = 30);

  int size() const { return size_; }
  int count() const { return static_cast<int>(entries_.size()); }
  const std::string& operator[](int i) const { return entries_[static_cast<std::size_t>(i)]; }
  void add(const std::string& path);
  void remove(int index);
  // The menu text of an entry: the file name, or the path shortened in
  // its middle ("/a/.../name") to maxDisplayLength characters; '&' doubled.
  std::string displayName(int index) const;

  void readList(const Reader& read);
  void writeList(const Writer& write) const;

  // The menu update for ID_FILE_MRU_FILE1 (a MenuCommandUi).
  void updateMenu(CommandUi& ui) const;

 private:
  std::string key(int i) const;
  UINT start_;
  std::string section_, entryFormat_;
  int size_, maxDisplayLength_;
  std::vector<std::string> entries_;
};

class DocumentManager : public CommandTarget {
 public:
  DocumentManager();
  void addTemplate(MultiDocTemplate* t) { templates_.push_back(t); }
  const std::vector<MultiDocTemplate*>& templates() const { return templates_; }
  void setRecentFileList(RecentFileList* list) { recent_ = list; }
  RecentFileList* recentFileList() const { return recent_; }
  // Opens a file with the first template and adds it to the recent list;
  // a file that fails to open leaves the recent list.
  Document* openDocumentFile(const std::string& path);

 private:
  std::vector<MultiDocTemplate*> templates_;
  RecentFileList* recent_ = nullptr;
};

}  // namespace plat
