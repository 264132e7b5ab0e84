#include "platform/ui/frame/MultiDocTemplate.h"

#include <algorithm>
#include <cstdio>

#include "platform/ui/frame/FrameLog.h"
#include "platform/ui/frame/MenuResources.h"

namespace plat {

MultiDocTemplate::MultiDocTemplate(UINT resourceId, DocumentFactory document, FrameFactory frame,
                                   ViewFactory view)
    : resourceId_(resourceId),
      makeDocument_(std::move(document)),
      makeFrame_(std::move(frame)),
      makeView_(std::move(view)) {
  if (hasMenuResource(resourceId)) menu_ = loadMenuResource(resourceId);
  accel_ = hasAcceleratorResource(resourceId) ? loadAccelerators(resourceId) : nullptr;
}

MultiDocTemplate::~MultiDocTemplate() {
  views_.clear();
  frames_.clear();
  documents_.clear();
  if (menu_) DestroyMenu(menu_);
}

Document* MultiDocTemplate::openDocumentFile(const char* path, bool makeVisible) {
  // Frames and views whose windows went are no longer needed.
  views_.erase(std::remove_if(views_.begin(), views_.end(), [](auto& v) { return !v->hwnd(); }),
               views_.end());
  frames_.erase(std::remove_if(frames_.begin(), frames_.end(), [](auto& f) { return !f->hwnd(); }),
                frames_.end());
  if (!makeDocument_ || !mainFrame_ || !mainFrame_->mdiClient()) {
    frameLog(LogLevel::Warning,
             "document template " + std::to_string(resourceId_) + " cannot open");
    return nullptr;
  }
  std::unique_ptr<Document> doc = makeDocument_();
  if (!doc) return nullptr;
  doc->setDocTemplate(this);
  Document* d = doc.get();
  documents_.push_back(std::move(doc));
  bool ok = path ? d->onOpenDocument(path) : d->onNewDocument();
  if (ok) {
    if (path)
      d->setPathName(path);
    else if (d->title().empty()) {
      std::string base = resourceTitle(resourceId_);
      d->setTitle((base.empty() ? "Untitled" : base) + std::to_string(++untitled_));
    }
  }
  MdiChildWindow* frame = ok ? createNewFrame(d, nullptr) : nullptr;
  if (!frame) {
    removeDocument(d);
    return nullptr;
  }
  initialUpdateFrame(frame, d, makeVisible);
  return d;
}

MdiChildWindow* MultiDocTemplate::createNewFrame(Document* document, FrameWindow*) {
  return makeChildFrame(document, FWS_ADDTOTITLE, menu_, nullptr);
}

MdiChildWindow* MultiDocTemplate::makeChildFrame(Document* document, DWORD style, HMENU menu,
                                                 const Rect* rect) {
  std::unique_ptr<MdiChildWindow> frame =
      makeFrame_ ? makeFrame_() : std::make_unique<MdiChildWindow>();
  if (!frame) return nullptr;
  frame->docTemplate = this;
  if (!frame->createChild(mainFrame_, document->title(), style, rect, menu, accel_))
    return nullptr;
  std::unique_ptr<View> view = makeView_ ? makeView_() : std::make_unique<View>();
  if (!view || !view->create(frame->hwnd(), document)) {
    DestroyWindow(frame->hwnd());
    return nullptr;
  }
  MdiChildWindow* f = frame.get();
  frames_.push_back(std::move(frame));
  views_.push_back(std::move(view));
  f->recalcLayout();
  return f;
}

void MultiDocTemplate::initialUpdateFrame(FrameWindow* frame, Document* document,
                                          bool makeVisible) {
  View* first = nullptr;
  for (View* v : document->views())
    if (v->parentFrame() == frame) {
      if (!first) first = v;
      SendMessage(v->hwnd(), WM_INITIALUPDATE, 0, 0);
    }
  if (first) frame->setActiveView(first);
  if (makeVisible) {
    ShowWindow(frame->hwnd(), SW_SHOW);
    if (auto* child = dynamic_cast<MdiChildWindow*>(frame)) child->mdiActivate();
  }
  frame->onUpdateFrameTitle(true);
  if (mainFrame_) mainFrame_->onUpdateFrameTitle(true);
}

void MultiDocTemplate::removeDocument(Document* document) {
  auto it = std::find_if(documents_.begin(), documents_.end(),
                         [document](const auto& d) { return d.get() == document; });
  if (it == documents_.end()) return;
  std::unique_ptr<Document> gone = std::move(*it);
  documents_.erase(it);
}

MdiChildWindow* MultiDocTemplate::frameOf(Document* document) const {
  for (View* v : document->views())
    if (auto* f = dynamic_cast<MdiChildWindow*>(v->parentFrame())) return f;
  return nullptr;
}

// ---------------------------------------------------------------------------

RecentFileList::RecentFileList(UINT start, std::string section, std::string entryFormat, int size,
                               int maxDisplayLength)
    : start_(start),
      section_(std::move(section)),
      entryFormat_(std::move(entryFormat)),
      size_(std::clamp(size, 0, 16)),
      maxDisplayLength_(maxDisplayLength) {}

std::string RecentFileList::key(int i) const {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, entryFormat_.c_str(), i + 1);
  return buffer;
}

