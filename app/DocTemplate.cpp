#include "app/DocTemplate.h"

#include "app/Cor4Doc.h"
#include "app/Cor4View.h"
#include "app/CorMDIChildWnd.h"
#include "core/NewProjectRequest.h"
#include "core/ProjectRecords.h"
#include "platform/base/Log.h"
#include "platform/base/TextCatalogue.h"
#include "platform/ui/frame/MenuResources.h"
#include "platform/ui/wnd/Window.h"

int PendingFrameRect[4] = {-1, -1, -1, -1};

namespace {

plat::HMENU loadOptionalMenu(plat::UINT id) {
  return plat::hasMenuResource(id) ? plat::loadMenuResource(id) : nullptr;
}

}  // namespace

CCorMultiDocTemplate::CCorMultiDocTemplate(int resourceId)
    : plat::MultiDocTemplate(
          static_cast<plat::UINT>(resourceId), &CCor4Doc::CreateObject,
          [] { return std::make_unique<CCorMDIChildWnd>(); },
          [] { return std::make_unique<CCor4View>(); }),
      documentString_(plat::findText(static_cast<uint32_t>(resourceId)).value_or("")),
      vipMenu_(loadOptionalMenu(kVipFrameMenu)),
      ownMenu_(loadOptionalMenu(kOwnFrameMenu)) {}

CCorMultiDocTemplate::~CCorMultiDocTemplate() {
  // The children still showing the menus go first.
  for (plat::HMENU m : {vipMenu_, ownMenu_})
    if (m) plat::DestroyMenu(m);
}

plat::HMENU CCorMultiDocTemplate::frameMenuForRequest() const {
  const NewProjektParams* r = PendingNewProjekt;
  plat::HMENU chosen = nullptr;
  // A request with flag 2 (a wave project edited in a virtual project, and
  // the virtual project made for it) keeps the template's menu.
  if (r && !(r->np_Options & kNewProjectInVip)) {
    if (r->np_Format & kNewProjectFormatOwnMenu)
      chosen = ownMenu_;
    else if (r->np_Kind == kProjektKindVip)
      chosen = vipMenu_;
  }
  return chosen ? chosen : menu();
}

plat::HMENU CCorMultiDocTemplate::frameMenu(int id) const {
  if (id == resourceId()) return menu();
  if (id == kVipFrameMenu) return vipMenu_;
  if (id == kOwnFrameMenu) return ownMenu_;
  return nullptr;
}

plat::MdiChildWindow* CCorMultiDocTemplate::createNewFrame(plat::Document* document,
                                                           plat::FrameWindow*) {
  plat::DWORD style = plat::WS_OVERLAPPEDWINDOW | plat::FWS_ADDTOTITLE;
  if (PendingNewProjekt && PendingNewProjekt->np_Show == 0) style |= plat::WS_MINIMIZE;
  plat::Rect place;
  const bool placed = !(PendingFrameRect[0] == -1 && PendingFrameRect[1] == -1 &&
                        PendingFrameRect[2] == -1 && PendingFrameRect[3] == -1);
  if (placed) {
    place = {PendingFrameRect[0], PendingFrameRect[1], PendingFrameRect[2], PendingFrameRect[3]};
    for (int& v : PendingFrameRect) v = -1;
  }
  plat::MdiChildWindow* frame =
      makeChildFrame(document, style, frameMenuForRequest(), placed ? &place : nullptr);
  if (!frame) {
    plat::log(plat::LogLevel::Warning, "project window: the frame could not be made");
    return nullptr;
  }
  auto* child = dynamic_cast<CCorMDIChildWnd*>(frame);
  if (child) child->InstallSystemCommandFilter();
  if (auto* doc = dynamic_cast<CCor4Doc*>(document)) doc->AttachFrame(child);
  return frame;
}
