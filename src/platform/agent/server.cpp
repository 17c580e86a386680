// The agent socket server: a listener thread accepts, a connection thread per call reads the request,
// hands it to the interface thread and waits for the answer within fixed limits. Each call's state byte
// (0 waiting, 1 taken, 2 given up) changes once, by compare-and-swap from 0, so a call is either run by the
// window or refused by the server, never both.
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

#include "ombric_agent/client.hpp"
#include "ombric_agent/proto.hpp"
#include "ombric_core/worker.hpp"
#include "tarnel_fe/platform.hpp"
#include "tarnel_fe/platform/agent.hpp"
#include "tarnel_fe/state.hpp"

namespace tarnel_fe::platform::agent {

namespace proto = ombric_agent::proto;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The one answer a connection thread waits for; the sender going away unanswered closes the call.
struct ReplySlot {
  // Guards `reply` and `gone`, which the connection thread and the sender's thread both touch.
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<proto::Reply> reply;
  // Set when the sender is destroyed unanswered, or by serve when the answer limit runs out. From
  // then on send drops what it is given.
  bool gone = false;
};

// Move-only, so one sender exists per slot. A moved-from sender holds a null slot, and its
// destructor then does nothing; otherwise moving a Handoff through the queue would close the call.
class ReplySender {
 public:
  explicit ReplySender(std::shared_ptr<ReplySlot> slot) : slot_(std::move(slot)) {}
  ReplySender(ReplySender&&) noexcept = default;
  // A defaulted move assignment would let go of the held slot without setting `gone`, and its
  // connection would wait until its limit.
  ReplySender& operator=(ReplySender&&) = delete;
  ~ReplySender() {
    if (!slot_) return;
    {
      std::lock_guard lock(slot_->mutex);
      if (!slot_->reply) slot_->gone = true;
    }
    slot_->changed.notify_all();
  }
  // Never blocks; after the connection has given up the answer is dropped.
  void send(proto::Reply reply) {
    if (!slot_) return;
    {
      std::lock_guard lock(slot_->mutex);
      // The first answer stays; a second one, or one after `gone`, changes nothing.
      if (!slot_->reply && !slot_->gone) slot_->reply = std::move(reply);
    }
    slot_->changed.notify_all();
  }

 private:
  std::shared_ptr<ReplySlot> slot_;
};

constexpr std::uint8_t WAITING = 0, TAKEN = 1, GIVEN_UP = 2;

// What crosses from a connection thread to the interface thread. serve keeps its own share of
// `state` and of the reply slot, so both sides can still settle the call after the handoff.
struct Handoff {
  proto::Request request;
  ReplySender reply;
  std::shared_ptr<std::atomic<std::uint8_t>> state;
};

// A zero timeval would mean no timeout at all for a socket option, hence the floor of 1000
// microseconds. 2.5 s becomes 2 s and 500000 microseconds.
timeval as_timeval(Clock::duration d) {
  const auto us = std::max<std::int64_t>(std::chrono::duration_cast<std::chrono::microseconds>(d).count(), 1000);
  return timeval{static_cast<time_t>(us / 1'000'000), static_cast<suseconds_t>(us % 1'000'000)};
}

// Reads of one request: each receive waits at most `receive`, the whole request until `deadline`.
class RequestStream : public proto::Stream {
 public:
  RequestStream(int fd, Clock::duration receive, Clock::time_point deadline)
      : fd_(fd), receive_(receive), deadline_(deadline) {}
  std::expected<std::size_t, proto::Error> read(char* into, std::size_t size) override {
    // The socket is read just when the buffer is used up, so the deadline is checked before each
    // refill and not for bytes already here.
    if (at_ == end_) {
      const auto left = deadline_ - Clock::now();
      if (left <= Clock::duration::zero()) return std::unexpected(proto::Error{proto::ErrorKind::TimedOut, "timed out"});
      // The wait shrinks as the deadline nears: with 5 s per receive and 2 s left, it is 2 s. A
      // client sending a byte at a time can't stretch the whole request.
      const timeval wait = as_timeval(std::min(receive_, left));
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
      ssize_t n = 0;
      do {
        n = ::read(fd_, buffer_.data(), buffer_.size());
      } while (n < 0 && errno == EINTR);
      if (n < 0) return std::unexpected(proto::os_error(errno));
      at_ = 0;
      end_ = std::size_t(n);
      // The peer has finished sending; zero bytes tell the reader that the stream is at its end.
      if (n == 0) return 0;
    }
    const std::size_t n = std::min(size, end_ - at_);
    std::memcpy(into, buffer_.data() + at_, n);
    at_ += n;
    return n;
  }
  std::expected<std::size_t, proto::Error> write(const char*, std::size_t) override {
    return std::unexpected(proto::Error{proto::ErrorKind::Other, "a request is only read"});
  }

