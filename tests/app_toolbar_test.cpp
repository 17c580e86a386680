// The toolbar and the window's own menus on a headless toolkit with a recording painter: the toolbar's layout
// by width band, command and labs switch, what it paints and queues, the commit group's fade, the naming
// field's focus, keys and clicks; the pop-up list's size and scrolling (against the visible-row rule it must
// keep); the chrome pop-up of hidden tabs and the in-window application menu.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ombric_part/part.hpp"
#include "support/chrome_rig.hpp"
#include "support/design_script.hpp"
#include "support/part_tab.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/chrome/menus.hpp"
#include "tarnel_fe/chrome/palette.hpp"
#include "tarnel_fe/chrome/settings.hpp"
#include "tarnel_fe/chrome/toolbar.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/analysis.hpp"
#include "tarnel_fe/state/readout.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"

namespace app_toolbar_test {
namespace {

namespace ac = tarnel_fe::state::action;
namespace tb = tarnel_fe::chrome::toolbar;
namespace menus = tarnel_fe::chrome::menus;
namespace fa = tarnel_fe::state::files;
namespace vr = tarnel_fe::viewport::renderer;
using tarnel_fe::chrome_testing::ChromePainter;
using tarnel_fe::chrome_testing::HeadlessToolkit;
using tarnel_fe::layout::Rect;
using tarnel_fe::state::AppState;
using Chrome = tarnel_fe::chrome::Kind;

// ---- layout ----

tb::Facts facts(std::uint8_t band, bool command = false, bool labs = false) {
  tb::Facts f;
  f.band = band;
  f.command = command;
  f.labs = labs;
  f.title = "Bracket";
  f.place = "Documents";
  return f;
}

TEST(ToolbarPlan, ANarrowWindowKeepsRoomForTheSearchButton) {
  ChromePainter painter;
  // Band 0, no command, labs off: the name's room runs from L + 114 to R − 44, wherever the strip starts.
  for (const float left : {0.0f, 30.0f}) {
    for (float w = 160; w < 600; w += 7) {
      const Rect r{left, 0, left + w, 44};
      const tb::Plan at = tb::plan(painter, r, facts(0));
      const float R = r.x1 - 12;
      ASSERT_FLOAT_EQ(at.room, (R - 44) - (left + 114)) << w;
      ASSERT_EQ(at.design.has_value(), at.room >= 44) << w;
      ASSERT_FALSE(at.agent) << w;
      ASSERT_FALSE(at.commit) << w;
      // The search control starts 8 after the name area (after L + 114 without it): the wide field from 200
      // points of room, else the 28-point button while it fits.
      const float S = (at.design ? at.design->x1 : left + 114) + 8, E = R - 8;
      ASSERT_FLOAT_EQ(at.end, E);
      if (E - S >= 200) {
        ASSERT_TRUE(at.search && at.wide_search) << w;
        EXPECT_EQ(*at.search, (Rect{S, 8, E, 36})) << w;
      } else if (S <= E - 28) {
        ASSERT_TRUE(at.search && !at.wide_search) << w;
        EXPECT_EQ(*at.search, (Rect{E - 28, 8, E, 36})) << w;
      } else {
        EXPECT_FALSE(at.search) << w;
      }
    }
  }
  // The edges: 43.5 points of room shows no name, 44 does; a strip of 160 has no room for the button.
  EXPECT_FALSE(tb::plan(painter, {0, 0, 213.5f, 44}, facts(0)).design);
  EXPECT_TRUE(tb::plan(painter, {0, 0, 214, 44}, facts(0)).design);
  EXPECT_TRUE(tb::plan(painter, {0, 0, 213.5f, 44}, facts(0)).search);
  EXPECT_FALSE(tb::plan(painter, {0, 0, 160, 44}, facts(0)).search);
  // The title gets at most 140 points and the place line 240, shown from 80 points of room.
  const tb::Plan wide = tb::plan(painter, {0, 0, 1000, 44}, facts(0));
  EXPECT_EQ(wide.title_room, 140);
  EXPECT_EQ(wide.title_width, 49);
  EXPECT_EQ(wide.place_width, ChromePainter::width_of("\u2014 Documents"));
  EXPECT_EQ(*wide.design, (Rect{114, 8, 114 + 49 + 12 + wide.place_width + 4, 36}));
  const tb::Plan cramped = tb::plan(painter, {0, 0, 290, 44}, facts(0));
  EXPECT_EQ(cramped.place_room, 0);
  EXPECT_EQ(cramped.design->x1, 114 + cramped.title_width + 12);
}

TEST(ToolbarPlan, BandsCommandsAndTheLabsSwitchPlaceTheRightGroup) {
  ChromePainter painter;
  const Rect r{0, 0, 1000, 44};
  const float R = 988;
  struct Case {
    std::uint8_t band;
    bool command, labs;
    std::optional<Rect> agent;
    bool commit, divider;
    float end;
  };
  const Case cases[] = {
      {0, false, false, std::nullopt, false, false, R - 8},
      {0, true, false, std::nullopt, true, false, R - 232},
      {0, false, true, Rect{R - 36, 8, R, 36}, false, false, R - 44},
      // A command in band 0 moves the chip to 8 points left of the commit group.
      {0, true, true, Rect{R - 268, 8, R - 232, 36}, true, false, R - 276},
      {1, false, true, Rect{R - 285, 8, R - 249, 36}, true, true, R - 293},
      {2, true, true, Rect{R - 285, 8, R - 249, 36}, true, true, R - 293},
      {3, false, true, Rect{R - 397, 8, R - 249, 36}, true, true, R - 405},
      {4, true, false, std::nullopt, true, false, R - 232},
  };
  for (const Case& c : cases) {
    const tb::Plan at = tb::plan(painter, r, facts(c.band, c.command, c.labs));
    const std::string what = "band " + std::to_string(c.band) + (c.command ? " command" : "") + (c.labs ? " labs" : "");
    EXPECT_EQ(at.agent, c.agent) << what;
    EXPECT_EQ(at.commit.has_value(), c.commit) << what;
    if (at.commit) {
      EXPECT_EQ(*at.commit, (Rect{R - 224, 8, R, 36})) << what;
    }
    EXPECT_EQ(at.divider, c.divider) << what;
    EXPECT_FLOAT_EQ(at.end, c.end) << what;
  }
  // A chip that would start left of L + 114 is not shown.
  EXPECT_FALSE(tb::plan(painter, {0, 0, 400, 44}, facts(1, false, true)).agent);
  // Bands 3 and 4 keep 200 points for the search field: with less there is no search control at all.
  tb::Facts broad = facts(3);
  broad.title = "";
  for (const float w : {500.0f, 700.0f}) {
    const tb::Plan at = tb::plan(painter, {0, 0, w, 44}, broad);
    const float S = (at.design ? at.design->x1 : 114) + 8;
    EXPECT_EQ(at.search.has_value(), at.end - S >= 200) << w;
    if (at.search) {
      EXPECT_TRUE(at.wide_search);
    }
  }
  EXPECT_FALSE(tb::plan(painter, {0, 0, 500, 44}, broad).search);
}

TEST(ToolbarPlan, TheNamingFieldsHintAndBoxStayWithinTheirLimits) {
  ChromePainter painter;
  for (float w = 200; w < 1600; w += 13) {
    for (const char* hint : {"Save As", "Rename A design with a very long name indeed"}) {
      tb::Facts f = facts(w >= 1200 ? 3 : w >= 840 ? 2 : w >= 600 ? 1 : 0);
      f.hint = hint;
      const tb::Plan at = tb::plan(painter, {0, 0, w, 44}, f);
      ASSERT_TRUE(at.box);
      EXPECT_LE(at.hint_width, std::min(0.4f * at.room, 140.0f) + 0.01f) << w;
      EXPECT_GE(at.box->width(), 64) << w;
      EXPECT_LE(at.box->width(), 200) << w;
      EXPECT_FLOAT_EQ(at.box->x0, 120 + at.hint_width + 6) << w;
      EXPECT_EQ(*at.design, (Rect{114, 10, at.box->x1, 34})) << w;
    }
  }
  EXPECT_EQ(tb::hint_of(tarnel_fe::state::files::TitleMode::Rename, "Bracket"), "Rename Bracket");
  EXPECT_EQ(tb::hint_of(tarnel_fe::state::files::TitleMode::SaveAs, "Bracket"), "Save As");
  EXPECT_EQ(tb::hint_of(tarnel_fe::state::files::TitleMode::Retitle, "Bracket"), "Name the new assembly");
}

// ---- the toolbar in frames ----

// A window with one demo tab at 1440 × 900 (band 4); the toolbar, then the application menu's overlay.
struct Rig {
  AppState app;
  HeadlessToolkit kit;
  ChromePainter painter;
  tarnel_fe::app::Frame frame;
  tarnel_fe::layout::Bench bench;
  tarnel_fe::keys::Gui gui;
  Chrome chrome = Chrome::InWindow;

