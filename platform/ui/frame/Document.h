// Documents and views.
//
// A document holds the data, a view shows it: a document keeps its views in
// the order they were added and routes the commands they pass on (its own
// map, then its template's). A view is a child window (class
// "AfxFrameOrView42s") of a frame; its command route is its own map, then
// its document. WM_PAINT runs onDraw with the paint DC; WM_INITIALUPDATE
// runs onInitialUpdate; a click activates the view in its frame.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/frame/CommandTarget.h"

namespace plat {

class View;
class FrameWindow;
class MultiDocTemplate;

class Document : public CommandTarget {
 public:
  Document() = default;
  ~Document() override;

  // A new, empty document; false refuses it.
  virtual bool onNewDocument();
  // Reads the file; false (the default: this base reads nothing) refuses it.
  // Opening never writes the file.
  virtual bool onOpenDocument(const std::string& path);
  // Whether the frame may close: the default asks saveModified when the
  // frame shows the document's last view.
  virtual bool canCloseFrame(FrameWindow* frame);
  // Asked before a modified document goes; true lets it go (default).
  virtual bool saveModified() { return true; }
  // Destroys the frames of every view; the owner deletes the document.
  virtual void onCloseDocument();
  // The menu a frame shows for this document; null: the template's.
  virtual HMENU getDefaultMenu() { return nullptr; }

  const std::string& title() const { return title_; }
  virtual void setTitle(const std::string& title);
  const std::string& pathName() const { return pathName_; }
  void setPathName(const std::string& path);
  bool isModified() const { return modified_; }
  void setModifiedFlag(bool modified = true) { modified_ = modified; }

  void addView(View* view);
  void removeView(View* view);
  const std::vector<View*>& views() const { return views_; }
  // Repaints every view except sender.
  void updateAllViews(View* sender);

  MultiDocTemplate* docTemplate() const { return template_; }
  void setDocTemplate(MultiDocTemplate* t) { template_ = t; }

  bool onCmdMsg(UINT id, int code, CommandUi* ui) override;

 private:
  std::string title_, pathName_;
  bool modified_ = false;
  std::vector<View*> views_;
  MultiDocTemplate* template_ = nullptr;
};

class View : public CommandWindow {
 public:
  View() = default;
  ~View() override;

  // Creates the view window as a child of parent (normally a frame's pane,
  // id AFX_IDW_PANE_FIRST) and joins the document.
  bool create(HWND parent, Document* document, int id = 0xE900, const Rect* rect = nullptr);

  Document* document() const { return document_; }
  FrameWindow* parentFrame() const;

  virtual void onInitialUpdate();
  virtual void onDraw(HDC dc);
  // Told when the frame makes it (or another view) active.
  virtual void onActivateView(bool activate, View* activated, View* deactivated);
  // Told by updateAllViews: the default repaints.
  virtual void onUpdate(View* sender);

  bool onCmdMsg(UINT id, int code, CommandUi* ui) override;
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 protected:
  void onDetached() override;

 private:
  friend class Document;
  Document* document_ = nullptr;
};

}  // namespace plat
