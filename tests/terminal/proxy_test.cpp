// Mirrored terminal screens with packed colours and flags, and browser keys typed into a session.
#include "tarnel_fe/terminal/proxy.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "support/fe_files.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/terminal.hpp"

namespace tarnel_fe::terminal::proxy {
namespace {

namespace bt = ombric_bridge::term;

// A started session whose terminal is fed directly, with no pseudo-terminal behind it.
Session proxy_session(std::string id, std::string_view bytes, core::Size size = core::Size{4, 10, 1, 1}) {
  Session s;
  s.id = std::move(id);
  // Only the terminal, its events and its size are set; input and fd keep their defaults, as
  // nothing is typed into these sessions.
  Live live;
  live.term = std::make_shared<core::Locked>(size.lines, size.cols);
  live.events = std::make_shared<Events>();
  live.size = size;
  std::vector<core::Event> events;
  live.term->term.feed(bytes, events);
  s.live = std::move(live);
  return s;
}

TEST(TerminalProxy, ScreensPackColoursAndFlagsAsTheProgramSetThem) {
  state::AppState app = state::AppState::new_();
  app.terms.sessions.push_back(proxy_session(
      "t1",
      "\x1b[38;2;12;34;56mA\x1b[0m\x1b[91mB\x1b[0m\x1b[2;31mC\x1b[0m\xe4\xb8\xad" "D\x1b[7;1;5mE\x1b[0m"
      "\x1b[2mF\x1b[0m\x1b[48;5;200mG\x1b[0m\r\n\x1b[?2004h\x1b[4 q"));
  // With no live terminal this session is left out: three sessions give two screens, in session
  // order.
  Session pending;
  pending.id = "t2";
  app.terms.sessions.push_back(std::move(pending));
  app.terms.sessions.push_back(proxy_session("t3", "x", core::Size{2, 3, 1, 1}));
  app.terms.sessions.back().process = "zsh";
  // The agent's name, in lower case, becomes the title; t3 has no agent and shows its process
  // name.
  app.terms.sessions.front().agent = "Claude";

  const auto got = screens(app);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].first, "t1");
  EXPECT_EQ(got[1].first, "t3");
  const bt::Screen& s = got[0].second;
  EXPECT_EQ(s.title, "claude");
  EXPECT_EQ(got[1].second.title, "zsh");
  ASSERT_EQ(s.cols, 10);
  ASSERT_EQ(s.height, 4);
  ASSERT_EQ(s.rows.size(), 4u);
  const auto& row = s.rows[0];
  EXPECT_EQ(row[0], (bt::Cell{U'A', bt::pack(bt::ColourKind::Rgb, 12, 34, 56), bt::kDefaultColour, 0}));
  EXPECT_EQ(row[1].fg, bt::pack(bt::ColourKind::Indexed, 9));
  // Dim red is packed as a named colour, not as an index like the bright red of B, and kDim is set
  // beside it. F shows the same for a dimmed default foreground, which is no longer
  // kDefaultColour.
  EXPECT_EQ(row[2].fg, bt::pack(bt::ColourKind::Named, 4));
  EXPECT_EQ(row[2].attrs, bt::kDim);
  EXPECT_EQ(row[3].ch, U'\u4e2d');
  EXPECT_EQ(row[3].attrs, bt::kWide);
  // The wide character covers columns 3 and 4. Its second cell stays blank, which is why D is
  // found at 5.
  EXPECT_EQ(row[4], bt::Cell{});
  EXPECT_EQ(row[5].ch, U'D');
  // Blink is not mirrored.
  EXPECT_EQ(row[6].attrs, bt::kInverse | bt::kBold);
  EXPECT_EQ(row[7].fg, bt::pack(bt::ColourKind::Named, 12));
  EXPECT_EQ(row[8].bg, bt::pack(bt::ColourKind::Indexed, 200));
  EXPECT_EQ(row[8].fg, bt::kDefaultColour);
  EXPECT_EQ(row[9], bt::Cell{});
  EXPECT_EQ(s.cursor_col, 0);
  EXPECT_EQ(s.cursor_row, 1);
  EXPECT_TRUE(s.cursor_shown);
  EXPECT_EQ(s.cursor_shape, bt::kUnderlineCursor);
  const bt::Screen& small = got[1].second;
  // blank takes columns first and Size takes lines first, so 3, 2 here matches the Size{2, 3}
  // above.
  bt::Screen want = bt::Screen::blank(3, 2);
  want.rows[0][0].ch = U'x';
  EXPECT_EQ(small.rows, want.rows);
}

