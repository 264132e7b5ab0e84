// A program folder and user folders of a test's own: CORVADYNE_RESOURCES,
// XDG_CONFIG_HOME and XDG_DATA_HOME point into a temporary folder for the
// lifetime of the object, and the path table forgets what it found before.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/PathTable.h"
#include "core/SettingsIni.h"
#include "tests/kit/TestKit.h"

namespace testkit {

class UserFolders {
 public:
  UserFolders() {
    save("CORVADYNE_RESOURCES", &resources_);
    save("XDG_CONFIG_HOME", &config_);
    save("XDG_DATA_HOME", &data_);
    std::filesystem::create_directories(program());
    ::setenv("CORVADYNE_RESOURCES", program().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    SetMainSettingsFilePath({});
    ResetPathTableFolders();
  }
  ~UserFolders() {
    restore("CORVADYNE_RESOURCES", resources_);
    restore("XDG_CONFIG_HOME", config_);
    restore("XDG_DATA_HOME", data_);
    SetMainSettingsFilePath({});
    ResetPathTableFolders();
  }
  UserFolders(const UserFolders&) = delete;
  UserFolders& operator=(const UserFolders&) = delete;

  std::filesystem::path root() const { return dir_.path(); }
  std::filesystem::path program() const { return dir_ / "program"; }
  std::filesystem::path config() const { return dir_ / "config" / "Orvanta"; }
  std::filesystem::path data() const { return dir_ / "data" / "Orvanta"; }

 private:
  struct Saved {
    bool set = false;
    std::string value;
  };
  static void save(const char* name, Saved* out) {
    const char* v = std::getenv(name);
    out->set = v != nullptr;
    out->value = v ? v : "";
  }
  static void restore(const char* name, const Saved& s) {
    if (s.set)
      ::setenv(name, s.value.c_str(), 1);
    else
      ::unsetenv(name);
  }
  TempDir dir_;
  Saved resources_, config_, data_;
};

}  // namespace testkit
