// The window's terminal sessions in the application state with real login shells (/bin/sh): making, binding,
// starting and removing them, the actions, pastes, Clear, the core's events and the foreground agent.
#include "tarnel_fe/terminal.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

#include "base/utf8.hpp"
#include "support/fe_files.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/model/model.hpp"
#include "tarnel_fe/platform/agent.hpp"
#include "tarnel_fe/state.hpp"

namespace tarnel_fe::terminal {
namespace {

namespace st = state::terminal;
using state::document::DocId;

// An application state with the labs on, part tabs that may have files, and a poll driven on a frame clock.
struct SessionRig {
  cadkernel::support::TempDir dir;
  support::EnvScope env;
  state::AppState app = state::AppState::new_();
  Gui gui;
  std::vector<std::string> copied;

  SessionRig() {
    // Another test's window may have left the agent listener running in a folder now gone.
    platform::agent::reset();
    env.set("SHELL", "/bin/sh");
    env.set("HOME", dir.path().c_str());
    env.set("ENV", nullptr);
    app.labs = true;
    gui.copy = [this](std::string_view text) { copied.emplace_back(text); };
    std::filesystem::create_directories(dir.path() / "proj" / ".git");
    std::filesystem::create_directories(dir.path() / "proj" / "sub");
  }

  DocId open(const std::string& name, std::optional<std::string> path,
             model::ModelKind kind = model::ModelKind::Design) {
    auto d = state::document::Document::new_(name, model::Model::new_(kind, {}, {}, model::build_nothing));
    const DocId id = d.id;
    app.files.saved[id] = state::files::Saved{std::move(path), std::nullopt, false};
    app.tabs.push_back(std::move(d));
    app.front = app.tabs.size() - 1;
    return id;
  }

  void poll() {
    app.now += 0.1;
    terminal::poll(gui, app);
  }

  template <class Pred>
  bool until(Pred pred, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      poll();
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pred();
  }

  Session& session(std::size_t i) { return app.terms.sessions.at(i); }

  // Scrollback and screen, one text line each.
  std::string screen(std::size_t i) {
    const Live& live = *session(i).live;
    const std::lock_guard lock(live.term->mutex);
    const core::Term& term = live.term->term;
    std::string out;
    for (int line = -term.history(); line < term.lines(); ++line) {
      std::string text;
      for (int col = 0; col < term.cols(); ++col) {
        const core::Cell c = term.cell(line, col);
        if ((c.flags & core::kWideSpacer) == 0) base::utf8_append(text, c.ch);
      }
      while (!text.empty() && text.back() == ' ') text.pop_back();
      out += text + "\n";
    }
    return out;
  }

  bool shows(std::size_t i, std::string_view text) {
    return until([&] { return screen(i).find(text) != std::string::npos; });
  }

  void type(std::size_t i, std::string text) { session(i).live->write(std::move(text)); }

  std::vector<std::string> notices() const {
    std::vector<std::string> out;
    for (const auto& n : app.notices) out.push_back(n.text);
    return out;
  }

  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const auto& s : app.terms.sessions) out.push_back(s.id);
    return out;
  }

  std::string part(const std::string& name) const { return (dir.path() / "proj" / "sub" / name).string(); }
};

TEST(TerminalSessions, ShowingTheDockMakesASessionAndNoNameIsUsedTwice) {
  SessionRig rig;
  const DocId doc = rig.open("Plate", rig.part("plate.part"));
  rig.poll();
  EXPECT_TRUE(rig.app.terms.sessions.empty());
  rig.app.ui.terminal_open = true;
  rig.app.terminal_focus = true;
  rig.poll();
  ASSERT_EQ(rig.ids(), std::vector<std::string>{"t1"});
  EXPECT_TRUE(rig.session(0).live.has_value());
  EXPECT_EQ(rig.session(0).process, "sh");
  EXPECT_EQ(rig.app.agent_target("t1"), doc);
  EXPECT_EQ(rig.app.terminal_bindings, (std::map<std::uint64_t, std::optional<DocId>>{{1, doc}}));

  terminal::run(rig.app, st::Close{0});
  EXPECT_TRUE(rig.app.terms.sessions.empty());
  EXPECT_FALSE(rig.app.ui.terminal_open);
  EXPECT_FALSE(rig.app.terminal_focus);
  EXPECT_TRUE(rig.app.terminal_bindings.empty());
  rig.app.ui.terminal_open = true;
  rig.poll();
  EXPECT_EQ(rig.ids(), std::vector<std::string>{"t2"});
  // With the labs off nothing happens.
  rig.app.labs = false;
  terminal::run(rig.app, st::Close{0});
  rig.app.ui.terminal_open = true;
  rig.poll();
  EXPECT_TRUE(rig.app.terms.sessions.empty());
}

