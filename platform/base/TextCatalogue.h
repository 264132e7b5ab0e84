// Texts by id: the program's own string table (German, built into the
// program) and a language catalogue loaded at run time that takes
// precedence over it (English is supplied as resources/texts/en.texts).
//
// Catalogue files are UTF-8; each entry is one line: the decimal id,
// whitespace, and the text in double quotes with the escapes \n \r \t \"
// \\ and \xNN. Lines that are empty or start with '#' are ignored. "%"
// arguments inside texts are left to the callers.
//
// Lookups may come from any thread; loading and unloading a language
// catalogue swaps it atomically.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace plat {

class TextCatalogue {
 public:
  // Adds the entries of `data`. A malformed line or a repeated id is skipped
  // with a log line naming `sourceName` and the line number; the rest is
  // kept. Returns false when any line was skipped.
  bool parse(std::string_view data, std::string_view sourceName);
  // Reads and parses a catalogue file; false when it cannot be read.
  bool loadFile(const std::filesystem::path& file);

  const std::string* find(uint32_t id) const;
  size_t size() const { return texts_.size(); }

 private:
  std::unordered_map<uint32_t, std::string> texts_;
};

// The built-in German catalogue.
const TextCatalogue& builtinTexts();

// Makes the catalogue in `file` the first source of texts; on failure the
// previous state stays and false is returned.
bool loadLanguageCatalogue(const std::filesystem::path& file);
// Returns to the built-in texts alone.
void unloadLanguageCatalogue();
bool languageCatalogueLoaded();

// The text of `id`: from the language catalogue, else the built-in one;
// empty when neither has it.
std::optional<std::string> findText(uint32_t id);

}  // namespace plat
