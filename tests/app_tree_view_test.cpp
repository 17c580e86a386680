// The model tree on a headless toolkit: the content height and the failures badge, title fitting against a
// brute-force search, the flash's timing, selection by modifiers and the arrow keys, drop places and the
// rollback bar, the row controls, the rename field, and whole frames of clicks and drags on a part design.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

// The fixtures name only the fields they set.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "ombric_part/part.hpp"
#include "support/chrome_rig.hpp"
#include "support/command_part.hpp"
#include "support/design_script.hpp"
#include "support/part_tab.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/model/model.hpp"
#include "tarnel_fe/navigator/actions.hpp"
#include "tarnel_fe/navigator/design.hpp"
#include "tarnel_fe/navigator/frame.hpp"
#include "tarnel_fe/navigator/tree.hpp"
#include "tarnel_fe/navigator/tree/view.hpp"
#include "tarnel_fe/props/typing.hpp"
#include "tarnel_fe/state.hpp"

namespace tree_view_test {

namespace tree = tarnel_fe::navigator::tree;
namespace na = tarnel_fe::navigator::actions;
namespace ac = tarnel_fe::state::action;
namespace vr = tarnel_fe::viewport::renderer;
namespace sel = ombric_core::selection::item;
namespace mdl = tarnel_fe::model;
namespace fk = ombric_part::feature;
using na::NavAction;
using ombric_part::part::Part;
using tarnel_fe::chrome_testing::ChromePainter;
using tarnel_fe::chrome_testing::HeadlessToolkit;
using tarnel_fe::layout::Rect;
using tarnel_fe::state::AppState;
using tree::Item;
using tree::Row;
using tree::RowKind;

Item feature(std::uint64_t id) { return Item{sel::Item::Feature{id}}; }
ac::Action nav(NavAction a) { return ac::Action{ac::Nav{std::move(a)}}; }

// ---- layout, badge, flash ----

TEST(TreeView, ContentHeightAndBadge) {
  std::vector<Row> rows(3);
  EXPECT_EQ(tree::content_height({}), 10.0f);
  rows.push_back(Row{.kind = RowKind::RollbackBar});
  rows.push_back(Row{.kind = RowKind::Hint});
  EXPECT_EQ(tree::content_height(rows), 158.0f);

  EXPECT_FALSE(tree::badge_of({0, 0}));
  const auto both = tree::badge_of({2, 3});
  ASSERT_TRUE(both);
  EXPECT_EQ(both->number, "2");
  EXPECT_EQ(both->icon, "s-error");
  const auto warned = tree::badge_of({0, 3});
  ASSERT_TRUE(warned);
  EXPECT_EQ(warned->number, "3");
  EXPECT_EQ(warned->icon, "s-warning");
  EXPECT_FALSE(warned->error);
}

TEST(TreeView, FlashOpacityOverTime) {
  struct Case {
    double at;
    std::optional<float> opacity;
  };
  for (const Case c : {Case{-0.01, std::nullopt}, Case{0.0, 0.0f}, Case{0.009, 0.5f}, Case{0.1, 1.0f},
                       Case{0.215, 1.0f}, Case{0.408, 0.5f}, Case{0.6, std::nullopt}, Case{1.0, std::nullopt}}) {
    const auto got = tree::flash_opacity(c.at);
    ASSERT_EQ(got.has_value(), c.opacity.has_value()) << c.at;
    if (got) {
      EXPECT_NEAR(*got, *c.opacity, 1e-4) << c.at;
    }
  }
}

// ---- title fitting ----

std::string joined(const tree::Line& line) {
  std::string out;
  for (const auto& p : line.pieces) out += p.text;
  return out;
}

TEST(TreeView, LongTitlesAreShortenedInTheMiddleOrCutAtTheEnd) {
  ChromePainter painter;  // 7 points a character
  const auto runs = [](std::string t) {
    return std::vector<tree::Run>{{std::move(t), {13, 16, 400, tarnel_fe::theme::Face::Ident}, {}}};
  };
  // Fits: whole.
  const auto fit = tree::title_line(painter, runs("Extrude 12"), false, 70);
  EXPECT_EQ(joined(fit), "Extrude 12");
  EXPECT_FALSE(fit.cut);
  // A short last word stays: "head…" then " 12".
  const auto middle = tree::title_line(painter, runs("Counterbore head 12"), false, 70);
  EXPECT_EQ(joined(middle), "Counte\u2026 12");
  EXPECT_TRUE(middle.cut);
  // A last word of 8 characters is cut at the end.
  const auto end = tree::title_line(painter, runs("Pattern of holes eightchr"), false, 70);
  EXPECT_EQ(joined(end), "Pattern o\u2026");
  // A second run (the note) after a gap of a quarter of its size.
  std::vector<tree::Run> two = runs("Sketch 3");
  two.push_back({"(editing)", {13, 16, 400, tarnel_fe::theme::Face::Ident}, {}});
  const auto noted = tree::line(painter, two, true, 1000);
  ASSERT_EQ(noted.pieces.size(), 2u);
  EXPECT_FLOAT_EQ(noted.pieces[1].x, 56 + 3.25f);
}

// Against a brute-force search: the kept head is the longest that fits, and nothing is ever wider than asked.
TEST(TreeView, MiddleShorteningKeepsTheLongestHeadThatFits) {
  ChromePainter painter;
  std::mt19937 rng(218);
  const std::string letters = "abcdefgh ";
  for (int round = 0; round < 300; ++round) {
    std::string title;
    const int n = 3 + static_cast<int>(rng() % 30);
    for (int i = 0; i < n; ++i) title += letters[rng() % letters.size()];
    const float width = static_cast<float>(7 * (2 + rng() % 30));
    const std::vector<tree::Run> runs{{title, {13, 16, 400, tarnel_fe::theme::Face::Ident}, {}}};
    const tree::Line got = tree::title_line(painter, runs, false, width);
    const std::string text = joined(got);
    const std::size_t chars = title.size();
    if (7.0f * static_cast<float>(chars) <= width) {
      EXPECT_EQ(text, title);
      continue;
    }
    const std::size_t space = title.rfind(' ');
    const bool middle = space != std::string::npos && chars - space - 1 < 8;
    std::string expected;
    if (middle) {
      const std::string tail = title.substr(space);
      std::size_t best = 0;
      for (std::size_t k = 0; k <= space; ++k) {
        if (7.0f * static_cast<float>(k + 1 + tail.size()) <= width) best = k;
      }
      if (best > 0) expected = title.substr(0, best) + "\u2026" + tail;
    }
    if (expected.empty()) {
      std::size_t best = 0;
      for (std::size_t k = 0; k <= chars; ++k) {
        if (7.0f * static_cast<float>(k + 1) <= width) best = k;
      }
      expected = title.substr(0, best) + "\u2026";
      EXPECT_LE(got.size[0], width) << title;
    }
    EXPECT_EQ(text, expected) << title << " in " << width;
  }
}

// ---- selection and keys ----

TEST(TreeView, ShiftSpansFromTheAnchorAndCommandToggles) {
  std::vector<Item> picks;
  for (std::uint64_t i = 1; i <= 6; ++i) picks.push_back(feature(i));
  // Row 2, then ⇧ row 5: 2, 3, 4, 5 in order; the anchor stays row 2, so ⇧ row 1 spans 1-2.
  EXPECT_EQ(tree::select_actions(picks, std::nullopt, feature(2), false, false),
            (std::vector<ac::Action>{ac::Select{feature(2)}, nav(NavAction::FocusRow{feature(2)})}));
  EXPECT_EQ(tree::select_actions(picks, feature(2), feature(5), false, true),
            (std::vector<ac::Action>{ac::Select{feature(2)}, ac::ToggleSelect{feature(3)}, ac::ToggleSelect{feature(4)},
                                     ac::ToggleSelect{feature(5)}}));
  EXPECT_EQ(tree::select_actions(picks, feature(2), feature(1), false, true),
            (std::vector<ac::Action>{ac::Select{feature(1)}, ac::ToggleSelect{feature(2)}}));
  // ⌘ wins over ⇧; ⇧ with an anchor that is not shown is a plain click.
  EXPECT_EQ(tree::select_actions(picks, feature(2), feature(4), true, true),
            (std::vector<ac::Action>{ac::ToggleSelect{feature(4)}, nav(NavAction::FocusRow{feature(4)})}));
  EXPECT_EQ(tree::select_actions(picks, feature(9), feature(4), false, true),
            (std::vector<ac::Action>{ac::Select{feature(4)}, nav(NavAction::FocusRow{feature(4)})}));
}

TEST(TreeView, ArrowStepsFromTheLastSelected) {
  std::vector<Item> picks;
  for (std::uint64_t i = 1; i <= 6; ++i) picks.push_back(feature(i));
  struct Case {
    std::vector<Item> selection;
    int delta;
    std::optional<std::size_t> to;
  };
  const Case cases[] = {
      {{feature(5), feature(2)}, +1, 2},  // rows 5 then 2 selected: ↓ goes to row 3
      {{feature(6)}, +1, 5},              // at the bottom ↓ stays
      {{}, +1, 0},
      {{}, -1, 5},                        // ↑ with nothing selected: the last row
      {{feature(9)}, -1, 5},
      {{feature(1)}, -1, 0},
      {{feature(3)}, 0, std::nullopt},    // ↓ and ↑ together
  };
  for (const Case& c : cases) EXPECT_EQ(tree::step_target(picks, c.selection, c.delta), c.to);
  EXPECT_EQ(tree::step_target({}, {}, 1), std::nullopt);
}

// ---- drop places ----

tree::DropRecord rec(float top, std::uint64_t count, std::optional<std::string> folder = std::nullopt,
                     bool folder_row = false) {
  return {std::move(folder), Rect{6, top, 250, top + 24}, count, folder_row};
}

TEST(TreeView, DropPlacesAroundFolders) {
  // A, a closed folder F of two, D.
  const std::vector<tree::DropRecord> closed = {rec(0, 1), rec(24, 2, "F", true), rec(48, 1)};
  struct Case {
    float y;
    tree::DropPlace place;
  };
  const Case around_closed[] = {
      {5, {0, std::nullopt, 0}},       // above the first row's centre
      {20, {1, std::nullopt, 24}},     // between A and F, above the folder row
      {40, {3, "F", 24, 1}},           // onto the folder row: the end of the folder
      {24, {3, "F", 24, 1}},           // its top edge still counts as the row
      {70, {4, std::nullopt, 72}},     // below the last: the total count
  };
  for (const Case& c : around_closed) EXPECT_EQ(tree::drop_place(closed, c.y), c.place) << c.y;
  // A below-the-folder drop comes after all its features.
  const std::vector<tree::DropRecord> closed_far = {rec(0, 1), rec(24, 2, "F", true), rec(60, 1)};
  EXPECT_EQ(tree::drop_place(closed_far, 52), (tree::DropPlace{3, std::nullopt, 54}));
  // An open folder: its row, then members B and C, then D.
  const std::vector<tree::DropRecord> open = {rec(0, 1), rec(24, 0, "F", true), rec(48, 1, "F"), rec(72, 1, "F"),
                                              rec(96, 1)};
  EXPECT_EQ(tree::drop_place(open, 50).value().onto, std::nullopt);
  EXPECT_EQ(tree::drop_place(open, 50), (tree::DropPlace{1, "F", 48}));  // between the row and B: into F
  EXPECT_EQ(tree::drop_place(open, 74), (tree::DropPlace{2, "F", 72}));  // between B and C
  EXPECT_EQ(tree::drop_place(open, 98), (tree::DropPlace{3, std::nullopt, 96}));
  EXPECT_FALSE(tree::drop_place({}, 10));
  EXPECT_EQ(tree::bar_position(open, 74), 2u);
  EXPECT_EQ(tree::bar_position(closed, 40), 3u);
}

// ---- whole frames ----

// Records what the tree paints, with every painted point.
class TreePainter final : public vr::Painter {
 public:
  ChromePainter inner;
  std::vector<vr::V2> points;
  std::vector<std::pair<std::vector<vr::V2>, vr::Rgba8>> lines;
  float pixels_per_point() const override { return 1; }
  void mesh(const vr::Mesh& m) override {
    for (const auto& v : m.vertices) points.push_back({v.x, v.y});
  }
  vr::V2 text_size(std::string_view t, const vr::TypeStyle& s) override { return inner.text_size(t, s); }
  void text(float x, float y, std::string_view t, const vr::TypeStyle& s, vr::Rgba8 c) override { inner.text(x, y, t, s, c); }
  void text_up(float, float, std::string_view, const vr::TypeStyle&, vr::Rgba8) override {}
  vr::FontMetrics metrics(const vr::TypeStyle& s) override { return inner.metrics(s); }
  void fill_rect(const Rect& r, float radius, vr::Rgba8 c) override { inner.fill_rect(r, radius, c); }
  void stroke_rect(const Rect& r, float radius, float w, vr::Rgba8 c) override { inner.stroke_rect(r, radius, w, c); }
  void elevation(const Rect&, int, float) override {}
  void disc(float x, float y, float, vr::Rgba8) override { points.push_back({x, y}); }
  void ring(float x, float y, float, float, vr::Rgba8) override { points.push_back({x, y}); }
  void polyline(std::span<const vr::V2> p, bool, float, vr::Rgba8 c) override {
    points.insert(points.end(), p.begin(), p.end());
    lines.emplace_back(std::vector<vr::V2>(p.begin(), p.end()), c);
  }
  void convex(std::span<const vr::V2> p, vr::Rgba8) override { points.insert(points.end(), p.begin(), p.end()); }
  void icon(std::string_view name, const Rect& r, vr::Rgba8 c, vr::Rgba8 b) override { inner.icon(name, r, c, b); }
  void clear() {
    inner.clear();
    points.clear();
    lines.clear();
  }
  bool painted_in(const Rect& r) const {
    return std::ranges::any_of(points, [&](const vr::V2& p) { return p[0] >= r.x0 && p[0] <= r.x1 && p[1] >= r.y0 && p[1] <= r.y1; });
  }
  bool texted(std::string_view t) const {
    return std::ranges::any_of(inner.texts, [&](const auto& x) { return x.text == t; });
  }
};

constexpr int kEscapeKey = 300;

// The tree in a 256-point navigator at (0, 80) of a 1440 × 900 window; navigator actions that only move the
// navigator's state are applied after each frame as the dispatcher would.
struct TreeRig {
  AppState app;
  HeadlessToolkit kit{1440, 900};
  TreePainter painter;
  tarnel_fe::app::Frame frame;
  tarnel_fe::layout::Bench bench = tarnel_fe::layout::bench({0, 0, 1440, 900}, {});
  tarnel_fe::keys::Gui gui;
  Rect rect{0, 80, 256, 800};

