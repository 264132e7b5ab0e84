#include "AudioEffects/AutomationMenu.h"

#include <algorithm>
#include <cstdio>

#include "AudioEffects/AutomationTargets.h"

int AutomationCurveSortKey(int curveId) {
  if (curveId >= 0 && (curveId & 0x10000000)) {
    const int target = (curveId >> 16) & 0xFF;
    const int mapped = target == kAutomationTargetInstrument ? 160
                       : target == kAutomationTargetEq       ? 74
                                                             : target;
    return (curveId & ~0x00FF0000) | (mapped << 16);
  }
  return curveId;
}

void InsertSortedCurveItem(std::vector<AutomationMenuItem>* items, std::vector<int>* keys,
                           AutomationMenuItem item, int key) {
  if (!items || !keys) return;
  const int largest = keys->empty() ? key : *std::max_element(keys->begin(), keys->end());
  size_t at = items->size();
  if (key < largest)
    at = static_cast<size_t>(std::upper_bound(keys->begin(), keys->end(), key) - keys->begin());
  items->insert(items->begin() + static_cast<long>(at), std::move(item));
  keys->insert(keys->begin() + static_cast<long>(at), key);
}

AutomationMenuItem LayoutParameterPopup(const std::string& title,
                                        const std::vector<std::string>& texts, int perColumn) {
  AutomationMenuItem popup;
  popup.text = title;
  // A column break every perColumn items of each popup.
  const auto append = [perColumn](AutomationMenuItem& into, int& counter, AutomationMenuItem item) {
    item.columnBreak = perColumn > 0 && counter > 0 && counter % perColumn == 0;
    ++counter;
    into.popup.push_back(std::move(item));
  };
  const int n = std::min<int>(static_cast<int>(texts.size()), kAutomationMenuMaxParameters);
  int mainCount = 0, subCount = 0;
  AutomationMenuItem* sub = nullptr;
  for (int i = 0; i < n; ++i) {
    if (i > 0 && i % kAutomationMenuPopupItems == 0) {
      AutomationMenuItem next;
      char name[32];
      std::snprintf(name, sizeof name, "%3d - %3d", i + 1,
                    std::min(i + kAutomationMenuPopupItems, n));
      next.text = name;
      append(popup, mainCount, std::move(next));
      sub = &popup.popup.back();
      subCount = 0;
    }
    AutomationMenuItem item;
    item.command = kAutomationParameterCommand + i;
    item.text = texts[i];
    if (sub)
      append(*sub, subCount, std::move(item));
    else
      append(popup, mainCount, std::move(item));
  }
  return popup;
}

AutomationMenuItem BuildTargetPopup(ProjektInfo* project, SampleInfo* track, int target,
                                    PlayListEntry* object, int perColumn) {
  const int count = GetAutomationParamCount(project, track, target, object);
  if (count <= 0) return {};
  char title[256] = "";
  GetAutomationParamText(project, track, target, -1, title, object, kAutomationNoValue - 1);
  std::vector<std::string> texts;
  const int n = std::min(count, kAutomationMenuMaxParameters);
  texts.reserve(n);
  for (int i = 0; i < n; ++i) {
    char name[256] = "";
    GetAutomationParamText(project, track, target, i, name, object, kAutomationNoValue - 1);
    char line[300];
    if (name[0] && std::string(name) != "???")
      std::snprintf(line, sizeof line, "%3d: %.250s", i + 1, name);
    else
      std::snprintf(line, sizeof line, "Parameter %3d", i + 1);
    texts.push_back(line);
  }
  return LayoutParameterPopup(title, texts, perColumn);
}

namespace {
AutomationMenuPresenter g_presenter = nullptr;
}  // namespace

void SetAutomationMenuPresenter(AutomationMenuPresenter presenter) { g_presenter = presenter; }
AutomationMenuPresenter GetAutomationMenuPresenter() { return g_presenter; }

int ShowAutomationMenu(void* owner, const AutomationMenuItem& menu, int x, int y) {
  return g_presenter ? g_presenter(owner, menu, x, y) : 0;
}
