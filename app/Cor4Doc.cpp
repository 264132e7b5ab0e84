#include "app/Cor4Doc.h"

#include <strings.h>

#include <cstdio>
#include <string>

#include "app/CorMDIChildWnd.h"
#include "core/NewProjectRequest.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectRecords.h"
#include "core/Requesters.h"
#include "core/Texts.h"
#include "platform/base/Log.h"
#include "platform/ui/frame/MultiDocTemplate.h"
#include "project/ProjectOpenSave.h"

bool AdoptingExistingProject = false;

namespace {

constexpr uint32_t kPiStateWindowClosed = 0x2000, kPiStateBeingDeleted = 0x4000;

bool isListedProject(ProjektInfo* p) { return p && (IsVIPProject(p) || IsProjectLoaded(p)); }

// The program's own projects, never offered for saving.
bool isInternalName(const char* name) {
  for (const char* n : {"Preview", "Undo", "Clip", "VirtClip"})
    if (::strcasecmp(name, n) == 0) return true;
  return false;
}

}  // namespace

CCor4Doc::~CCor4Doc() {
  ProjektInfo* p = m_pProject;
  m_pProject = nullptr;
  if (CreatedNewProjekt == p) CreatedNewProjekt = nullptr;
  if (!p || !isListedProject(p)) return;
  p->pi_Frame = nullptr;
  // A project handed over for a window that could not be made stays.
  if (adopted_ && !m_pFrame) return;
  p->pi_State |= kPiStateBeingDeleted;
  DeleteProjekt(p);
}

bool CCor4Doc::onNewDocument() {
  if (!plat::Document::onNewDocument() || m_pProject) return false;
  ProjektInfo* p = CreatedNewProjekt;
  if (!p) {
    if (!PendingNewProjekt) {
      MessageBoxText("No GlobalNewProjekt in OnNewDocument", 0);
      return false;
    }
    p = GlobalNewProjekt(PendingNewProjekt);
    CreatedNewProjekt = p;
  }
  if (!p) return false;
  m_pProject = p;
  adopted_ = AdoptingExistingProject;
  setTitle(p->pi_Name);
  return true;
}

bool CCor4Doc::onOpenDocument(const std::string& path) {
  plat::log(plat::LogLevel::Info, "project window: %s is not opened as a document", path.c_str());
  return false;
}

void CCor4Doc::AttachFrame(CCorMDIChildWnd* frame) {
  m_pFrame = frame;
  if (m_pProject && frame) {
    m_pProject->pi_Frame = frame;
    frame->setProject(m_pProject);
  }
  UpdateProjectTitle();
}

void CCor4Doc::UpdateProjectTitle() {
  if (!m_pProject) return;
  std::string title = m_pProject->pi_Name;
  if (m_pProject->pi_Changes) title += " *";
  if (title != this->title()) setTitle(title);
}

bool CCor4Doc::canCloseFrame(plat::FrameWindow* frame) {
  ProjektInfo* p = m_pProject;
  if (p && isListedProject(p)) {
    const bool hdWave = p->pi_Kind == kProjektKindWave && (p->pi_Flags & kSiDisk);
    // The question is asked for every changed project, also after the user
    // stopped a processing run: the project still holds what the run left.
    if (!hdWave && p->pi_Changes != 0 && !isInternalName(p->pi_Name)) {
      char title[kPathBytes] = "";
      GetProjectFileTitleBuf(p, title, sizeof title);
      const std::string format = LoadTextById(
          21280,
          "Das Projekt \n%s\nwurde geändert und nicht abgespeichert!\nSoll es jetzt abgespeichert "
          "werden?");
      std::string text(format.size() + std::string(title).size() + 8, '\0');
      const int n = std::snprintf(text.data(), text.size(), format.c_str(), title);
      text.resize(n > 0 ? static_cast<size_t>(n) : 0);
      const int answer = ThreeReq(text.c_str(), 21281, 21368, 21282, 0);
      if (answer == 1) {
        if (SaveProjectCommand(p) == 0) return false;
      } else if (answer != 5) {
        // "&Abbruch", a requester closed without a button, or any answer
        // that is not "&Nicht speichern": the window stays.
        return false;
      }
    }
    p->pi_State |= kPiStateWindowClosed;
  }
  return plat::Document::canCloseFrame(frame);
}

ProjektInfo* ProjectOfFrame(plat::HWND frame) {
  auto* f = dynamic_cast<CCorMDIChildWnd*>(plat::FrameWindow::fromHandle(frame));
  auto* doc = f ? dynamic_cast<CCor4Doc*>(f->activeDocument()) : nullptr;
  return doc ? doc->project() : nullptr;
}

CCor4Doc* DocumentOfProject(ProjektInfo* project) {
  if (!project || !isListedProject(project) || !IsLiveProjectFrame(project->pi_Frame))
    return nullptr;
  auto* frame = static_cast<CCorMDIChildWnd*>(project->pi_Frame);
  if (!plat::IsWindow(frame->hwnd())) return nullptr;
  auto* doc = dynamic_cast<CCor4Doc*>(frame->activeDocument());
  return doc && doc->project() == project ? doc : nullptr;
}
