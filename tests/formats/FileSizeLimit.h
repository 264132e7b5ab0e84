// A full disk for the tests: while a FileSizeLimit lives, no file this
// process writes grows beyond `bytes` bytes (such writes fail with EFBIG
// instead of raising SIGXFSZ). The old limit and signal action come back
// when it goes.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <filesystem>

namespace formatstest {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The disk is full from the current end of `path` on.
  explicit FileSizeLimit(const std::filesystem::path& path)
      : FileSizeLimit(static_cast<rlim_t>(std::filesystem::file_size(path))) {}
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldSignal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*oldSignal_)(int) = SIG_DFL;
};

}  // namespace formatstest