  explicit Rig(float width = 1440)
      : kit(width, 900), bench(tarnel_fe::layout::bench({0, 0, width, 900}, {})) {
    app.tabs.push_back(tarnel_fe::state::document::Document::new_(
        "Bracket",
        tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, tarnel_fe::model::build_nothing)));
  }
  float mid() const { return (bench.top_bar.y0 + bench.top_bar.y1) / 2; }
  float right() const { return bench.top_bar.x1 - 12; }
  // One frame: what it queued. `events` are this frame's key events for the router's input.
  std::vector<ac::Action> frame_at(float x, float y, bool down = false, float dt = 1.0f / 60,
                                   std::vector<tarnel_fe::keys::Event> events = {}) {
    app.queue.clear();
    painter.clear();
    gui.input = {};
    gui.input.events = std::move(events);
    gui.pass += 1;
    kit.frame(
        x, y, down,
        [&] {
          tarnel_fe::app::Cx cx{frame, app, bench, vr::palette_of(false), painter, false};
          cx.chrome = chrome;
          tb::show(*kit.ctx, bench.top_bar, cx, gui);
          menus::show_app_menu(*kit.ctx, cx, gui);
        },
        dt);
    return app.queue;
  }
  std::vector<ac::Action> click_at(float x, float y) {
    std::vector<ac::Action> out = frame_at(x, y);
    for (ac::Action& a : frame_at(x, y, true)) out.push_back(std::move(a));
    for (ac::Action& a : frame_at(x, y)) out.push_back(std::move(a));
    return out;
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const tb::Painted& p : tb::painted(*kit.ctx)) out.push_back(p.name);
    return out;
  }
  const ChromePainter::Text* text(std::string_view t) const {
    const auto it = std::ranges::find_if(painter.texts, [&](const ChromePainter::Text& x) { return x.text == t; });
    return it == painter.texts.end() ? nullptr : &*it;
  }
  // An Inspect session on the tab: a command with Cancel "esc" and Done "⏎".
  void open_command() { app.tabs[0].inspect = std::make_shared<tarnel_fe::state::analysis::Inspect>(); }
};