  TreeRig() {
    ImGui::SetCurrentContext(kit.ctx);
    ImGui::GetIO().KeyMap[ImGuiKey_Escape] = kEscapeKey;
  }

  std::vector<ac::Action> frame_at(float x, float y, bool down = false, tarnel_fe::keys::Mods held = {},
                                   std::vector<tarnel_fe::keys::Event> events = {}, float dt = 1.0f / 60,
                                   bool esc_taken = false) {
    ImGui::SetCurrentContext(kit.ctx);
    ImGuiIO& io = ImGui::GetIO();
    const bool escape = std::ranges::any_of(events, [](const auto& e) { return e.key == tarnel_fe::keys::Key::Escape; });
    io.KeysDown[kEscapeKey] = escape;
    app.queue.clear();
    painter.clear();
    frame = {};
    gui.input = {};
    gui.input.events = std::move(events);
    gui.input.held = held;
    gui.text_focus = io.WantTextInput;
    gui.memory.set(tarnel_fe::keys::kEscTaken, esc_taken);
    kit.frame(x, y, down, [&] {
      tarnel_fe::app::Cx cx{frame, app, bench, vr::palette_of(false), painter, false};
      // As the window draws it: through the navigator, docked at this width.
      tarnel_fe::navigator::show(*kit.ctx, rect, cx, gui);
    }, dt);
    std::vector<ac::Action> out = app.queue;
    for (const ac::Action& a : out) {
      const auto* n = ac::get_if<ac::Nav>(&a);
      if (n == nullptr) continue;
      const auto& v = n->action;
      if (v.is<NavAction::DragRollback>() || v.is<NavAction::FocusRow>() || v.is<NavAction::Unfocus>() ||
          v.is<NavAction::OpenMenu>() || v.is<NavAction::CloseMenu>() || v.is<NavAction::CommitRename>() ||
          v.is<NavAction::CancelRename>() || v.is<NavAction::ToggleFolder>()) {
        na::apply(app, v);
      }
    }
    return out;
  }
  // Press and release at a point: what the frames queued.
  std::vector<ac::Action> click(float x, float y, tarnel_fe::keys::Mods held = {}) {
    std::vector<ac::Action> out = frame_at(x, y, false, held);
    for (auto& a : frame_at(x, y, true, held)) out.push_back(std::move(a));
    for (auto& a : frame_at(x, y, false, held)) out.push_back(std::move(a));
    return out;
  }
  std::vector<Row> rows() {
    return tree::rows(*tree::source(app), app.nav_state.doc(app.front_doc()->id));
  }
  // The band of row i of this frame's list (the tree's content starts 2 below the header, no scroll).
  Rect band(std::size_t i) {
    const auto list = rows();
    float top = rect.y0 + tree::HEADER_HEIGHT + 2;
    for (std::size_t k = 0; k < i; ++k) top += tree::row_height(list[k].kind);
    return {6, top, 250, top + tree::row_height(list[i].kind)};
  }
  std::size_t index_of(RowKind kind, std::uint64_t id) {
    const auto list = rows();
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].kind == kind && list[i].id == id) return i;
    }
    ADD_FAILURE() << "no row";
    return 0;
  }
  float mid(std::size_t i) {
    const Rect b = band(i);
    return (b.y0 + b.y1) / 2;
  }
};

