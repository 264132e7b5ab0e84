#include "app/DocCommands.h"

#include "app/Cor4Doc.h"
#include "app/DocumentChecks.h"
#include "core/Requesters.h"
#include "core/Texts.h"
#include "engine/PlayUnit.h"
#include "platform/ui/wnd/Window.h"

bool RequireVipProject(ProjektInfo* project) {
  if (IsVip(project)) return true;
  const std::string text =
      LoadTextById(kTextVipOnly, "Diese Operation ist nur bei virtuellen Projekten möglich!");
  MessageBoxText(text.c_str(), kMbOk | kMbIconWarning);
  return false;
}

bool RequireWaveProject(ProjektInfo* project, int) {
  if (IsWaveProject(project)) return true;
  MessageBoxId(kTextDestructiveWaveOnly, kMbOk | kMbIconWarning);
  return false;
}

bool OutputRunsFor(ProjektInfo* project) {
  return project && PlaybackRunning.load() != 0 && GetPlayProject() == project;
}

int ShiftHeld() { return (plat::GetKeyState(plat::VK_SHIFT) & 0x8000) ? 1 : 0; }

namespace doccmd {

ProjektInfo* ProjectOf(const CCor4Doc& doc) { return doc.project(); }

void AddCommand(CCor4Doc& doc, plat::UINT id, std::function<void(ProjektInfo*)> fn) {
  doc.addCommand(id, [&doc, fn = std::move(fn)] {
    if (ProjektInfo* p = doc.project()) fn(p);
  });
}

void AddUpdate(CCor4Doc& doc, plat::UINT id, UpdateRule rule) {
  doc.addUpdate(id, [&doc, rule = std::move(rule)](plat::CommandUi& ui) {
    if (!DocumentUpdatesEnabled()) return;
    rule(doc.project(), ui);
  });
}

void AddEntryUpdate(CCor4Doc& doc, plat::UINT id, std::function<bool()> entrySet,
                    UpdateRule rule) {
  AddUpdate(doc, id,
            [entrySet = std::move(entrySet), rule = std::move(rule)](ProjektInfo* p,
                                                                    plat::CommandUi& ui) {
              if (!p || !entrySet()) {
                ui.enable(false);
                ui.setCheck(0);
                return;
              }
              if (rule)
                rule(p, ui);
              else
                ui.enable(true);
            });
}

}  // namespace doccmd