tarnel_fe::keys::Event press(tarnel_fe::keys::Key key) { return tarnel_fe::keys::Event::press(key, {}, false); }

TEST(Toolbar, ThePaintedListNamesWhatWasDrawnThisFrame) {
  for (const Chrome kind : {Chrome::Native, Chrome::InWindow, Chrome::Painted}) {
    Rig rig;
    rig.chrome = kind;
    EXPECT_TRUE(tb::painted(*rig.kit.ctx).empty());
    rig.frame_at(-1, -1);
    const std::vector<std::string> want =
        kind == Chrome::InWindow ? std::vector<std::string>{"menus", "navigator", "design", "search"}
                  : std::vector<std::string>{"navigator", "design", "search"};
    EXPECT_EQ(rig.names(), want) << int(kind);
    // Labs off: no agent chip, the placeholder "Search".
    EXPECT_NE(rig.text("Search"), nullptr);
    EXPECT_EQ(rig.text("Search or ask"), nullptr);
  }
  Rig rig;
  rig.app.labs = true;
  rig.open_command();
  rig.frame_at(-1, -1);
  EXPECT_EQ(rig.names(), (std::vector<std::string>{"menus", "navigator", "commit", "agent", "design", "search"}));
  EXPECT_NE(rig.text("Search or ask"), nullptr);
  EXPECT_NE(rig.text("Agent"), nullptr);
  const std::vector<tb::Painted> got = tb::painted(*rig.kit.ctx);
  EXPECT_EQ(got[2].rect, (Rect{rig.right() - 224, rig.mid() - 14, rig.right(), rig.mid() + 14}));
  EXPECT_EQ(got[3].rect, (Rect{rig.right() - 397, rig.mid() - 14, rig.right() - 249, rig.mid() + 14}));
  // A frame without the toolbar: nothing painted is reported.
  rig.kit.frame(-1, -1, false, [] {});
  rig.kit.frame(-1, -1, false, [] {});
  EXPECT_TRUE(tb::painted(*rig.kit.ctx).empty());
}

TEST(Toolbar, ButtonsQueueTheirActions) {
  Rig rig;
  rig.app.labs = true;
  const float y = rig.mid();
  EXPECT_EQ(rig.click_at(36, y), std::vector<ac::Action>{ac::ToggleAppMenu{}});
  rig.app.ui.app_menu = false;
  EXPECT_EQ(rig.click_at(92, y), std::vector<ac::Action>{ac::ToggleNavigator{}});
  const tb::Painted search = tb::painted(*rig.kit.ctx).back();
  EXPECT_EQ(rig.click_at(search.rect.x0 + 40, y), std::vector<ac::Action>{ac::OpenPalette{}});
  EXPECT_EQ(rig.click_at(rig.right() - 300, y), std::vector<ac::Action>{ac::Terminal{tarnel_fe::state::terminal::Toggle{}}});
  // With the labs switch off the chip is gone and its place is the search field's.
  rig.app.labs = false;
  EXPECT_EQ(rig.click_at(rig.right() - 300, y), std::vector<ac::Action>{ac::OpenPalette{}});
  // Kind 0: a double click on an empty part asks to zoom the window; one on a control does not.
  rig.chrome = Chrome::Native;
  const auto twice = [&](float x) {
    rig.click_at(x, y);
    std::vector<ac::Action> out = rig.frame_at(x, y, true);
    for (ac::Action& a : rig.frame_at(x, y)) out.push_back(std::move(a));
    return out;
  };
  EXPECT_EQ(twice(6), std::vector<ac::Action>{ac::Window{ac::WindowCommand::Zoom}});
  rig.frame_at(-1, -1, false, 1.0f);
  const std::vector<ac::Action> on_toggle = twice(92);
  EXPECT_TRUE(std::ranges::find(on_toggle, ac::Action{ac::Window{ac::WindowCommand::Zoom}}) == on_toggle.end());
}

