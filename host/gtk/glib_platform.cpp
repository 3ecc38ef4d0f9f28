// The core's system interfaces on Linux: the kernel's random generator, and files
// through POSIX calls with GLib's display names for file names in any encoding.
#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform.hpp"

namespace ordavia {
namespace {

class KernelRandom final : public RandomSource {
 public:
  bool fill(std::span<std::uint8_t> out) override {
    std::size_t done = 0;
    // getrandom may deliver fewer bytes than asked, so the loop continues behind those already
    // written. A signal that interrupts the call is no failure and only leads to another try.
    while (done < out.size()) {
      const ssize_t got = getrandom(out.data() + done, out.size() - done, 0);
      if (got < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += static_cast<std::size_t>(got);
    }
    return true;
  }
};

class PosixFiles final : public FileSystem {
 public:
  std::string join(std::string_view directory, std::string_view name) const override {
    std::string path(directory);
    if (path.empty() || path.back() != '/') path += '/';
    return path.append(name);
  }

  Created createNew(const std::string& path, std::string& error) override {
    // O_EXCL makes the existence check and the creation one step, so two callers can never both
    // obtain the same new file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return Created::Yes;
    }
    // A taken name is kept apart from real errors, and `error` is left untouched for it.
    if (errno == EEXIST) return Created::AlreadyExists;
    error = std::strerror(errno);
    return Created::Failed;
  }

  FileFacts facts(const std::string& path) const override {
    FileFacts out;
    char* name = g_filename_display_basename(path.c_str());
    out.name = name;
    g_free(name);
    GStatBuf info;
    // g_stat follows symbolic links, so a link to a regular file gets a size; a directory or an
    // unreadable path keeps the default, with only the name filled in.
    if (g_stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
      out.regularFileSize = static_cast<std::uint64_t>(info.st_size);
    return out;
  }
};

}  // namespace

// The object is built on first use and the reference stays valid for the rest of the run.
RandomSource& systemRandom() {
  static KernelRandom random;
  return random;
}

FileSystem& systemFiles() {
  static PosixFiles files;
  return files;
}

}  // namespace ordavia
