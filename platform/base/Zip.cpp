#include "platform/base/Zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/base/Log.h"
#include "platform/base/TextEncoding.h"

namespace plat {
namespace fs = std::filesystem;
namespace {

void fail(ZipReport* report, const std::string& line) {
  log(LogLevel::Warning, "zip: %s", line.c_str());
  if (report) report->errors.push_back(line);
}

// '*' any run, '?' one character, without case.
bool matches(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || asciiLower(pattern[p]) == asciiLower(name[n]))) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The entry's parts below the folder; empty when the name is unsafe.
std::vector<std::string> safeParts(std::string name) {
  for (char& c : name)
    if (c == '\\') c = '/';
  std::vector<std::string> parts;
  if (name.empty() || name[0] == '/') return {};
  if (name.size() >= 2 && name[1] == ':') return {};  // a drive letter
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    start = end + 1;
    if (part == "..") return {};
    if (!part.empty() && part != ".") parts.push_back(part);
    if (end == name.size()) break;
  }
  return parts;
}

bool isLinkEntry(zip_t* za, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(za, index, 0, &system, &attributes) != 0) return false;
  if (system != ZIP_OPSYS_UNIX) return false;
  return S_ISLNK(static_cast<mode_t>(attributes >> 16));
}

bool isDirectoryNoFollow(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates the folders of parts[0..n-1] below root, never through a link.
bool makeFolders(const fs::path& root, const std::vector<std::string>& parts, size_t n,
                 fs::path* out) {
  fs::path current = root;
  for (size_t i = 0; i < n; ++i) {
    current /= parts[i];
    struct stat st;
    if (::lstat(current.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return false;  // a file or a link in the way
    } else if (::mkdir(current.c_str(), 0777) != 0 && !isDirectoryNoFollow(current)) {
      return false;
    }
  }
  *out = current;
  return true;
}

}  // namespace

bool zipFiles(const fs::path& archive, const std::vector<fs::path>& files, ZipReport* report) {
  if (files.empty()) return true;
  int error = 0;
  zip_t* za = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, error);
    fail(report, "cannot create " + archive.string() + ": " + zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return false;
  }
  bool ok = true;
  for (const fs::path& file : files) {
    zip_source_t* source = zip_source_file(za, file.c_str(), 0, -1);
    const std::string name = file.filename().string();
    if (!source ||
        zip_file_add(za, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
      if (source) zip_source_free(source);
      fail(report, "cannot add " + file.string() + ": " + zip_strerror(za));
      ok = false;
      continue;
    }
    if (report) report->names.push_back(name);
  }
  if (!ok) {
    zip_discard(za);
    return false;
  }
  // zip_close reads the files and writes a temporary archive that it renames.
  if (zip_close(za) != 0) {
    fail(report, "cannot write " + archive.string() + ": " + zip_strerror(za));
    zip_discard(za);
    return false;
  }
  return true;
}

int unzipFiles(const fs::path& archive, std::string_view pattern, const fs::path& folder,
               ZipReport* report) {
  int error = 0;
  zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &error);
  if (!za) {
    fail(report, "cannot open " + archive.string());
    return -1;
  }
  std::error_code ec;
  const fs::path root = fs::absolute(folder, ec);
  int written = 0;
  const zip_int64_t count = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* raw = zip_get_name(za, index, 0);
    if (!raw) continue;
    const std::string name = raw;
    const bool isFolder = !name.empty() && (name.back() == '/' || name.back() == '\\');
    std::vector<std::string> parts = safeParts(name);
    if (!isFolder && !parts.empty() && !matches(pattern, parts.back())) continue;
    if (parts.empty() || isLinkEntry(za, index)) {
      fail(report, "refused entry \"" + name + "\" of " + archive.string());
      continue;
    }
    fs::path target;
    if (isFolder) {
      if (!makeFolders(root, parts, parts.size(), &target))
        fail(report, "cannot create folder for \"" + name + "\"");
      continue;
    }
    fs::path parent;
    if (!makeFolders(root, parts, parts.size() - 1, &parent)) {
      fail(report, "refused entry \"" + name + "\": its folder leaves " + root.string());
      continue;
    }
    target = parent / parts.back();
    zip_file_t* zf = zip_fopen_index(za, index, 0);
    if (!zf) {
      fail(report, "cannot read \"" + name + "\": " + zip_strerror(za));
      continue;
    }
    // O_NOFOLLOW: a link planted at the target's name is not followed.
    const int fd =
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      fail(report, "cannot write " + target.string() + ": " + std::strerror(errno));
      zip_fclose(zf);
      continue;
    }
    bool ok = true;
    char buffer[65536];
    zip_int64_t n;
    while ((n = zip_fread(zf, buffer, sizeof buffer)) > 0) {
      const char* p = buffer;
      while (n > 0) {
        const ssize_t w = ::write(fd, p, static_cast<size_t>(n));
        if (w < 0) {
          if (errno == EINTR) continue;
          ok = false;
          break;
        }
        p += w;
        n -= w;
      }
      if (!ok) break;
    }
    if (n < 0) ok = false;
    zip_fclose(zf);
    if (::close(fd) != 0) ok = false;
    if (!ok) {
      fail(report, "cannot unpack \"" + name + "\" to " + target.string());
      ::unlink(target.c_str());
      continue;
    }
    ++written;
    if (report) report->names.push_back(name);
  }
  zip_discard(za);
  return written;
}

bool testZip(const fs::path& archive, std::string* error) {
  int code = 0;
  zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!za) {
    if (error) *error = "cannot open " + archive.string();
    return false;
  }
  bool ok = true;
  const zip_int64_t count = zip_get_num_entries(za, 0);
  char buffer[65536];
  for (zip_int64_t i = 0; ok && i < count; ++i) {
    zip_file_t* zf = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    if (!zf) {
      ok = false;
      break;
    }
    zip_int64_t n;
    while ((n = zip_fread(zf, buffer, sizeof buffer)) > 0) {
    }
    if (n < 0) ok = false;  // libzip checks the CRC at the end of the data
    zip_fclose(zf);
  }
  if (!ok && error) *error = std::string("damaged entry: ") + zip_strerror(za);
  zip_discard(za);
  return ok;
}

}  // namespace plat