// The ⌘ layer's badges as the toolkit's foreground holds them: the filled body of each (the primary text colour)
// is 18 × 18, centred on its control across and on the bar's middle; the narrow search button has one, the wide
// search field none.
TEST(Toolbar, CommandLayerBadgesAreCentredOnTheirControls) {
  for (const float width : {1440.0f, 520.0f}) {
    Rig rig(width);
    rig.app.cmd_layer = true;
    rig.frame_at(-1, -1);
    const std::vector<tb::Painted> got = tb::painted(*rig.kit.ctx);
    const auto rect_of = [&](std::string_view name) {
      const auto it = std::ranges::find_if(got, [&](const tb::Painted& x) { return x.name == name; });
      return it == got.end() ? std::optional<Rect>{} : std::optional<Rect>{it->rect};
    };
    const auto* vp = static_cast<ImGuiViewportP*>(ImGui::GetMainViewport());
    ASSERT_NE(vp->DrawLists[1], nullptr);
    const ImDrawList& front = *vp->DrawLists[1];
    const ImU32 body = tarnel_fe::viewport::renderer::imgui_colour(tarnel_fe::theme::LIGHT[tarnel_fe::theme::Role::text]);
    // The body's vertices within a control's column, as one box.
    const auto box_over = [&](const Rect& control) {
      Rect b{1e9f, 1e9f, -1e9f, -1e9f};
      for (const ImDrawVert& v : front.VtxBuffer) {
        if (v.col != body || v.pos.x < control.x0 - 12 || v.pos.x > control.x1 + 12) continue;
        b = {std::min(b.x0, v.pos.x), std::min(b.y0, v.pos.y), std::max(b.x1, v.pos.x), std::max(b.y1, v.pos.y)};
      }
      return b;
    };
    const auto near = [](const Rect& a, const Rect& b) {
      return std::abs(a.x0 - b.x0) < 0.75f && std::abs(a.y0 - b.y0) < 0.75f && std::abs(a.x1 - b.x1) < 0.75f &&
             std::abs(a.y1 - b.y1) < 0.75f;
    };
    const Rect nav = *rect_of("navigator");
    const Rect want = tb::badge_at(nav, rig.mid());
    EXPECT_FLOAT_EQ(want.x1 - want.x0, 18);
    EXPECT_FLOAT_EQ(want.y1 - want.y0, 18);
    EXPECT_FLOAT_EQ((want.x0 + want.x1) / 2, (nav.x0 + nav.x1) / 2);
    EXPECT_FLOAT_EQ((want.y0 + want.y1) / 2, rig.mid());
    const Rect seen = box_over(nav);
    EXPECT_TRUE(near(seen, want)) << width << ": " << seen.x0 << "," << seen.y0 << " " << seen.x1 << "," << seen.y1;
    const std::optional<Rect> search = rect_of("search");
    ASSERT_TRUE(search) << width;
    const bool button = search->x1 - search->x0 == 28;
    EXPECT_EQ(button, width < 1000) << width;
    if (button) {
      EXPECT_TRUE(near(box_over(*search), tb::badge_at(*search, rig.mid()))) << width;
    } else {
      EXPECT_EQ(box_over(*search).x0, 1e9f) << "the wide field has no badge";
    }
  }
}

TEST(Toolbar, TheCommitGroupFadesInAndLeavesAtOnce) {
  Rig rig;
  rig.open_command();
  ASSERT_TRUE(tarnel_fe::state::readout::commit(rig.app));
  rig.frame_at(-1, -1, false, 0.1f);
  const ChromePainter::Text* cancel = rig.text("Cancel");
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->colour.a, 128);
  rig.frame_at(-1, -1, false, 0.1f);
  EXPECT_EQ(rig.text("Cancel")->colour.a, 255);
  EXPECT_NE(rig.text("esc"), nullptr);
  EXPECT_NE(rig.text("\u23ce"), nullptr);
  // While an inspector field is edited the key texts are hidden.
  rig.gui.typing = true;
  rig.frame_at(-1, -1);
  EXPECT_EQ(rig.text("esc"), nullptr);
  EXPECT_EQ(rig.text("\u23ce"), nullptr);
  rig.gui.typing = false;
  // Done queues Done, Cancel the commit record's action.
  const float y = rig.mid();
  EXPECT_EQ(rig.click_at(rig.right() - 56, y), std::vector<ac::Action>{ac::Done{}});
  EXPECT_EQ(rig.click_at(rig.right() - 172, y), std::vector<ac::Action>{tarnel_fe::state::readout::commit(rig.app)->action});
  // The frame the command closes, the buttons are gone.
  rig.app.tabs[0].inspect.reset();
  rig.frame_at(-1, -1);
  EXPECT_EQ(rig.text("Cancel"), nullptr);
  EXPECT_EQ(rig.text("Done"), nullptr);
}

TEST(Toolbar, ABlockedDoneIsDimmedAndStillQueuesDone) {
  Rig rig;
  tarnel_fe::state::document::Armed armed;
  armed.command = "Fillet";
  rig.app.tabs[0].armed = armed;
  const auto commit = tarnel_fe::state::readout::commit(rig.app);
  ASSERT_TRUE(commit && commit->blocked);
  rig.frame_at(-1, -1, false, 1.0f);
  const ChromePainter::Text* done = rig.text("Done");
  ASSERT_NE(done, nullptr);
  // Dimmed: the accent label mixed toward the chrome background.
  EXPECT_NE(done->colour, tarnel_fe::theme::LIGHT[tarnel_fe::theme::Role::on_accent]);
  EXPECT_EQ(rig.click_at(rig.right() - 56, rig.mid()), std::vector<ac::Action>{ac::Done{}});
}

// ---- the naming field ----

struct NamingRig : Rig {
  NamingRig() {
    app.files.title_field = "Bracket";
    app.files.title_open = true;
    app.files.title_mode = tarnel_fe::state::files::TitleMode::Rename;
  }
  Rect box() {
    for (const tb::Painted& p : tb::painted(*kit.ctx)) {
      if (p.name == "design") return p.rect;
    }
    return {};
  }
  void type(const char* text) {
    ImGui::SetCurrentContext(kit.ctx);
    ImGui::GetIO().AddInputCharactersUTF8(text);
    frame_at(-1, -1);
  }
};

