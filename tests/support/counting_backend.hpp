// The real file system behind a backend that counts every call reaching it and can fail whole-file writes and
// the reads of chosen files: for tests and benchmarks that check a pass touches no file, or that an error is
// reported.
#pragma once

#include <optional>
#include <vector>

#include "cadkernel/vfs.hpp"

namespace tarnel_fe::support {

class CountingBackend final : public cadkernel::vfs::Backend {
 public:
  using Path = cadkernel::vfs::Path;
  using Bytes = cadkernel::vfs::Bytes;
  template <class T>
  using Result = cadkernel::vfs::IoResult<T>;

  mutable std::uint64_t calls = 0;
  // The error every `write_atomic` fails with, when set.
  std::optional<cadkernel::vfs::IoError> fail_writes;
  // Plain writes fail with it too, after cutting the file short.
  bool fail_plain_writes = false;
  // Reads, and metadata queries, of these paths fail with the error.
  std::vector<Path> fail_reads_of;
  std::vector<Path> fail_metadata_of;
  cadkernel::vfs::IoError read_error{cadkernel::vfs::IoError::Kind::Os, 5, "Input/output error"};

  Result<Bytes> read(const Path& p) const override {
    ++calls;
    for (const Path& f : fail_reads_of) {
      if (f == p) return std::unexpected(read_error);
    }
    return real_.read(p);
  }
  Result<void> write(const Path& p, const Bytes& b) const override {
    ++calls;
    if (fail_writes && fail_plain_writes) {
      // As a disk that fills up: the file is cut short, then the write fails.
      (void)real_.write(p, {});
      return std::unexpected(*fail_writes);
    }
    return real_.write(p, b);
  }
  Result<void> create_dir_all(const Path& p) const override { return ++calls, real_.create_dir_all(p); }
  Result<std::vector<cadkernel::vfs::DirEntry>> read_dir(const Path& p) const override {
    return ++calls, real_.read_dir(p);
  }
  Result<cadkernel::vfs::Metadata> metadata(const Path& p) const override {
    ++calls;
    for (const Path& f : fail_metadata_of) {
      if (f == p) return std::unexpected(read_error);
    }
    return real_.metadata(p);
  }
  Result<void> remove_file(const Path& p) const override { return ++calls, real_.remove_file(p); }
  Result<void> remove_dir_all(const Path& p) const override { return ++calls, real_.remove_dir_all(p); }
  Result<void> rename(const Path& a, const Path& b) const override { return ++calls, real_.rename(a, b); }
  Result<void> append(const Path& p, const Bytes& b) const override { return ++calls, real_.append(p, b); }
  Result<void> write_atomic(const Path& p, const Bytes& b) const override {
    ++calls;
    if (fail_writes) return std::unexpected(*fail_writes);
    return real_.write_atomic(p, b);
  }

 private:
  cadkernel::vfs::Std real_;
};

}  // namespace tarnel_fe::support
