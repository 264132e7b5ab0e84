// CInfoZip: packs files into ZIP archives and unpacks them. The packing and
// unpacking sides are "loaded" separately, as the program once loaded two
// libraries; here both stand on platform/base's libzip layer, and a switch
// for tests makes either side missing.
//
// Errors: 0 none, 1 the library could not be loaded, 2 an entry point is
// missing, 3 a call was made with its library not loaded. The names that a
// pack or unpack call reports are collected in ReportedNames().
//
// Unpacking never leaves the target folder (platform/base/Zip.h) and never
// changes the current directory. One thread at a time per object.
#pragma once

#include <string>
#include <vector>

// The unpack request that FillUnzipParams fills; a derived class may
// change it before the call.
struct UnzipParams {
  int version = 0;      // of the unpacking side; 0 when it is not loaded
  int overwrite = 1;    // existing files are replaced
  int keepFolders = 1;  // entries keep their folders
  std::string archive;
  std::vector<std::string> specs;  // file specifications, '*' and '?'
  std::string folder;              // the target folder
};

class CInfoZip {
 public:
  CInfoZip();
  virtual ~CInfoZip();
  CInfoZip(const CInfoZip&) = delete;
  CInfoZip& operator=(const CInfoZip&) = delete;

  // 1 when the side is ready (at once when it already is), else 0 with
  // error 1 or 2.
  int LoadZipLibrary();
  int LoadUnzipLibrary();
  // Always 1. FreeUnzipLibrary also frees the reported names.
  int FreeZipLibrary();
  int FreeUnzipLibrary();

  // 1 when every file went into the archive without an error report.
  int ZipFiles(const char* archive, const char* const* files, int count);
  // Fills the fixed fields of the unpack request (version 0 and error 3
  // when the unpacking side is not loaded).
  virtual void FillUnzipParams(UnzipParams* params);
  // Every entry into folder; always 1.
  int UnzipAll(const char* archive, const char* folder);
  // The entries matching fileSpec into folder; 1 when more than 0 files
  // were unpacked.
  int UnzipFiles(const char* archive, const char* fileSpec, const char* folder);

  int GetLastError() const { return lastError_; }
  bool ErrorReported() const { return errorFlag_; }
  const std::vector<std::string>& ReportedNames() const { return names_; }

 private:
  int unzip(const char* archive, const char* spec, const char* folder);

  int lastError_ = 0;
  bool zipLoaded_ = false;
  bool unzipLoaded_ = false;
  bool errorFlag_ = false;
  std::vector<std::string> names_;
};

// Makes the packing or unpacking side fail to load (tests).
void SetZipLibrariesMissing(bool zipMissing, bool unzipMissing);
