// The agent folder of the window: where it lies, its token, and this window's link to the client program.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "base/white_space.hpp"
#include "ombric_agent/client.hpp"
#include "tarnel_fe/platform/agent.hpp"

namespace tarnel_fe::platform::agent {

namespace fs = std::filesystem;

namespace {

// The socket address holds 104 bytes with its terminating zero; no process id is longer than 4294967295.
constexpr std::size_t SOCKET_PATH_MOST = 103;
// This is the longest name that can follow the folder. It has 16 bytes, so a folder fits with at
// most 103 - 16 = 87 bytes.
constexpr std::string_view LONGEST_SOCKET = "/4294967295.sock";
constexpr std::size_t TOKEN_BYTES = 32;

bool fits(const fs::path& folder) { return folder.native().size() + LONGEST_SOCKET.size() <= SOCKET_PATH_MOST; }

// Canonical resolution fails for a path that doesn't exist yet; the path then stays as it was
// given.
fs::path real_or_given(const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  return ec ? path : real;
}

std::string why(std::string_view what, int errnum) {
  return std::string(what) + ": " + std::system_category().message(errnum);
}

// Accepts the form random_hex makes: 64 hex digits, with letters in lower case. Capitals are
// refused.
bool token_text(std::string_view t) {
  if (t.size() != 2 * TOKEN_BYTES) return false;
  for (const char c : t) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// An existing token file: a regular file of ours that nobody else may read, holding the digits.
std::expected<std::string, std::string> read_token(const fs::path& file) {
  // Without O_NONBLOCK, opening a named pipe would hang until a writer came; O_NOFOLLOW refuses a
  // link. The checks below run on the open descriptor, so they hold for the very file that is
  // read.
  ombric_agent::client::Fd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return std::unexpected(why("the token can't be read", errno));
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(why("the token can't be read", errno));
  // Mode 0600 passes; 0640 leaves 040 after the mask and is refused.
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
    return std::unexpected(std::string("the token file isn't a private file of ours"));
  std::string text;
  std::array<char, 256> buffer{};
  // The size is tested before each read of at most 256 bytes, so no more than 4096 + 256 = 4352
  // bytes are gathered.
  while (text.size() <= 4096) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(why("the token can't be read", errno));
    if (n == 0) break;
    text.append(buffer.data(), std::size_t(n));
  }
  const std::string_view trimmed = base::trim(text);
  if (!token_text(trimmed)) return std::unexpected(std::string("the token file doesn't hold a token"));
  return std::string(trimmed);
}

std::expected<std::string, std::string> random_hex() {
  std::array<unsigned char, TOKEN_BYTES> bytes{};
  std::size_t got = 0;
  // getrandom may be interrupted or give fewer bytes than asked, so the loop goes on from `got`.
  while (got < bytes.size()) {
    const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected(why("no random bytes", errno));
    got += std::size_t(n);
  }
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char b : bytes) {
    // The high half comes first: the byte 0xa7 becomes "a7", and 32 bytes become 64 digits.
    out.push_back(HEX[b >> 4]);
    out.push_back(HEX[b & 0xf]);
  }
  return out;
}

}  // namespace

std::optional<Path> agent_dir(const Path& app_dir, const std::optional<Path>& runtime_dir) {
  // Links are resolved before the length is measured, because Listener::start binds the socket
  // under the resolved path.
  const fs::path own = real_or_given(app_dir) / "agent";
  if (fits(own)) return own.string();
  // Never a shared temporary folder: the user's runtime folder, which only the user may enter.
  if (!runtime_dir) return std::nullopt;
  if (!fs::path(*runtime_dir).is_absolute()) return std::nullopt;
  const fs::path runtime = real_or_given(*runtime_dir);
  struct stat st{};
  if (::stat(runtime.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
    return std::nullopt;
  const fs::path fallback = runtime / "ombric-agent";
  if (!fits(fallback)) return std::nullopt;
  return fallback.string();
}

std::expected<std::string, std::string> token(const Path& folder) {
  const fs::path file = fs::path(folder) / "token";
  struct stat st{};
  // lstat sees a dangling link as present, so it goes to read_token and is refused there rather
  // than being taken for a missing file.
  if (::lstat(file.c_str(), &st) == 0) return read_token(file);
  if (errno != ENOENT) return std::unexpected(why("the token can't be read", errno));
  // A private file of our own, written whole, then linked into place: of two windows racing, one link wins
  // and the other reads the winner's token; nobody ever reads a half-written one.
  auto hex = random_hex();
  if (!hex) return std::unexpected(hex.error());
  const fs::path temp = fs::path(folder) / ("token." + std::to_string(::getpid()) + "." + hex->substr(0, 8));
  {
    ombric_agent::client::Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) return std::unexpected(why("the token can't be made", errno));
    std::size_t put = 0;
    while (put < hex->size()) {
      const ssize_t n = ::write(fd.get(), hex->data() + put, hex->size() - put);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // unlink may overwrite errno, so the write's error is saved first.
        const int err = errno;
        ::unlink(temp.c_str());
        return std::unexpected(why("the token can't be written", err));
      }
      put += std::size_t(n);
    }
  }
  // Unlike rename, link fails when the name exists, so a token that another window may already
  // have read isn't replaced.
  const int linked = ::link(temp.c_str(), file.c_str());
  const int err = errno;
  ::unlink(temp.c_str());
  if (linked == 0) return hex;
  if (err == EEXIST) return read_token(file);
  return std::unexpected(why("the token can't be placed", err));
}

Path bin_dir(const Path& folder) {
  return ombric_agent::client::own_dir(folder, "bin", std::to_string(::getpid())).string();
}

void link_cli(const Path& folder) {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return;
  link_cli(folder, exe.string());
}

// Looks for `ombric` beside the executable: /opt/app/window leads to /opt/app/ombric. Failures
// aren't reported here; link_missing tells afterwards whether the link works.
void link_cli(const Path& folder, const Path& executable) {
  const fs::path program(executable);
  if (!program.has_parent_path()) return;
  const fs::path cli = program.parent_path() / "ombric";
  std::error_code ec;
  if (!fs::is_regular_file(cli, ec)) return;
  const fs::path bin = bin_dir(folder);
  fs::create_directories(bin, ec);
  if (ec) return;
  const fs::path link = bin / "ombric";
  // symlink_status looks at the link itself, so a dangling one is still compared. A link that
  // already points to `cli` is left alone.
  if (fs::is_symlink(fs::symlink_status(link, ec))) {
    const fs::path target = fs::read_symlink(link, ec);
    if (!ec && target == cli) return;
  }
  // create_symlink fails on a name that exists, so the old entry has to go first.
  fs::remove(link, ec);
  fs::create_symlink(cli, link, ec);
}

// exists follows the link, so a link whose target is gone counts as missing, and so does a failed
// check.
bool link_missing(const Path& folder) {
  std::error_code ec;
  return !fs::exists(fs::path(bin_dir(folder)) / "ombric", ec);
}

}  // namespace tarnel_fe::platform::agent
