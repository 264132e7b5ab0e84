// The shared picture list: skin pictures loaded from files are held once by
// file name (compared byte for byte, case included) with a use count, so every
// control and template naming the same file shares one CQV_DIB. Also the
// library's single timer object and its text exception.
//
// User-interface thread only; nothing here locks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"

class CQV_DIBList {
 public:
  struct Entry {
    char name[260] = {};
    CQV_DIB* picture = nullptr;
    bool keep = false;
    int useCount = 0;
  };

  CQV_DIBList() = default;
  CQV_DIBList(const CQV_DIBList&) = delete;
  CQV_DIBList& operator=(const CQV_DIBList&) = delete;
  virtual ~CQV_DIBList();

  // Null when the file cannot be loaded; names of 260 characters or more are
  // refused (null), as they do not fit the entry.
  CQV_DIBBase* Acquire(const char* name, bool keep);
  bool Release(CQV_DIBBase** holder);
  void RemoveAt(unsigned index);
  void RemoveAll();
  Entry* FindByName(const char* name, unsigned* index);
  Entry* FindByPicture(const CQV_DIBBase* picture, unsigned* index);
  unsigned GetCount() const { return static_cast<unsigned>(m_entries.size()); }

 private:
  std::vector<Entry*> m_entries;
};

class CQVTextException {
 public:
  explicit CQVTextException(const char* format, ...) __attribute__((format(printf, 2, 3)));
  CQVTextException(const CQVTextException& other) = default;
  virtual ~CQVTextException() = default;
  const std::string& GetText() const { return m_strText; }

 private:
  std::string m_strText;
};

class CQVTimerObject {
 public:
  // Throws CQVTextException when an instance already exists.
  CQVTimerObject();
  CQVTimerObject(const CQVTimerObject&) = delete;
  CQVTimerObject& operator=(const CQVTimerObject&) = delete;
  virtual ~CQVTimerObject();
  static int GetInstanceCount();
};
