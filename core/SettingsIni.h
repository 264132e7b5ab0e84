// The application's settings accessors: reading and writing entries of the
// main settings file or of any other INI file through the profile layer.
//
// They are free functions in core (not members of the GUI application
// object) so that engine-tier code can use them; the names are those of the
// application's accessors without the class prefix. An empty or null file
// argument means the main settings file. A line break inside a string value
// is stored as the two bytes 0x8D 0x8A and turned back into CR LF on reading.
//
// Main thread while settings load and save; otherwise any thread (the
// profile layer serialises calls). Never throws.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// The main settings file (path id 89): the program's base name with ".ini"
// in the user-content folder that "install"/"UserContentPath" of the
// program folder's "Install.cfg" names, else in $XDG_CONFIG_HOME/Orvanta/
// (created when missing). Never the program folder: it is read-only when
// installed and the source tree's resources/ in a build tree.
std::filesystem::path MainSettingsFilePath();
// Replaces the location (tests); an empty path restores the rule above.
void SetMainSettingsFilePath(const std::filesystem::path& path);

// The per-user file that holds the usage counters (section "UserInfo"),
// in the configuration folder; overridable for tests.
std::filesystem::path UsageCountersFilePath();
void SetUsageCountersFilePath(const std::filesystem::path& path);

// The file a file argument names: the main settings file when empty.
std::filesystem::path ResolveIniFile(const char* file);

// Leading-integer parse of the profile functions.
int GetIniInt(const char* section, const char* key, int defaultValue, const char* file = nullptr);
// Text scanned with "%ld"; the default when it does not start with a number.
int32_t GetIniLong(const char* section, const char* key, int32_t defaultValue,
                   const char* file = nullptr);
// Text scanned with "%lf"; the default when it does not start with a number.
double GetIniDouble(const char* section, const char* key, double defaultValue,
                    const char* file = nullptr);
// At most 4,096 characters, 0x8D 0x8A turned into CR LF.
std::string GetIniString(const char* section, const char* key, const char* defaultValue,
                         const char* file = nullptr);
// The text into out, cut to size - 1 characters and terminated; its length.
int GetIniStringBuf(const char* section, const char* key, const char* defaultValue, char* out,
                    int size, const char* file = nullptr);
// "r,g,b" or a plain number; the default otherwise.
uint32_t GetIniColor(const char* section, const char* key, uint32_t defaultValue,
                     const char* file = nullptr);

// Writers return false (and log) when the profile layer refuses the write.
bool WriteIniString(const char* section, const char* key, const char* value);
// CR LF stored as 0x8D 0x8A; a null value deletes the key.
bool WriteIniStringToFile(const char* section, const char* key, const char* value,
                          const char* file);
bool WriteIniInt(const char* section, const char* key, int value);
bool WriteIniIntToFile(const char* section, const char* key, int value, const char* file);
// The same as WriteIniIntToFile, reached through a second entry.
bool WriteIniIntToFileFwd(const char* section, const char* key, int value, const char* file);
bool WriteIniDouble(const char* section, const char* key, double value, const char* file);

// "a,b" into out; (a, b) when the text has no comma or not two numbers.
struct IniIntPair {
  int32_t a = 0, b = 0;
};
IniIntPair GetIniIntPair(const char* section, const char* key, int a, int b,
                         const char* file = nullptr);

// The profile file "crm.ini" (path id 90): line breaks are stored as the two
// characters backslash and 'n'. GetProfileText turns them back into CR LF;
// WriteProfileText turns every CR LF of value into "\n" in the caller's own
// buffer first, then writes it (a null value deletes the key).
std::filesystem::path ProfileFilePath();
std::string GetProfileText(const char* section, const char* key, const char* defaultValue);
bool WriteProfileText(const char* section, const char* key, char* value);

// Line-break mapping between program text and the stored form (exposed for
// the readers of other INI files and for tests).
std::string EncodeIniLineBreaks(const std::string& text);
std::string DecodeIniLineBreaks(const std::string& text);
