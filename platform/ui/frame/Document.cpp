#include "platform/ui/frame/Document.h"

#include <algorithm>

#include "platform/ui/frame/FrameLog.h"
#include "platform/ui/frame/FrameWindow.h"
#include "platform/ui/frame/MultiDocTemplate.h"

namespace plat {

Document::~Document() {
  for (View* v : views_) v->document_ = nullptr;
}

bool Document::onNewDocument() {
  pathName_.clear();
  modified_ = false;
  return true;
}

bool Document::onOpenDocument(const std::string& path) {
  frameLog(LogLevel::Warning, "this document type reads no files: " + path);
  return false;
}

bool Document::canCloseFrame(FrameWindow* frame) {
  // Another frame still shows the document: this one may go.
  for (View* v : views_)
    if (v->parentFrame() != frame) return true;
  return saveModified();
}

void Document::onCloseDocument() {
  std::vector<FrameWindow*> closing;
  for (View* v : views_)
    if (FrameWindow* f = v->parentFrame();
        f && std::find(closing.begin(), closing.end(), f) == closing.end())
      closing.push_back(f);
  for (FrameWindow* f : closing)
    if (f->hwnd()) DestroyWindow(f->hwnd());
  if (template_) template_->removeDocument(this);
}

void Document::setTitle(const std::string& title) {
  title_ = title;
  for (View* v : views_)
    if (FrameWindow* f = v->parentFrame()) {
      f->onUpdateFrameTitle(true);
      if (FrameWindow* outer = FrameWindow::parentFrameOf(f->hwnd()))
        outer->onUpdateFrameTitle(true);
    }
}

void Document::setPathName(const std::string& path) {
  pathName_ = path;
  auto slash = path.find_last_of("/\\");
  setTitle(slash == std::string::npos ? path : path.substr(slash + 1));
}

void Document::addView(View* view) {
  if (!view || std::find(views_.begin(), views_.end(), view) != views_.end()) return;
  if (view->document_ && view->document_ != this) view->document_->removeView(view);
  views_.push_back(view);
  view->document_ = this;
}

void Document::removeView(View* view) {
  auto it = std::find(views_.begin(), views_.end(), view);
  if (it == views_.end()) return;
  views_.erase(it);
  view->document_ = nullptr;
}

void Document::updateAllViews(View* sender) {
  for (View* v : std::vector<View*>(views_))
    if (v != sender) v->onUpdate(sender);
}

bool Document::onCmdMsg(UINT id, int code, CommandUi* ui) {
  if (dispatchOwn(id, code, ui)) return true;
  return template_ && template_->onCmdMsg(id, code, ui);
}

View::~View() {
  if (document_) document_->removeView(this);
  if (hwnd()) DestroyWindow(hwnd());
}

bool View::create(HWND parent, Document* document, int id, const Rect* rect) {
  registerFrameKitClasses();
  Rect r = rect ? *rect : Rect{0, 0, 0, 0};
  if (!rect) GetClientRect(parent, &r);
  if (!createWindowWith(this, 0, kFrameOrViewClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, r,
                        parent, id))
    return false;
  if (document) document->addView(this);
  return true;
}

FrameWindow* View::parentFrame() const {
  return hwnd() ? FrameWindow::parentFrameOf(hwnd()) : nullptr;
}

void View::onInitialUpdate() { onUpdate(nullptr); }

void View::onDraw(HDC dc) {
  Rect r;
  GetClientRect(hwnd(), &r);
  dc->fillSolidRect(r, GetSysColor(COLOR_WINDOW));
}

void View::onActivateView(bool activate, View*, View*) {
  if (activate && hwnd() && GetFocus() != hwnd()) SetFocus(hwnd());
}

void View::onUpdate(View*) {
  if (hwnd()) InvalidateRect(hwnd(), nullptr, true);
}

bool View::onCmdMsg(UINT id, int code, CommandUi* ui) {
  if (dispatchOwn(id, code, ui)) return true;
  return document_ && document_->onCmdMsg(id, code, ui);
}

LRESULT View::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd(), &ps);
      if (dc) onDraw(dc);
      EndPaint(hwnd(), &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_DESTROY:
      // The frame lets go of its active view while the window still exists.
      if (FrameWindow* f = parentFrame(); f && f->activeView() == this)
        f->setActiveView(nullptr, false);
      return CommandWindow::windowProc(msg, wParam, lParam);
    case WM_INITIALUPDATE:
      onInitialUpdate();
      return 0;
    case WM_MOUSEACTIVATE: {
      LRESULT res = CommandWindow::windowProc(msg, wParam, lParam);
      if (FrameWindow* f = parentFrame()) f->setActiveView(this);
      return res;
    }
    default:
      return CommandWindow::windowProc(msg, wParam, lParam);
  }
}

void View::onDetached() {
  if (document_) document_->removeView(this);
  CommandWindow::onDetached();
}

}  // namespace plat
