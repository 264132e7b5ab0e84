// CQVDLL: binds a dynamic library at run time, so that the library can use a
// platform function that may be missing without a load-time import. Loads
// when constructed, hands out function addresses by name, frees the library
// when destroyed. A library that does not load gives null for every lookup.
//
// User-interface thread only.
#pragma once

#include <string>

#include "platform/base/DynamicLibrary.h"

class CQVDLL {
 public:
  explicit CQVDLL(const char* libraryName);
  virtual ~CQVDLL();
  CQVDLL(const CQVDLL&) = delete;
  CQVDLL& operator=(const CQVDLL&) = delete;

  // The exported function's address, or null. Valid while this object lives.
  void* GetProc(const char* functionName);
  bool IsLoaded() const { return library_.isOpen(); }

 private:
  bool load();
  void unload();

  std::string name_;
  bool hasName_ = false;
  plat::DynamicLibrary library_;
};