// A part design: a sketch and the extrude of it, then three datum planes A, B, C.
struct DesignRig : TreeRig {
  std::uint64_t sketch = 0, extrude = 0, a = 0, b = 0, c = 0;
  explicit DesignRig(bool folder = false) {
    Part part = Part::new_();
    std::tie(sketch, extrude) = command_support::add_block(part, 0, 0, 40, 30, 10);
    a = part.add("A", fk::FeatureKind(fk::FeatureKind::Datum{}));
    b = part.add("B", fk::FeatureKind(fk::FeatureKind::Datum{}));
    c = part.add("C", fk::FeatureKind(fk::FeatureKind::Datum{}));
    if (folder) {
      EXPECT_TRUE(part.add_folder("F", a, b).has_value());
    }
    part.rebuild();
    auto script = std::make_shared<tarnel_fe::testing::DesignScript>();
    tarnel_fe::support::add_part_tab(app, script, "Bracket", std::move(part), std::nullopt);
  }
};

TEST(TreeView, ClicksSelectAndRightClickOpensTheMenu) {
  DesignRig rig;
  rig.frame_at(900, 500);
  const std::size_t row_a = rig.index_of(RowKind::Feature, rig.a);
  const auto clicked = rig.click(120, rig.mid(row_a));
  EXPECT_EQ(clicked, (std::vector<ac::Action>{ac::Select{feature(rig.a)}, nav(NavAction::FocusRow{feature(rig.a)})}));
  EXPECT_TRUE(rig.app.nav_state.tree_focused);
  // The selected, focused row takes the accent fill.
  rig.app.front_doc()->selection = {feature(rig.a)};
  rig.frame_at(900, 500);
  const vr::Rgba8 accent = tarnel_fe::theme::LIGHT[tarnel_fe::theme::Role::accent_fill];
  EXPECT_TRUE(std::ranges::any_of(rig.painter.inner.fills, [&](const auto& f) { return f.rect == rig.band(row_a) && f.colour == accent; }));
  // ↓ moves to B; ↑ and ↓ together do nothing.
  using tarnel_fe::keys::Event;
  using tarnel_fe::keys::Key;
  EXPECT_EQ(rig.frame_at(900, 500, false, {}, {Event::press(Key::Down)}),
            (std::vector<ac::Action>{ac::Select{feature(rig.b)}, nav(NavAction::FocusRow{feature(rig.b)})}));
  EXPECT_TRUE(rig.frame_at(900, 500, false, {}, {Event::press(Key::Down), Event::press(Key::Up)}).empty());
  // A press outside the tree takes its keyboard away; then the arrows are the view's.
  rig.click(900, 500);
  EXPECT_FALSE(rig.app.nav_state.tree_focused);
  EXPECT_TRUE(rig.frame_at(900, 500, false, {}, {Event::press(Key::Down)}).empty());
  // A secondary click on an unselected row selects it and opens its menu at the pointer.
  const std::size_t row_c = rig.index_of(RowKind::Feature, rig.c);
  ImGuiIO& io = ImGui::GetIO();
  rig.frame_at(100, rig.mid(row_c));
  io.MouseDown[1] = true;
  rig.frame_at(100, rig.mid(row_c));
  io.MouseDown[1] = false;
  const auto right = rig.frame_at(100, rig.mid(row_c));
  ASSERT_EQ(right.size(), 2u);
  EXPECT_EQ(right[0], ac::Action{ac::Select{feature(rig.c)}});
  EXPECT_EQ(right[1], nav(NavAction::OpenMenu{na::Target{na::Target::Pick{feature(rig.c)}}, {100, rig.mid(row_c)}}));
  ASSERT_TRUE(rig.app.nav_state.menu);
  // The menu shows; a press outside it closes it.
  rig.frame_at(900, 700);
  const auto outside = rig.click(900, 700);
  EXPECT_TRUE(std::ranges::find(outside, nav(NavAction::CloseMenu{})) != outside.end());
  EXPECT_FALSE(rig.app.nav_state.menu);
}

