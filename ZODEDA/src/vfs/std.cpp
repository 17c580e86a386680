// The standard backend: whole-file reads and writes, listings and removal through POSIX calls.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/try.hpp"
#include "cadkernel/vfs.hpp"

namespace cadkernel::vfs {
namespace {

constexpr mode_t FILE_MODE = 0666;  // before the process mask
constexpr mode_t DIR_MODE = 0777;   // before the process mask
constexpr long NANOS_PER_SECOND = 1'000'000'000;
constexpr std::size_t READ_CHUNK = 64 * 1024;  // first buffer when the size is unknown (pipes, /proc)

IoError os_error(int code) {
  char buf[256];
  const char* text = ::strerror_r(code, buf, sizeof buf);
  return IoError{code == ENOENT ? IoError::Kind::NotFound : IoError::Kind::Os, code,
                 std::string(text) + " (os error " + std::to_string(code) + ")"};
}

std::unexpected<IoError> last_error() { return std::unexpected(os_error(errno)); }

// The path as the system takes it; a NUL byte inside would silently cut it short.
IoResult<const char*> c_path(const Path& path) {
  if (path.find('\0') != Path::npos) {
    return std::unexpected(IoError{IoError::Kind::InvalidInput, 0, "file name contained an unexpected NUL byte"});
  }
  return path.c_str();
}

// Closes on scope exit unless released; close errors there are ignored as nothing useful can follow.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  IoResult<void> close() {
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && errno != EINTR) return last_error();
    return {};
  }

 private:
  int fd_;
};

IoResult<int> open_file(const Path& path, int flags) {
  const auto c = c_path(path);
  BASE_TRY(c);
  for (;;) {
    const int fd = ::open(*c, flags | O_CLOEXEC, FILE_MODE);
    if (fd >= 0) return fd;
    if (errno != EINTR) return last_error();
  }
}

IoResult<void> write_all(int fd, const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) return std::unexpected(IoError{IoError::Kind::WriteZero, 0, "failed to write whole buffer"});
    done += static_cast<std::size_t>(n);
  }
  return {};
}

IoResult<void> write_file(const Path& path, const Bytes& bytes, int flags) {
  const auto fd = open_file(path, O_WRONLY | O_CREAT | flags);
  BASE_TRY(fd);
  Fd file(*fd);
  if (auto w = write_all(file.get(), bytes); !w) return w;
  return file.close();
}

// As write_file, and flushed to the disk before it is closed (fsync is the strongest flush here: there is no
// full-sync file control on this platform).
IoResult<void> write_synced(const Path& path, const Bytes& bytes, int flags) {
  const auto fd = open_file(path, O_WRONLY | O_CREAT | flags);
  BASE_TRY(fd);
  Fd file(*fd);
  if (auto w = write_all(file.get(), bytes); !w) return w;
  while (::fsync(file.get()) != 0) {
    if (errno != EINTR) return last_error();
  }
  return file.close();
}

Path join(const Path& dir, const char* name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

class Dir {
 public:
  explicit Dir(DIR* d) : d_(d) {}
  ~Dir() { ::closedir(d_); }
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
  DIR* get() const { return d_; }

 private:
  DIR* d_;
};

// Lists a directory: (full path, whether the entry itself is a directory). Links are not followed.
IoResult<std::vector<DirEntry>> list(const Path& path) {
  const auto c = c_path(path);
  BASE_TRY(c);
  DIR* raw = ::opendir(*c);
  if (raw == nullptr) return last_error();
  Dir dir(raw);
  std::vector<DirEntry> out;
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(dir.get());
    if (e == nullptr) {
      if (errno != 0) return last_error();
      return out;
    }
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    DirEntry entry{join(path, e->d_name), e->d_type == DT_DIR};
    if (e->d_type == DT_UNKNOWN) {
      struct stat st {};
      if (::lstat(entry.full_path.c_str(), &st) != 0) return last_error();
      entry.is_dir = S_ISDIR(st.st_mode);
    }
    out.push_back(std::move(entry));
  }
}

IoResult<void> remove_tree(const Path& path) {
  auto entries = list(path);
  BASE_TRY(entries);
  for (const DirEntry& e : *entries) {
    if (e.is_dir) {
      if (auto r = remove_tree(e.full_path); !r) return r;
    } else if (::unlink(e.full_path.c_str()) != 0) {
      return last_error();
    }
  }
  if (::rmdir(path.c_str()) != 0) return last_error();
  return {};
}

