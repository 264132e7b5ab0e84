#include "app/ShellRegistration.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "app/DocTemplate.h"
#include "platform/base/Log.h"
#include "platform/base/Process.h"

namespace fs = std::filesystem;

namespace {

fs::path homeFolder() {
  const char* home = std::getenv("HOME");
  return home && *home ? fs::path(home) : fs::path("/tmp");
}

// An XDG base variable counts only when it is absolute.
fs::path xdgHome(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value && *value == '/') return fs::path(value);
  return homeFolder() / fallback;
}

bool readFile(const fs::path& file, std::string* out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

// Writes through a temporary and a rename; false when it could not.
bool writeFile(const fs::path& file, const std::string& text) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  const fs::path temp = file.string() + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    out.flush();
    if (!out) return false;
  }
  fs::rename(temp, file, ec);
  if (ec) {
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

// 0 unchanged, 1 written, -1 failed.
int writeIfChanged(const fs::path& file, const std::string& text) {
  std::string old;
  if (readFile(file, &old) && old == text) return 0;
  if (!writeFile(file, text)) {
    plat::log(plat::LogLevel::Warning, "shell registration: cannot write %s", file.c_str());
    return -1;
  }
  return 1;
}

std::string xmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The Exec value for a program path: quoted when it holds a reserved
// character, with the desktop entry's escapes.
std::string execArgument(const std::string& path) {
  bool plain = true;
  for (char c : path)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '-' ||
          c == '_' || c == '+'))
      plain = false;
  if (plain) return path;
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  // The string level of the file escapes backslashes once more.
  std::string out;
  for (char c : quoted) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The MIME type that claims "*.ext" in the MIME databases, other than ours.
std::string claimedBy(const std::string& extension, const std::vector<ShellFileType>& ours) {
  std::vector<fs::path> dirs{XdgDataHome()};
  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  std::string list = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
  std::stringstream parts(list);
  for (std::string d; std::getline(parts, d, ':');)
    if (!d.empty() && d[0] == '/') dirs.emplace_back(d);
  const std::string glob = "*" + lower(extension);
  for (const fs::path& dir : dirs) {
    std::ifstream in(dir / "mime" / "globs2");
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      const size_t a = line.find(':');
      const size_t b = a == std::string::npos ? a : line.find(':', a + 1);
      if (b == std::string::npos) continue;
      std::string type = line.substr(a + 1, b - a - 1);
      std::string pattern = line.substr(b + 1);
      if (const size_t c = pattern.find(':'); c != std::string::npos) pattern.resize(c);
      if (lower(pattern) != glob) continue;
      bool mine = false;
      for (const ShellFileType& t : ours) mine = mine || t.mimeType == type;
      if (!mine) return type;
    }
  }
  return {};
}

// Sets the program as the default for every type without one; false when
// mimeapps.list could not be written.
bool setFreeDefaults(const fs::path& file, const std::vector<ShellFileType>& types) {
  std::string text;
  readFile(file, &text);
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::string header = "[Default Applications]";
  size_t section = lines.size(), sectionEnd = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == header) {
      section = i;
      sectionEnd = lines.size();
      for (size_t j = i + 1; j < lines.size(); ++j)
        if (!lines[j].empty() && lines[j][0] == '[') {
          sectionEnd = j;
          break;
        }
      break;
    }
  }
  std::vector<std::string> added;
  for (const ShellFileType& t : types) {
    bool hasDefault = false;
    if (section < lines.size()) {
      for (size_t i = section + 1; i < sectionEnd; ++i) {
        const std::string& l = lines[i];
        if (l.compare(0, t.mimeType.size() + 1, t.mimeType + "=") != 0) continue;
        hasDefault = l.size() > t.mimeType.size() + 1;
      }
    }
    if (!hasDefault) added.push_back(t.mimeType + "=" + kDesktopEntryName);
  }
  if (added.empty()) return true;
  if (section == lines.size()) {
    if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
    lines.push_back(header);
    sectionEnd = lines.size();
  } else {
    // An empty "type=" line of ours is replaced by the new one.
    for (size_t i = sectionEnd; i-- > section + 1;) {
      for (const std::string& a : added)
        if (lines[i] == a.substr(0, a.find('=') + 1)) {
          lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
          --sectionEnd;
          break;
        }
    }
  }
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), added.begin(), added.end());
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return writeIfChanged(file, out) >= 0;
}

}  // namespace

fs::path XdgDataHome() { return xdgHome("XDG_DATA_HOME", ".local/share"); }
fs::path XdgConfigHome() { return xdgHome("XDG_CONFIG_HOME", ".config"); }