 private:
  int fd_;
  Clock::duration receive_;
  Clock::time_point deadline_;
  std::array<char, 64 * 1024> buffer_{};
  // The unread bytes lie from `at_` up to `end_`; when the two are equal, the buffer is empty.
  std::size_t at_ = 0, end_ = 0;
};

std::string pid_text() { return std::to_string(::getpid()); }

proto::Reply refusal(std::string_view message, std::string_view next) { return {proto::said(message, next), 3}; }

// Linux allows 15 characters and a zero; "ombric listener" has exactly 15. A longer name would be
// refused, and the result isn't looked at.
void name_thread(std::thread& t, const char* name) { ::pthread_setname_np(t.native_handle(), name); }

}  // namespace

// What the listener, the connection threads and the interface thread share.
struct Calls {
  Timing timing;
  Wake wake;
  // The window's file panel is open.
  PanelFlag panel;
  // Guards `queue`, `open`, `serving` and `listen_fd`. The timing, wake and panel members are set
  // before the listener thread starts and aren't reassigned after that.
  std::mutex mutex;
  std::condition_variable freed;
  std::deque<Handoff> queue;
  // The receiving end (the `Listener`) is there.
  bool open = true;
  // Connections accepted and not yet finished: the listener thread counts up, and `done` counts
  // down.
  std::size_t serving = 0;
  int listen_fd = -1;

  // Scales a limit by the configured unit: 5 is 5 s with a unit of one second, and 5 ms with a
  // unit of one millisecond.
  Clock::duration units(std::uint64_t n) const { return timing.unit * static_cast<std::int64_t>(n); }
};