TEST(TreeView, SectionsAndFoldersFoldFromTheirChevron) {
  DesignRig rig(true);
  rig.frame_at(900, 500);
  // The Parameters heading has no pick: a click anywhere on it toggles it.
  EXPECT_EQ(rig.click(120, rig.mid(0)), (std::vector<ac::Action>{nav(NavAction::ToggleGroup{na::TreeGroup::Params})}));
  const std::size_t folder = rig.index_of(RowKind::Folder, 0);
  // Its name selects its features; its chevron only folds.
  EXPECT_EQ(rig.click(120, rig.mid(folder)),
            (std::vector<ac::Action>{ac::BoxSelect{{feature(rig.a), feature(rig.b)}, false}}));
  EXPECT_EQ(rig.click(14, rig.mid(folder)), (std::vector<ac::Action>{nav(NavAction::ToggleFolder{"F"})}));
  EXPECT_EQ(rig.app.nav_state.doc(rig.app.front_doc()->id).folded_folders, (std::vector<std::string>{"F"}));
  // A double click on the folder renames it; on a feature it opens it (or says why not), then the card.
  const auto twice = [&](float x, float y) {
    std::vector<ac::Action> out = rig.click(x, y);
    for (auto& a : rig.click(x, y)) out.push_back(std::move(a));
    return out;
  };
  const auto contains = [](const std::vector<ac::Action>& q, const ac::Action& a) {
    return std::ranges::find(q, a) != q.end();
  };
  const auto renamed = twice(120, rig.mid(folder));
  EXPECT_TRUE(contains(renamed, nav(NavAction::StartRename{na::Target{na::Target::Folder{"F"}}})));
  const std::size_t row_c = rig.index_of(RowKind::Feature, rig.c);
  const auto opened = twice(120, rig.mid(row_c));
  // The design's open action: the edit, or the refusal that says why not now.
  const auto open = tarnel_fe::navigator::design::open(rig.app, feature(rig.c));
  ASSERT_TRUE(open);
  const auto edit = std::ranges::find(opened, *open);
  ASSERT_NE(edit, opened.end());
  ASSERT_NE(edit + 1, opened.end());
  EXPECT_EQ(*(edit + 1), ac::Action{ac::OpenCard{}});
  // The Parameters heading opens the parameter list, only while it is closed.
  EXPECT_TRUE(contains(twice(120, rig.mid(0)), ac::Action{ac::ToggleParams{}}));
  rig.app.design_editors.params_shown = true;
  EXPECT_FALSE(contains(twice(120, rig.mid(0)), ac::Action{ac::ToggleParams{}}));
}

// Drags a row from one point to another over a few frames; what the frames queued, and the cursor asked for
// at the last moving frame.
struct Dragged {
  std::vector<ac::Action> queued;
  std::optional<tarnel_fe::app::Cursor> cursor;
  std::vector<std::pair<std::vector<vr::V2>, vr::Rgba8>> lines;
  std::vector<ChromePainter::Fill> strokes;
};
Dragged drag(TreeRig& rig, float x, float from, float to, bool escape = false) {
  Dragged out;
  const auto keep = [&](std::vector<ac::Action> a) { out.queued.insert(out.queued.end(), a.begin(), a.end()); };
  keep(rig.frame_at(x, from));
  keep(rig.frame_at(x, from, true));
  keep(rig.frame_at(x, from + (to > from ? 8 : -8), true));
  keep(rig.frame_at(x, to, true));
  out.cursor = rig.frame.cursor;
  out.lines = rig.painter.lines;
  out.strokes = rig.painter.inner.strokes;
  if (escape) keep(rig.frame_at(x, to, true, {}, {tarnel_fe::keys::Event::press(tarnel_fe::keys::Key::Escape)}, 1.0f / 60, true));
  keep(rig.frame_at(x, to, false));
  return out;
}

