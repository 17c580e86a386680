// The window's agent socket: the folder, its token and the client link; the server on real sockets with a
// stand-in for the interface thread (taken, stalled, closed, answered late, at the edge of the take window);
// and the per-frame start in the application state.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "ombric_agent/client.hpp"
#include "ombric_agent/proto.hpp"
#include "tarnel_fe/platform.hpp"
#include "tarnel_fe/platform/agent.hpp"
#include "tarnel_fe/state.hpp"

namespace agent_server_test {
namespace {

namespace fs = std::filesystem;
namespace proto = ombric_agent::proto;
namespace client = ombric_agent::client;
namespace pa = tarnel_fe::platform::agent;
using tarnel_fe::state::agent::Bridge;
using Clock = std::chrono::steady_clock;

struct Folder {
  fs::path path;
  Folder() {
    std::string pattern = "/tmp/oas-XXXXXX";
    path = ::mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

unsigned mode_of(const fs::path& p) {
  struct stat st{};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

void write_file(const fs::path& p, const std::string& text, unsigned mode) {
  std::ofstream(p, std::ios::binary) << text;
  ::chmod(p.c_str(), mode);
}

proto::Request request_with(std::string token, std::vector<std::string> args) {
  proto::Request r;
  r.version = "2";
  r.token = std::move(token);
  r.args = std::move(args);
  return r;
}

const std::string kDigits = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(AgentFolder, TheFolderIsTheApplicationFoldersOrThePrivateRuntimeFolder) {
  Folder runtime;
  ::chmod(runtime.path.c_str(), 0700);
  // 74 bytes of application folder: "/agent" makes 80, the longest socket 96.
  const std::string base74 = "/" + std::string(73, 'a');
  EXPECT_EQ(pa::agent_dir(base74, runtime.path.string()), base74 + "/agent");
  // 82 bytes: the longest socket would take 104, so the runtime folder's.
  const std::string base82 = "/" + std::string(81, 'a');
  EXPECT_EQ(pa::agent_dir(base82, runtime.path.string()), (runtime.path / "ombric-agent").string());
  // No runtime folder, a relative one, one others may enter, one too long: no folder at all.
  EXPECT_EQ(pa::agent_dir(base82, std::nullopt), std::nullopt);
  EXPECT_EQ(pa::agent_dir(base82, std::string("run/user")), std::nullopt);
  Folder open;
  ::chmod(open.path.c_str(), 0755);
  EXPECT_EQ(pa::agent_dir(base82, open.path.string()), std::nullopt);
  EXPECT_EQ(pa::agent_dir(base82, base82), std::nullopt);
  // The application folder's real path is measured.
  Folder real;
  fs::create_directories(real.path / "deep");
  fs::create_directory_symlink(real.path / "deep", real.path / "l");
  EXPECT_EQ(pa::agent_dir((real.path / "l").string(), std::nullopt), (real.path / "deep" / "agent").string());
}

TEST(AgentFolder, TheTokenIsMadeOnceAndAnExistingOneMustBePrivateDigits) {
  Folder dir;
  const auto made = pa::token(dir.path.string());
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(made->size(), 64u);
  EXPECT_EQ(made->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(mode_of(dir.path / "token"), 0600u);
  EXPECT_EQ(pa::token(dir.path.string()), made);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
  struct Case {
    std::string what;
    std::function<void(const fs::path&)> plant;
    bool reads;
  };
  const std::vector<Case> cases = {
      {"digits and a line feed", [](const fs::path& t) { write_file(t, kDigits + "\n", 0600); }, true},
      {"empty", [](const fs::path& t) { write_file(t, "", 0600); }, false},
      {"upper-case digits", [](const fs::path& t) { write_file(t, std::string(64, 'A'), 0600); }, false},
      {"63 digits", [](const fs::path& t) { write_file(t, kDigits.substr(1), 0600); }, false},
      {"readable by the group", [](const fs::path& t) { write_file(t, kDigits, 0640); }, false},
      {"a link to private digits",
       [](const fs::path& t) {
         write_file(t.parent_path() / "real", kDigits, 0600);
         fs::create_symlink(t.parent_path() / "real", t);
       },
       false},
      {"a folder", [](const fs::path& t) { fs::create_directory(t); }, false},
  };
  for (const Case& c : cases) {
    Folder d;
    c.plant(d.path / "token");
    const auto got = pa::token(d.path.string());
    EXPECT_EQ(got.has_value(), c.reads) << c.what;
    if (c.reads && got) {
      EXPECT_EQ(*got, kDigits);
    }
  }
}

TEST(AgentFolder, WindowsRacingForTheTokenShareOne) {
  for (int round = 0; round < 20; ++round) {
    Folder dir;
    constexpr int kRacers = 8;
    std::vector<std::string> got(kRacers);
    std::atomic<int> ready{0};
    std::vector<std::thread> racers;
    for (int i = 0; i < kRacers; ++i) {
      racers.emplace_back([&, i] {
        ready.fetch_add(1);
        while (ready.load() < kRacers) {
        }
        got[i] = pa::token(dir.path.string()).value_or("(failed)");
      });
    }
    for (auto& t : racers) t.join();
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()).size(), 1u) << got[0] << " " << got[1];
    EXPECT_EQ(got[0].size(), 64u);
  }
}

TEST(AgentFolder, TheClientLinkIsPlacedReplacedOrLeft) {
  Folder dir;
  const fs::path program_dir = dir.path / "prog";
  fs::create_directories(program_dir);
  const std::string executable = (program_dir / "tarnel-fe").string();
  const std::string folder = (dir.path / "agent").string();
  const fs::path link = fs::path(pa::bin_dir(folder)) / "ombric";
  EXPECT_EQ(fs::path(pa::bin_dir(folder)), fs::path(folder) / "bin" / std::to_string(::getpid()));
  // No client beside the program: no link.
  pa::link_cli(folder, executable);
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_TRUE(pa::link_missing(folder));
  write_file(program_dir / "ombric", "#!/bin/sh\n", 0755);
  pa::link_cli(folder, executable);
  ASSERT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_EQ(fs::read_symlink(link), program_dir / "ombric");
  EXPECT_FALSE(pa::link_missing(folder));
  // A right link stays the same file; a wrong link or a plain file is replaced.
  struct stat before{}, after{};
  ::lstat(link.c_str(), &before);
  pa::link_cli(folder, executable);
  ::lstat(link.c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino);
  fs::remove(link);
  fs::create_symlink(dir.path / "elsewhere", link);
  EXPECT_TRUE(pa::link_missing(folder));
  pa::link_cli(folder, executable);
  EXPECT_EQ(fs::read_symlink(link), program_dir / "ombric");
  fs::remove(link);
  write_file(link, "x", 0600);
  pa::link_cli(folder, executable);
  EXPECT_EQ(fs::read_symlink(link), program_dir / "ombric");
}

// A listener in a fresh folder, counting in short units, with a stand-in for the interface thread.
struct Server {
  Folder dir;
  std::optional<pa::Listener> listener;
  Bridge bridge;
  // The window's file-panel flag, handed to the listener.
  tarnel_fe::platform::PanelFlag panel;

  // `patience`, when given, is how many units a request and a reply may take on the wire: a loaded machine can
  // leave a caller unscheduled for longer than the few units the take window is measured in.
  explicit Server(std::chrono::milliseconds unit, std::size_t connections = 32, std::uint64_t patience = 0) {
    pa::Timing t;
    t.unit = unit;
    t.connections = connections;
    if (patience > 0) t.receive_s = t.request_s = t.send_s = patience;
    auto started = pa::Listener::start((dir.path / "agent").string(), nullptr, t, panel);
    if (!started) ADD_FAILURE() << started.error();
    if (started) listener.emplace(std::move(*started));
    if (listener) bridge.token = listener->token();
  }
  fs::path socket() const { return listener->socket(); }
  // Takes calls until one arrives or the time passes; the calls taken.
  std::size_t take_within(std::chrono::milliseconds wait) {
    const auto end = Clock::now() + wait;
    while (bridge.queue.empty() && Clock::now() < end) {
      listener->take(bridge, 0, false);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return bridge.queue.size();
  }
  // The interface thread's poll of the agent service over the calls taken.
  void answer_all() {
    auto state = tarnel_fe::state::AppState::new_();
    state.agent.token = bridge.token;
    state.agent.queue = std::move(bridge.queue);
    bridge.queue.clear();
    state.poll_agent();
  }
};

// The raw bytes the server answers a connection with, after `bytes` were sent (and the sending end shut).
std::string raw_exchange(const fs::path& socket, const std::string& bytes, bool shut = false) {
  auto fd = client::connect_unix(socket);
  if (!fd) return "(no connection)";
  ::send(*fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  if (shut) ::shutdown(*fd, SHUT_WR);
  std::string got;
  char buf[4096];
  while (true) {
    const ssize_t n = ::read(*fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, std::size_t(n));
  }
  ::close(*fd);
  return got;
}

std::string frame_of(const std::vector<std::string>& strings) { return *proto::frame_bytes(strings); }

TEST(AgentSocket, SetUpMakesAPrivateFolderSocketAndToken) {
  Server s(std::chrono::milliseconds(1000));
  ASSERT_TRUE(s.listener);
  const fs::path folder = s.listener->folder();
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(s.socket()), 0600u | 0u);
  EXPECT_TRUE(fs::is_socket(s.socket()));
  EXPECT_EQ(s.socket(), client::socket_of(folder, std::to_string(::getpid())));
  EXPECT_EQ(mode_of(folder / "token"), 0600u);
  const pa::Env env = s.listener->env("3");
  ASSERT_EQ(env.size(), 5u);
  EXPECT_EQ(env[0], (std::pair<std::string, std::string>{"OMBRIC_TOKEN", s.listener->token()}));
  EXPECT_EQ(env[1], (std::pair<std::string, std::string>{"OMBRIC_DIR", folder.string()}));
  EXPECT_EQ(env[2], (std::pair<std::string, std::string>{"OMBRIC_WINDOW", std::to_string(::getpid())}));
  EXPECT_EQ(env[3], (std::pair<std::string, std::string>{"OMBRIC_SESSION", "3"}));
  EXPECT_EQ(env[4].first, "PATH");
  EXPECT_TRUE(env[4].second.starts_with(pa::bin_dir(folder.string()) + ":"));
  // Dropping the listener removes its socket.
  const fs::path socket = s.socket();
  s.listener.reset();
  EXPECT_FALSE(fs::exists(fs::symlink_status(socket)));
}

TEST(AgentSocket, SetUpRefusesAFolderThatIsALinkOrNotOurs) {
  Folder dir;
  fs::create_directories(dir.path / "real");
  fs::create_directory_symlink(dir.path / "real", dir.path / "agent");
  EXPECT_FALSE(pa::Listener::start((dir.path / "agent").string(), nullptr));
  if (::geteuid() == 0) {
    fs::create_directories(dir.path / "theirs");
    ASSERT_EQ(::chown((dir.path / "theirs").c_str(), 65534, 65534), 0);
    EXPECT_FALSE(pa::Listener::start((dir.path / "theirs").string(), nullptr));
  }
  // A token file that is not private fails the set-up too.
  fs::create_directories(dir.path / "open");
  write_file(dir.path / "open" / "token", kDigits, 0644);
  EXPECT_FALSE(pa::Listener::start((dir.path / "open").string(), nullptr));
}

TEST(AgentSocket, CallsAreHandedOffAndAnsweredByTheService) {
  Server s(std::chrono::milliseconds(1000));
  ASSERT_TRUE(s.listener);
  struct Case {
    proto::Request request;
    proto::Reply want;
  };
  const std::vector<Case> cases = {
      {request_with(s.bridge.token, {"lss"}), {"refused: No command lss: did you mean ls?\nnext: ombric ls", 2}},
      {request_with(std::string(64, '0'), {"ls"}),
       {"refused: ombric works only in OMBRIC's terminal\nnext: open the terminal in OMBRIC", 3}},
      {request_with("", {}), {"refused: ombric works only in OMBRIC's terminal\nnext: open the terminal in OMBRIC", 3}},
  };
  for (const Case& c : cases) {
    std::optional<std::expected<proto::Reply, proto::Error>> got;
    std::thread caller([&] { got = client::call(s.socket(), c.request); });
    ASSERT_EQ(s.take_within(std::chrono::seconds(20)), 1u);
    EXPECT_EQ(s.bridge.queue.front().request, c.request);
    s.answer_all();
    caller.join();
    ASSERT_TRUE(*got) << (*got).error().message;
    EXPECT_EQ(**got, c.want);
  }
  // A request of another build with the right token: its version and token read, the build refusal.
  const std::string old = frame_of({"ombric", "1", s.bridge.token});
  std::string answer;
  std::thread caller([&] { answer = raw_exchange(s.socket(), old); });
  ASSERT_EQ(s.take_within(std::chrono::seconds(20)), 1u);
  s.answer_all();
  caller.join();
  EXPECT_EQ(answer, frame_of({"3", "refused: This ombric is from another OMBRIC build\nnext: use the ombric on the terminal's PATH"}));
}

TEST(AgentSocket, BrokenSlowAndForeignRequestsGetNoReply) {
  // Units of 20 ms: 100 ms per receive, 600 ms per request.
  Server s(std::chrono::milliseconds(20));
  ASSERT_TRUE(s.listener);
  std::string too_large;
  for (const std::uint32_t v : {1u, std::uint32_t(proto::FRAME_CAP - 3)}) {
    for (int shift = 24; shift >= 0; shift -= 8) too_large.push_back(char((v >> shift) & 0xff));
  }
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"another magic word", frame_of({"OMBRIC", "2", s.bridge.token, "", "", "", "", "0", "ls"})},
      {"no strings", frame_of({})},
      {"not UTF-8", frame_of({"ombric", "2", s.bridge.token, "", "", "", "", "0", "\x80"})},
      {"too large", too_large},
      {"cut short", frame_of({"ombric", "2", s.bridge.token}).substr(0, 9)},
  };
  for (const auto& [what, bytes] : cases) EXPECT_EQ(raw_exchange(s.socket(), bytes, true), "") << what;
  // Silence, and a frame sent a byte at a time slower than the request's whole limit.
  const auto start = Clock::now();
  EXPECT_EQ(raw_exchange(s.socket(), ""), "");
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(100));
  auto fd = client::connect_unix(s.socket());
  ASSERT_TRUE(fd);
  const std::string slow = frame_of({"ombric", "2", s.bridge.token, "", "", "", "", "0", std::string(200, 'x')});
  bool cut = false;
  for (const char c : slow) {
    if (::send(*fd, &c, 1, MSG_NOSIGNAL) != 1) {
      cut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    char b = 0;
    if (::recv(*fd, &b, 1, MSG_DONTWAIT) == 0) {
      cut = true;
      break;
    }
  }
  ::close(*fd);
  EXPECT_TRUE(cut);
  s.listener->take(s.bridge, 0, false);
  EXPECT_TRUE(s.bridge.queue.empty());
}

TEST(AgentSocket, CallsTheWindowDoesNotTakeAreRefusedAndDroppedUnrun) {
  // Units of 20 ms: 200 ms to take; requests get 5 s on the wire.
  Server s(std::chrono::milliseconds(20), 32, 250);
  ASSERT_TRUE(s.listener);
  const std::string pid = std::to_string(::getpid());
  auto r = client::call(s.socket(), request_with(s.bridge.token, {"do", "part.x"}));
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (proto::Reply{"refused: OMBRIC's window (pid " + pid +
                                  ") didn't take `do` within 10 s; nothing changed\nnext: check that OMBRIC isn't stuck, "
                                  "then run this again",
                              3}));
  s.listener->take(s.bridge, 0, false);
  EXPECT_TRUE(s.bridge.queue.empty());
  // While a file panel is open nothing is taken, and the refusal names the dialog.
  s.panel.set(true);
  std::optional<std::expected<proto::Reply, proto::Error>> got;
  std::atomic<bool> answered{false};
  std::thread caller([&] {
    got = client::call(s.socket(), request_with(s.bridge.token, {"help", "sketch"}));
    answered.store(true);
  });
  // The panel stays open until the call is answered, however late a loaded machine lets the caller connect.
  const auto end = Clock::now() + std::chrono::seconds(20);
  while (!answered.load() && Clock::now() < end) {
    s.listener->take(s.bridge, 0, s.panel.open());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  caller.join();
  s.panel.set(false);
  EXPECT_TRUE(s.bridge.queue.empty());
  ASSERT_TRUE(*got);
  EXPECT_EQ(**got, (proto::Reply{"refused: OMBRIC is showing the user a file dialog: `help sketch` waited 10 s and didn't "
                                 "run; nothing changed\nnext: ask the user to finish the dialog, then run this again",
                                 3}));
}

TEST(AgentSocket, TakenCallsAreAnsweredWithinTheirLimitOrRefused) {
  // Units of 5 ms: the window takes within 50 ms; "wait --timeout 600" has 630 units (3.15 s) to answer.
  // Requests and replies get 10 s on the wire, so a caller left unscheduled is not cut off before it is taken.
  Server s(std::chrono::milliseconds(5), 32, 2000);
  ASSERT_TRUE(s.listener);
  const auto answered_after = [&](std::vector<std::string> words, std::chrono::milliseconds delay) {
    std::optional<std::expected<proto::Reply, proto::Error>> got;
    std::thread caller([&] { got = client::call(s.socket(), request_with(s.bridge.token, words)); });
    if (s.take_within(std::chrono::seconds(20)) != 1u) {
      caller.join();
      return proto::Reply{"(not taken)", -1};
    }
    auto call = std::move(s.bridge.queue.front());
    s.bridge.queue.pop_front();
    std::this_thread::sleep_for(delay);
    call.answer(proto::Reply::ok("done"));
    caller.join();
    return *got ? **got : proto::Reply{"(error) " + got->error().message, -1};
  };
  // Past the take window (10 units) but well within the limit: answered.
  EXPECT_EQ(answered_after({"ls"}, std::chrono::milliseconds(75)), (proto::Reply{"done", 0}));
  // 700 units: the limit of 630 has passed.
  EXPECT_EQ(answered_after({"wait", "--timeout", "600"}, std::chrono::milliseconds(3500)),
            (proto::Reply{"refused: OMBRIC took `wait` but didn't answer within 630 s; it may still land\nnext: ombric "
                          "log, then ombric status",
                          3}));
  // Taken and dropped unanswered: closed.
  std::optional<std::expected<proto::Reply, proto::Error>> got;
  std::thread caller([&] { got = client::call(s.socket(), request_with(s.bridge.token, {"status"})); });
  ASSERT_EQ(s.take_within(std::chrono::seconds(20)), 1u);
  s.bridge.queue.clear();
  caller.join();
  ASSERT_TRUE(*got);
  EXPECT_EQ(**got, (proto::Reply{"refused: OMBRIC closed before it answered\nnext: run this again", 3}));
}

TEST(AgentSocket, AtTheEdgeOfTheTakeWindowACallRunsOrIsRefusedNeverBoth) {
  // Units of 2 ms: 20 ms to take. The stand-in takes each call at a random time around that edge; requests
  // and replies get 10 s on the wire, so only the take window decides.
  Server s(std::chrono::milliseconds(2), 32, 5000);
  ASSERT_TRUE(s.listener);
  constexpr int kCalls = 160;
  std::set<std::string> ran;
  std::atomic<int> finished{0};
  std::vector<proto::Reply> replies(kCalls);
  std::vector<std::thread> callers;
  for (int i = 0; i < kCalls; ++i) {
    callers.emplace_back([&, i] {
      std::this_thread::sleep_for(std::chrono::milliseconds(i % 8));
      auto r = client::call(s.socket(), request_with(s.bridge.token, {"c" + std::to_string(i)}));
      replies[i] = r.value_or(proto::Reply{"(error) " + (r ? std::string() : r.error().message), -1});
      finished.fetch_add(1);
    });
  }
  std::mt19937 rng(103);
  while (finished.load() < kCalls) {
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 30000));
    s.listener->take(s.bridge, 0, false);
    while (!s.bridge.queue.empty()) {
      auto call = std::move(s.bridge.queue.front());
      s.bridge.queue.pop_front();
      ran.insert(call.request.args[0]);
      call.answer(proto::Reply::ok("ran " + call.request.args[0]));
    }
  }
  for (auto& t : callers) t.join();
  int refused = 0;
  for (int i = 0; i < kCalls; ++i) {
    const std::string name = "c" + std::to_string(i);
    if (ran.contains(name)) {
      EXPECT_EQ(replies[i], (proto::Reply{"ran " + name, 0}));
    } else {
      ++refused;
      EXPECT_TRUE(replies[i].text.starts_with("refused: OMBRIC's window (pid ")) << replies[i].text;
      EXPECT_EQ(replies[i].code, 3);
    }
  }
  EXPECT_EQ(int(ran.size()) + refused, kCalls);
}

TEST(AgentSocket, ConnectionsBeyondTheCapWaitForAFreeThread) {
  // Two connection threads, units of 20 ms: nobody takes, so each call holds its thread 200 ms.
  Server s(std::chrono::milliseconds(20), 2);
  ASSERT_TRUE(s.listener);
  std::vector<Clock::duration> took(3);
  std::vector<std::thread> callers;
  const auto start = Clock::now();
  for (int i = 0; i < 3; ++i) {
    callers.emplace_back([&, i] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30 * i));
      (void)client::call(s.socket(), request_with(s.bridge.token, {"ls"}));
      took[i] = Clock::now() - start;
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_GE(took[2], std::chrono::milliseconds(400));
}

TEST(AgentSocket, PeersOfAnotherUserAreClosedUnanswered) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a second user to connect as";
  Server s(std::chrono::milliseconds(1000));
  ASSERT_TRUE(s.listener);
  // Open the way for the other user, so only the peer check stands between it and the window.
  ::chmod(s.dir.path.c_str(), 0755);
  ::chmod(s.listener->folder().c_str(), 0755);
  ::chmod(s.socket().c_str(), 0777);
  const std::string frame = frame_of({"ombric", "2", s.bridge.token, "", "", "", "", "0", "ls"});
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, s.socket().c_str(), sizeof(a.sun_path) - 1);
  const pid_t child = ::fork();
  if (child == 0) {
    // Only system calls from here on.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) ::_exit(11);
    // The server may close before the request is sent: a broken pipe or a reset is that same refusal.
    if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != ssize_t(frame.size()))
      ::_exit(errno == EPIPE || errno == ECONNRESET ? 0 : 12);
    // Closed with the request unread: an end of stream or a reset, never a byte.
    char b = 0;
    const ssize_t n = ::read(fd, &b, 1);
    ::_exit(n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : n > 0 ? 13 : 14);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  s.listener->take(s.bridge, 0, false);
  EXPECT_TRUE(s.bridge.queue.empty());
}