// Runs one call from start to end on its own thread. A foreign peer, an unreadable request or a
// closed server ends it without a reply; every other path writes exactly one reply at the bottom.
void serve(int connection, const std::shared_ptr<Calls>& calls) {
  const ombric_agent::client::Fd fd(connection);
  // Only this user's processes are served.
  ucred peer{};
  socklen_t size = sizeof(peer);
  if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) return;
  const timeval send_wait = as_timeval(calls->units(calls->timing.send_s));
  ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &send_wait, sizeof(send_wait));
  RequestStream in(fd.get(), calls->units(calls->timing.receive_s), Clock::now() + calls->units(calls->timing.request_s));
  auto request = proto::Request::read(in);
  if (!request) return;
  // Name and limit are taken now because the request is moved into the queue below, and both are
  // needed for the messages later.
  const std::string name = proto::call_name(request->args);
  const std::uint64_t limit = proto::answer_limit_s(request->args);
  auto slot = std::make_shared<ReplySlot>();
  auto state = std::make_shared<std::atomic<std::uint8_t>>(WAITING);
  {
    std::lock_guard lock(calls->mutex);
    // Tested under the same lock as the push. Listener::close clears `open` and empties the queue
    // in one locked step, so no call can slip in behind it and be left there.
    if (!calls->open) return;
    calls->queue.push_back(Handoff{std::move(*request), ReplySender(slot), state});
  }
  if (calls->wake) calls->wake();
  const std::string quoted = "`" + name + "`";
  const std::string take_s = std::to_string(calls->timing.take_s);
  const auto closed = [] { return refusal("OMBRIC closed before it answered", "run this again"); };
  proto::Reply out;
  {
    std::unique_lock lock(slot->mutex);
    const auto settled = [&] { return slot->reply.has_value() || slot->gone; };
    // The predicate covers an answer that came before the wait began, as well as spurious wakeups.
    slot->changed.wait_until(lock, Clock::now() + calls->units(calls->timing.take_s), settled);
    std::uint8_t waiting = WAITING;
    if (slot->reply) {
      out = std::move(*slot->reply);
    } else if (slot->gone) {
      out = closed();
    } else if (state->compare_exchange_strong(waiting, GIVEN_UP, std::memory_order_acq_rel)) {
      // Winning the swap from 0 to 2 proves that the window hasn't taken the call, and take will
      // now skip it. That is why both messages may say that nothing changed.
      out = calls->panel.open()
                ? refusal("OMBRIC is showing the user a file dialog: " + quoted + " waited " + take_s +
                              " s and didn't run; nothing changed",
                          "ask the user to finish the dialog, then run this again")
                : refusal("OMBRIC's window (pid " + pid_text() + ") didn't take " + quoted + " within " + take_s +
                              " s; nothing changed",
                          "check that OMBRIC isn't stuck, then run this again");
    } else {
      // The swap failed, so the window has taken the call. The call's own limit starts here, on
      // top of the time already spent: with 10 s to take and 60 s to answer, the client may wait
      // about 70 s.
      slot->changed.wait_until(lock, Clock::now() + calls->units(limit), settled);
      if (slot->reply) {
        out = std::move(*slot->reply);
      } else if (slot->gone) {
        out = closed();
      } else {
        // Later answers find the slot given up and are dropped.
        slot->gone = true;
        out = refusal("OMBRIC took " + quoted + " but didn't answer within " + std::to_string(limit) +
                          " s; it may still land",
                      "ombric log, then ombric status");
      }
    }
  }
  // Written after the slot's lock is released, so a client that reads slowly doesn't hold up the
  // interface thread in send.
  proto::FdStream stream(fd.get());
  (void)proto::write_reply(stream, out);
}

namespace {

void listen_loop(const std::shared_ptr<Calls>& calls) {
  while (true) {
    int listening = -1;
    {
      std::unique_lock lock(calls->mutex);
      // At the connection limit nothing more is accepted; new clients wait in the socket's backlog
      // until `done` or close signals.
      calls->freed.wait(lock, [&] { return calls->serving < calls->timing.connections || !calls->open; });
      if (!calls->open) break;
      listening = calls->listen_fd;
    }
    // Called without the lock, since it may block for long and both `done` and close need the
    // mutex. The shutdown in Listener::close makes it return with an error.
    const int connection = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      {
        std::lock_guard lock(calls->mutex);
        if (!calls->open) break;
      }
      // Out of descriptors and the like: let them come back rather than spin.
      if (errno != EINTR && errno != ECONNABORTED) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    {
      std::lock_guard lock(calls->mutex);
      // This thread alone raises the count, so the room found above can't have been used up in the
      // meantime.
      ++calls->serving;
    }
    // Holds its own share of `calls`, because a detached connection thread may outlive the
    // Listener.
    const auto done = [calls] {
      {
        std::lock_guard lock(calls->mutex);
        --calls->serving;
      }
      calls->freed.notify_all();
    };
    try {
      // Starting a thread can throw. The handler below then closes the connection and takes the
      // count back, or the place would be lost for good.
      std::thread call([calls, connection, done] {
        serve(connection, calls);
        done();
      });
      name_thread(call, "ombric call");
      call.detach();
    } catch (const std::system_error&) {
      ::close(connection);
      done();
    }
  }
  // The descriptor is closed here and not in Listener::close, so its number can't be reused while
  // accept4 still works with it. Setting it to -1 under the lock keeps close from shutting down a
  // stranger's descriptor.
  std::lock_guard lock(calls->mutex);
  ::close(calls->listen_fd);
  calls->listen_fd = -1;
}

}  // namespace