// Lines in the drop indicator's colour (the rollback bar's grips are lines too, in another colour).
std::size_t indicators(const Dragged& d) {
  const vr::Rgba8 accent = tarnel_fe::theme::LIGHT[tarnel_fe::theme::Role::accent];
  return static_cast<std::size_t>(std::ranges::count_if(d.lines, [&](const auto& l) { return l.second == accent; }));
}

bool moved(const std::vector<ac::Action>& queued) {
  return std::ranges::any_of(queued, [](const ac::Action& a) {
    const auto* n = ac::get_if<ac::Nav>(&a);
    return n != nullptr && n->action.is<NavAction::MoveFeature>();
  });
}

TEST(TreeView, DraggingAFeature) {
  DesignRig rig;
  rig.frame_at(900, 500);
  const std::size_t row_b = rig.index_of(RowKind::Feature, rig.b);
  const Rect own = rig.band(row_b);
  // Onto the line just below its own row: nothing shown, nothing queued.
  const Dragged still = drag(rig, 120, rig.mid(row_b), own.y1 + 2);
  EXPECT_FALSE(moved(still.queued));
  EXPECT_EQ(indicators(still), 0u);
  // Above the first feature: index 0, the line at the top of its row.
  const std::size_t first = rig.index_of(RowKind::Feature, rig.sketch);
  const Dragged up = drag(rig, 120, rig.mid(row_b), rig.band(first).y0 + 3);
  ASSERT_EQ(indicators(up), 1u);
  EXPECT_EQ(up.lines.back().first.front()[1], rig.band(first).y0);
  EXPECT_EQ(up.queued.back(), nav(NavAction::MoveFeature{std::nullopt, 0, rig.b}));
  // The extrude above the sketch it uses: refused, with the not-allowed cursor; the drop is still queued.
  const std::size_t row_e = rig.index_of(RowKind::Feature, rig.extrude);
  const Dragged refused = drag(rig, 120, rig.mid(row_e), rig.band(first).y0 + 3);
  EXPECT_EQ(refused.cursor, tarnel_fe::app::Cursor::NotAllowed);
  EXPECT_EQ(indicators(refused), 0u);
  EXPECT_EQ(refused.queued.back(), nav(NavAction::MoveFeature{std::nullopt, 0, rig.extrude}));
  EXPECT_EQ(tree::cant_go_there(rig.app.designs.begin()->second->part(), rig.extrude), "Extrude 1 can't go there");
  // Escape during the drag drops nothing.
  const Dragged off = drag(rig, 120, rig.mid(row_b), rig.band(first).y0 + 3, true);
  EXPECT_FALSE(moved(off.queued));
}

// A part design with a length, an angle and a plain number parameter.
struct ParamRig : TreeRig {
  ParamRig() {
    Part part = Part::new_();
    command_support::add_block(part, 0, 0, 40, 30, 10);
    EXPECT_TRUE(part.set_param("Width", "40 mm").has_value());
    EXPECT_TRUE(part.set_param("Turn", "30 deg").has_value());
    EXPECT_TRUE(part.set_param("Count", "3").has_value());
    part.rebuild();
    auto script = std::make_shared<tarnel_fe::testing::DesignScript>();
    tarnel_fe::support::add_part_tab(app, script, "Bracket", std::move(part), std::nullopt);
    na::apply(app, NavAction{NavAction::ToggleGroup{na::TreeGroup::Params}});
  }
  std::size_t param_row(std::string_view name) {
    const auto list = rows();
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].kind == RowKind::Parameter && list[i].title == name) return i;
    }
    ADD_FAILURE() << "no parameter row " << name;
    return 0;
  }
  bool shows(std::string_view text) const {
    return std::ranges::any_of(painter.inner.texts, [&](const auto& t) { return t.text == text; });
  }
};

template <class T>
std::vector<T> only(const std::vector<ac::Action>& queued) {
  std::vector<T> out;
  for (const ac::Action& a : queued) {
    if (const auto* t = ac::get_if<T>(&a)) out.push_back(*t);
  }
  return out;
}

TEST(TreeView, DraggingAParameterRowScrubsItsValue) {
  struct Case {
    std::string_view name;
    std::string_view unit;
  };
  for (const Case& k : {Case{"Width", " mm"}, Case{"Turn", "\u00b0"}, Case{"Count", ""}}) {
    SCOPED_TRACE(k.name);
    ParamRig rig;
    rig.frame_at(900, 500);
    const float y = rig.mid(rig.param_row(k.name));
    const Item pick{sel::Item::Parameter{std::string(k.name)}};
    std::vector<ac::Action> queued;
    const auto keep = [&](std::vector<ac::Action> a) { queued.insert(queued.end(), a.begin(), a.end()); };
    keep(rig.frame_at(100, y));
    keep(rig.frame_at(100, y, true));
    // Past the toolkit's drag threshold: the row is selected and the scrub begins.
    keep(rig.frame_at(110, y, true));
    EXPECT_EQ(only<ac::Select>(queued), (std::vector<ac::Select>{ac::Select{pick}}));
    EXPECT_TRUE(only<ac::ScrubPartParam>(queued).empty());
    // Every 4 points to the right add a step; the live value is previewed and read out on the row.
    keep(rig.frame_at(130, y, true));
    keep(rig.frame_at(150, y, true));
    const auto live = only<ac::ScrubPartParam>(queued);
    ASSERT_FALSE(live.empty());
    ASSERT_TRUE(live.back().value.has_value());
    const double start = k.name == "Width" ? 40 : k.name == "Turn" ? 30 : 3;
    EXPECT_GT(*live.back().value, start);
    const std::string reading = tarnel_fe::props::expr::with_unit(
        k.name == "Width" ? tarnel_fe::props::expr::Kind::Length
                          : k.name == "Turn" ? tarnel_fe::props::expr::Kind::Angle : tarnel_fe::props::expr::Kind::Number,
        *live.back().value);
    EXPECT_TRUE(reading.ends_with(k.unit)) << reading;
    keep(rig.frame_at(150, y, true));
    EXPECT_TRUE(rig.shows(reading)) << reading;
    // The release commits the value once, as text with its unit; no click select follows a drag.
    const auto released = rig.frame_at(150, y, false);
    const auto set = only<ac::SetPartParam>(released);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].name, k.name);
    EXPECT_EQ(set[0].text, tarnel_fe::props::param_text(
                               k.name == "Width"  ? tarnel_fe::props::expr::Kind::Length
                               : k.name == "Turn" ? tarnel_fe::props::expr::Kind::Angle
                                                  : tarnel_fe::props::expr::Kind::Number,
                               *live.back().value));
    EXPECT_TRUE(only<ac::Select>(released).empty());
    // The next frame reads the plain readout again.
    rig.frame_at(150, y);
    EXPECT_FALSE(rig.shows(reading));
  }
}