TEST(ToolbarNaming, ARenameOpensSelectedAndLeavingItApplies) {
  NamingRig rig;
  rig.frame_at(-1, -1);
  rig.frame_at(-1, -1);
  EXPECT_NE(rig.text("Rename Bracket"), nullptr);
  EXPECT_EQ(rig.text("Bracket"), nullptr);
  // A click into the unchanged name keeps all of it selected.
  const Rect b = rig.box();
  EXPECT_TRUE(rig.click_at(b.x1 - 30, rig.mid()).empty());
  // The whole title is selected: typing replaces it.
  rig.type("Lid");
  EXPECT_EQ(rig.app.name_entry, "Lid");
  EXPECT_TRUE(rig.app.queue.empty());
  // A click elsewhere in the window applies the typed name.
  const std::vector<ac::Action> got = rig.click_at(700, 400);
  EXPECT_EQ(got, std::vector<ac::Action>{ac::File{fa::act::CommitName{"Lid"}}});
}

TEST(ToolbarNaming, ReturnAppliesAndEscDropsEvenWhenTheToolkitMissedTheKey) {
  for (const bool esc : {false, true}) {
    NamingRig rig;
    rig.frame_at(-1, -1);
    rig.frame_at(-1, -1);
    rig.type("Lid");
    const std::vector<ac::Action> got =
        rig.frame_at(-1, -1, false, 1.0f / 60, {press(esc ? tarnel_fe::keys::Key::Escape : tarnel_fe::keys::Key::Enter)});
    EXPECT_EQ(got, esc ? std::vector<ac::Action>{ac::File{fa::act::CancelName{}}}
                       : std::vector<ac::Action>{ac::File{fa::act::CommitName{"Lid"}}});
    // The request is cleared by the dispatcher; the next frame shows the name again with nothing kept.
    rig.app.files.title_field.reset();
    EXPECT_TRUE(rig.frame_at(-1, -1).empty());
    EXPECT_FALSE(rig.app.name_entry);
    EXPECT_NE(rig.text("Bracket"), nullptr);
  }
}

TEST(ToolbarNaming, ARequestWithoutFocusIsDroppedByAClickOutsideOrEsc) {
  NamingRig rig;
  rig.app.files.title_open = false;
  rig.frame_at(-1, -1);
  rig.frame_at(-1, -1);
  EXPECT_TRUE(rig.click_at(700, 400) == std::vector<ac::Action>{ac::File{fa::act::CancelName{}}});
  // Esc: the field claims it, the router takes it the next frame.
  NamingRig esc;
  esc.app.files.title_open = false;
  esc.frame_at(-1, -1);
  EXPECT_TRUE(esc.frame_at(-1, -1).empty());
  esc.gui.memory.set(tarnel_fe::keys::kEscTaken, true);
  EXPECT_EQ(esc.frame_at(-1, -1), std::vector<ac::Action>{ac::File{fa::act::CancelName{}}});
  // A click into the box focuses it, sets the focus flag and selects the text.
  NamingRig click;
  click.app.files.title_open = false;
  click.frame_at(-1, -1);
  click.frame_at(-1, -1);
  const Rect b = click.box();
  EXPECT_TRUE(click.click_at(b.x1 - 20, click.mid()).empty());
  EXPECT_TRUE(click.app.files.title_open);
  click.type("Lid");
  EXPECT_EQ(click.app.name_entry, "Lid");
}

TEST(ToolbarNaming, ASaveAsReplacingARenameStartsFromItsText) {
  NamingRig rig;
  rig.frame_at(-1, -1);
  rig.frame_at(-1, -1);
  rig.type("Lid");
  rig.app.files.title_field = "Bracket copy";
  rig.app.files.title_mode = tarnel_fe::state::files::TitleMode::SaveAs;
  rig.frame_at(-1, -1);
  EXPECT_EQ(rig.app.name_entry, "Bracket copy");
  EXPECT_NE(rig.text("Save As"), nullptr);
}

// ---- the pop-up list ----

std::vector<menus::Item> entries(std::size_t n) {
  std::vector<menus::Item> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(menus::Item::command("Item " + std::to_string(i), std::nullopt, ac::SelectTab{i}));
  return out;
}

TEST(PopList, SizeIsTheWidestRowAndTheRowHeights) {
  ChromePainter painter;
  std::vector<menus::Item> three = entries(2);
  three.insert(three.begin() + 1, menus::Item::separator());
  three.push_back(menus::Item::native("Copy", "\u2318C", menus::NativeRole::Copy));
  // Short rows: 200 + 8 wide; 3 × 28 + 9 + 8 high.
  EXPECT_EQ(menus::pop_size(painter, three), (menus::PopSize{208, 101}));
  // A long label with its shortcut: label + 40 + shortcut + 24.
  three.push_back(menus::Item::command(std::string(30, 'x'), std::nullopt, ac::Done{}, "\u21e7\u2318S"));
  EXPECT_EQ(menus::pop_size(painter, three), (menus::PopSize{210 + 40 + 21 + 24 + 8, 129}));
  EXPECT_EQ(menus::pop_size(painter, {}), (menus::PopSize{208, 8}));
}

