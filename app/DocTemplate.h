// The program's document template (resource id 3): every project window is
// a CCorMDIChildWnd holding a CCor4View of a CCor4Doc, made in the main
// frame's MDI client. The resource's text is the template's document string
// (window title, document name, new-file name, filter name, filter
// extension, shell type id and type name, separated by line feeds), which
// the desktop registration reads.
//
// CreateNewFrame makes the child with the style and frame menu the pending
// new-project request asks for (core/NewProjectRequest.h): minimised for a
// request whose show flag is 0; menu 387 for format bit 3, menu 148 for a
// VIP, unless the request's flag 2 (editing in a VIP) keeps the template's
// menu 3. A pending frame rectangle (set by the session reader) places the
// next child once.
//
// Main thread only.
#pragma once

#include <string>

#include "platform/ui/frame/MultiDocTemplate.h"

// Left, top, right, bottom in MDI-client coordinates for the next project
// window; all -1 when none is pending.
extern int PendingFrameRect[4];

class CCorMultiDocTemplate : public plat::MultiDocTemplate {
 public:
  explicit CCorMultiDocTemplate(int resourceId);
  ~CCorMultiDocTemplate() override;
  int resourceId() const { return static_cast<int>(plat::MultiDocTemplate::resourceId()); }
  const std::string& documentString() const { return documentString_; }

  plat::MdiChildWindow* createNewFrame(plat::Document* document, plat::FrameWindow* other) override;
  // The frame menu a new child gets for the pending request.
  plat::HMENU frameMenuForRequest() const;
  // The loaded frame menu of a resource id (3, 148 or 387); null for others.
  plat::HMENU frameMenu(int id) const;

 private:
  std::string documentString_;
  plat::HMENU vipMenu_ = nullptr, ownMenu_ = nullptr;
};

// The program's template (resource id 3).
constexpr int kProjectTemplateResource = 3;
// The frame menus of virtual projects and of requests with format bit 3.
constexpr int kVipFrameMenu = 148, kOwnFrameMenu = 387;
// Document strings of the two project types registered beside it.
constexpr int kHybridProjectDocString = 39, kVirtualProjectDocString = 40;
