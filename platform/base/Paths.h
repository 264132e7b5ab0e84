// Paths: the mapping of the system's Windows-style names at the boundary,
// case-insensitive lookup of resource files, and the program, configuration
// and data folders.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// "Skins\\Default\\a.ini" -> "Skins/Default/a.ini". Drive letters are kept
// as they are ("C:/x"); resolving them is the caller's business.
std::string fromWindowsPath(std::string_view path);
// The reverse, for texts that the system's files store with backslashes.
std::string toWindowsPath(std::string_view path);

// Finds `relative` (either separator) below `base`, comparing every name
// without case when the exact name does not exist. Empty when not found.
std::optional<std::filesystem::path> findCaseInsensitive(const std::filesystem::path& base,
                                                         std::string_view relative);

// The program folder: the installed share/corvadyne beside the executable's
// bin folder, else the build tree's resources/ folder. CORVADYNE_RESOURCES
// overrides both.
std::filesystem::path programFolder();

// A file of the program folder, looked up without case; empty when missing.
std::optional<std::filesystem::path> resourcePath(std::string_view relative);

// $XDG_CONFIG_HOME/Orvanta and $XDG_DATA_HOME/Orvanta (defaults ~/.config
// and ~/.local/share). Not created here.
std::filesystem::path configFolder();
std::filesystem::path dataFolder();

// The folder of the running executable.
std::filesystem::path executableFolder();

}  // namespace plat
