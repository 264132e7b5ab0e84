// CCor4Doc: the document of one project window. It binds to its project
// while the window is made (from the created-project slot, else from the
// pending new-project request) and owns it until it goes. Whether its
// window may close is decided in a fixed order: a project that plays only
// has its playback stopped, a wave project that an open VIP still uses is
// hidden instead, a recording is stopped, a changed project asks to be
// saved; then the project lets go of the monitoring and the record inputs.
// Its destructor takes the project down: the HD wave project's header is
// written, playback lets go of it, and the closed path is announced to the
// external control clients.
//
// Project file reading and writing are the project code's; the document
// itself reads and writes nothing (OnOpenDocument only plays a preview).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ui/frame/Document.h"

struct ProjektInfo;
class CCorMDIChildWnd;

class CCor4Doc : public plat::Document {
 public:
  // The document's commands: the destructive effects of the driver's
  // command table (DSP/DestructiveEffect.h) run on the document's project,
  // then the command tables of app/DocCommands.h.
  CCor4Doc();
  ~CCor4Doc() override;

  // CreateObject: what the template's document factory makes.
  static std::unique_ptr<plat::Document> CreateObject();

  bool onNewDocument() override;
  // Opens nothing: file opening through the template makes no project
  // window (projects open through OpenProjectFile). The file is played as
  // a preview, under its name with ".wav" forced, and the answer is false.
  bool onOpenDocument(const std::string& path) override;
  // Writes nothing (projects save through the project code).
  bool OnSaveDocument(const char*) { return true; }
  void onCloseDocument() override { plat::Document::onCloseDocument(); }
  bool canCloseFrame(plat::FrameWindow* frame) override;
  plat::HMENU getDefaultMenu() override { return m_hDocMenu; }
  // Stores nothing: the project is not a serialised document.
  void Serialize() {}
  // The command route: while multitrack recording runs, a command the
  // recording filter blocks is answered as handled and goes nowhere.
  bool onCmdMsg(plat::UINT id, int code, plat::CommandUi* ui) override;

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

// The main frame's recording filter: true for a command that may not run
// while multitrack recording runs (null: none is blocked).
extern bool (*RecordingCommandFilter)(plat::UINT id);

// The placement a hidden or closed wave project's window leaves for the
// next one.
constexpr const char* kWaveProjectPlacement = "WaveProject";
// pi_State: the window closed, the project being deleted.
constexpr uint32_t kPiStateWindowClosed = 0x2000, kPiStateBeingDeleted = 0x4000;
// The program state word bit that deletes every project plainly (no
// closed-path notice).
constexpr uint32_t kModePlainProjectDelete = 0x200000;
// "Flags2" bit 0x400: project windows show no tool tips.
constexpr uint32_t kFlags2NoToolTips = 0x400;
