#include "RIRIDLibraries/ririd/Source/CQV_DIBList.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

CQV_DIBList::~CQV_DIBList() { RemoveAll(); }

CQV_DIBList::Entry* CQV_DIBList::FindByName(const char* name, unsigned* index) {
  for (std::size_t i = 0; name && i < m_entries.size(); ++i)
    if (std::strcmp(m_entries[i]->name, name) == 0) {
      if (index) *index = static_cast<unsigned>(i);
      return m_entries[i];
    }
  if (index) *index = GetCount();
  return nullptr;
}

CQV_DIBList::Entry* CQV_DIBList::FindByPicture(const CQV_DIBBase* picture, unsigned* index) {
  for (std::size_t i = 0; picture && i < m_entries.size(); ++i)
    if (m_entries[i]->picture == picture) {
      if (index) *index = static_cast<unsigned>(i);
      return m_entries[i];
    }
  if (index) *index = GetCount();
  return nullptr;
}

CQV_DIBBase* CQV_DIBList::Acquire(const char* name, bool keep) {
  if (!name || std::strlen(name) >= sizeof(Entry::name)) return nullptr;
  if (Entry* e = FindByName(name, nullptr)) {
    ++e->useCount;
    return e->picture;
  }
  auto* entry = new Entry;
  m_entries.push_back(entry);
  entry->picture = new CQV_DIB;
  if (!entry->picture->LoadFromFile(name)) {
    RemoveAt(GetCount() - 1);
    return nullptr;
  }
  std::strcpy(entry->name, name);
  entry->keep = keep;
  entry->useCount = 1;
  return entry->picture;
}

bool CQV_DIBList::Release(CQV_DIBBase** holder) {
  if (!holder || !*holder) return false;
  unsigned index = 0;
  Entry* e = FindByPicture(*holder, &index);
  if (!e) return false;
  if (--e->useCount <= 0 && !e->keep) RemoveAt(index);
  *holder = nullptr;
  return true;
}

void CQV_DIBList::RemoveAt(unsigned index) {
  if (index >= m_entries.size()) return;
  delete m_entries[index]->picture;
  delete m_entries[index];
  m_entries.erase(m_entries.begin() + index);
}

void CQV_DIBList::RemoveAll() {
  while (!m_entries.empty()) RemoveAt(GetCount() - 1);
}

CQVTextException::CQVTextException(const char* format, ...) {
  char buffer[512] = {};
  va_list args;
  va_start(args, format);
  // Longer texts are cut at 511 characters instead of overrunning the buffer.
  std::vsnprintf(buffer, sizeof buffer, format ? format : "", args);
  va_end(args);
  m_strText = buffer;
}

namespace {
int g_timerObjects = 0;
}

CQVTimerObject::CQVTimerObject() {
  if (++g_timerObjects > 1) {
    --g_timerObjects;
    throw CQVTextException(
        "CQVTimerObject::CQVTimerObject (): More than one instance requested. \n");
  }
}

CQVTimerObject::~CQVTimerObject() { --g_timerObjects; }

int CQVTimerObject::GetInstanceCount() { return g_timerObjects; }