TEST(TerminalProxy, AScrolledBackSessionIsMirroredAsShownWithTheCursorHidden) {
  state::AppState app = state::AppState::new_();
  app.terms.sessions.push_back(proxy_session("t1", "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix"));
  {
    const std::lock_guard lock(app.terms.sessions[0].live->term->mutex);
    // Six lines on four rows put one and two into the history, so going back by 2 shows one to
    // four.
    app.terms.sessions[0].live->term->term.scroll_display(2);
  }
  const bt::Screen s = screens(app).at(0).second;
  const auto text = [&](std::size_t r) {
    std::string out;
    for (const bt::Cell& c : s.rows[r]) out.push_back(static_cast<char>(c.ch));
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  };
  EXPECT_EQ(text(0), "one");
  EXPECT_EQ(text(1), "two");
  EXPECT_EQ(text(2), "three");
  EXPECT_EQ(text(3), "four");
  EXPECT_FALSE(s.cursor_shown);
  // The cursor is on row 3 of the live screen; scrolled back by 2 it is reported at 3 + 2 = 5,
  // below the four rows shown.
  EXPECT_EQ(s.cursor_row, 5);
  // A hidden cursor is sent as the hidden shape.
  std::vector<core::Event> events;
  app.terms.sessions[0].live->term->term.feed("\x1b[?25l", events);
  // Back at the bottom, only the program's own request still hides the cursor.
  app.terms.sessions[0].live->to_bottom();
  const bt::Screen hidden = screens(app).at(0).second;
  EXPECT_FALSE(hidden.cursor_shown);
  EXPECT_EQ(hidden.cursor_shape, bt::kHiddenCursor);
  EXPECT_EQ(hidden.cursor_row, 3);
}

TEST(TerminalProxy, BrowserKeysAreTypedIntoTheirSessionAndUnknownNamesAreSkipped) {
  support::EnvScope env;
  state::AppState app = state::AppState::new_();
  Session s;
  s.id = "t1";
  auto term = std::make_shared<core::Locked>(24, 80);
  core::Options options;
  // Raw mode passes 0x03 and CR on as bytes instead of a signal and a line feed. ready is printed
  // after stty, so no key is sent too early. head takes exactly the 11 bytes expected, od prints
  // them on one row, and sleep keeps the session running.
  options.program = {"/bin/sh", "-c", "stty raw -echo; echo ready; head -c 11 | od -An -tx1; sleep 30"};
  auto started = core::start(options, term, [](core::Event) {});
  ASSERT_TRUE(started.has_value()) << started.error();
  Live live;
  live.input = started->input;
  live.events = std::make_shared<Events>();
  live.term = term;
  live.fd = started->fd;
  s.live = std::move(live);
  app.terms.sessions.push_back(std::move(s));
  Session pending;
  pending.id = "t2";
  app.terms.sessions.push_back(std::move(pending));

  const auto screen_has = [&](std::string_view text) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      {
        // The lock ends before the sleep, so output can reach the terminal between two looks.
        const std::lock_guard lock(term->mutex);
        for (int line = 0; line < term->term.lines(); ++line) {
          std::string row;
          for (int col = 0; col < term->term.cols(); ++col) row.push_back(static_cast<char>(term->term.cell(line, col).ch));
          if (row.find(text) != std::string::npos) return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  ASSERT_TRUE(screen_has("ready"));
  {
    const std::lock_guard lock(term->mutex);
    std::vector<core::Event> events;
    // The line ends push output into the history, so the view can scroll back and typing has an
    // offset to reset.
    term->term.feed("\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n", events);
    term->term.scroll_display(2);
  }
  // t2 has not started and t9 does not exist. A zz that strayed into t1 would take two of the 11
  // bytes and change the dump.
  const std::vector<bt::Key> nothing = {bt::Text{"zz"}};
  type_keys(app, "t2", nothing);
  type_keys(app, "t9", nothing);
  // The unknown key and the ArrowUp release send nothing. The paste stands before the commit but
  // comes out after it, as typed bytes go ahead of pasted text.
  const std::vector<bt::Key> keys = {bt::Press{"NoSuchKey", 0, true}, bt::Text{"hi"},
                                     bt::Press{"ArrowUp", 0, true},   bt::Press{"ArrowUp", 0, false},
                                     bt::Press{"c", bt::kControl, true}, bt::Paste{"a\nb"},
                                     bt::Commit{"\xc3\xa9"}};
  type_keys(app, "t1", keys);
  {
    const std::lock_guard lock(term->mutex);
    EXPECT_EQ(term->term.display_offset(), 0);
  }
  // h i, ESC [ A, Control-C, é as UTF-8, then the paste with its line end as CR.
  EXPECT_TRUE(screen_has("68 69 1b 5b 41 03 c3 a9 61 0d 62")) << "keys typed in order";
  started->input->send(core::Shutdown{});
}

}  // namespace
}  // namespace tarnel_fe::terminal::proxy
