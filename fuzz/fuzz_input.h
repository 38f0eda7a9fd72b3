#pragma once

// What the fuzz targets share: the input handed to a reader as a file it can
// open by name, and the checks that every report of bad input must pass.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "io/input_error.h"

namespace kelbrix::fuzz {

// One file in memory, rewritten with each input: the readers open files by
// name, and a file on disk would make every run wait for the disk.
class InputFile {
 public:
  InputFile() : fd_(memfd_create("kelbrix-fuzz-input", 0)), path_("/proc/self/fd/" + std::to_string(fd_)) {
    if (fd_ < 0) std::abort();
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() { close(fd_); }

  // Replaces the contents; returns the name to open.
  const std::string& hold(const std::uint8_t* data, std::size_t size) {
    if (ftruncate(fd_, 0) != 0) std::abort();
    for (std::size_t done = 0; done < size;) {
      const ssize_t written = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      if (written <= 0) std::abort();
      done += static_cast<std::size_t>(written);
    }
    return path_;
  }

 private:
  int fd_;
  std::string path_;
};

// A report of bad input names its cause in one readable line: a report
// without a cause, with a control character, or of screen-filling length is
// a finding like a crash.
inline void check_report(const RunError& error) {
  const std::string message = error.what();
  if (error.cause().empty() || message.size() > 500) __builtin_trap();
  for (const char c : message) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) __builtin_trap();
  }
}

}  // namespace kelbrix::fuzz