TEST(TerminalSessions, ClosingASessionHangsItsShellUpWithoutWaitingForIt) {
  SessionRig rig;
  rig.open("Plate", rig.part("plate.part"));
  terminal::run(rig.app, st::New{});
  rig.poll();
  ASSERT_TRUE(rig.session(0).live.has_value());
  // The shell leads the foreground group while it waits at its prompt; a job of its own ignores hang-ups.
  rig.type(0, "trap '' HUP; echo up-$((2+2))\r");
  ASSERT_TRUE(rig.shows(0, "up-4\n"));
  const pid_t shell = ::tcgetpgrp(rig.session(0).live->fd);
  ASSERT_GT(shell, 0);
  const auto before = std::chrono::steady_clock::now();
  terminal::run(rig.app, st::Close{0});
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));
  // Gone and reaped: not even a zombie answers.
  EXPECT_TRUE(rig.until([&] { return ::kill(shell, 0) != 0 && errno == ESRCH; }));
}

TEST(TerminalSessions, AnUnsavedDesignWaitsAndOnceSavedItsSessionStartsInTheProjectFolder) {
  SessionRig rig;
  const DocId doc = rig.open("Untitled", std::nullopt);
  terminal::run(rig.app, st::New{});
  for (int i = 0; i < 3; ++i) rig.poll();
  ASSERT_EQ(rig.app.terms.sessions.size(), 1u);
  EXPECT_FALSE(rig.session(0).live.has_value());
  EXPECT_TRUE(rig.notices().empty());
  rig.app.files.saved[doc].path = rig.part("x.part");
  rig.poll();
  ASSERT_TRUE(rig.session(0).live.has_value());
  rig.type(0, "echo \"[$(pwd)]\"\r");
  const std::string project = (rig.dir.path() / "proj").string();
  EXPECT_TRUE(rig.shows(0, "[" + project + "]\n")) << rig.screen(0);
}

TEST(TerminalSessions, APendingSessionWhoseDesignClosedStartsOnTheFrontDesign) {
  SessionRig rig;
  const DocId saved = rig.open("Saved", rig.part("saved.part"));
  const DocId unsaved = rig.open("Unsaved", std::nullopt);
  terminal::run(rig.app, st::New{});
  rig.poll();
  EXPECT_EQ(rig.session(0).design, unsaved);
  EXPECT_FALSE(rig.session(0).live.has_value());
  EXPECT_EQ(rig.app.terminal_bindings.at(1), unsaved);
  rig.app.close_tab(*rig.app.tab_of(unsaved));
  ASSERT_EQ(rig.app.front_doc()->id, saved);
  rig.poll();
  EXPECT_EQ(rig.session(0).design, saved);
  EXPECT_TRUE(rig.session(0).live.has_value());
  EXPECT_EQ(rig.app.terminal_bindings.at(1), saved);
}

TEST(TerminalSessions, AShellThatExitsLosesItsTabAndTheShownTabStaysShown) {
  SessionRig rig;
  rig.open("Plate", rig.part("plate.part"));
  for (int i = 0; i < 3; ++i) terminal::run(rig.app, st::New{});
  rig.poll();
  ASSERT_EQ(rig.ids(), (std::vector<std::string>{"t1", "t2", "t3"}));
  terminal::run(rig.app, st::Select{0});
  rig.type(1, "exit\r");
  EXPECT_TRUE(rig.until([&] { return rig.app.terms.sessions.size() == 2; }));
  EXPECT_EQ(rig.ids(), (std::vector<std::string>{"t1", "t3"}));
  EXPECT_EQ(rig.app.terms.current, 0u);
  // The shown tab ending shows the last one; the last ending hides the dock.
  rig.app.ui.terminal_open = true;
  rig.type(0, "exit\r");
  EXPECT_TRUE(rig.until([&] { return rig.app.terms.sessions.size() == 1; }));
  EXPECT_EQ(rig.app.terms.current, 0u);
  EXPECT_EQ(rig.ids(), std::vector<std::string>{"t3"});
  rig.type(0, "exit\r");
  EXPECT_TRUE(rig.until([&] { return rig.app.terms.sessions.empty(); }));
  EXPECT_FALSE(rig.app.ui.terminal_open);
}

