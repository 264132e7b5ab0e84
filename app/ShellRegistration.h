// Registration of the program's document types with the desktop.
//
// Each registered document string (the template's, and the two project
// types) gives a type id, a type name and an extension. They become one
// MIME type each in $XDG_DATA_HOME/mime/packages/corvadyne.xml ("*.ext"),
// listed with Exec "%F" in $XDG_DATA_HOME/applications/corvadyne.desktop.
// update-mime-database then rebuilds $XDG_DATA_HOME/mime, and the program
// becomes the default application (mimeapps.list of $XDG_CONFIG_HOME) for
// each of its types that has no default yet: a type another application
// is the default for keeps it. An extension that another MIME type already
// claims stays with that type (no glob of ours is added for it).
//
// Only files under the user's XDG folders are written, never a system
// folder, and only when their content changes; every step is best effort
// and logs what failed. Main thread only.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class CCorMultiDocTemplate;

// Part `index` of a document string whose parts are separated by line
// feeds: of documentString when given, else of the template's own string.
// False (out empty) when the string has fewer parts.
bool GetDocStringPart(const CCorMultiDocTemplate* docTemplate, std::string& out, int index,
                      const char* documentString);

struct ShellFileType {
  std::string typeId;    // part 5 ("corvadyne.VirtualProject")
  std::string typeName;  // part 6, the type id when empty
  std::string extension; // part 4 (".vip"), may be empty
  std::string mimeType;  // "application/x-corvadyne-virtualproject"
  bool ownsExtension = true;  // false when another type claims the glob
};

// The MIME type name for a type id.
std::string MimeTypeForTypeId(const std::string& typeId);

class ShellRegistration {
 public:
  // programPath: the executable the desktop entry starts.
  explicit ShellRegistration(std::filesystem::path programPath);

  // Adds one document type; nothing when its type id is empty.
  void RegisterShellFileType(const CCorMultiDocTemplate* docTemplate, const char* documentString);

  // Writes what changed and sets the free defaults. True when every file
  // could be written (or already held the content).
  bool commit();

  const std::vector<ShellFileType>& types() const { return types_; }
  // Whether the last commit wrote the desktop entry or the MIME package.
  bool wroteFiles() const { return wroteFiles_; }

  std::filesystem::path desktopFile() const;
  std::filesystem::path mimePackageFile() const;
  std::filesystem::path mimeAppsFile() const;

  std::string desktopEntryText() const;
  std::string mimePackageText() const;

 private:
  std::filesystem::path program_;
  std::filesystem::path dataHome_;
  std::filesystem::path configHome_;
  std::vector<ShellFileType> types_;
  bool wroteFiles_ = false;
};

// The user's XDG data and configuration homes (absolute values of
// XDG_DATA_HOME / XDG_CONFIG_HOME, else below HOME).
std::filesystem::path XdgDataHome();
std::filesystem::path XdgConfigHome();

// The desktop entry's file name, as xdg-mime names the application.
constexpr const char* kDesktopEntryName = "corvadyne.desktop";