bool is_dir(const Path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder holding the last component: "" when there is none, "/" for a name under the root.
Path parent_of(const Path& p) {
  std::size_t end = p.size();
  while (end > 0 && p[end - 1] == '/') --end;
  const std::size_t slash = end == 0 ? Path::npos : p.rfind('/', end - 1);
  if (slash == Path::npos) return {};
  std::size_t cut = slash;
  while (cut > 0 && p[cut - 1] == '/') --cut;
  return cut == 0 ? Path("/") : p.substr(0, cut);
}

// Tries the folder itself first, so the common case of an existing parent costs one call.
IoResult<void> make_dirs(const Path& path) {
  if (path.empty()) return {};
  if (::mkdir(path.c_str(), DIR_MODE) == 0) return {};
  int code = errno;
  if (code == ENOENT) {
    const Path parent = parent_of(path);
    if (!parent.empty() && parent != path) {
      if (auto r = make_dirs(parent); !r) return r;
      if (::mkdir(path.c_str(), DIR_MODE) == 0) return {};
      code = errno;
    }
  }
  if (is_dir(path)) return {};
  return std::unexpected(os_error(code));
}

}  // namespace

IoResult<Bytes> Std::read(const Path& path) const {
  const auto fd = open_file(path, O_RDONLY);
  BASE_TRY(fd);
  Fd file(*fd);
  // Sized from the status when it is known, one byte over so the end shows without a second buffer.
  struct stat st {};
  const bool sized = ::fstat(file.get(), &st) == 0 && st.st_size > 0;
  Bytes out(sized ? static_cast<std::size_t>(st.st_size) + 1 : READ_CHUNK);
  std::size_t len = 0;
  for (;;) {
    if (len == out.size()) out.resize(out.size() * 2);
    const ssize_t n = ::read(file.get(), out.data() + len, out.size() - len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) {
      out.resize(len);
      return out;
    }
    len += static_cast<std::size_t>(n);
  }
}

IoResult<void> Std::write(const Path& path, const Bytes& bytes) const { return write_file(path, bytes, O_TRUNC); }

IoResult<void> Std::append(const Path& path, const Bytes& bytes) const { return write_file(path, bytes, O_APPEND); }

IoResult<void> Std::create_dir_all(const Path& path) const {
  const auto c = c_path(path);
  BASE_TRY(c);
  return make_dirs(path);
}

IoResult<std::vector<DirEntry>> Std::read_dir(const Path& path) const { return list(path); }

IoResult<Metadata> Std::metadata(const Path& path) const {
  const auto c = c_path(path);
  BASE_TRY(c);
  struct stat st {};
  if (::stat(*c, &st) != 0) return last_error();
  Metadata m;
  m.len = static_cast<std::uint64_t>(st.st_size);
  m.is_dir = S_ISDIR(st.st_mode);
  if (st.st_mtim.tv_nsec >= 0 && st.st_mtim.tv_nsec < NANOS_PER_SECOND) {
    m.modified = SysTime{static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
  }
  return m;
}

IoResult<void> Std::remove_file(const Path& path) const {
  const auto c = c_path(path);
  BASE_TRY(c);
  if (::unlink(*c) != 0) return last_error();
  return {};
}

IoResult<void> Std::remove_dir_all(const Path& path) const {
  const auto c = c_path(path);
  BASE_TRY(c);
  struct stat st {};
  if (::lstat(*c, &st) != 0) return last_error();
  // A link to a folder is removed itself; the folder it names is left alone.
  if (S_ISLNK(st.st_mode)) {
    if (::unlink(*c) != 0) return last_error();
    return {};
  }
  if (!S_ISDIR(st.st_mode)) return std::unexpected(os_error(ENOTDIR));
  return remove_tree(path);
}

IoResult<void> Std::rename(const Path& from, const Path& to) const {
  const auto a = c_path(from);
  BASE_TRY(a);
  const auto b = c_path(to);
  BASE_TRY(b);
  if (::rename(*a, *b) != 0) return last_error();
  return {};
}

IoResult<void> Std::write_atomic(const Path& path, const Bytes& bytes) const {
  const auto c = c_path(path);
  BASE_TRY(c);
  const auto temp = temp_beside(path);
  BASE_TRY(temp);
  const auto steps = [&]() -> IoResult<void> {
    if (auto w = write_synced(*temp, bytes, O_TRUNC); !w) return w;
    if (::rename(temp->c_str(), *c) != 0) return last_error();
    return {};
  };
  auto r = steps();
  if (!r) ::unlink(temp->c_str());  // best effort; the first error is what the caller needs
  return r;
}

IoResult<void> Std::write_new(const Path& path, const Bytes& bytes) const {
  const auto c = c_path(path);
  BASE_TRY(c);
  const auto temp = temp_beside(path);
  BASE_TRY(temp);
  const auto steps = [&]() -> IoResult<void> {
    if (auto w = write_synced(*temp, bytes, O_EXCL); !w) return w;
    if (::link(temp->c_str(), *c) != 0) return last_error();
    return {};
  };
  auto r = steps();
  ::unlink(temp->c_str());  // linked in or failed: the temporary name goes either way
  return r;
}

IoResult<void> Backend::write_new(const Path& path, const Bytes& bytes) const {
  if (metadata(path)) return std::unexpected(IoError{IoError::Kind::Os, EEXIST, "File exists (os error 17)"});
  return write_atomic(path, bytes);
}

}  // namespace cadkernel::vfs