TEST(TerminalSessions, ActionsOnATabPastTheEndDoNothingAndCloseKeepsTheIndex) {
  SessionRig rig;
  const DocId a = rig.open("A", std::nullopt);
  const DocId b = rig.open("B", std::nullopt);
  for (int i = 0; i < 3; ++i) terminal::run(rig.app, st::New{});
  terminal::run(rig.app, st::Select{1});
  for (const st::TermAction& action : std::vector<st::TermAction>{
           st::Select{3}, st::Close{3}, st::Target{3, a}, st::MaySave{3, false}, st::Close{99}}) {
    terminal::run(rig.app, action);
  }
  EXPECT_EQ(rig.ids(), (std::vector<std::string>{"t1", "t2", "t3"}));
  EXPECT_EQ(rig.app.terms.current, 1u);
  for (const char* id : {"t1", "t2", "t3"}) {
    EXPECT_EQ(rig.app.agent_target(id), b) << id;
    EXPECT_TRUE(rig.app.agent_may_save(id)) << id;
  }
  terminal::run(rig.app, st::Target{2, a});
  terminal::run(rig.app, st::MaySave{2, false});
  EXPECT_EQ(rig.session(2).design, a);
  EXPECT_EQ(rig.app.agent_target("t3"), a);
  EXPECT_FALSE(rig.app.agent_may_save("t3"));
  EXPECT_EQ(rig.app.terminal_bindings, (std::map<std::uint64_t, std::optional<DocId>>{{1, b}, {2, b}, {3, a}}));
  // Closing a tab left of the shown one shows the next tab; the agent's record stays.
  terminal::run(rig.app, st::Close{0});
  EXPECT_EQ(rig.ids(), (std::vector<std::string>{"t2", "t3"}));
  EXPECT_EQ(rig.app.terms.current, 1u);
  EXPECT_EQ(rig.app.agent_target("t1"), b);
  terminal::run(rig.app, st::Close{1});
  EXPECT_EQ(rig.app.terms.current, 0u);
}

TEST(TerminalSessions, PastesSendCarriageReturnsOrTheBracketedFormWithoutEscapes) {
  SessionRig rig;
  rig.open("Plate", rig.part("plate.part"));
  terminal::run(rig.app, st::New{});
  rig.poll();
  ASSERT_TRUE(rig.session(0).live.has_value());
  // The shell prints what it reads as hex bytes, once the terminal is raw.
  // The first line ends by printing "sane" once the terminal is cooked again: a line typed while it is still raw keeps
  // its carriage return and never reaches the shell.
  rig.type(0, "stty raw -echo; echo ready; head -c 5 | od -An -tx1; stty sane; echo sa''ne\r");
  ASSERT_TRUE(rig.shows(0, "ready\n"));
  rig.session(0).live->paste("a\r\nb\nc");
  EXPECT_TRUE(rig.shows(0, "61 0d 62 0d 63")) << rig.screen(0);
  ASSERT_TRUE(rig.shows(0, "sane\n")) << rig.screen(0);

  rig.type(0, "printf '\\033[?2004h'; stty raw -echo; echo set; head -c 16 | od -An -tx1; stty sane\r");
  ASSERT_TRUE(rig.shows(0, "set\n"));
  ASSERT_TRUE(rig.until([&] { return (rig.session(0).live->mode() & core::kBracketedPaste) != 0; }));
  rig.session(0).live->paste("x\x1by\nz");
  EXPECT_TRUE(rig.shows(0, "1b 5b 32 30 30 7e 78 79 0a 7a 1b 5b 32 30 31 7e")) << rig.screen(0);
}

TEST(TerminalSessions, ClearEmptiesTheScreenAndScrollbackAndSendsControlL) {
  SessionRig rig;
  rig.open("Plate", rig.part("plate.part"));
  terminal::run(rig.app, st::New{});
  rig.poll();
  ASSERT_TRUE(rig.session(0).live.has_value());
  rig.type(0, "i=0; while [ $i -lt 60 ]; do echo line$i; i=$((i+1)); done; stty raw -echo; echo ready; "
              "head -c 1 | od -An -tx1; stty sane\r");
  ASSERT_TRUE(rig.shows(0, "ready\n"));
  {
    const auto& term = rig.session(0).live->term;
    const std::lock_guard lock(term->mutex);
    ASSERT_GT(term->term.history(), 0);
    term->term.select_all();
  }
  terminal::run(rig.app, st::Clear{});
  {
    const auto& term = rig.session(0).live->term;
    const std::lock_guard lock(term->mutex);
    EXPECT_EQ(term->term.history(), 0);
    EXPECT_EQ(term->term.selection(), std::nullopt);
  }
  EXPECT_TRUE(rig.shows(0, " 0c\n")) << rig.screen(0);
  EXPECT_EQ(rig.screen(0).find("line"), std::string::npos) << rig.screen(0);
}

