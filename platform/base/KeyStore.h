// The key store: the few registry keys the system looks up and stores,
// persisted in one profile file (by default registry.ini in the
// configuration folder, which is created on the first write).
//
// A key is a section named by its full path ("HKEY_CURRENT_USER\Software\Vst"),
// its values are the section's lines, typed: "sz:" text, "dword:" eight hex
// digits, "hex:" two hex digits per byte. Names and texts escape as %XX what a
// line cannot hold (line breaks, '=', brackets, bytes outside ASCII, ...), so
// every value round-trips exactly. Key and value names compare without case.
//
// Callable from any thread; calls on one store are serialised. Every change
// is one profile write (deleteKey: one per key, subkeys first), so a crash
// leaves the store as it was before or after a step. A damaged store gives
// missing values and a log line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

enum class RegistryRoot { LocalMachine, CurrentUser, ClassesRoot };

class KeyStore {
 public:
  // The store at configFolder()/registry.ini.
  KeyStore();
  explicit KeyStore(std::filesystem::path file);
  KeyStore(const KeyStore&) = delete;
  KeyStore& operator=(const KeyStore&) = delete;

  const std::filesystem::path& file() const { return file_; }

  // `keyPath` is backslash-separated below the root ("SOFTWARE\Orvanta");
  // an empty `valueName` is the key's default value. A value of another type
  // reads as missing.
  std::optional<std::string> queryString(RegistryRoot root, std::string_view keyPath,
                                         std::string_view valueName) const;
  std::optional<uint32_t> queryDword(RegistryRoot root, std::string_view keyPath,
                                     std::string_view valueName) const;
  std::optional<std::vector<uint8_t>> queryBinary(RegistryRoot root, std::string_view keyPath,
                                                  std::string_view valueName) const;

  // Create the key as needed; a value of another type is replaced.
  bool setString(RegistryRoot root, std::string_view keyPath, std::string_view valueName,
                 std::string_view value);
  bool setDword(RegistryRoot root, std::string_view keyPath, std::string_view valueName,
                uint32_t value);
  bool setBinary(RegistryRoot root, std::string_view keyPath, std::string_view valueName,
                 const std::vector<uint8_t>& value);

  // False when there is nothing to delete or the store cannot be written.
  bool deleteValue(RegistryRoot root, std::string_view keyPath, std::string_view valueName);
  // Deletes the key with all its subkeys.
  bool deleteKey(RegistryRoot root, std::string_view keyPath);

  // The names of the key's direct subkeys and of its values, in file order.
  std::vector<std::string> subKeys(RegistryRoot root, std::string_view keyPath) const;
  std::vector<std::string> valueNames(RegistryRoot root, std::string_view keyPath) const;

 private:
  std::optional<std::string> query(RegistryRoot root, std::string_view keyPath,
                                   std::string_view valueName, std::string_view type) const;
  bool set(RegistryRoot root, std::string_view keyPath, std::string_view valueName,
           const std::string& encoded);

  std::filesystem::path file_;
  mutable std::mutex mutex_;
};

// The program's store at configFolder()/registry.ini.
KeyStore& keyStore();

}  // namespace plat
