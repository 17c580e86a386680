// The client's side of the agent folder (sockets newest first, the clean-up of windows that are gone) and
// its calls, against fake windows on real sockets, in-process and through the built `ombric` program.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <utime.h>

#include <cstdio>
#include <fstream>
#include <map>

#include "ombric_agent/client.hpp"
#include "support/agent_streams.hpp"

namespace {

namespace fs = std::filesystem;
namespace client = ombric_agent::client;
namespace proto = ombric_agent::proto;
using agent_test::FakeWindow;
using agent_test::frame_by_hand;
using agent_test::ShortTempDir;

// The temporary stream closes at the end of its statement, so the byte is written before utime
// sets the time; a later flush would move the time back to now. Fixed times give a known order
// without sleeping.
void touch_at(const fs::path& p, long seconds) {
  std::ofstream(p).put('x');
  const utimbuf t{seconds, seconds};
  ::utime(p.c_str(), &t);
}

// A socket file nobody listens on: bound, then closed.
void stale_socket(const fs::path& p) {
  // Bind creates the file and close leaves it behind, which is what a window that died without
  // cleaning up leaves. The path must not exist yet, or bind fails.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // The address starts zeroed and the copy stops one byte short of the field, so the path stays
  // terminated.
  std::strncpy(a.sun_path, p.c_str(), sizeof(a.sun_path) - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  ::close(fd);
}

// Built with the test's own encoder, so a mistake shared by the library's writer and reader can't
// hide here. The code is text, as on the wire.
std::string reply_bytes(const std::string& code, const std::string& text) { return frame_by_hand({code, text}); }

// The token only has to be non-empty: run refuses an empty one, and the fake window doesn't
// compare it. An empty window means that no socket is preferred.
proto::Request client_request(std::vector<std::string> args, std::string window = "") {
  proto::Request r;
  r.version = "2";
  r.token = std::string(64, 'a');
  r.window = std::move(window);
  r.args = std::move(args);
  return r;
}

// These are plain files, so the listing goes by name. The two wrong names, one with nothing before
// the suffix and one with more after it, get the newest time and would come first if they were let
// in. The rest sort by time: 2000, 1000, 500.
TEST(AgentClient, SocketsAreListedNewestFirst) {
  ShortTempDir dir;
  touch_at(dir.path / "7.sock", 1000);
  touch_at(dir.path / ".sock", 3000);
  touch_at(dir.path / "a.sock.txt", 3000);
  touch_at(dir.path / "8.sock", 2000);
  touch_at(dir.path / "9.sock", 500);
  EXPECT_EQ(client::sockets(dir.path), (std::vector<fs::path>{dir.path / "8.sock", dir.path / "7.sock", dir.path / "9.sock"}));
  // A folder that doesn't exist gives an empty list, not an exception.
  EXPECT_TRUE(client::sockets(dir.path / "missing").empty());
  EXPECT_EQ(client::own_dir(dir.path, "shots", "12"), dir.path / "shots" / "12");
}

// Window 123 has folders but no socket, 66 has a socket nobody answers, and 55 is live. The
// entries abc (not a number), 456 (a file) and 789 (a link) have no live window either, yet must
// stay because they aren't window folders.
TEST(AgentClient, PruneRemovesOnlyTheEntriesOfWindowsThatAreGone) {
  ShortTempDir dir;
  const fs::path& d = dir.path;
  for (const char* kind : {"bin", "shots"}) {
    fs::create_directories(d / kind / "123");
    fs::create_directories(d / kind / "55");
  }
  fs::create_directories(d / "bin" / "abc");
  std::ofstream(d / "bin" / "456").put('x');
  // A link named like a window folder is not followed, and what it points at survives.
  fs::create_directories(d / "elsewhere" / "keep");
  fs::create_directory_symlink(d / "elsewhere", d / "bin" / "789");
  stale_socket(d / "66.sock");
  FakeWindow live(d / "55.sock", reply_bytes("0", ""));
  // Without a listening socket 55 would rightly count as gone, and the checks below would blame
  // prune.
  ASSERT_TRUE(live.bound);
  client::prune(d);
  EXPECT_FALSE(fs::exists(d / "bin" / "123"));
  EXPECT_FALSE(fs::exists(d / "shots" / "123"));
  EXPECT_FALSE(fs::exists(d / "66.sock"));
  EXPECT_TRUE(fs::exists(d / "55.sock"));
  EXPECT_TRUE(fs::exists(d / "bin" / "55"));
  EXPECT_TRUE(fs::exists(d / "shots" / "55"));
  EXPECT_TRUE(fs::exists(d / "bin" / "abc"));
  EXPECT_TRUE(fs::exists(d / "bin" / "456"));
  EXPECT_TRUE(fs::exists(d / "elsewhere" / "keep"));
  // Asks about the link itself; exists would follow it and test the folder it points at.
  EXPECT_TRUE(fs::is_symlink(d / "bin" / "789"));
}

// Broken bytes are treated in two ways: in words and the working folder each becomes U+FFFD (ef bf
// bd), while an environment value holding one is dropped whole.
TEST(AgentClient, RequestsComeFromTheWordsAndTheEnvironment) {
  const std::map<std::string, std::string> env = {
      {"OMBRIC_TOKEN", "tok"}, {"OMBRIC_SESSION", "t2"}, {"OMBRIC_WINDOW", "99"}, {"OMBRIC_AGENT", "bad\xff"}};
  const auto look = [&](const char* name) -> std::optional<std::string> {
    const auto it = env.find(name);
    return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  // The flag stands before and after the call's name; both copies are taken out of the arguments
  // and set json once.
  const std::vector<std::string> words = {"--json", "ls", "--json", "x\xffy"};
  const proto::Request r = client::request_of(words, look, "/w\xfe");
  EXPECT_EQ(r.args, (std::vector<std::string>{"ls", "x\xef\xbf\xbdy"}));
  EXPECT_TRUE(r.json);
  EXPECT_EQ(r.version, "2");
  EXPECT_EQ(r.token, "tok");
  EXPECT_EQ(r.session, "t2");
  EXPECT_EQ(r.window, "99");
  EXPECT_EQ(r.agent, "");  // not UTF-8 counts as empty
  EXPECT_EQ(r.cwd, "/w\xef\xbf\xbd");
  EXPECT_FALSE(client::request_of(std::vector<std::string>{"ls"}, look, "").json);
}

TEST(AgentClient, ReceiveLimitsAreTheAnswerLimitAndFifteenSeconds) {
  using W = std::vector<std::string>;
  // 600 s of waiting plus 30 make the answer limit of 630, and 15 more give 645. An unreadable
  // timeout falls back to 90 + 15, as for `do`; `ls` gets 30 + 15.
  EXPECT_EQ(client::receive_limit_s(W{"wait", "--timeout", "600"}), 645u);
  EXPECT_EQ(client::receive_limit_s(W{"wait", "--timeout", "x"}), 105u);
  EXPECT_EQ(client::receive_limit_s(W{"do", "part.x"}), 105u);
  EXPECT_EQ(client::receive_limit_s(W{"ls"}), 45u);
}

TEST(AgentClient, RunTriesTheOwnWindowFirstAndWordsEveryFailure) {
  ShortTempDir dir;
  const fs::path& d = dir.path;
  // No token: refused before the folder is looked at.
  proto::Request no_token = client_request({"ls"});
  no_token.token.clear();
  // The folder is absent here as well, yet the token's refusal wins. The same call with a token,
  // below, gets the refusal about no open window.
  EXPECT_EQ(client::run(std::nullopt, no_token),
            (proto::Reply{"refused: ombric works only in OMBRIC's terminal\nnext: open the terminal in OMBRIC", 3}));
  const proto::Reply none{"refused: No OMBRIC window is open\nnext: open OMBRIC, then run this again", 3};
  EXPECT_EQ(client::run(std::nullopt, client_request({"ls"})), none);
  // Only stale sockets: deleted on the way, then none.
  stale_socket(d / "1.sock");
  EXPECT_EQ(client::run(d, client_request({"status"})), none);
  EXPECT_FALSE(fs::exists(d / "1.sock"));
  // The own window's socket is stale: deleted, and the other window answers.
  {
    FakeWindow other(d / "20.sock", reply_bytes("0", "from 20"));
    stale_socket(d / "10.sock");
    // The name goes on after .sock, so it must not be taken for a socket.
    touch_at(d / "10.sock.keep", 0);
    EXPECT_EQ(client::run(d, client_request({"status"}, "10")), (proto::Reply{"from 20", 0}));
    EXPECT_FALSE(fs::exists(d / "10.sock"));
    // The fake window stores a request before it sends the answer, so once run has returned the
    // count is settled and needs no waiting.
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_EQ(other.requests()[0].args, std::vector<std::string>{"status"});
  }
  // Of two live windows the own one answers although the other is newer.
  {
    // Sockets of the block above are gone by now, because each fake window unlinks its own when
    // destroyed. The code 4 shows that run passes the window's code through.
    FakeWindow own(d / "30.sock", reply_bytes("4", "own"));
    FakeWindow newer(d / "40.sock", reply_bytes("0", "newer"));
    touch_at(d / "x", 0);
    ::utime((d / "30.sock").c_str(), nullptr);
    // Dates the own socket far back, so 40.sock is newer even if both were made within one clock
    // tick.
    const utimbuf old{100, 100};
    ::utime((d / "30.sock").c_str(), &old);
    EXPECT_EQ(client::run(d, client_request({"status"}, "30")), (proto::Reply{"own", 4}));
    // With no window named, the newest socket is tried first.
    EXPECT_EQ(client::run(d, client_request({"status"})).text, "newer");
  }
}

TEST(AgentClient, BrokenRepliesAreRefusalsThatSayWhy) {
  ShortTempDir dir;
  struct Case {
    std::string answer;
    std::string why;
  };
  // In order: three strings where a reply has two, a code with a letter in it, text that is a lone
  // continuation byte, and two bytes of a four-byte count.
  const std::vector<Case> cases = {
      {frame_by_hand({"0", "a", "b"}), "not an ombric reply"},
      {frame_by_hand({"3x", "a"}), "bad exit code"},
      {frame_by_hand({"0", "\x80"}), "not UTF-8"},
      {std::string("\0\0", 2), "failed to fill whole buffer"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path socket = dir.path / (std::to_string(++n) + ".sock");
    FakeWindow w(socket, c.answer);
    const proto::Reply r = client::call(socket, client_request({"ls"})).error().message == c.why
                               ? client::run(dir.path, client_request({"ls"}, std::to_string(n)))
                               : proto::Reply{"call gave another error", 0};
    EXPECT_EQ(r, (proto::Reply{"refused: OMBRIC stopped answering `ls` (" + c.why + ")\nnext: run this again", 3}));
  }
  // A socket path too long for the address field.
  const fs::path deep = dir.path / std::string(110, 'd');
  // The folder was never made, so the error kind tells a path refused for its length from a failed
  // connection.
  auto r = client::call(deep / "1.sock", client_request({"ls"}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, proto::ErrorKind::InvalidInput);
}

// The built program: its words, its output and its exit code.
struct ClientRun {
  // Stays -1 unless the program exited by itself, so it can't be mistaken for an exit code.
  int code = -1;
  std::string out;
};

// The cleared environment keeps the developer's own OMBRIC variables out of the result. The shell
// splits the words, and standard error is joined into the output.
ClientRun run_client(const std::string& env, const std::string& words) {
  const std::string command = "env -i " + env + " " + OMBRIC_CLIENT + " " + words + " 2>&1";
  FILE* p = ::popen(command.c_str(), "r");
  ClientRun r;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
  // Output is read to its end first, so the program can't block on a full pipe while pclose waits
  // for it.
  const int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(AgentClient, TheBuiltProgramSendsItsWordsAndPrintsTheAnswer) {
  ShortTempDir dir;
  const std::string env = "OMBRIC_TOKEN=tok OMBRIC_DIR=" + dir.path.string() + " OMBRIC_WINDOW=5";
  {
    FakeWindow w(dir.path / "5.sock", reply_bytes("7", "answered \u2192 here"));
    const ClientRun r = run_client(env, "--json ls --json");
    EXPECT_EQ(r.code, 7);
    // The program adds the line end; the reply carries none.
    EXPECT_EQ(r.out, "answered \u2192 here\n");
    ASSERT_EQ(w.requests().size(), 1u);
    EXPECT_EQ(w.requests()[0].args, std::vector<std::string>{"ls"});
    EXPECT_TRUE(w.requests()[0].json);
    EXPECT_EQ(w.requests()[0].token, "tok");
    EXPECT_EQ(w.requests()[0].window, "5");
  }
  {
    // The same path can be bound again because the first window removed it. An empty answer prints
    // nothing, not even a line end, and a call without words is still sent.
    FakeWindow w(dir.path / "5.sock", reply_bytes("0", ""));
    const ClientRun r = run_client(env, "");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
    ASSERT_EQ(w.requests().size(), 1u);
    EXPECT_TRUE(w.requests()[0].args.empty());
  }
  {
    FakeWindow w(dir.path / "5.sock", frame_by_hand({"0", "a", "b"}));
    const ClientRun r = run_client(env, "ls");
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.out, "refused: OMBRIC stopped answering `ls` (not an ombric reply)\nnext: run this again\n");
  }
  const ClientRun no_token = run_client("OMBRIC_DIR=" + dir.path.string(), "ls");
  EXPECT_EQ(no_token.code, 3);
  EXPECT_EQ(no_token.out, "refused: ombric works only in OMBRIC's terminal\nnext: open the terminal in OMBRIC\n");
  // The windows of the blocks above have removed their sockets, so the folder is empty although
  // OMBRIC_WINDOW still names 5.
  const ClientRun no_window = run_client(env, "ls");
  EXPECT_EQ(no_window.code, 3);
  EXPECT_EQ(no_window.out, "refused: No OMBRIC window is open\nnext: open OMBRIC, then run this again\n");
}

}  // namespace