TEST(TreeView, EscapeDuringAParameterScrubPutsTheValueBack) {
  ParamRig rig;
  rig.frame_at(900, 500);
  const float y = rig.mid(rig.param_row("Width"));
  rig.frame_at(100, y);
  rig.frame_at(100, y, true);
  rig.frame_at(110, y, true);
  rig.frame_at(140, y, true);
  const auto esc = rig.frame_at(140, y, true, {}, {tarnel_fe::keys::Event::press(tarnel_fe::keys::Key::Escape)});
  const auto back = only<ac::ScrubPartParam>(esc);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].value, std::nullopt);
  std::vector<ac::Action> rest = rig.frame_at(160, y, true);
  for (auto& a : rig.frame_at(160, y, false)) rest.push_back(std::move(a));
  EXPECT_TRUE(only<ac::SetPartParam>(rest).empty());
  EXPECT_TRUE(only<ac::ScrubPartParam>(rest).empty());
}

TEST(TreeView, DroppingOntoAndBelowAClosedFolder) {
  DesignRig rig(true);
  rig.frame_at(900, 500);
  const std::size_t folder = rig.index_of(RowKind::Folder, 0);
  rig.click(14, rig.mid(folder));  // fold it
  const std::size_t row_c = rig.index_of(RowKind::Feature, rig.c);
  ASSERT_EQ(row_c, folder + 1);
  // Onto the folder row: its end, the whole row outlined.
  const Dragged onto = drag(rig, 120, rig.mid(row_c), rig.mid(folder));
  const vr::Rgba8 accent = tarnel_fe::theme::LIGHT[tarnel_fe::theme::Role::accent];
  EXPECT_TRUE(std::ranges::any_of(onto.strokes, [&](const auto& s) { return s.rect == rig.band(folder) && s.colour == accent; }));
  EXPECT_EQ(onto.queued.back(), nav(NavAction::MoveFeature{"F", 4, rig.c}));
}

TEST(TreeView, TheRollbackBarDragsAndEscapeRestoresIt) {
  DesignRig rig;
  rig.frame_at(900, 500);
  const std::size_t bar = rig.index_of(RowKind::RollbackBar, 0);
  const float bar_y = rig.mid(bar);
  const std::size_t row_c = rig.index_of(RowKind::Feature, rig.c);
  const std::size_t row_b = rig.index_of(RowKind::Feature, rig.b);
  const std::size_t row_a = rig.index_of(RowKind::Feature, rig.a);
  const auto bar_moves = [](const std::vector<ac::Action>& q) {
    std::vector<std::optional<std::size_t>> out;
    for (const auto& a : q) {
      const auto* n = ac::get_if<ac::Nav>(&a);
      if (n != nullptr && n->action.is<NavAction::DragRollback>())
        out.push_back(std::get<NavAction::DragRollback>(n->action.value).position);
    }
    return out;
  };
  std::vector<ac::Action> q;
  const auto keep = [&](std::vector<ac::Action> a) { q.insert(q.end(), a.begin(), a.end()); };
  const float targets[] = {rig.mid(row_c) - 2, rig.mid(row_b) - 2, rig.mid(row_a) - 2};
  keep(rig.frame_at(20, bar_y));
  keep(rig.frame_at(20, bar_y, true));
  for (const float y : targets) {
    keep(rig.frame_at(20, y, true));
    keep(rig.frame_at(20, y, true));
    EXPECT_EQ(rig.frame.cursor, tarnel_fe::app::Cursor::Grabbing);
  }
  EXPECT_EQ(bar_moves(q), (std::vector<std::optional<std::size_t>>{4, 3, 2}));
  // Escape: the bar state is cleared and no roll follows the release.
  q.clear();
  keep(rig.frame_at(20, targets[2], true, {}, {tarnel_fe::keys::Event::press(tarnel_fe::keys::Key::Escape)}, 1.0f / 60, true));
  keep(rig.frame_at(20, targets[2], false));
  EXPECT_EQ(bar_moves(q), (std::vector<std::optional<std::size_t>>{std::nullopt}));
  EXPECT_TRUE(std::ranges::none_of(q, [](const ac::Action& a) {
    const auto* n = ac::get_if<ac::Nav>(&a);
    return n != nullptr && n->action.is<NavAction::RollTo>();
  }));
  // Released without Escape: cleared, then rolled to where it was let go.
  q.clear();
  const float bar_again = rig.mid(rig.index_of(RowKind::RollbackBar, 0));
  keep(rig.frame_at(20, bar_again));
  keep(rig.frame_at(20, bar_again, true));
  keep(rig.frame_at(20, targets[1], true));
  keep(rig.frame_at(20, targets[1], true));
  keep(rig.frame_at(20, targets[1], false));
  EXPECT_EQ(q.back(), nav(NavAction::RollTo{3}));
}

TEST(TreeView, TheRenameFieldSelectsAllThenCommitsOrCancels) {
  DesignRig rig;
  rig.frame_at(900, 500);
  const na::Target target{na::Target::Pick{feature(rig.a)}};
  rig.app.nav_state.rename = na::Rename{"Datum A", target, true};
  rig.frame_at(900, 500);
  rig.frame_at(900, 500);
  const ImGuiContext& g = *rig.kit.ctx;
  EXPECT_FALSE(rig.app.nav_state.rename->focus);
  ASSERT_NE(g.ActiveId, 0u);
  EXPECT_EQ(std::min(g.InputTextState.Stb.select_start, g.InputTextState.Stb.select_end), 0);
  EXPECT_EQ(std::max(g.InputTextState.Stb.select_start, g.InputTextState.Stb.select_end), 7);
  // Escape in the field: cancel.
  const auto esc = rig.frame_at(900, 500, false, {}, {tarnel_fe::keys::Event::press(tarnel_fe::keys::Key::Escape)});
  EXPECT_EQ(esc, (std::vector<ac::Action>{nav(NavAction::CancelRename{})}));
  EXPECT_FALSE(rig.app.nav_state.rename);
  // Again, and a click elsewhere: commit.
  rig.app.nav_state.rename = na::Rename{"Datum A", target, true};
  rig.frame_at(900, 500);
  rig.frame_at(900, 500);
  const auto elsewhere = rig.click(900, 500);
  EXPECT_TRUE(std::ranges::find(elsewhere, nav(NavAction::CommitRename{})) != elsewhere.end());
}

