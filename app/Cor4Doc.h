// CCor4Doc: the document of one project window. It binds to its project
// while the window is made (from the created-project slot, else from the
// pending new-project request), decides whether its window may close (the
// save question for changed projects) and deletes its project when it goes.
// Project file reading and writing are the project code's; the document
// itself reads and writes nothing.
//
// Main thread only.
#pragma once

#include "platform/ui/frame/Document.h"

struct ProjektInfo;
class CCorMDIChildWnd;

class CCor4Doc : public plat::Document {
 public:
  CCor4Doc() = default;
  ~CCor4Doc() override;

  bool onNewDocument() override;
  // Opens nothing: MFC-style file opening through the template makes no
  // project window (projects open through OpenProjectFile).
  bool onOpenDocument(const std::string& path) override;
  bool canCloseFrame(plat::FrameWindow* frame) override;
  plat::HMENU getDefaultMenu() override { return m_hDocMenu; }

  ProjektInfo* project() const { return m_pProject; }
  CCorMDIChildWnd* frame() const { return m_pFrame; }
  // The template's CreateNewFrame hands over the frame it made; the
  // project points back at it.
  void AttachFrame(CCorMDIChildWnd* frame);
  // The caption: the project's name, with " *" while it has unsaved changes.
  void UpdateProjectTitle();

 private:
  ProjektInfo* m_pProject = nullptr;
  CCorMDIChildWnd* m_pFrame = nullptr;
  plat::HMENU m_hDocMenu = nullptr;
  // Taken over from ShowProjectWindow: a window that cannot be made leaves
  // the project as it was.
  bool adopted_ = false;
};

// The project of a project window's frame (null for other windows).
ProjektInfo* ProjectOfFrame(plat::HWND frame);
// The document of a project with a window (null without one).
CCor4Doc* DocumentOfProject(ProjektInfo* project);
// Set by ShowProjectWindow while it makes a window for a project that
// already exists.
extern bool AdoptingExistingProject;
