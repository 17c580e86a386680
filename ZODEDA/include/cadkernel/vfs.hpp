// The replaceable file-system backend through which every file access goes, its implementation on the real
// file system, the per-thread override and whole-file helpers.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cadkernel::vfs {

// Operating-system paths are byte strings, not necessarily UTF-8.
using Path = std::string;
using Bytes = std::vector<std::uint8_t>;

struct IoError {
  enum class Kind : std::uint8_t { NotFound, InvalidInput, InvalidData, WriteZero, Os };
  Kind kind = Kind::Os;
  int os_code = 0;      // errno, for Kind::Os and errors that came from the operating system
  std::string message;  // for errors made by this module, else the platform's text
};

template <class T>
using IoResult = std::expected<T, IoError>;

struct DirEntry {
  Path full_path;
  bool is_dir = false;
  Path path() const { return full_path; }
};

struct SysTime {
  std::int64_t secs = 0;
  std::uint32_t nanos = 0;
  friend bool operator==(const SysTime&, const SysTime&) = default;
};

struct Metadata {
  std::optional<SysTime> modified;
  std::uint64_t len = 0;
  bool is_dir = false;
};

// Implementations must be safe to call from several threads at once.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual IoResult<Bytes> read(const Path& path) const = 0;
  virtual IoResult<void> write(const Path& path, const Bytes& bytes) const = 0;
  virtual IoResult<void> create_dir_all(const Path& path) const = 0;
  virtual IoResult<std::vector<DirEntry>> read_dir(const Path& path) const = 0;
  virtual IoResult<Metadata> metadata(const Path& path) const = 0;
  virtual IoResult<void> remove_file(const Path& path) const = 0;
  virtual IoResult<void> remove_dir_all(const Path& path) const = 0;
  virtual IoResult<void> rename(const Path& from, const Path& to) const = 0;
  virtual IoResult<void> append(const Path& path, const Bytes& bytes) const = 0;
  virtual IoResult<void> write_atomic(const Path& path, const Bytes& bytes) const = 0;
  // Writes a new file whole, failing with EEXIST when something is at the path. This default checks and
  // then writes, which a racing writer can slip between; `Std` does it in one step.
  virtual IoResult<void> write_new(const Path& path, const Bytes& bytes) const;
};

using BackendHandle = std::shared_ptr<const Backend>;

// The real file system through POSIX calls. Stateless.
class Std final : public Backend {
 public:
  IoResult<Bytes> read(const Path& path) const override;
  IoResult<void> write(const Path& path, const Bytes& bytes) const override;
  IoResult<void> create_dir_all(const Path& path) const override;
  // Entries in the order the system lists them; `is_dir` does not follow symbolic links.
  IoResult<std::vector<DirEntry>> read_dir(const Path& path) const override;
  // Follows symbolic links.
  IoResult<Metadata> metadata(const Path& path) const override;
  IoResult<void> remove_file(const Path& path) const override;
  // Symbolic links inside are removed, not followed.
  IoResult<void> remove_dir_all(const Path& path) const override;
  IoResult<void> rename(const Path& from, const Path& to) const override;
  IoResult<void> append(const Path& path, const Bytes& bytes) const override;
  // Writes a synced temporary file beside the target and renames it over the target, so the target
  // never holds a partial write; the temporary file is removed on failure. The folder must exist.
  IoResult<void> write_atomic(const Path& path, const Bytes& bytes) const override;
  // Writes a synced temporary file beside the target and links it in under the target's name, which
  // fails when that name exists, so nothing is ever written over; the temporary name is removed after.
  IoResult<void> write_new(const Path& path, const Bytes& bytes) const override;
};

// The backend in force on this thread: its override, else the process-wide one, else a new `Std`.
BackendHandle backend();

// The temporary file `write_atomic` uses for a target: ".{name}.{pid}.{counter}.tmp" in the target's
// folder. A path without a file name (the root, or one ending in "..") is an invalid-input error.
IoResult<Path> temp_beside(const Path& target);

// One call each on the backend in force.
IoResult<Bytes> read(const Path& path);
// Fails with an invalid-data error naming the first invalid byte unless the file is UTF-8.
IoResult<std::string> read_to_string(const Path& path);
// False only when the path is not found; other failures (such as no search permission) are errors.
IoResult<bool> exists(const Path& path);
IoResult<void> remove_dir_all(const Path& path);

// SCOPED: the calling thread's override, empty when it has none. Only `Restore` writes it.
BackendHandle scoped();

// Installs a handle as the thread's override and puts the previous one back when it goes out of scope.
class Restore {
 public:
  explicit Restore(BackendHandle installed);
  ~Restore();
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;

 private:
  BackendHandle previous_;
};

// Runs work with the backend as the thread's override, restoring the previous one afterwards.
template <class F>
decltype(auto) with_backend(const BackendHandle& backend, F&& work) {
  Restore guard(backend);
  return std::forward<F>(work)();
}

// Runs work under the given override, or directly when there is none.
template <class F>
decltype(auto) within(const BackendHandle& backend, F&& work) {
  if (!backend) return std::forward<F>(work)();
  return with_backend(backend, std::forward<F>(work));
}

}  // namespace cadkernel::vfs
