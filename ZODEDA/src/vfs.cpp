// Backend resolution, the per-thread override, temporary names and the whole-file helpers.
#include "cadkernel/vfs.hpp"

#include <unistd.h>

#include <atomic>
#include <mutex>

#include "base/try.hpp"
#include "base/utf8.hpp"

namespace cadkernel::vfs {
namespace {

thread_local BackendHandle SCOPED;

// A process-wide backend consulted after the thread's override. Nothing installs one today.
struct Global {
  std::mutex lock;
  BackendHandle handle;
};
Global GLOBAL;

// Numbers temporary files; with the process id it keeps their names unique.
std::atomic<std::uint64_t> NEXT{0};

void spin_hint() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

BackendHandle global_backend() {
  // Never sleeps on the lock: it is held only for the time it takes to clone a handle.
  while (!GLOBAL.lock.try_lock()) spin_hint();
  BackendHandle h = GLOBAL.handle;
  GLOBAL.lock.unlock();
  return h;
}

}  // namespace

BackendHandle scoped() { return SCOPED; }

Restore::Restore(BackendHandle installed) : previous_(std::exchange(SCOPED, std::move(installed))) {}

Restore::~Restore() { SCOPED = std::move(previous_); }

BackendHandle backend() {
  if (SCOPED) return SCOPED;
  if (BackendHandle h = global_backend()) return h;
  return std::make_shared<const Std>();
}

IoResult<Path> temp_beside(const Path& target) {
  // The last component, ignoring trailing separators and "." components after the first.
  std::size_t end = target.size();
  std::size_t start = 0;
  for (;;) {
    while (end > 0 && target[end - 1] == '/') --end;
    const std::size_t slash = target.rfind('/', end == 0 ? 0 : end - 1);
    start = (slash == Path::npos || end == 0) ? 0 : slash + 1;
    if (start > 0 && end - start == 1 && target[start] == '.') {
      end = start;
      continue;
    }
    break;
  }
  const std::string_view name(target.data() + start, end - start);
  if (name.empty() || name == "." || name == "..") {
    return std::unexpected(IoError{IoError::Kind::InvalidInput, 0, base::utf8_lossy(target) + ": no file name"});
  }
  const std::uint64_t n = NEXT.fetch_add(1);
  return target.substr(0, start) + "." + base::utf8_lossy(name) + "." + std::to_string(::getpid()) + "." +
         std::to_string(n) + ".tmp";
}

IoResult<Bytes> read(const Path& path) { return backend()->read(path); }

IoResult<std::string> read_to_string(const Path& path) {
  auto bytes = backend()->read(path);
  BASE_TRY(bytes);
  std::string text(bytes->begin(), bytes->end());
  if (const auto bad = base::utf8_error(text)) {
    return std::unexpected(
        IoError{IoError::Kind::InvalidData, 0, "stream did not contain valid UTF-8 (from byte " + std::to_string(*bad) + ")"});
  }
  return text;
}

IoResult<bool> exists(const Path& path) {
  const auto meta = backend()->metadata(path);
  if (meta) return true;
  if (meta.error().kind == IoError::Kind::NotFound) return false;
  return std::unexpected(meta.error());
}

IoResult<void> remove_dir_all(const Path& path) { return backend()->remove_dir_all(path); }

}  // namespace cadkernel::vfs