TEST(AgentSocket, ServerStartsOnTheFirstFrameWithLabsAndAnApplicationFolder) {
  Folder dir;
  pa::reset();
  auto state = tarnel_fe::state::AppState::new_();
  state.labs = false;
  state.files.app_dir = (dir.path / "app").string();
  fs::create_directories(dir.path / "app");
  const fs::path socket = dir.path / "app" / "agent" / (std::to_string(::getpid()) + ".sock");
  // The window's file-panel flag, never set here.
  const tarnel_fe::platform::PanelFlag panel;
  EXPECT_FALSE(pa::poll(state, panel));
  EXPECT_FALSE(pa::session_env("t1"));
  EXPECT_FALSE(pa::cli_missing());
  EXPECT_FALSE(fs::exists(socket));
  state.labs = true;
  pa::poll(state, panel);
  ASSERT_TRUE(fs::exists(socket));
  EXPECT_EQ(state.agent.token.size(), 64u);
  EXPECT_EQ(state.agent.shots, (dir.path / "app" / "agent" / "shots" / std::to_string(::getpid())).string());
  ASSERT_TRUE(pa::session_env("t1"));
  EXPECT_EQ(pa::session_env("t1")->size(), 5u);
  // A call through the client: handed in by the frame's poll, answered by the service's poll.
  std::optional<proto::Reply> got;
  std::thread caller([&] {
    got = client::run(dir.path / "app" / "agent", request_with(state.agent.token, {"stats"}));
  });
  const auto end = Clock::now() + std::chrono::seconds(20);
  while (state.agent.queue.empty() && Clock::now() < end) {
    pa::poll(state, panel);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(pa::poll(state, panel));  // calls wait: another frame soon
  state.poll_agent();
  caller.join();
  EXPECT_EQ(got, (proto::Reply{"refused: No command stats: did you mean status?\nnext: ombric status", 2}));
  EXPECT_FALSE(pa::poll(state, panel));
  pa::stop();
  EXPECT_FALSE(fs::exists(socket));
  EXPECT_FALSE(pa::session_env("t1"));
}

TEST(AgentSocket, SessionRecordsHoldTargetNameAndSaving) {
  auto state = tarnel_fe::state::AppState::new_();
  EXPECT_TRUE(state.agent_may_save("t1"));
  EXPECT_EQ(state.agent_target("t1"), std::nullopt);
  const auto doc = tarnel_fe::state::document::DocId{7};
  state.set_agent_target("t1", doc);
  state.set_agent_name("t1", "claude");
  EXPECT_EQ(state.agent_target("t1"), doc);
  EXPECT_EQ(state.agent.sessions.at("t1").name, "claude");
  state.set_agent_name("t1", "");
  EXPECT_EQ(state.agent.sessions.at("t1").name, std::nullopt);
  state.agent.sessions.at("t1").saving_off = true;
  EXPECT_FALSE(state.agent_may_save("t1"));
  EXPECT_TRUE(state.agent_may_save("t2"));
}

}  // namespace
}  // namespace agent_server_test