// The order matters: the folder is checked and made private before the token and the socket are
// put in it, and the thread starts last. Each failure comes back as text.
std::expected<Listener, std::string> Listener::start(const Path& folder, Wake wake, Timing timing, PanelFlag panel) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected("the agent folder can't be made: " + ec.message());
  // The folder itself, not where a link points: ours, and then for us alone.
  struct stat st{};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return std::unexpected(std::string("the agent folder isn't a folder of ours"));
  fs::path real = fs::canonical(folder, ec);
  if (ec) return std::unexpected("the agent folder can't be resolved: " + ec.message());
  if (::chmod(real.c_str(), 0700) != 0) return std::unexpected(std::string("the agent folder can't be made private"));
  ombric_agent::client::prune(real);
  auto tok = agent::token(real.string());
  if (!tok) return std::unexpected(tok.error());
  // A dead process may have had the same id and left its socket file; bind would fail on that
  // name, so it is unlinked first.
  const fs::path socket_path = ombric_agent::client::socket_of(real, pid_text());
  ::unlink(socket_path.c_str());
  sockaddr_un address{};
  // The stricter of two bounds: the platform's field size and 104. At most 103 bytes pass, and the
  // zeroed address supplies the terminating zero.
  if (socket_path.native().size() >= sizeof(address.sun_path) || socket_path.native().size() >= 104)
    return std::unexpected(std::string("the socket path is too long"));
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.native().size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(std::string("no socket: ") + std::strerror(errno));
  // Nobody else may reach the socket even for the moment before its mode is set.
  const mode_t was = ::umask(077);
  // The umask belongs to the whole process, so it is narrowed for this one call and then put back.
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  ::umask(was);
  if (bound != 0 || ::listen(fd, 64) != 0 || ::chmod(socket_path.c_str(), 0600) != 0) {
    ::close(fd);
    ::unlink(socket_path.c_str());
    return std::unexpected(std::string("the socket can't be set up"));
  }
  link_cli(real.string());
  auto calls = std::make_shared<Calls>();
  calls->timing = timing;
  calls->wake = std::move(wake);
  calls->panel = std::move(panel);
  calls->listen_fd = fd;
  try {
    // The lambda takes its own share of `calls`, which keeps the shared state alive for the
    // detached thread after the Listener is gone.
    std::thread listener([calls] { listen_loop(calls); });
    name_thread(listener, "ombric listener");
    listener.detach();
  } catch (const std::system_error&) {
    ::close(fd);
    ::unlink(socket_path.c_str());
    return std::unexpected(std::string("the listener can't start"));
  }
  Listener l;
  l.calls_ = std::move(calls);
  l.folder_ = real.string();
  l.socket_ = socket_path.string();
  l.token_ = std::move(*tok);
  return l;
}

// Moving leaves the source's `calls_` null, so its destructor's close does nothing to the server
// that moved on.
Listener::Listener(Listener&&) noexcept = default;

Listener& Listener::operator=(Listener&& other) noexcept {
  if (this != &other) {
    // The server held so far is shut down before its fields are overwritten; without the self
    // check, assigning a listener to itself would stop it.
    close();
    calls_ = std::move(other.calls_);
    folder_ = std::move(other.folder_);
    socket_ = std::move(other.socket_);
    token_ = std::move(other.token_);
  }
  return *this;
}

Listener::~Listener() { close(); }

// May be called more than once: the first call resets `calls_`, and later ones return at once.
// Connection threads aren't joined; they finish with their own share of the state.
void Listener::close() {
  if (!calls_) return;
  std::deque<Handoff> dropped;  // their senders close the calls, outside the lock
  {
    std::lock_guard lock(calls_->mutex);
    calls_->open = false;
    // Shutdown wakes a blocked accept4 while the descriptor stays valid; the listener thread then
    // closes it.
    if (calls_->listen_fd >= 0) ::shutdown(calls_->listen_fd, SHUT_RDWR);
    dropped.swap(calls_->queue);
  }
  // Wakes a listener thread that is waiting for room rather than in accept4.
  calls_->freed.notify_all();
  dropped.clear();
  std::error_code ec;
  fs::remove(socket_, ec);
  calls_.reset();
}