TEST(PopList, ScrollingByWheelAndByTheLitRowKeepsRowsWhole) {
  const std::vector<float> ten(10, 28);
  // Fits: no pads.
  EXPECT_EQ(menus::pop_scroll(ten, 500, 0, std::nullopt, 0), (menus::PopScroll{288, 0, 280, 0, 0, 10}));
  // Taller than the room: 14-point pads; one wheel line down moves 28 points and the first row by one.
  const menus::PopScroll down = menus::pop_scroll(ten, 150, 0, std::nullopt, -28);
  EXPECT_EQ(down, (menus::PopScroll{150, 14, 114, 28, 1, 5}));
  // Never above the top or past the content; a room under 36 still gives 36.
  EXPECT_EQ(menus::pop_scroll(ten, 150, 0, std::nullopt, 280).offset, 0);
  EXPECT_EQ(menus::pop_scroll(ten, 150, 0, std::nullopt, -10000).offset, 280 - 114);
  EXPECT_EQ(menus::pop_scroll(ten, 10, 0, std::nullopt, 0).height, 36);

  // Any lit row that moved ends up among the rows shown.
  std::mt19937 rng(224);
  for (int round = 0; round < 3000; ++round) {
    std::vector<float> heights(1 + rng() % 30);
    for (float& h : heights) h = rng() % 5 == 0 ? 9.0f : 28.0f;
    const std::size_t lit = rng() % heights.size();
    if (heights[lit] != 28.0f) continue;
    const float room = float(36 + rng() % 400), offset = float(rng() % 600);
    const menus::PopScroll s = menus::pop_scroll(heights, room, offset, lit, 0);
    const menus::PopScroll before = menus::pop_scroll(heights, room, offset, std::nullopt, 0);
    // A band lower than an entry (a 36-point list that scrolls) has no room to show it.
    if (s.band < 28) continue;
    ASSERT_GE(lit, s.first) << round;
    ASSERT_LT(lit, s.end) << round;
    // A row already shown leaves the shown rows as they were.
    if (lit >= before.first && lit < before.end) {
      ASSERT_EQ(s.first, before.first) << round;
    }
    ASSERT_GE(s.offset, 0);
    float content = 0;
    for (float h : heights) content += h;
    ASSERT_LE(s.offset, std::max(content - s.band, 0.0f) + 1e-3f);
  }
}

TEST(PopList, ADisabledEntryIsNeverChosenOrLit) {
  Rig rig;
  std::vector<menus::Item> items = entries(3);
  items[1] = menus::Item::command("Rename\u2026", std::string("A demo isn't saved: its name stays"), ac::Done{});
  ASSERT_FALSE(items[1].as_command()->enabled);
  std::optional<menus::PopResult> got;
  const auto frame = [&](float x, float y, bool down) {
    rig.kit.frame(x, y, down, [&] {
      got = menus::menu_popover(*rig.kit.ctx, rig.gui, "test-list", items, tarnel_fe::theme::LIGHT, 100, 100, 500);
    });
    rig.gui.pass += 1;
    return got->chosen;
  };
  const auto click = [&](float y) {
    frame(150, y, false);
    frame(150, y, true);
    return frame(150, y, false);
  };
  EXPECT_EQ(click(104 + 28 + 14), std::nullopt);
  EXPECT_TRUE(got->hovered);
  EXPECT_EQ(got->hovered_row, 1u);
  EXPECT_EQ(click(104 + 56 + 14), ac::Action{ac::SelectTab{2}});
  EXPECT_EQ(got->rect, (Rect{100, 100, 308, 100 + 3 * 28 + 8}));
  // The list keys step over the disabled row: down twice from the top lights row 2, Return takes it.
  const auto keys = [&](tarnel_fe::keys::ListDir dir, bool enter) {
    rig.gui.memory.set(tarnel_fe::keys::kListKeys,
                       std::array<std::uint8_t, 2>{static_cast<std::uint8_t>(enter), static_cast<std::uint8_t>(dir)});
    return frame(-1, -1, false);
  };
  menus::forget_scroll(*rig.kit.ctx, "test-list");
  EXPECT_EQ(keys(tarnel_fe::keys::ListDir::Down, false), std::nullopt);
  EXPECT_EQ(keys(tarnel_fe::keys::ListDir::Down, false), std::nullopt);
  EXPECT_EQ(keys(tarnel_fe::keys::ListDir::None, true), ac::Action{ac::SelectTab{2}});
}

// ---- the chrome pop-up and the application menu ----

TEST(AppMenu, HiddenTabsCarryTheirKeysAndThePopUpFollowsItsAnchor) {
  Rig rig;
  for (int i = 1; i < 11; ++i) {
    rig.app.tabs.push_back(tarnel_fe::state::document::Document::new_(
        "Tab " + std::to_string(i),
        tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, tarnel_fe::model::build_nothing)));
  }
  const std::vector<std::size_t> hidden = {0, 7, 8, 10, 11};
  const std::vector<menus::Item> items = menus::hidden_tab_items(rig.app, hidden);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].as_command()->shortcut, "\u23181");
  EXPECT_EQ(items[1].as_command()->shortcut, "\u23188");
  EXPECT_EQ(items[2].as_command()->shortcut, std::nullopt);
  EXPECT_EQ(items[3].as_command()->label, "Tab 10");
  EXPECT_EQ(items[3].as_command()->action, ac::Action{ac::SelectTab{10}});

  menus::set_hidden_tabs(*rig.kit.ctx, hidden);
  // Right of the centre: the right edges line up.
  const Rect right{1200, 50, 1272, 80};
  menus::toggle_pop(*rig.kit.ctx, right);
  rig.frame_at(-1, -1);
  const ImGuiWindow* list = ImGui::FindWindowByName("chrome-pop-area");
  ASSERT_NE(list, nullptr);
  EXPECT_FLOAT_EQ(list->Pos.x + list->Size.x, 1272);
  EXPECT_FLOAT_EQ(list->Pos.y, 84);
  // A press on the anchor leaves it open; a row fronts its tab and closes it.
  rig.frame_at(1230, 60, true);
  EXPECT_TRUE(menus::open_pop(*rig.kit.ctx));
  rig.frame_at(1230, 60);
  EXPECT_EQ(rig.click_at(list->Pos.x + 40, 84 + 4 + 28 + 14), std::vector<ac::Action>{ac::SelectTab{7}});
  EXPECT_FALSE(menus::open_pop(*rig.kit.ctx));
  // Near the left edge it is pushed right to the content's left edge; a press outside closes it.
  menus::toggle_pop(*rig.kit.ctx, Rect{-50, 50, 20, 80});
  rig.frame_at(-1, -1);
  EXPECT_FLOAT_EQ(ImGui::FindWindowByName("chrome-pop-area")->Pos.x, 0);
  EXPECT_TRUE(rig.click_at(800, 600).empty());
  EXPECT_FALSE(menus::open_pop(*rig.kit.ctx));
}

