#include "RIRIDLibraries/ririd/Source/QVDLL.h"

CQVDLL::CQVDLL(const char* libraryName)
    : name_(libraryName != nullptr ? libraryName : ""), hasName_(libraryName != nullptr) {
  load();
}

CQVDLL::~CQVDLL() { unload(); }

bool CQVDLL::load() {
  if (!hasName_ || name_.empty()) return false;
  if (library_.isOpen()) return true;
  return library_.open(name_);
}

void CQVDLL::unload() {
  if (library_.isOpen()) library_.close();
}

void* CQVDLL::GetProc(const char* functionName) {
  if (functionName == nullptr || !library_.isOpen()) return nullptr;
  return library_.symbol(functionName);
}