void RecentFileList::add(const std::string& path) {
  if (path.empty() || size_ == 0) return;
  entries_.erase(std::remove(entries_.begin(), entries_.end(), path), entries_.end());
  entries_.insert(entries_.begin(), path);
  if (static_cast<int>(entries_.size()) > size_) entries_.resize(static_cast<std::size_t>(size_));
}

void RecentFileList::remove(int index) {
  if (index >= 0 && index < count()) entries_.erase(entries_.begin() + index);
}

std::string RecentFileList::displayName(int index) const {
  if (index < 0 || index >= count()) return {};
  const std::string& p = entries_[static_cast<std::size_t>(index)];
  std::string shown = p;
  auto slash = p.find_last_of('/');
  std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  if (static_cast<int>(shown.size()) > maxDisplayLength_) {
    // Keep the root folder and the file name; cut the middle.
    auto second = p.find('/', 1);
    std::string head = second == std::string::npos || second >= slash ? "" : p.substr(0, second);
    shown = head + "/.../" + name;
    if (static_cast<int>(shown.size()) > maxDisplayLength_) shown = name;
  }
  std::string out;
  for (char c : shown) {
    if (c == '&') out += '&';
    out += c;
  }
  return out;
}

void RecentFileList::readList(const Reader& read) {
  entries_.clear();
  if (!read) return;
  for (int i = 0; i < size_; ++i) {
    std::string v = read(section_, key(i));
    if (!v.empty()) entries_.push_back(v);
  }
}

void RecentFileList::writeList(const Writer& write) const {
  if (!write) return;
  for (int i = 0; i < size_; ++i)
    write(section_, key(i), i < count() ? entries_[static_cast<std::size_t>(i)] : "");
}

void RecentFileList::updateMenu(CommandUi& ui) const {
  HMENU menu = ui.menu();
  if (!menu) {
    ui.enable(count() > 0);
    return;
  }
  // The old entries (after the first) go; the first item is reused.
  int at = ui.index();
  for (int i = GetMenuItemCount(menu) - 1; i > at; --i) {
    UINT id = GetMenuItemID(menu, i);
    if (id > start_ && id < start_ + static_cast<UINT>(size_))
      DeleteMenu(menu, static_cast<UINT>(i), MF_BYPOSITION);
  }
  if (count() == 0) {
    ui.enable(false);
    return;
  }
  for (int i = 0; i < count(); ++i) {
    std::string text = "&" + std::to_string((i + 1) % 10) + " " + displayName(i);
    UINT id = start_ + static_cast<UINT>(i);
    if (i == 0)
      ModifyMenu(menu, static_cast<UINT>(at), MF_BYPOSITION | MF_STRING, id, text);
    else
      InsertMenu(menu, static_cast<UINT>(at + i), MF_BYPOSITION | MF_STRING, id, text);
  }
  ui.enable(true);
}

// ---------------------------------------------------------------------------

DocumentManager::DocumentManager() {
  addCommand(ID_FILE_NEW, [this] {
    if (templates_.empty()) {
      frameLog(LogLevel::Warning, "no document template for a new file");
      return;
    }
    templates_.front()->openDocumentFile(nullptr);
  });
  addUpdate(ID_FILE_NEW, [this](CommandUi& ui) { ui.enable(!templates_.empty()); });
  addCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_LAST, [this](UINT id) {
    int i = static_cast<int>(id - ID_FILE_MRU_FILE1);
    if (!recent_ || i >= recent_->count()) return;
    // Without a template nothing was tried: the entry stays.
    if (templates_.empty()) {
      frameLog(LogLevel::Warning, "no document template opens recent files");
      return;
    }
    std::string path = (*recent_)[i];
    if (!openDocumentFile(path)) recent_->remove(i);
  });
  // The entries show; they are greyed while no template could open them.
  addUpdate(ID_FILE_MRU_FILE1, [this](CommandUi& ui) {
    if (recent_) recent_->updateMenu(ui);
    if (!recent_ || templates_.empty()) ui.enable(false);
  });
  addUpdateRange(ID_FILE_MRU_FILE1 + 1, ID_FILE_MRU_LAST, [this](CommandUi& ui) {
    ui.enable(recent_ && !templates_.empty() &&
              static_cast<int>(ui.id() - ID_FILE_MRU_FILE1) < recent_->count());
  });
}

Document* DocumentManager::openDocumentFile(const std::string& path) {
  if (templates_.empty()) return nullptr;
  Document* d = templates_.front()->openDocumentFile(path.c_str());
  if (d && recent_) recent_->add(path);
  return d;
}

}  // namespace plat
