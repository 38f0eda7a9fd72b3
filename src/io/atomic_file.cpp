/*
 * Replaces a file by writing a new one beside it and renaming that over the target, which POSIX
 * does in one step. TemporaryFile owns the new file and deletes it unless the rename went through,
 * also when an exception is thrown. require_replaceable creates the same kind of file as a trial
 * and lets the destructor remove it.
 */
#include "io/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "io/input_error.h"

namespace kelbrix {

namespace {

// A new file beside `path`, with a name no other file has: the path's own name,
// the process id and a counter.  Created with the usual permissions (0666 less
// the umask), which the final file keeps after the rename.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& path) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      name_ = path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
      fd_ = open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      // O_EXCL gives EEXIST when the name is taken, and the next counter value is tried, up to 100
      // names. Another error, such as a missing folder, would not go away with a new name.
      if (fd_ < 0 && errno != EEXIST) break;
    }
    error_ = fd_ < 0 ? errno : 0;
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) close(fd_);
    if (!renamed_ && fd_ >= 0) unlink(name_.c_str());
  }

  int error() const { return error_; }

  bool write_all(std::string_view contents) {
    for (std::size_t done = 0; done < contents.size();) {
      const ssize_t written = write(fd_, contents.data() + done, contents.size() - done);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return fail();
      done += static_cast<std::size_t>(written);
    }
    return true;
  }

  bool rename_to(const std::string& path) {
    const int fd = fd_;
    // Given up before close, so the destructor does not close the descriptor a second time. It
    // then no longer deletes the file either, which is why the failures below unlink it
    // themselves.
    fd_ = -1;
    if (close(fd) != 0) return fail_unlinked();
    if (std::rename(name_.c_str(), path.c_str()) != 0) return fail_unlinked();
    renamed_ = true;
    return true;
  }

 private:
  bool fail() {
    error_ = errno;
    return false;
  }
  bool fail_unlinked() {
    // Saved first, because unlink may change errno.
    error_ = errno;
    unlink(name_.c_str());
    return false;
  }

  std::string name_;
  int fd_ = -1;
  int error_ = 0;
  bool renamed_ = false;
};

[[noreturn]] void cannot(const std::string& path, const std::string& doing, const std::string& what, int error) {
  throw OutputError(path, "cannot " + doing + " " + what + " (" + std::strerror(error) + ")");
}

bool is_folder(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

void replace_file_contents(const std::string& path, std::string_view contents, const std::string& what) {
  TemporaryFile file(path);
  if (file.error() != 0) cannot(path, "create", what, file.error());
  if (!file.write_all(contents) || !file.rename_to(path)) cannot(path, "write", what, file.error());
}

void require_replaceable(const std::string& path, const std::string& what) {
  // A file can be created beside a folder of that name; only the later rename would fail, so this
  // is tested separately.
  if (is_folder(path)) cannot(path, "create", what, EISDIR);
  const TemporaryFile probe(path);
  if (probe.error() != 0) cannot(path, "create", what, probe.error());
}

}  // namespace kelbrix