TEST(AppMenu, StepsWrapAroundAndNeverMoveWithoutMenus) {
  struct Case {
    std::size_t open, count;
    std::optional<std::size_t> hovered;
    int step;
    std::size_t want;
  };
  const Case cases[] = {{11, 12, std::nullopt, 1, 0}, {0, 12, std::nullopt, -1, 11}, {4, 12, 7, 0, 7},
                        {4, 12, 7, 1, 5},            {4, 12, std::nullopt, 0, 4}, {3, 0, std::nullopt, 1, 3},
                        {3, 0, 1, 0, 3},             {15, 12, std::nullopt, 1, 4}, {15, 12, std::nullopt, 0, 15}};
  for (const Case& c : cases) {
    EXPECT_EQ(menus::next_menu(c.open, c.count, c.hovered, c.step), c.want)
        << c.open << " of " << c.count << " step " << c.step;
  }
}

TEST(AppMenu, ChoosingAnItemClosesTheMenuThenRunsIt) {
  Rig rig;
  rig.app.ui.app_menu = true;
  rig.frame_at(-1, -1);
  const std::vector<menus::Menu> model = menus::model_for(rig.app, Chrome::InWindow);
  ASSERT_GT(model.size(), 2u);
  const ImGuiWindow* column = ImGui::FindWindowByName("app-menu");
  ASSERT_NE(column, nullptr);
  EXPECT_FLOAT_EQ(column->Pos.x, 12);
  EXPECT_FLOAT_EQ(column->Pos.y, rig.mid() + 18);
  EXPECT_FLOAT_EQ(column->Size.y, float(model.size()) * 28 + 8);
  // Hovering the second title opens it; a click on it queues nothing.
  const float title_y = rig.mid() + 18 + 4 + 28 + 14;
  rig.frame_at(40, title_y);
  EXPECT_EQ(menus::open_menu(*rig.kit.ctx), 1u);
  EXPECT_TRUE(rig.click_at(40, title_y).empty());
  // Right steps on, Left back; Right on the last wraps to the first.
  rig.frame_at(-1, -1, false, 1.0f / 60, {press(tarnel_fe::keys::Key::Right)});
  EXPECT_EQ(menus::open_menu(*rig.kit.ctx), 2u);
  // Left and Right together cancel out; a key's repeats in one frame are one step.
  rig.frame_at(-1, -1, false, 1.0f / 60, {press(tarnel_fe::keys::Key::Left), press(tarnel_fe::keys::Key::Right)});
  EXPECT_EQ(menus::open_menu(*rig.kit.ctx), 2u);
  rig.frame_at(-1, -1, false, 1.0f / 60, {press(tarnel_fe::keys::Key::Left), press(tarnel_fe::keys::Key::Left)});
  EXPECT_EQ(menus::open_menu(*rig.kit.ctx), 1u);
  rig.frame_at(-1, -1, false, 1.0f / 60, {press(tarnel_fe::keys::Key::Left)});
  EXPECT_EQ(menus::open_menu(*rig.kit.ctx), 0u);
  rig.frame_at(-1, -1, false, 1.0f / 60, {press(tarnel_fe::keys::Key::Left)});
  EXPECT_EQ(menus::open_menu(*rig.kit.ctx), model.size() - 1);
  // The File menu's first enabled command, clicked: exactly the close, then the item.
  rig.frame_at(40, title_y);
  ASSERT_EQ(menus::open_menu(*rig.kit.ctx), 1u);
  const ImGuiWindow* items = ImGui::FindWindowByName("app-menu-items");
  ASSERT_NE(items, nullptr);
  std::size_t row = 0;
  float y = items->Pos.y + 4;
  for (; row < model[1].items.size(); ++row) {
    const auto* c = model[1].items[row].as_command();
    if (c != nullptr && c->enabled) break;
    y += model[1].items[row].is_separator() ? 9 : 28;
  }
  ASSERT_LT(row, model[1].items.size());
  const float x = items->Pos.x + 60;
  rig.frame_at(x, y + 14);
  const std::vector<ac::Action> got = rig.click_at(x, y + 14);
  EXPECT_EQ(got, (std::vector<ac::Action>{ac::ToggleAppMenu{}, model[1].items[row].as_command()->action}));
  // A press outside every part of it closes it; opened again it shows the last menu.
  EXPECT_EQ(rig.click_at(900, 700), std::vector<ac::Action>{ac::ToggleAppMenu{}});
  rig.app.ui.app_menu = false;
  rig.frame_at(-1, -1);
  rig.app.ui.app_menu = true;
  rig.frame_at(-1, -1);
  EXPECT_EQ(menus::open_menu(*rig.kit.ctx), 1u);
}

