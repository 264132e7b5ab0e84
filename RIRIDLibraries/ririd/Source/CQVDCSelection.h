// Selects drawing objects into a device context for one scope and puts the
// previous ones back, newest first, when the scope ends. Used by the menu,
// tooltip and point field painters. User-interface thread only.
#pragma once

#include <vector>

#include "platform/ui/gdi/Gdi.h"

struct CQVDCSelection {
  plat::HDC dc;
  std::vector<plat::HGDIOBJ> previous;
  explicit CQVDCSelection(plat::HDC d) : dc(d) {}
  CQVDCSelection(const CQVDCSelection&) = delete;
  CQVDCSelection& operator=(const CQVDCSelection&) = delete;
  // A null object selects nothing.
  void select(plat::HGDIOBJ o) {
    if (o != nullptr) previous.push_back(plat::SelectObject(dc, o));
  }
  ~CQVDCSelection() {
    for (auto it = previous.rbegin(); it != previous.rend(); ++it)
      if (*it != nullptr) plat::SelectObject(dc, *it);
  }
};
