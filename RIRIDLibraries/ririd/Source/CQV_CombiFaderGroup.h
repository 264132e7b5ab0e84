// A group of combined faders whose entry lists run in parallel (entry i of
// every fader stands for the same kind of parameter) with a row of label
// statics: focusing an edit of any fader selects the entry with the same
// index on every fader of the group and marks label i as the only active
// one. The group is itself a window (a simple control adopted on a group
// box); its faders and labels are sibling dialog items found by id and
// class, so a missing one is skipped silently.
//
// Add the faders' entries before the fader joins the group: the group
// listens to the edits the fader holds when it is added.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQV_CombiFader.h"
#include "RIRIDLibraries/ririd/Source/CQV_SimpleControl.h"
#include "RIRIDLibraries/ririd/Source/CQV_Static.h"

class CQV_CombiFaderGroup : public CQV_SimpleControl, public CQV_EditListener {
 public:
  static constexpr const char* kClassName = "CQV_CombiFaderGroup";

  CQV_CombiFaderGroup();
  ~CQV_CombiFaderGroup() override;

  // FALSE when the id names no combined fader (or static) sibling.
  bool AddFader(plat::UINT faderId);
  bool AddLabel(plat::UINT staticId);
  void Clear();
  CQV_CombiFader* GetFader(plat::UINT id) const;
  CQV_Static* GetLabel(plat::UINT id) const;
  CQV_CombiFader* FindFaderByEdit(plat::UINT editId, plat::UINT* faderId) const;
  void SetEditCursors(uint16_t plain, uint16_t ctrl, uint16_t shift);
  void SelectEntry(plat::UINT faderId, plat::UINT editId);
  int GetFaderCount() const { return static_cast<int>(faders_.size()); }
  int GetLabelCount() const { return static_cast<int>(labels_.size()); }

  void OnEditSetFocus(CQV_Sender* sender) override;
  // Undoes the registration when an edit is destroyed before the faders
  // through which Clear would find it.
  void OnEditDestroy(CQV_Sender* sender) override;
  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;

 private:
  plat::WindowBehavior* sibling(plat::UINT id) const;

  std::vector<std::unique_ptr<plat::UINT>> faders_;
  std::vector<std::unique_ptr<plat::UINT>> labels_;
};