TEST(TerminalSessions, ColourRequestsAreAnsweredFromTheThemeAndTheProgramsOwnColours) {
  struct Row {
    std::size_t index;
    bool dark;
    core::Rgb want;
  };
  const Row rows[] = {
      {1, true, {0xE0, 0x6C, 0x75}},  {1, false, {0xC4, 0x26, 0x2E}}, {15, false, {0x1D, 0x1D, 0x21}},
      {196, true, {255, 0, 0}},       {244, true, {128, 128, 128}},    {232, false, {8, 8, 8}},
      {257, true, {24, 24, 27}},      {257, false, {255, 255, 255}},   {256, true, {242, 242, 245}},
      {258, false, {29, 29, 33}},     {268, true, {242, 242, 245}},
  };
  core::Term plain(24, 80);
  for (const Row& row : rows) EXPECT_EQ(answer_colour(row.index, row.dark, plain), row.want) << row.index;
  // xterm's 256-colour cube and grey ramp.
  const int levels[6] = {0, 95, 135, 175, 215, 255};
  for (std::size_t i = 16; i < 256; ++i) {
    const core::Rgb got = answer_colour(i, true, plain);
    if (i < 232) {
      const std::size_t c = i - 16;
      EXPECT_EQ(got, (core::Rgb{static_cast<std::uint8_t>(levels[c / 36]), static_cast<std::uint8_t>(levels[c / 6 % 6]),
                                static_cast<std::uint8_t>(levels[c % 6])}))
          << i;
    } else {
      const auto g = static_cast<std::uint8_t>(8 + 10 * (i - 232));
      EXPECT_EQ(got, (core::Rgb{g, g, g})) << i;
    }
  }
  std::vector<core::Event> events;
  plain.feed("\x1b]4;1;rgb:12/34/56\x07\x1b]11;#010203\x07", events);
  EXPECT_EQ(answer_colour(1, true, plain), (core::Rgb{0x12, 0x34, 0x56}));
  EXPECT_EQ(answer_colour(257, false, plain), (core::Rgb{1, 2, 3}));

  // Through a session: the shell reads the answer to its request, and its clipboard write reaches the
  // clipboard while its clipboard read gets nothing.
  SessionRig rig;
  rig.open("Plate", rig.part("plate.part"));
  terminal::run(rig.app, st::New{});
  rig.poll();
  ASSERT_TRUE(rig.session(0).live.has_value());
  rig.type(0,
           "stty raw -echo; printf '\\033]52;c;?\\007\\033]52;c;aGVsbG8=\\007\\033]4;1;?\\007'; "
           "head -c 25 | tr -d '\\033\\007'; echo; stty sane\r");
  EXPECT_TRUE(rig.shows(0, "]4;1;rgb:e0e0/6c6c/7575\n")) << rig.screen(0);
  EXPECT_EQ(rig.copied, std::vector<std::string>{"hello"});
}

TEST(TerminalSessions, AnAgentInTheForegroundMarksTheSessionUntilTheShellIsBack) {
  SessionRig rig;
  std::filesystem::create_symlink("/bin/sleep", rig.dir.path() / "claude");
  rig.open("Plate", rig.part("plate.part"));
  terminal::run(rig.app, st::New{});
  rig.poll();
  ASSERT_TRUE(rig.session(0).live.has_value());
  rig.type(0, (rig.dir.path() / "claude").string() + " 30\r");
  EXPECT_TRUE(rig.until([&] { return rig.session(0).agent == std::optional<std::string>("Claude"); }));
  EXPECT_EQ(rig.session(0).process, "claude");
  EXPECT_EQ(label(rig.session(0)), "claude");
  ASSERT_TRUE(rig.app.agent.sessions.contains("t1"));
  EXPECT_EQ(rig.app.agent.sessions.at("t1").name, std::optional<std::string>("Claude"));
  // The check keeps asking for frames while a session runs.
  EXPECT_TRUE(rig.gui.repaint_after.has_value());
  rig.type(0, "\x03");
  EXPECT_TRUE(rig.until([&] { return !rig.session(0).agent.has_value(); }));
  EXPECT_EQ(rig.session(0).process, "sh");
  EXPECT_EQ(rig.app.agent.sessions.at("t1").name, std::nullopt);
  EXPECT_EQ(label(rig.session(0)), "sh");
}