void Listener::take(state::agent::Bridge& bridge, double now, bool panel_open) {
  // A file panel holds the window: nothing is taken, and the calls are refused as waiting on the dialog.
  if (panel_open || !calls_) return;
  while (true) {
    std::optional<Handoff> next;
    {
      std::lock_guard lock(calls_->mutex);
      if (calls_->queue.empty()) return;
      // Built with emplace because a Handoff can't be move-assigned: its ReplySender forbids it.
      next.emplace(std::move(calls_->queue.front()));
      calls_->queue.pop_front();
    }
    std::uint8_t waiting = WAITING;
    // The swap fails when serve has already given the call up. The request is then dropped unrun,
    // and the loop goes on to the next one.
    if (!next->state->compare_exchange_strong(waiting, TAKEN, std::memory_order_acq_rel)) continue;
    bridge.queue.push_back(state::agent::Queued{
        std::move(next->request),
        [sender = std::move(next->reply)](proto::Reply reply) mutable { sender.send(std::move(reply)); }, now});
  }
}

void Listener::poll(state::AppState& state) {
  if (calls_) take(state.agent, state.now, calls_->panel.open());
}

Env Listener::env(std::string_view session) const {
  const char* path = std::getenv("PATH");
  // The link folder comes first in PATH, so this window's `ombric` is found before another one of
  // that name.
  return {{"OMBRIC_TOKEN", token_},
          {"OMBRIC_DIR", folder_},
          {"OMBRIC_WINDOW", pid_text()},
          {"OMBRIC_SESSION", std::string(session)},
          {"PATH", bin_dir(folder_) + ":" + (path ? path : "")}};
}

namespace {

struct NotStarted {};
// Keeps poll from trying again on each call; reset puts the slot back to NotStarted.
struct Failed {};
using Slot = std::variant<NotStarted, Listener, Failed>;

// The interface thread's server slot; never torn down with the process's statics.
Slot& slot() {
  static Slot* s = new Slot();
  return *s;
}

}  // namespace

bool poll(state::AppState& state, const PanelFlag& panel) {
  Slot& s = slot();
  // The start waits until labs is on and the app folder is known, and is tried once. Turning labs
  // off later doesn't stop a running server here.
  if (std::holds_alternative<NotStarted>(s) && state.labs && state.files.app_dir) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const auto folder =
        agent_dir(*state.files.app_dir, runtime && *runtime ? std::optional<Path>(runtime) : std::nullopt);
    auto started = folder ? Listener::start(*folder, [] { ombric_core::worker::app_wake(); }, {}, panel)
                          : std::expected<Listener, std::string>(std::unexpected(std::string("no agent folder")));
    if (started) {
      // Token and folder are read before the move below, which hands the listener's strings to the
      // slot.
      state.agent.token = started->token();
      state.agent.shots = ombric_agent::client::own_dir(started->folder(), "shots", pid_text()).string();
      s = std::move(*started);
    } else {
      s = Failed{};
    }
  }
  if (auto* listener = std::get_if<Listener>(&s)) listener->poll(state);
  // True while requests are queued or `landed` holds something, including what earlier calls left
  // behind.
  return !state.agent.queue.empty() || state.agent.landed.has_value();
}

std::optional<Env> session_env(std::string_view session) {
  if (const auto* listener = std::get_if<Listener>(&slot())) return listener->env(session);
  return std::nullopt;
}

// False when no server runs: a missing link matters just while there is one.
bool cli_missing() {
  const auto* listener = std::get_if<Listener>(&slot());
  return listener != nullptr && link_missing(listener->folder());
}

// Replacing the slot's value destroys a running Listener, whose destructor closes the server.
// Failed keeps poll from starting a new one.
void stop() { slot() = Failed{}; }

// Closes a running server in the same way, but lets the next poll start afresh.
void reset() { slot() = NotStarted{}; }

}  // namespace tarnel_fe::platform::agent
