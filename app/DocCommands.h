// The command tables of the project document: each Add* function puts its
// commands and update handlers into the document's message map
// (CCor4Doc's constructor calls them all). A handler does nothing while the
// document has no project. Callees that exist are called directly; the
// others go through app/DocumentServices.h, and a command whose entry is
// unset is greyed by its update handler.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "app/DocumentServices.h"
#include "platform/ui/frame/CommandTarget.h"

class CCor4Doc;
struct ProjektInfo;

void AddDocViewCommands(CCor4Doc& doc);
void AddDocEditCommands(CCor4Doc& doc);
void AddDocProcessingCommands(CCor4Doc& doc);
// The offline processing service of the processing table: the destructive
// effect driver (DSP/DestructiveEffect.h), without an object.
void InstallDocumentProcessingServices();
void AddDocObjectCommands(CCor4Doc& doc);
void AddDocExportCommands(CCor4Doc& doc);

// Texts of the refused commands.
constexpr uint32_t kTextVipOnly = 21255, kTextNoObjectsSelected = 21250,
                   kTextInUseByVip = 21257;

// RequireVipProject: message 21255 for any project that is not a VIP; true
// for a VIP.
bool RequireVipProject(ProjektInfo* project);
// Deletes the range or the selected objects (flags 0x10 with moving, 0x20
// the plain delete key, 0x400 refuses on a VIP). Edit commands 32804, 33798.
void DeleteRangeOrObjects(ProjektInfo* project, unsigned flags);
// Deletes the automation points of one curve of the current track (0
// volume, 1 panorama, 19 surround): the selected points, else after the
// question all points or those in the range. 1 when points went.
int DeleteCurvePointsInRange(ProjektInfo* project, int curve);
// RequireWaveProject: message 21254 for any project that is not a wave
// project; true for one.
bool RequireWaveProject(ProjektInfo* project, int flags);
// Selects the next (previous) object of the current track after (before)
// its selected objects, or near the range end when none is selected; with
// keepSelection the others stay selected.
void SelectNeighbourObject(ProjektInfo* project, int previous, int keepSelection);
// Whether the audio output runs for this project.
bool OutputRunsFor(ProjektInfo* project);
// Whether the Shift key is down now (1) or not (0).
int ShiftHeld();

namespace doccmd {

// Option 45: deleting closes the gap when the project has sample bits.
constexpr int kOptionDeleteMoves = 45;

using UpdateRule = std::function<void(ProjektInfo*, plat::CommandUi&)>;

// A command whose work is one DocumentServices entry: the handler calls
// `call` with the entry and the project when both are there; the update
// handler disables it while the entry is unset or there is no project, and
// otherwise applies `rule` (none: enabled).
template <typename Entry, typename Call>
void AddServiceCommand(CCor4Doc& doc, plat::UINT id, Entry DocumentServices::* entry, Call call,
                       UpdateRule rule = nullptr);

// The project of the document (null without one).
ProjektInfo* ProjectOf(const CCor4Doc& doc);
void AddCommand(CCor4Doc& doc, plat::UINT id, std::function<void(ProjektInfo*)> fn);
void AddUpdate(CCor4Doc& doc, plat::UINT id, UpdateRule rule);
// The update handler of a command routed through `entry`: greyed while the
// entry is unset; otherwise `rule` decides (none: enabled with a project).
void AddEntryUpdate(CCor4Doc& doc, plat::UINT id, std::function<bool()> entrySet,
                    UpdateRule rule);

template <typename Entry, typename Call>
void AddServiceCommand(CCor4Doc& doc, plat::UINT id, Entry DocumentServices::* entry, Call call,
                       UpdateRule rule) {
  AddCommand(doc, id, [entry, call](ProjektInfo* p) {
    const auto& f = documentServices().*entry;
    if (f) call(f, p);
  });
  AddEntryUpdate(
      doc, id, [entry] { return static_cast<bool>(documentServices().*entry); }, std::move(rule));
}

}  // namespace doccmd
