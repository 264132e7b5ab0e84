#include "engine/ASIO/AsioDriverList.h"

#include <cstring>
#include <string>

#include "engine/ASIO/AsioDriverApi.h"

namespace {

AsioDriverCatalog* g_catalog = nullptr;

void FreeAsioDriverEntries(AsioDriverEntry* entry) {
  if (!entry) return;
  FreeAsioDriverEntries(entry->next);
  if (entry->driver && GetLoadedAsioDriver() == entry->driver.get()) SetLoadedAsioDriver(nullptr);
  delete entry;
}

void BuildAsioDriverCatalog(AsioDriverCatalog& catalog) {
  catalog.first = nullptr;
  catalog.count = 0;
  AsioDriverEntry** tail = &catalog.first;
  int32_t id = 0;
  for (auto& d : plat::installedDrivers()) {
    // A driver that cannot be created is not listed.
    if (!d.create) continue;
    auto* e = new AsioDriverEntry{};
    e->driverId = id++;
    std::snprintf(e->name, sizeof e->name, "%s", d.name.c_str());
    e->create = std::move(d.create);
    *tail = e;
    tail = &e->next;
  }
  for (AsioDriverEntry* e = catalog.first; e; e = e->next) ++catalog.count;
}

bool ensureCatalog() {
  if (!g_catalog) CreateAsioDriverCatalog();
  return g_catalog != nullptr;
}

}  // namespace

AsioDriverCatalog* GetAsioDriverCatalog() { return g_catalog; }

void CreateAsioDriverCatalog() {
  if (g_catalog) DestroyAsioDriverCatalog();
  g_catalog = new AsioDriverCatalog;
  BuildAsioDriverCatalog(*g_catalog);
  g_catalog->current = -1;
}

void DestroyAsioDriverCatalog() {
  if (!g_catalog) return;
  if (g_catalog->count) FreeAsioDriverEntries(g_catalog->first);
  delete g_catalog;
  g_catalog = nullptr;
}

bool LoadAsioDriver(const char* name) {
  if (!ensureCatalog()) return false;
  return SelectAsioDriver(name);
}

int32_t GetAsioDriverCount() { return ensureCatalog() ? g_catalog->count : 0; }

void GetAsioDriverName(int32_t index, char* text, int32_t size) {
  if (text && size > 0) text[0] = 0;
  if (ensureCatalog()) GetDriverEntryName(index, text, size);
}

AsioDriverEntry* FindDriverEntry(int32_t driverId) {
  if (!g_catalog) return nullptr;
  for (AsioDriverEntry* e = g_catalog->first; e; e = e->next)
    if (e->driverId == driverId) return e;
  return nullptr;
}

int32_t GetDriverEntryName(int32_t driverId, char* text, int32_t size) {
  if (!text || size <= 0) return kAsioDrvInvalidArgument;
  AsioDriverEntry* e = FindDriverEntry(driverId);
  if (!e) return kAsioDrvNoEntry;
  const auto len = static_cast<int32_t>(std::strlen(e->name));
  if (len < size) {
    std::memcpy(text, e->name, static_cast<size_t>(len) + 1);
  } else if (size >= 4) {
    std::memcpy(text, e->name, static_cast<size_t>(size - 4));
    std::memcpy(text + size - 4, "...", 4);
  } else {
    text[0] = 0;
  }
  return 0;
}

int32_t OpenDriverEntry(int32_t driverId, plat::AudioDriver** object) {
  if (!object) return kAsioDrvInvalidArgument;
  AsioDriverEntry* e = FindDriverEntry(driverId);
  if (!e) return kAsioDrvNoEntry;
  if (e->driver) return kAsioDrvAlreadyOpen;
  *object = nullptr;
  try {
    e->driver = e->create();
  } catch (...) {
    e->driver.reset();
  }
  if (!e->driver) return kAsioDrvCreateFailed;
  *object = e->driver.get();
  return 0;
}

int32_t CloseDriverEntry(int32_t driverId) {
  if (AsioDriverEntry* e = FindDriverEntry(driverId); e && e->driver) {
    if (GetLoadedAsioDriver() == e->driver.get()) SetLoadedAsioDriver(nullptr);
    e->driver.reset();
  }
  return 0;
}

bool GetCurrentAsioDriverName(char* text64) {
  if (!text64) return false;
  text64[0] = 0;
  if (!g_catalog || g_catalog->current == -1) return false;
  return GetDriverEntryName(g_catalog->current, text64, 64) == 0;
}

void RemoveCurrentAsioDriver() {
  if (!g_catalog) return;
  if (g_catalog->current != -1) CloseDriverEntry(g_catalog->current);
  g_catalog->current = -1;
  SetLoadedAsioDriver(nullptr);
}

bool SelectAsioDriver(const char* name) {
  if (!g_catalog || !name) return false;
  for (int32_t id = 0; id < g_catalog->count; ++id) {
    char entryName[64];
    if (GetDriverEntryName(id, entryName, sizeof entryName) != 0) continue;
    if (std::strcmp(entryName, name) != 0) continue;
    char previous[64];
    GetCurrentAsioDriverName(previous);
    const std::string asked = name;  // name may point into an entry
    RemoveCurrentAsioDriver();
    plat::AudioDriver* driver = nullptr;
    if (OpenDriverEntry(id, &driver) == 0) {
      SetLoadedAsioDriver(driver);
      g_catalog->current = id;
      return true;
    }
    SetLoadedAsioDriver(nullptr);
    if (previous[0] && asked != previous) SelectAsioDriver(previous);
    return false;
  }
  return false;
}