// In the window a quick key's press and release can land between two frames: the toolkit's own key state never
// sees it, only the frame's events do. Such a Return still commits the field, such an Esc still cancels it.
TEST(TreeView, TheRenameFieldEndsOnAKeyTheToolkitMissed) {
  using tarnel_fe::keys::Event;
  using tarnel_fe::keys::Key;
  DesignRig rig;
  // The toolkit maps no key to Esc here, so it sees neither key; only the events carry them.
  ImGui::GetIO().KeyMap[ImGuiKey_Escape] = -1;
  rig.frame_at(900, 500);
  const na::Target target{na::Target::Pick{feature(rig.a)}};
  const auto open_field = [&] {
    rig.app.nav_state.rename = na::Rename{"A", target, true};
    rig.frame_at(900, 500);
    rig.frame_at(900, 500);
    ASSERT_NE(rig.kit.ctx->ActiveId, 0u);
  };
  const auto renames = [](const std::vector<ac::Action>& q) {
    return std::ranges::count_if(q, [](const ac::Action& a) {
      const auto* n = ac::get_if<ac::Nav>(&a);
      return n != nullptr && (n->action.is<NavAction::CommitRename>() || n->action.is<NavAction::CancelRename>());
    });
  };
  const auto part_a = [&] {
    const Part& part = rig.app.designs.begin()->second->part();
    return part.state.features[*part.index(rig.a)].name;
  };

  // Typed text, then a Return: one commit with what was typed, the field gone, the feature renamed.
  open_field();
  for (const char ch : std::string("Wall")) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(ch));
  rig.frame_at(900, 500);
  const auto enter = rig.frame_at(900, 500, false, {}, {Event::press(Key::Enter), Event::release(Key::Enter)});
  EXPECT_EQ(enter, (std::vector<ac::Action>{nav(NavAction::CommitRename{})}));
  EXPECT_FALSE(rig.app.nav_state.rename);
  EXPECT_EQ(rig.kit.ctx->ActiveId, 0u);
  EXPECT_EQ(part_a(), "Wall");
  // The frames after queue nothing more.
  EXPECT_EQ(renames(rig.frame_at(900, 500)), 0);

  // Esc: one cancel, the name kept.
  open_field();
  const auto esc = rig.frame_at(900, 500, false, {}, {Event::press(Key::Escape), Event::release(Key::Escape)});
  EXPECT_EQ(esc, (std::vector<ac::Action>{nav(NavAction::CancelRename{})}));
  EXPECT_FALSE(rig.app.nav_state.rename);
  EXPECT_EQ(part_a(), "Wall");

  // A held key's repeats and other keys leave the field open.
  open_field();
  EXPECT_EQ(renames(rig.frame_at(900, 500, false, {}, {Event::press(Key::Enter, {}, true), Event::press(Key::Left)})), 0);
  EXPECT_TRUE(rig.app.nav_state.rename);
}

// The filter field the same way: an Esc only the frame's events carry (the key pass has taken it, as it takes
// an Esc claimed the frame before) clears the typed filter and ends the field; other keys leave it open.
TEST(TreeView, TheFilterFieldClearsOnAnEscTheToolkitMissed) {
  using tarnel_fe::keys::Event;
  using tarnel_fe::keys::Key;
  DesignRig rig;
  ImGui::GetIO().KeyMap[ImGuiKey_Escape] = -1;
  rig.frame_at(900, 500);
  const auto filter = [&] { return rig.app.nav_state.doc(rig.app.front_doc()->id).filter; };
  rig.app.nav_state.focus_filter = true;
  rig.frame_at(900, 500);
  rig.frame_at(900, 500);
  ASSERT_NE(rig.kit.ctx->ActiveId, 0u);
  for (const char ch : std::string("Dat")) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(ch));
  rig.frame_at(900, 500);
  EXPECT_EQ(filter(), "Dat");
  rig.frame_at(900, 500, false, {}, {Event::press(Key::Left)});
  EXPECT_EQ(filter(), "Dat");
  EXPECT_NE(rig.kit.ctx->ActiveId, 0u);
  rig.frame_at(900, 500, false, {}, {Event::press(Key::Escape), Event::release(Key::Escape)}, 1.0f / 60, true);
  EXPECT_EQ(filter(), "");
  EXPECT_EQ(rig.kit.ctx->ActiveId, 0u);
}

TEST(TreeView, EyesByRow) {
  TreeRig rig;
  rig.app.tabs.push_back(tarnel_fe::state::document::Document::new_(
      "Shelf", mdl::Model::new_(mdl::ModelKind::Design, {}, {mdl::Feature::new_(mdl::FeatureKind::Extrude, "Box", {0})},
                                mdl::build_nothing)));
  rig.app.front = 0;
  Row origin{.kind = RowKind::Section, .section = 1};
  const auto o = tree::eye_of(rig.app, origin);
  ASSERT_TRUE(o);
  EXPECT_FALSE(o->key);
  EXPECT_EQ(o->action, ac::Action{ac::ShowOrigin{false}});
  Row top{.kind = RowKind::Plane, .id = 1, .hidden = true, .shown = tree::Visibility::NotDrawn};
  const auto t = tree::eye_of(rig.app, top);
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->key);
  EXPECT_FALSE(t->visible);
  EXPECT_EQ(t->action, (ac::Action{ac::ShowPlane{0, true}}));
  // A feature without visibility of its own has none; a drawing's planes have none.
  EXPECT_FALSE(tree::eye_of(rig.app, Row{.kind = RowKind::Feature}));
  rig.app.front_doc()->model.sheet = mdl::Sheet{};
  EXPECT_FALSE(tree::eye_of(rig.app, top));
}

