// The fixture skin of the template tests: the template file and region file
// of tests/data/templates with the skin generator's template sheet, copied
// into a fresh folder named "Skin" (so that its name can be asked for in
// another case). The folder text ends with a separator, as the template
// cache expects.
#pragma once

#include <filesystem>
#include <string>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "tests/kit/TestKit.h"

namespace templatefixture {

class FixtureSkin {
 public:
  FixtureSkin() {
    namespace fs = std::filesystem;
    // The program's library set-up: flags 12, character set 1.
    InitGUILibrary(nullptr, nullptr, 12, 1);
    const fs::path skin = dir_.path() / "Skin";
    fs::create_directories(skin);
    const fs::path data = fs::path(CORVADYNE_TEST_DATA_DIR) / "templates";
    for (const char* name : {"controls.ini", "region.ini"}) fs::copy_file(data / name, skin / name);
    const fs::path sheet =
        fs::path(CORVADYNE_TEST_RESOURCE_DIR) / "bitmaps" / "ririd.4.0" / "templates";
    for (const auto& item : fs::directory_iterator(sheet))
      fs::copy_file(item, skin / item.path().filename());
    folder_ = skin.string() + "/";
  }
  const std::string& folder() const { return folder_; }
  // The same folder with its last name in capitals.
  std::string shoutedFolder() const { return folder_.substr(0, folder_.size() - 5) + "SKIN/"; }

 private:
  testkit::TempDir dir_;
  std::string folder_;
};

}  // namespace templatefixture
