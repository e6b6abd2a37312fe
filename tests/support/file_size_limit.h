#pragma once

#include <csignal>
#include <cstddef>
#include <stdexcept>

#include <sys/resource.h>

namespace virel::test {

// While it lives, no file of this process grows past the given size: a write past it fails with EFBIG, the way a
// full disk stops a write part way through (the signal the kernel sends with it is ignored meanwhile).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(std::size_t bytes) {
        if (::getrlimit(RLIMIT_FSIZE, &before_) != 0) throw std::runtime_error("getrlimit failed");
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = before_;
        limited.rlim_cur = bytes;
        if (::setrlimit(RLIMIT_FSIZE, &limited) != 0) throw std::runtime_error("setrlimit failed");
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit before_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

}  // namespace virel::test