TEST(AppMenu, ItsItemsOpenTheAboutNoticesAndDesignTableSheets) {
  struct Case {
    std::string_view menu;
    std::string_view item;
    ac::Action action;
    const char* sheet;
  };
  const Case cases[] = {{"OMBRIC", "About OMBRIC", ac::ShowAbout{}, "about"},
                        {"Help", "About OMBRIC", ac::ShowAbout{}, "about"},
                        {"Help", "Third-party Licences", ac::ShowLicences{}, "licences"},
                        {"Model", "Design Table\u2026", ac::OpenDesignTable{}, "design-table"}};
  for (const Case& c : cases) {
    Rig rig;
    // A part design in front, so that the Model menu's configuration entries can run.
    tarnel_fe::state::design::install(rig.app.seams);
    rig.app.tabs.clear();
    tarnel_fe::support::add_part_tab(rig.app, std::make_shared<tarnel_fe::testing::DesignScript>(), "Bracket",
                                     ombric_part::part::Part::new_(), std::nullopt);
    rig.app.ui.start_card = false;
    rig.app.ui.app_menu = true;
    rig.frame_at(-1, -1);
    const std::vector<menus::Menu> model = menus::model_for(rig.app, Chrome::InWindow);
    const auto menu = std::ranges::find(model, c.menu, &menus::Menu::title);
    ASSERT_NE(menu, model.end()) << c.menu;
    const auto j = static_cast<std::size_t>(menu - model.begin());
    const float title_y = rig.mid() + 18 + 4 + 28 * float(j) + 14;
    rig.frame_at(40, title_y);
    ASSERT_EQ(menus::open_menu(*rig.kit.ctx), j) << c.menu;
    const ImGuiWindow* items = ImGui::FindWindowByName("app-menu-items");
    ASSERT_NE(items, nullptr);
    float y = items->Pos.y + 4;
    std::size_t row = 0;
    for (; row < menu->items.size(); ++row) {
      const auto* command = menu->items[row].as_command();
      if (command != nullptr && command->label == c.item) break;
      y += menu->items[row].is_separator() ? 9 : 28;
    }
    ASSERT_LT(row, menu->items.size()) << c.item;
    ASSERT_TRUE(menu->items[row].as_command()->enabled) << c.item;
    ASSERT_LT(y + 28, items->Pos.y + items->Size.y) << c.item << " is scrolled out of the list";
    const float x = items->Pos.x + 60;
    rig.frame_at(x, y + 14);
    const std::vector<ac::Action> got = rig.click_at(x, y + 14);
    ASSERT_EQ(got, (std::vector<ac::Action>{ac::ToggleAppMenu{}, c.action})) << c.item;
    for (const ac::Action& a : got) rig.app.run(a);
    EXPECT_FALSE(rig.app.ui.app_menu);
    // The settings overlay draws the sheet the choice opened.
    EXPECT_EQ(ImGui::FindWindowByName(c.sheet), nullptr) << c.sheet;
    rig.kit.frame(-1, -1, false, [&] {
      tarnel_fe::app::Cx cx{rig.frame, rig.app, rig.bench, vr::palette_of(false), rig.painter, false};
      cx.chrome = Chrome::InWindow;
      tarnel_fe::chrome::settings::show(*rig.kit.ctx, cx);
    });
    const ImGuiWindow* sheet = ImGui::FindWindowByName(c.sheet);
    ASSERT_NE(sheet, nullptr) << c.sheet;
    EXPECT_TRUE(sheet->Active) << c.sheet;
  }
}

TEST(Toolbar, APressOnItsSearchFieldKeepsThePaletteOpenAndOneOnTheCanvasClosesIt) {
  Rig rig;
  rig.app.ui.palette_query = std::string();
  const auto frame = [&](float x, float y, bool down) {
    rig.app.queue.clear();
    rig.painter.clear();
    rig.gui.pass += 1;
    rig.kit.frame(x, y, down, [&] {
      tarnel_fe::app::Cx cx{rig.frame, rig.app, rig.bench, vr::palette_of(false), rig.painter, false};
      cx.chrome = Chrome::InWindow;
      tb::show(*rig.kit.ctx, rig.bench.top_bar, cx, rig.gui);
      tarnel_fe::chrome::palette::show(*rig.kit.ctx, cx, rig.gui);
    });
    return rig.app.queue;
  };
  frame(-1, -1, false);
  frame(-1, -1, false);
  const std::vector<tb::Painted> painted = tb::painted(*rig.kit.ctx);
  const auto search = std::ranges::find(painted, std::string("search"), &tb::Painted::name);
  ASSERT_NE(search, painted.end());
  const float sx = (search->rect.x0 + search->rect.x1) / 2, sy = (search->rect.y0 + search->rect.y1) / 2;
  const auto closes = [](const std::vector<ac::Action>& queued) {
    return std::ranges::find(queued, ac::Action{ac::ClosePalette{}}) != queued.end();
  };
  frame(sx, sy, false);
  EXPECT_FALSE(closes(frame(sx, sy, true)));
  EXPECT_FALSE(closes(frame(sx, sy, false)));
  const float cx = (rig.bench.canvas.x0 + rig.bench.canvas.x1) / 2, cy = rig.bench.canvas.y1 - 40;
  frame(cx, cy, false);
  EXPECT_TRUE(closes(frame(cx, cy, true)));
}

}  // namespace
}  // namespace app_toolbar_test