TEST(TerminalSessions, SendMarkupNeedsASavedDesignAndAnAgentAndTypesTheTextToIt) {
  SessionRig rig;
  rig.open("Untitled", std::nullopt);
  terminal::run(rig.app, st::Send{});
  EXPECT_EQ(rig.ids(), std::vector<std::string>{"t1"});
  EXPECT_EQ(rig.notices(), std::vector<std::string>{"Save the part to get started"});
  rig.app.notices.clear();

  SessionRig saved;
  const DocId doc = saved.open("Plate", saved.part("plate.part"));
  terminal::run(saved.app, st::Send{});
  EXPECT_EQ(saved.ids(), std::vector<std::string>{"t1"});
  EXPECT_EQ(saved.notices(), std::vector<std::string>{"No agent is running in the terminal \u00b7 start claude or codex there"});
  saved.app.notices.clear();
  terminal::run(saved.app, st::New{});
  terminal::run(saved.app, st::New{});
  saved.poll();
  int sent = 0;
  saved.app.seams.agent.markup_send =
      [&](state::AppState&) -> std::expected<std::pair<std::string, DocId>, std::string> {
    if (sent++ == 0) return std::unexpected("The picture couldn't be written: disk full");
    return std::pair{std::string("look at this"), doc};
  };
  int cleared = 0;
  saved.app.seams.agent.markup_sent = [&](state::AppState&) { ++cleared; };
  // The third tab runs an agent; the shown first one does not.
  saved.session(2).agent = "Claude";
  terminal::run(saved.app, st::Select{0});
  terminal::run(saved.app, st::Send{});
  EXPECT_EQ(saved.app.terms.current, 2u);
  EXPECT_EQ(saved.notices(), std::vector<std::string>{"The picture couldn't be written: disk full"});
  EXPECT_EQ(cleared, 0);
  terminal::run(saved.app, st::Send{});
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(saved.app.agent_target("t3"), doc);
  EXPECT_TRUE(saved.shows(2, "look at this")) << saved.screen(2);
}

TEST(TerminalSessions, KeysReachTheShownSessionAndCopyTakesTheSelection) {
  SessionRig rig;
  rig.open("Plate", rig.part("plate.part"));
  terminal::run(rig.app, st::New{});
  rig.poll();
  ASSERT_TRUE(rig.session(0).live.has_value());
  rig.type(0, "echo hello-$((1+1))-keys\r");
  ASSERT_TRUE(rig.shows(0, "hello-2-keys\n"));
  std::vector<std::string> copied;
  const platform::Clipboard clipboard{nullptr, [&](std::string_view text) { copied.emplace_back(text); }};
  keys::Gui gui;
  gui.clipboard = clipboard;
  // ⇧⌘A selects everything, then copy takes it.
  gui.input.events.push_back(keys::Event::press(keys::Key::A, keys::Mods{false, false, true, true, true}));
  take_keys(gui, rig.app);
  EXPECT_TRUE(copied.empty());
  keys::Gui next;
  next.clipboard = clipboard;
  keys::Event copy_request;
  copy_request.kind = keys::Event::Kind::Copy;
  next.input.events.push_back(copy_request);
  take_keys(next, rig.app);
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_NE(copied[0].find("hello-2-keys\n"), std::string::npos) << copied[0];
  // Typing while scrolled back brings the view to the newest output first.
  {
    const auto& term = rig.session(0).live->term;
    const std::lock_guard lock(term->mutex);
    term->term.scroll_display(3);
  }
  keys::Gui typing;
  typing.clipboard = clipboard;
  typing.input.events.push_back(keys::Event::typed("echo typed-$((6*7))"));
  typing.input.events.push_back(keys::Event::press(keys::Key::Enter));
  take_keys(typing, rig.app);
  {
    const auto& term = rig.session(0).live->term;
    const std::lock_guard lock(term->mutex);
    EXPECT_EQ(term->term.display_offset(), 0);
  }
  EXPECT_TRUE(rig.shows(0, "typed-42"));
}

}  // namespace
}  // namespace tarnel_fe::terminal