TEST(TreeView, AHiddenRowsEyeAlwaysShowsAndAVisibleOneOnHover) {
  DesignRig rig;
  rig.frame_at(900, 500);
  // The Origin heading (closed planes are hidden): its slot is 14 wide, left of R − 4.
  const Rect origin = rig.band(1);
  const float yc = (origin.y0 + origin.y1) / 2;
  const Rect slot{250 - 4 - 14, yc - 7, 250 - 4, yc + 7};
  ASSERT_TRUE(rig.rows()[1].hidden);
  rig.frame_at(900, 500);
  EXPECT_TRUE(rig.painter.painted_in(slot));
  // A shown body's eye only while its row is hovered.
  const std::size_t part = rig.index_of(RowKind::Part, rig.extrude);
  const Rect pb = rig.band(part);
  const float pc = (pb.y0 + pb.y1) / 2;
  const Rect part_slot{250 - 4 - 14, pc - 7, 250 - 4, pc + 7};
  rig.frame_at(900, 500);
  EXPECT_FALSE(rig.painter.painted_in(part_slot));
  rig.frame_at(100, pc);
  rig.frame_at(100, pc);
  EXPECT_TRUE(rig.painter.painted_in(part_slot));
}

// A starter model of rows without an engine: the flash follows its row count on the toolkit's clock.
TEST(TreeView, ANewRowFlashesAndOpeningOrUndoingFlashesNothing) {
  TreeRig rig;
  std::vector<mdl::Feature> rows = {mdl::Feature::new_(mdl::FeatureKind::Sketch, "Sketch 1", {}),
                                    mdl::Feature::new_(mdl::FeatureKind::Extrude, "Extrude 1", {})};
  rig.app.tabs.push_back(tarnel_fe::state::document::Document::new_(
      "Shelf", mdl::Model::new_(mdl::ModelKind::Design, {}, rows, mdl::build_nothing)));
  rig.app.front = 0;
  const vr::Rgba8 flash = tarnel_fe::theme::LIGHT[tarnel_fe::theme::Role::selection];
  // The flash: a fill on a row band whose colour is the flash colour times an opacity.
  const auto flash_fill = [&]() -> std::optional<ChromePainter::Fill> {
    for (const auto& f : rig.painter.inner.fills) {
      if (f.radius == 6 && f.colour.a > 0 && f.colour.a <= flash.a &&
          f.colour == tarnel_fe::theme::scaled(flash, float(f.colour.a) / float(flash.a)))
        return f;
    }
    return std::nullopt;
  };
  const auto flash_alpha = [&]() -> std::optional<int> {
    const auto f = flash_fill();
    return f ? std::optional<int>(f->colour.a) : std::nullopt;
  };
  const auto flashed_row = [&]() -> std::optional<float> {
    const auto f = flash_fill();
    return f ? std::optional<float>(f->rect.y0) : std::nullopt;
  };
  // Opening: nothing flashes.
  rig.frame_at(900, 500);
  rig.frame_at(900, 500, false, {}, {}, 0.1f);
  EXPECT_FALSE(flash_alpha());
  // A third row: full at 0.1 s, half at 0.408 s, gone at 0.6 s.
  rig.app.front_doc()->model.features.push_back(mdl::Feature::new_(mdl::FeatureKind::Fillet, "Fillet 1", {}));
  rig.frame_at(900, 500);
  rig.frame_at(900, 500, false, {}, {}, 0.1f);
  EXPECT_EQ(flash_alpha(), 26);
  EXPECT_TRUE(rig.frame.repaint);
  const float third = *flashed_row();
  rig.frame_at(900, 500, false, {}, {}, 0.308f);
  EXPECT_EQ(flash_alpha(), 13);
  rig.frame_at(900, 500, false, {}, {}, 0.2f);
  EXPECT_FALSE(flash_alpha());
  // Another 0.3 s into a flash restarts it on the newer row.
  rig.app.front_doc()->model.features.push_back(mdl::Feature::new_(mdl::FeatureKind::Fillet, "Fillet 2", {}));
  rig.frame_at(900, 500);
  rig.frame_at(900, 500, false, {}, {}, 0.3f);
  rig.app.front_doc()->model.features.push_back(mdl::Feature::new_(mdl::FeatureKind::Fillet, "Fillet 3", {}));
  rig.frame_at(900, 500);
  rig.frame_at(900, 500, false, {}, {}, 0.1f);
  EXPECT_EQ(flash_alpha(), 26);
  EXPECT_EQ(*flashed_row(), third + 48);
  // Undoing (the count drops) flashes nothing.
  rig.frame_at(900, 500, false, {}, {}, 1.0f);
  rig.app.front_doc()->model.features.pop_back();
  rig.frame_at(900, 500);
  rig.frame_at(900, 500, false, {}, {}, 0.1f);
  EXPECT_FALSE(flash_alpha());
}

TEST(TreeView, TheBadgeCountsFailuresThenWarningsAndTheFilterFillsTheRest) {
  TreeRig rig;
  std::vector<mdl::Feature> rows;
  for (int i = 0; i < 5; ++i) rows.push_back(mdl::Feature::new_(mdl::FeatureKind::Extrude, "E", {}));
  rows[0].state = rows[1].state = tarnel_fe::model::FeatureState::Failed;
  rows[2].state = rows[3].state = rows[4].state = tarnel_fe::model::FeatureState::Warning;
  rig.app.tabs.push_back(tarnel_fe::state::document::Document::new_(
      "Shelf", mdl::Model::new_(mdl::ModelKind::Design, {}, rows, mdl::build_nothing)));
  rig.app.front = 0;
  const vr::Rgba8 tint = tarnel_fe::theme::LIGHT.slot(121);
  const auto filter_right = [&]() -> float {
    for (const auto& f : rig.painter.inner.fills) {
      if (f.colour == tint && f.radius == 5) return f.rect.x1;
    }
    return -1;
  };
  rig.frame_at(900, 500);
  EXPECT_TRUE(rig.painter.texted("2"));
  // "2" is 7 wide: the badge is 36 wide, its right edge at R − 8, the filter 6 short of it.
  EXPECT_EQ(filter_right(), 256 - 8 - 36 - 6);
  rig.app.front_doc()->model.features[0].state = rig.app.front_doc()->model.features[1].state = tarnel_fe::model::FeatureState::Fine;
  rig.frame_at(900, 500);
  EXPECT_TRUE(rig.painter.texted("3"));
  for (auto& f : rig.app.front_doc()->model.features) f.state = tarnel_fe::model::FeatureState::Fine;
  rig.frame_at(900, 500);
  EXPECT_EQ(filter_right(), 256 - 8);
  // A click on the badge switches failing-only.
  rig.app.front_doc()->model.features[0].state = tarnel_fe::model::FeatureState::Failed;
  rig.frame_at(900, 500);
  const std::vector<ac::Action> toggled = rig.click(256 - 8 - 10, 96);
  EXPECT_EQ(toggled, (std::vector<ac::Action>{nav(NavAction::ToggleFailingOnly{})}));
}

}  // namespace tree_view_test
