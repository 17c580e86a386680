// The bar's heard keys: canonical key texts against the chord parser, which presses count as heard around
// text fields, the cell-click flash and the focus-ring flag.
#include <gtest/gtest.h>

#include <imgui.h>

#include <set>
#include <string>
#include <vector>

#include "tarnel_fe/commands.hpp"
#include "tarnel_fe/opbar/keys.hpp"
#include "tarnel_fe/state.hpp"

namespace opbar_keys_test {

namespace heard = tarnel_fe::opbar::keys;
using tarnel_fe::keys::Event;
using tarnel_fe::keys::Input;
using tarnel_fe::keys::Key;
using tarnel_fe::keys::Mods;

Mods held(bool shift, bool cmd = false, bool alt = false, bool ctrl = false) {
  Mods m;
  m.shift = shift;
  m.cmd = cmd;
  m.command = cmd;
  m.alt = alt;
  m.ctrl = ctrl;
  return m;
}

Input presses(std::vector<Event> events, bool pointer = false) {
  Input in;
  in.events = std::move(events);
  in.pointer.pressed = pointer;
  return in;
}

TEST(OpbarKeys, CanonWritesGlyphsInOrderAndTheSpecialNames) {
  const struct {
    Key key;
    Mods mods;
    const char* text;
  } cases[] = {
      {Key::E, {}, "E"},
      {Key::E, held(true), "\u21e7E"},
      {Key::Questionmark, held(true), "?"},
      {Key::K, held(false, true), "\u2318K"},
      {Key::F, held(false, true, false, true), "\u2303\u2318F"},
      {Key::E, held(true, true, true, true), "\u2303\u2325\u21e7\u2318E"},
      {Key::Minus, {}, "\u2212"},
      {Key::Enter, {}, "\u23ce"},
      {Key::Backspace, {}, "\u232b"},
      {Key::Escape, {}, "esc"},
      {Key::Tab, held(true), "\u21e7tab"},
      {Key::Space, {}, "space"},
      {Key::Slash, {}, "/"},
      {Key::Num7, {}, "7"},
      {Key::F10, {}, "F10"},
  };
  for (const auto& c : cases) EXPECT_EQ(heard::canon(c.key, c.mods), c.text) << c.text;
  // Control standing in for the command key is written as ⌘ alone.
  Mods stand_in;
  stand_in.ctrl = true;
  stand_in.command = true;
  EXPECT_EQ(heard::canon(Key::S, stand_in), "\u2318S");
}

// Every key and modifier set the chord parser can read back comes out of it as the same chord, so a heard text
// compares equal with the tables' key texts.
TEST(OpbarKeys, CanonTextsParseBackToTheSameChord) {
  int checked = 0;
  for (int k = 1; k <= static_cast<int>(Key::F12); ++k) {
    const auto key = static_cast<Key>(k);
    for (int bits = 0; bits < 16; ++bits) {
      const Mods mods = held(bits & 1, bits & 2, bits & 4, bits & 8);
      const std::string text = heard::canon(key, mods);
      const auto chord = tarnel_fe::commands::Chord::parse(text);
      if (!chord) continue;
      ++checked;
      EXPECT_EQ(chord->key, key) << text;
      EXPECT_EQ(chord->cmd != 0, mods.cmd) << text;
      EXPECT_EQ(chord->alt != 0, mods.alt) << text;
      EXPECT_EQ(chord->ctrl != 0, mods.ctrl) << text;
      EXPECT_EQ(chord->shift != 0, mods.shift && key != Key::Questionmark) << text;
    }
  }
  EXPECT_GT(checked, 16 * 60);
}

TEST(OpbarKeys, RecordHearsPressesButNotTextOrTheFrameAfterIt) {
  heard::Heard h;
  // Two presses, a repeat and a release: both presses used, the later one last.
  heard::record(h, presses({Event::press(Key::E), Event::press(Key::E, {}, true), Event::press(Key::E, held(true)),
                            Event::release(Key::E)}),
                false, 1.0);
  EXPECT_EQ(h.last, "\u21e7E");
  EXPECT_EQ(h.at, 1.0);
  EXPECT_EQ(h.used, (std::set<std::string, std::less<>>{"E", "\u21e7E"}));
  // Focus enters a field: plain letters are text, ⌘S is heard in this frame.
  heard::record(h, presses({Event::press(Key::A), Event::press(Key::S, held(false, true))}), true, 2.0);
  EXPECT_EQ(h.last, "\u2318S");
  EXPECT_FALSE(h.used.contains("A"));
  // Later frames in the field hear nothing, not even ⌘S.
  heard::record(h, presses({Event::press(Key::B), Event::press(Key::C), Event::press(Key::S, held(false, true))}),
                true, 3.0);
  EXPECT_EQ(h.at, 2.0);
  EXPECT_FALSE(h.used.contains("B"));
  // The Escape that leaves the field is not heard; the press after it is.
  heard::record(h, presses({Event::press(Key::Escape)}), false, 4.0);
  EXPECT_FALSE(h.used.contains("esc"));
  heard::record(h, presses({Event::press(Key::H)}), false, 5.0);
  EXPECT_EQ(h.last, "H");
  EXPECT_FALSE(h.texting);
}

TEST(OpbarKeys, TabbedFollowsTabUntilAPointerPress) {
  heard::Heard h;
  heard::record(h, presses({Event::press(Key::Tab)}), false, 0);
  EXPECT_TRUE(h.tabbed);
  heard::record(h, presses({}), false, 0);
  EXPECT_TRUE(h.tabbed);
  heard::record(h, presses({}, true), false, 0);
  EXPECT_FALSE(h.tabbed);
  // Tab and a click in one frame: the click wins.
  heard::record(h, presses({Event::press(Key::Tab)}, true), false, 0);
  EXPECT_FALSE(h.tabbed);
  // Tab moving focus inside a field still counts.
  heard::record(h, presses({Event::press(Key::Tab)}), true, 0);
  EXPECT_TRUE(h.tabbed);
}

TEST(OpbarKeys, HearKeepsTheRecordAndClicksFlashWithoutBeingUsed) {
  ImGuiContext* prev = ImGui::GetCurrentContext();
  ImGuiContext* ctx = ImGui::CreateContext();
  EXPECT_TRUE(heard::hear_used(*ctx).empty());
  tarnel_fe::state::AppState app;
  tarnel_fe::keys::Gui gui;
  app.now = 10.0;
  gui.input = presses({Event::press(Key::E)});
  EXPECT_EQ(heard::hear(*ctx, gui, app).last, "E");
  // The palette open: plain keys go to its field; the next frame hears nothing.
  app.ui.palette_query = std::string();
  gui.input = presses({Event::press(Key::L)});
  EXPECT_EQ(heard::hear(*ctx, gui, app).last, "E");
  app.ui.palette_query.reset();
  gui.input = presses({});
  heard::hear(*ctx, gui, app);
  EXPECT_EQ(heard::hear_used(*ctx), (std::set<std::string, std::less<>>{"E"}));

  heard::clicked(*ctx, "F5", 20.0);
  gui.input = presses({});
  app.now = 20.05;
  const heard::Heard h = heard::hear(*ctx, gui, app);
  EXPECT_TRUE(h.flashing("F5", 20.05));
  EXPECT_FALSE(h.flashing("F5", 20.12));
  EXPECT_FALSE(h.flashing("E", 20.05));
  EXPECT_FALSE(heard::hear_used(*ctx).contains("F5"));
  ASSERT_TRUE(heard::repaint_in(*ctx, 20.05));
  EXPECT_NEAR(*heard::repaint_in(*ctx, 20.05), 0.07, 1e-9);
  EXPECT_FALSE(heard::repaint_in(*ctx, 20.2));
  ImGui::DestroyContext(ctx);
  ImGui::SetCurrentContext(prev);
  // The record goes with its context.
  ImGuiContext* again = ImGui::CreateContext();
  EXPECT_TRUE(heard::hear_used(*again).empty());
  ImGui::DestroyContext(again);
  ImGui::SetCurrentContext(prev);
}

}  // namespace opbar_keys_test
