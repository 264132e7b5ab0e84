// The per-user secret store in place of the platform's per-user data
// protection: the freedesktop secret service on the session bus (GNOME
// Keyring, KWallet and the like) through libsecret. A secret is kept in the
// service under the program's schema with a reference the caller chooses;
// only the reference is ever written to a file.
//
// Without a reachable service nothing is stored and the calls say so: a
// secret never falls back to a file. The calls block while the service
// answers (a locked collection may prompt the user). Any thread.
#pragma once

#include <optional>
#include <string>

namespace plat {

// Stores the secret under the reference (replacing an earlier one); false
// when no secret service takes it.
bool storeSecret(const std::string& reference, const std::string& label, const std::string& secret);
// The secret of the reference; nothing when the service is unreachable or
// holds none.
std::optional<std::string> lookupSecret(const std::string& reference);
bool clearSecret(const std::string& reference);
// A fresh random reference (32 hex digits).
std::string newSecretReference();
// The schema's attributes, as secret-tool takes them: "application" is
// kSecretApplication and "reference" the reference.
constexpr const char* kSecretApplication = "corvadyne";

}  // namespace plat
