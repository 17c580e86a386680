// The window's menus hand their standard edit commands to the platform, which turns them into the next frame's
// input events for whoever has the keyboard; command clicks run their actions.
#include <gtest/gtest.h>
#include <imgui.h>

#include <optional>
#include <string>
#include <vector>

#include "tarnel_fe/chrome/menus.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/platform/mac.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/files.hpp"
#include "tarnel_fe/terminal/input.hpp"

namespace tarnel_fe {
namespace {

namespace ac = state::action;
namespace mac = platform::mac;
using chrome::menus::NativeRole;
using keys::Event;

struct Toolkit {
  ImGuiContext* ctx = ImGui::CreateContext();
  ~Toolkit() { ImGui::DestroyContext(ctx); }
};

state::AppState window_with_terminal(bool focused) {
  state::AppState s;
  s.labs = true;
  s.tabs.push_back(state::document::Document::new_("Bracket", model::Model::new_(model::ModelKind::Design, {}, {},
                                                                                 model::build_nothing)));
  s.ui.terminal_open = true;
  s.terminal_focus = focused;
  return s;
}

TEST(MenuClicks, EachStandardCommandIsOneEvent) {
  struct Case {
    NativeRole role;
    bool terminal;
    std::optional<Event::Kind> kind;
    keys::Mods mods;
  };
  keys::Mods cmd, shift_cmd;
  cmd.cmd = cmd.command = true;
  shift_cmd = cmd;
  shift_cmd.shift = true;
  const Case cases[] = {
      {NativeRole::Cut, false, Event::Kind::Cut, {}},
      {NativeRole::Copy, true, Event::Kind::Copy, {}},
      {NativeRole::Paste, false, Event::Kind::Paste, {}},
      // A plain ⌘A is the shell's Control-A in the terminal: its select-all is ⇧⌘A.
      {NativeRole::SelectAll, false, Event::Kind::Press, cmd},
      {NativeRole::SelectAll, true, Event::Kind::Press, shift_cmd},
      {NativeRole::Hide, false, std::nullopt, {}},
      {NativeRole::HideOthers, false, std::nullopt, {}},
      {NativeRole::Quit, false, std::nullopt, {}},
      {NativeRole::Minimize, true, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    const auto e = mac::event_of(c.role, c.terminal, "pasted");
    ASSERT_EQ(e.has_value(), c.kind.has_value()) << static_cast<int>(c.role);
    if (!e) continue;
    EXPECT_EQ(e->kind, *c.kind);
    EXPECT_EQ(e->mods, c.mods);
    EXPECT_EQ(e->key, c.role == NativeRole::SelectAll ? keys::Key::A : keys::Key::None);
    EXPECT_EQ(e->text, c.role == NativeRole::Paste ? "pasted" : "");
  }
}

TEST(MenuClicks, QueuedClicksBecomeTheNextFramesFirstEvents) {
  Toolkit ui;
  state::AppState s = window_with_terminal(false);
  keys::Gui gui;
  gui.input.events.push_back(Event::press(keys::Key::B));
  int reads = 0;
  gui.clipboard.read = [&] {
    ++reads;
    return std::string();
  };
  mac::click(*ui.ctx, {NativeRole::Paste, false});
  mac::click(*ui.ctx, {NativeRole::Copy, false});
  mac::click(*ui.ctx, {NativeRole::Minimize, false});
  EXPECT_EQ(mac::queued(*ui.ctx).size(), 3u);
  mac::poll(*ui.ctx, gui, s);
  // An empty clipboard still pastes, of the empty text; the window manager's roles add nothing.
  ASSERT_EQ(gui.input.events.size(), 3u);
  EXPECT_EQ(gui.input.events[1].kind, Event::Kind::Paste);
  EXPECT_EQ(gui.input.events[1].text, "");
  EXPECT_EQ(gui.input.events[2].kind, Event::Kind::Copy);
  EXPECT_EQ(reads, 1);
  EXPECT_TRUE(mac::queued(*ui.ctx).empty());
  mac::poll(*ui.ctx, gui, s);
  EXPECT_EQ(gui.input.events.size(), 3u);
}

TEST(MenuClicks, TheTerminalCopiesAndSelectsAllFromTheMenus) {
  Toolkit ui;
  state::AppState s = window_with_terminal(true);
  ASSERT_TRUE(s.terminal_has_keys());
  for (const NativeRole role : {NativeRole::Copy, NativeRole::Cut, NativeRole::SelectAll}) {
    keys::Gui gui;
    mac::click(*ui.ctx, {role, false});
    mac::poll(*ui.ctx, gui, s);
    terminal::input::Pending pending;
    const terminal::input::Typing typing = terminal::input::take(gui.input, {}, pending);
    EXPECT_EQ(typing.copy, role != NativeRole::SelectAll) << static_cast<int>(role);
    EXPECT_EQ(typing.select_all, role == NativeRole::SelectAll) << static_cast<int>(role);
    // Nothing reaches the shell.
    EXPECT_TRUE(typing.bytes.empty()) << static_cast<int>(role);
  }
  // Outside the terminal the same Select All is a plain ⌘A, which the shell would read as Control-A.
  s.terminal_focus = false;
  keys::Gui gui;
  mac::click(*ui.ctx, {NativeRole::SelectAll, false});
  mac::poll(*ui.ctx, gui, s);
  ASSERT_EQ(gui.input.events.size(), 1u);
  terminal::input::Pending pending;
  EXPECT_EQ(terminal::input::take(gui.input, {}, pending).bytes, (terminal::input::Bytes{0x01}));
}

TEST(MenuClicks, CommandClicksRunAndASheetDropsThem) {
  Toolkit ui;
  {
    // With the pointer: the terminal gives up the keyboard, then the command runs.
    state::AppState s = window_with_terminal(true);
    keys::Gui gui;
    mac::click(*ui.ctx, {ac::Action{ac::ToggleAppMenu{}}, false});
    mac::poll(*ui.ctx, gui, s);
    EXPECT_FALSE(s.terminal_focus);
    EXPECT_TRUE(s.ui.app_menu);
  }
  {
    // By its key equivalent the terminal's rules decide, and the terminal keeps the keyboard.
    state::AppState s = window_with_terminal(true);
    keys::Gui gui;
    mac::click(*ui.ctx, {ac::Action{ac::ToggleAppMenu{}}, true});
    mac::poll(*ui.ctx, gui, s);
    EXPECT_TRUE(s.terminal_focus);
    EXPECT_TRUE(s.ui.app_menu);
  }
  for (const bool sheet : {false, true}) {
    // While a file sheet is up every command and the quit are dropped; edit commands still reach the input.
    state::AppState s = window_with_terminal(false);
    if (sheet) s.files.sheet = state::files::Sheet{.title = "Save changes?"};
    keys::Gui gui;
    // A value being typed holds the quit back until it is committed.
    gui.end_typing = [](keys::Gui&, bool) { return true; };
    mac::click(*ui.ctx, {ac::Action{ac::ToggleAppMenu{}}, false});
    mac::click(*ui.ctx, {NativeRole::Quit, false});
    mac::click(*ui.ctx, {NativeRole::Copy, false});
    mac::poll(*ui.ctx, gui, s);
    EXPECT_EQ(s.ui.app_menu, !sheet);
    EXPECT_EQ(gui.after_typing, sheet ? std::vector<ac::Action>{} : std::vector<ac::Action>{ac::Quit{}});
    ASSERT_EQ(gui.input.events.size(), 1u);
    EXPECT_EQ(gui.input.events[0].kind, Event::Kind::Copy);
  }
}

}  // namespace
}  // namespace tarnel_fe