bool GetDocStringPart(const CCorMultiDocTemplate* docTemplate, std::string& out, int index,
                      const char* documentString) {
  out.clear();
  std::string text;
  if (documentString)
    text = documentString;
  else if (docTemplate)
    text = docTemplate->documentString();
  if (index < 0) return false;
  size_t start = 0;
  for (int i = 0; i < index; ++i) {
    const size_t lf = text.find('\n', start);
    if (lf == std::string::npos) return false;
    start = lf + 1;
  }
  const size_t end = text.find('\n', start);
  out = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return true;
}

std::string MimeTypeForTypeId(const std::string& typeId) {
  std::string name = "application/x-";
  for (char c : typeId) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u))
      name += static_cast<char>(std::tolower(u));
    else if (!name.empty() && name.back() != '-')
      name += '-';
  }
  while (!name.empty() && name.back() == '-') name.pop_back();
  return name;
}

ShellRegistration::ShellRegistration(fs::path programPath)
    : program_(std::move(programPath)), dataHome_(XdgDataHome()), configHome_(XdgConfigHome()) {}

fs::path ShellRegistration::desktopFile() const {
  return dataHome_ / "applications" / kDesktopEntryName;
}
fs::path ShellRegistration::mimePackageFile() const {
  return dataHome_ / "mime" / "packages" / "corvadyne.xml";
}
fs::path ShellRegistration::mimeAppsFile() const { return configHome_ / "mimeapps.list"; }

void ShellRegistration::RegisterShellFileType(const CCorMultiDocTemplate* docTemplate,
                                              const char* documentString) {
  ShellFileType t;
  GetDocStringPart(docTemplate, t.typeId, 5, documentString);
  if (t.typeId.empty()) return;
  GetDocStringPart(docTemplate, t.typeName, 6, documentString);
  if (t.typeName.empty()) t.typeName = t.typeId;
  GetDocStringPart(docTemplate, t.extension, 4, documentString);
  if (!t.extension.empty() && t.extension[0] != '.') t.extension.insert(0, ".");
  t.mimeType = MimeTypeForTypeId(t.typeId);
  for (const ShellFileType& have : types_)
    if (have.mimeType == t.mimeType) return;
  types_.push_back(t);
  if (!t.extension.empty()) {
    const std::string other = claimedBy(t.extension, types_);
    if (!other.empty()) {
      types_.back().ownsExtension = false;
      plat::log(plat::LogLevel::Info, "shell registration: %s stays with %s",
                t.extension.c_str(), other.c_str());
    }
  }
}

std::string ShellRegistration::desktopEntryText() const {
  std::string mime;
  for (const ShellFileType& t : types_) mime += t.mimeType + ";";
  std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Version=1.0\n"
      "Name=corvadyne\n"
      "GenericName=Audio and MIDI workstation\n"
      "Comment=Record, arrange, edit and master audio and MIDI\n"
      "Exec=" + execArgument(program_.string()) + " %F\n"
      "Terminal=false\n"
      "Categories=AudioVideo;Audio;AudioVideoEditing;\n";
  if (!mime.empty()) text += "MimeType=" + mime + "\n";
  return text;
}

std::string ShellRegistration::mimePackageText() const {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  for (const ShellFileType& t : types_) {
    text += "  <mime-type type=\"" + xmlEscape(t.mimeType) + "\">\n";
    text += "    <comment>" + xmlEscape(t.typeName) + "</comment>\n";
    if (!t.extension.empty() && t.ownsExtension)
      text += "    <glob pattern=\"*" + xmlEscape(lower(t.extension)) + "\"/>\n";
    text += "  </mime-type>\n";
  }
  text += "</mime-info>\n";
  return text;
}

bool ShellRegistration::commit() {
  wroteFiles_ = false;
  if (types_.empty()) return true;
  bool ok = true;
  const int desktop = writeIfChanged(desktopFile(), desktopEntryText());
  const int package = writeIfChanged(mimePackageFile(), mimePackageText());
  ok = desktop >= 0 && package >= 0;
  wroteFiles_ = desktop > 0 || package > 0;
  // The MIME cache is rebuilt when the package changed or was never built.
  std::error_code ec;
  const fs::path mimeDir = dataHome_ / "mime";
  if (package > 0 || (package == 0 && !fs::exists(mimeDir / "globs2", ec))) {
    if (plat::runProgram({"update-mime-database", mimeDir.string()}) != 0) {
      plat::log(plat::LogLevel::Warning, "shell registration: update-mime-database failed");
      ok = false;
    }
  }
  if (!setFreeDefaults(mimeAppsFile(), types_)) {
    plat::log(plat::LogLevel::Warning, "shell registration: cannot write %s",
              mimeAppsFile().c_str());
    ok = false;
  }
  return ok;
}
