// The model tree of an assembly on a live engine, on a headless toolkit: a group row picks its members, a
// mate row opens the mate on a double click, hovering a part's row lights it in the view and a face of the
// part under the view's pointer lights its row, a new mate flashes its row, suppressed rows lean, and a
// placed part is renamed from the tree through the assembly's edit step. Also the slant of an italic line,
// and the canvas menu's Hide or Show of a feature.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "support/chrome_rig.hpp"
#include "support/command_part.hpp"
#include "support/design_script.hpp"
#include "support/fe_files.hpp"
#include "support/part_tab.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/navigator/actions.hpp"
#include "tarnel_fe/navigator/frame.hpp"
#include "tarnel_fe/navigator/tree.hpp"
#include "tarnel_fe/navigator/tree/entries.hpp"
#include "tarnel_fe/navigator/tree/view.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm.hpp"
#include "tarnel_fe/state/asm_engine.hpp"
#include "tarnel_fe/viewport/menu.hpp"

namespace tree_asm_test {
namespace {

namespace tree = tarnel_fe::navigator::tree;
namespace na = tarnel_fe::navigator::actions;
namespace ac = tarnel_fe::state::action;
namespace ea = tarnel_fe::engine::asm_;
namespace sa = tarnel_fe::state::asm_;
namespace st = tarnel_fe::state;
namespace am = ombric_assembly::model;
namespace vr = tarnel_fe::viewport::renderer;
namespace fk = ombric_part::feature;
using cadkernel::math::Vec3;
using cadkernel::support::TempDir;
using na::NavAction;
using ombric_part::part::Part;
using st::document::Item;
using tarnel_fe::chrome_testing::ChromePainter;
using tarnel_fe::chrome_testing::HeadlessToolkit;
using tarnel_fe::layout::Rect;
using tree::Row;
using tree::RowKind;

ac::Action nav(NavAction a) { return ac::Action{ac::Nav{std::move(a)}}; }
Item whole(std::uint64_t id) { return Item{Item::Occurrence{{id}}}; }

// The chrome's recording painter, also keeping each slanted text with where two of its corners went.
class SlantPainter final : public vr::Painter {
 public:
  struct Mapped {
    std::string text;
    vr::V2 top_left, bottom_left;
  };
  ChromePainter inner;
  std::vector<Mapped> mapped;
  float pixels_per_point() const override { return 1; }
  void mesh(const vr::Mesh&) override {}
  vr::V2 text_size(std::string_view t, const vr::TypeStyle& s) override { return inner.text_size(t, s); }
  void text(float x, float y, std::string_view t, const vr::TypeStyle& s, vr::Rgba8 c) override {
    inner.text(x, y, t, s, c);
  }
  void text_up(float, float, std::string_view, const vr::TypeStyle&, vr::Rgba8) override {}
  vr::FontMetrics metrics(const vr::TypeStyle& s) override { return inner.metrics(s); }
  void fill_rect(const Rect& r, float radius, vr::Rgba8 c) override { inner.fill_rect(r, radius, c); }
  void stroke_rect(const Rect& r, float radius, float w, vr::Rgba8 c) override { inner.stroke_rect(r, radius, w, c); }
  void elevation(const Rect&, int, float) override {}
  void disc(float, float, float, vr::Rgba8) override {}
  void ring(float, float, float, float, vr::Rgba8) override {}
  void polyline(std::span<const vr::V2>, bool, float, vr::Rgba8) override {}
  void convex(std::span<const vr::V2>, vr::Rgba8) override {}
  void icon(std::string_view name, const Rect& r, vr::Rgba8 c, vr::Rgba8 b) override { inner.icon(name, r, c, b); }
  void text_mapped(std::string_view t, const vr::TypeStyle& s, vr::Rgba8,
                   const std::function<vr::V2(vr::V2)>& map) override {
    const vr::V2 size = text_size(t, s);
    mapped.push_back({std::string(t), map({-size[0] / 2, -size[1] / 2}), map({-size[0] / 2, size[1] / 2})});
  }
  void clear() {
    inner.clear();
    mapped.clear();
  }
  bool upright(std::string_view t) const {
    return std::ranges::any_of(inner.texts, [&](const auto& x) { return x.text == t; });
  }
  const Mapped* slanted(std::string_view t) const {
    const auto at = std::ranges::find(mapped, t, &Mapped::text);
    return at == mapped.end() ? nullptr : &*at;
  }
};

Part box_design(const std::string& name) {
  auto part = Part::new_();
  std::vector<cadkernel::topo::Solid> solids{cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10}).value()};
  part.add("Box", fk::FeatureKind::import("box.step", std::move(solids)));
  (void)part.transact([&](ombric_part::part::State& s) { s.meta.name = name; });
  part.rebuild();
  return part;
}

// The program's seams with the assembly tab "Gearbox" in front, on a live engine: Base, and Arm and Link of one
// design; the tree in a 256-point navigator at (0, 80) of a 1440 × 900 window.
struct AsmTree : ::testing::Test {
  TempDir dir;
  st::AppState app;
  std::shared_ptr<ea::AsmDoc> engine;
  HeadlessToolkit kit{1440, 900};
  SlantPainter painter;
  tarnel_fe::app::Frame frame;
  tarnel_fe::layout::Bench bench = tarnel_fe::layout::bench({0, 0, 1440, 900}, {});
  tarnel_fe::keys::Gui gui;
  Rect rect{0, 80, 256, 800};
  std::uint64_t base = 0, arm = 0, link = 0, pair = 900;

  AsmTree() {
    app.seams = tarnel_fe::app::program_seams();
    sa::install(app.seams);
    auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
    app.tabs.push_back(st::document::Document::new_(
        "Gearbox", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Assembly, {}, {}, builder)));
    app.tabs.back().mode = st::document::Mode::Assembly;
    app.front = 0;
    engine = std::make_shared<ea::AsmDoc>(ea::AsmDoc::new_(dir.path().string(), "Gearbox"));
    app.assemblies[app.tabs.back().id] = engine;
    ImGui::SetCurrentContext(kit.ctx);
  }
  void SetUp() override {
    base = place("Base", {0, 0, 0}, "Base");
    arm = place("Arm", {30, 0, 0}, "Arm");
    link = place("Link", {60, 0, 0}, "Link");
  }
  ombric_assembly::assembly::Assembly& assembly() { return engine->doc->assembly; }

  // A placed box of the named design, its instance called `name`.
  std::uint64_t place(const std::string& name, Vec3 at, const std::string& design) {
    const auto part = box_design(design);
    const auto path = dir / (design + ".part");
    tarnel_fe::support::put_text(path, part.text(true));
    const auto added =
        engine->stage(ea::Placing{part, std::nullopt, name, path, {}}, ea::Seat{ea::Seat::At{at}}, false);
    EXPECT_TRUE(added) << added.error();
    EXPECT_TRUE(engine->commit_staged("Insert " + name));
    if (!added || added->empty()) return 0;
    const auto id = added->front();
    const auto renamed =
        assembly().transact_as([&](ombric_assembly::assembly::State& s) -> std::expected<void, std::string> {
          for (auto& i : s.instances)
            if (i.id == id) i.name = name;
          return {};
        });
    EXPECT_TRUE(renamed) << renamed.error();
    engine->redraw();
    return id;
  }
  // The flat face of a placed box whose world normal points along `normal`, as an end and as a pick.
  am::ConnRef face(std::uint64_t id, Vec3 normal) {
    auto& d = *engine->doc;
    d.refresh();
    const std::uint64_t path[] = {id};
    const auto* leaf = d.resolved.leaf(path);
    const auto* built = leaf ? d.library.part(leaf->key) : nullptr;
    if (built == nullptr) {
      ADD_FAILURE() << "instance " << id << " is not built";
      return {};
    }
    const auto& solid = (*built->results.back().bodies)[0];
    for (std::size_t f = 0; f < solid.faces.size(); ++f) {
      const auto ref = built->face_ref(0, f);
      if (!ref) continue;
      auto end = am::ConnRef::adhoc({id}, am::Target::Adhoc{ombric_part::interface::Connector::Face{*ref}});
      const auto shape = d.library.connector_shape(d.resolved, end);
      if (shape && std::holds_alternative<ombric_assembly::resolve::Shape::Flat>(shape->second.kind) &&
          shape->first.z.dot(normal) > 0.999)
        return end;
    }
    ADD_FAILURE() << "no face of instance " << id << " faces that way";
    return {};
  }
  Item face_pick(std::uint64_t id) {
    const auto end = face(id, {0, 0, 1});
    return Item{Item::OccurrencePick{{id}, std::get<am::Target::Adhoc>(end.target.kind).connector}};
  }
  // A coincident mate of a's top on b's bottom.
  std::uint64_t stack(std::uint64_t a, std::uint64_t b) {
    am::Mate m;
    m.kind = am::MateKind::Coincident;
    m.a = face(a, {0, 0, 1});
    m.b = face(b, {0, 0, -1});
    const auto id = assembly().add_mate(m);
    EXPECT_TRUE(id) << id.error();
    engine->redraw();
    return id.value_or(0);
  }

  // One frame of the window's navigator with the pointer at (x, y); what it queued.
  std::vector<ac::Action> frame_at(float x, float y, bool down = false, float dt = 1.0f / 60) {
    ImGui::SetCurrentContext(kit.ctx);
    app.queue.clear();
    painter.clear();
    frame = {};
    gui.input = {};
    kit.frame(
        x, y, down,
        [&] {
          tarnel_fe::app::Cx cx{frame, app, bench, vr::palette_of(false), painter, false};
          tarnel_fe::navigator::show(*kit.ctx, rect, cx, gui);
        },
        dt);
    return app.queue;
  }
  std::vector<ac::Action> click(float x, float y) {
    std::vector<ac::Action> out = frame_at(x, y);
    for (auto& a : frame_at(x, y, true)) out.push_back(std::move(a));
    for (auto& a : frame_at(x, y)) out.push_back(std::move(a));
    return out;
  }
  std::vector<Row> rows() { return tree::rows(*tree::source(app), app.nav_state.doc(app.front_doc()->id)); }
  std::size_t index_of(RowKind kind, std::uint64_t id) {
    const auto list = rows();
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].kind == kind && list[i].id == id) return i;
    }
    ADD_FAILURE() << "no row of kind " << int(kind) << " and id " << id;
    return 0;
  }
  Rect band(std::size_t i) {
    const auto list = rows();
    float top = rect.y0 + tree::HEADER_HEIGHT + 2;
    for (std::size_t k = 0; k < i; ++k) top += tree::row_height(list[k].kind);
    return {6, top, 250, top + tree::row_height(list[i].kind)};
  }
  float mid(std::size_t i) {
    const Rect b = band(i);
    return (b.y0 + b.y1) / 2;
  }
  std::string name_of(std::uint64_t id) {
    for (const auto& i : assembly().state.instances)
      if (i.id == id) return i.name;
    return "<gone>";
  }
  std::string notice() const { return app.notices.empty() ? std::string() : app.notices.back().text; }
};

bool has(const std::vector<ac::Action>& queued, const ac::Action& a) {
  return std::ranges::find(queued, a) != queued.end();
}

TEST_F(AsmTree, AGroupRowPicksItsMembersAndAMateRowOpensTheMate) {
  const std::uint64_t mate = stack(base, arm);
  // Only the group's record matters here: it is not one the assembly would take in an edit (a group placed
  // from a design brings its members with it), so it comes last.
  assembly().state.groups.push_back(am::Group{"Pair", {arm, link}, pair});
  engine->redraw();
  frame_at(900, 500);
  const std::size_t group = index_of(RowKind::Group, pair);
  EXPECT_EQ(click(120, mid(group)), (std::vector<ac::Action>{ac::BoxSelect{{whole(arm), whole(link)}, false}}));
  // A double click on the mate's row opens Mate on that mate alone, then the card.
  const std::size_t row = index_of(RowKind::Mate, mate);
  std::vector<ac::Action> twice = click(120, mid(row));
  for (auto& a : click(120, mid(row))) twice.push_back(std::move(a));
  const auto edit = std::ranges::find(
      twice, ac::Action{ac::Mate{st::asm_mate::MateAction{st::asm_mate::MateAction::EditMates{{mate}}}}});
  ASSERT_NE(edit, twice.end());
  ASSERT_NE(edit + 1, twice.end());
  EXPECT_EQ(*(edit + 1), ac::Action{ac::OpenCard{}});
}

TEST_F(AsmTree, HoverGoesBothWaysBetweenAPartsRowAndTheView) {
  frame_at(900, 500);
  const std::size_t row = index_of(RowKind::Instance, arm);
  // The pointer on the row lights the part in the view.
  frame_at(120, mid(row));
  const auto over = frame_at(120, mid(row));
  EXPECT_TRUE(has(over, ac::Action{ac::Hover{whole(arm)}}));
  // A face of the part under the view's pointer lights the part's row; a face of another part does not.
  const vr::Rgba8 hover = tarnel_fe::theme::LIGHT[tarnel_fe::theme::Role::hover];
  const auto lit = [&] {
    return std::ranges::any_of(painter.inner.fills,
                               [&](const auto& f) { return f.rect == band(row) && f.colour == hover; });
  };
  app.front_doc()->hovered = face_pick(arm);
  frame_at(900, 500);
  EXPECT_TRUE(lit());
  app.front_doc()->hovered = face_pick(link);
  frame_at(900, 500);
  EXPECT_FALSE(lit());
  // So does the selection: a picked face selects the part's row.
  EXPECT_EQ(tree::row_pick(app, face_pick(link)), whole(link));
  EXPECT_EQ(tree::row_pick(app, Item{Item::Occurrence{{link, 7}}}), whole(link));
  EXPECT_EQ(tree::row_pick(app, Item{Item::Mate{3}}), Item{Item::Mate{3}});
}

TEST_F(AsmTree, ANewMateFlashesItsRowAndOpeningOrDeletingFlashesNothing) {
  const vr::Rgba8 flash = tarnel_fe::theme::LIGHT[tarnel_fe::theme::Role::selection];
  const auto flashed = [&]() -> std::optional<Rect> {
    for (const auto& f : painter.inner.fills) {
      if (f.radius == 6 && f.colour.a > 0 && f.colour.a <= flash.a &&
          f.colour == tarnel_fe::theme::scaled(flash, float(f.colour.a) / float(flash.a)))
        return f.rect;
    }
    return std::nullopt;
  };
  const std::uint64_t first = stack(base, arm);
  // Opening with a mate: nothing flashes.
  frame_at(900, 500);
  frame_at(900, 500, false, 0.1f);
  EXPECT_FALSE(flashed());
  const std::uint64_t second = stack(base, link);
  frame_at(900, 500);
  frame_at(900, 500, false, 0.1f);
  ASSERT_TRUE(flashed());
  EXPECT_EQ(*flashed(), band(index_of(RowKind::Mate, second)));
  EXPECT_NE(*flashed(), band(index_of(RowKind::Mate, first)));
  EXPECT_TRUE(frame.repaint);
  frame_at(900, 500, false, 0.6f);
  EXPECT_FALSE(flashed());
  // A mate deleted: the count drops, nothing flashes.
  ASSERT_TRUE(assembly().remove_mate(second));
  engine->redraw();
  frame_at(900, 500);
  frame_at(900, 500, false, 0.1f);
  EXPECT_FALSE(flashed());
}

TEST_F(AsmTree, ASuppressedPartsRowLeansAndOthersStandUpright) {
  sa::asm_part(app, link, sa::PartAction{sa::PartAction::Suppress{true}});
  frame_at(900, 500);
  EXPECT_TRUE(painter.upright("Arm"));
  const auto* leaning = painter.slanted("Link");
  ASSERT_NE(leaning, nullptr);
  EXPECT_FALSE(painter.upright("Link"));
  // Its top leans right of its bottom by the slant over its height (16).
  EXPECT_NEAR(leaning->top_left[0] - leaning->bottom_left[0], tree::ITALIC_SLANT * 16, 1e-4);
  EXPECT_NEAR(leaning->bottom_left[1] - leaning->top_left[1], 16, 1e-4);
}

// Lines painted upright or slanted: every piece of an italic line leans about its own middle, where an upright
// piece would stand.
TEST(TreeLine, AnItalicLineLeansEachPieceAboutWhereItStands) {
  SlantPainter painter;
  const vr::TypeStyle style{13, 16, 400, tarnel_fe::theme::Face::Ident};
  const std::vector<tree::Run> runs = {{"Sketch 4", style, {}}, {"(editing)", style, {}}};
  for (const bool italic : {false, true}) {
    painter.clear();
    const tree::Line line = tree::line(painter, runs, italic, 1000);
    ASSERT_EQ(line.pieces.size(), 2u);
    line.paint(painter, {20, 40});
    if (!italic) {
      ASSERT_EQ(painter.inner.texts.size(), 2u);
      EXPECT_TRUE(painter.mapped.empty());
      continue;
    }
    EXPECT_TRUE(painter.inner.texts.empty());
    ASSERT_EQ(painter.mapped.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
      const auto& m = painter.mapped[k];
      const float x = 20 + line.pieces[k].x;
      // The middle height stays put: the corners straddle the upright left edge by half the lean each way.
      EXPECT_NEAR((m.top_left[0] + m.bottom_left[0]) / 2, x, 1e-4) << k;
      EXPECT_NEAR(m.top_left[1], 40, 1e-4) << k;
      EXPECT_NEAR(m.bottom_left[1], 56, 1e-4) << k;
      EXPECT_GT(m.top_left[0], m.bottom_left[0]) << k;
    }
  }
}

TEST_F(AsmTree, APlacedPartIsRenamedFromTheTreeAsOneAssemblyStep) {
  const na::Target target{na::Target::Pick{whole(arm)}};
  EXPECT_EQ(na::name_of(app, target), "Arm");
  EXPECT_EQ(na::name_of(app, na::Target{na::Target::Pick{whole(999)}}), std::nullopt);
  EXPECT_EQ(na::name_of(app, na::Target{na::Target::Pick{Item{Item::Occurrence{{arm, 1}}}}}), std::nullopt);
  // The row menu's Rename… opens the field on its name, through the dispatcher.
  const auto entries = tree::entries(app, target);
  const auto rename =
      std::ranges::find(entries, std::optional<std::string>("Rename\u2026"), &tarnel_fe::navigator::menu::Entry::label);
  ASSERT_NE(rename, entries.end());
  app.run(rename->action);
  ASSERT_TRUE(app.nav_state.rename);
  EXPECT_EQ(app.nav_state.rename->text, "Arm");
  // Its row paints the field instead of the title.
  frame_at(900, 500);
  EXPECT_FALSE(painter.upright("Arm"));
  // The same name, or only blanks: nothing is recorded.
  const std::size_t steps = app.undo_stack.size();
  app.run(nav(NavAction::CommitRename{}));
  EXPECT_FALSE(app.nav_state.rename);
  app.run(nav(NavAction::StartRename{target}));
  app.nav_state.rename->text = "   ";
  app.run(nav(NavAction::CommitRename{}));
  EXPECT_EQ(app.undo_stack.size(), steps);
  EXPECT_EQ(name_of(arm), "Arm");
  // A new name, trimmed: one step with its notice, and undo takes it back.
  app.run(nav(NavAction::StartRename{target}));
  app.nav_state.rename->text = "  Lever ";
  app.run(nav(NavAction::CommitRename{}));
  EXPECT_EQ(name_of(arm), "Lever");
  EXPECT_EQ(notice(), "Rename 'Arm' \u2192 'Lever'");
  ASSERT_TRUE(app.notices.back().button);
  EXPECT_EQ(app.notices.back().button->first, "Undo \u2318Z");
  EXPECT_EQ(app.undo_stack.size(), steps + 1);
  EXPECT_EQ(na::name_of(app, target), "Lever");
  app.run(ac::Undo{});
  EXPECT_EQ(name_of(arm), "Arm");
  // A part without a name of its own is listed, and renamed, by its label.
  const auto unnamed =
      assembly().transact_as([&](ombric_assembly::assembly::State& s) -> std::expected<void, std::string> {
        for (auto& i : s.instances)
          if (i.id == link) i.name.clear();
        return {};
      });
  ASSERT_TRUE(unnamed);
  engine->redraw();
  const std::string label = [&] {
    for (const auto& p : engine->facts.parts)
      if (p.id == link) return p.label;
    return std::string();
  }();
  ASSERT_FALSE(label.empty());
  EXPECT_EQ(rows()[index_of(RowKind::Instance, link)].title, label);
  EXPECT_EQ(na::name_of(app, na::Target{na::Target::Pick{whole(link)}}), label);
  // Escape in the field ends it without a change.
  app.run(nav(NavAction::StartRename{target}));
  app.nav_state.rename->text = "Crank";
  app.run(nav(NavAction::CancelRename{}));
  EXPECT_EQ(name_of(arm), "Arm");
}

// The canvas menu of a part design offers a feature's Hide or Show as its tree row does.
TEST(CanvasMenuVisibility, AFeatureSketchOrDatumPlaneShowsOrHides) {
  st::AppState app;
  Part part = Part::new_();
  const auto [sketch, extrude] = command_support::add_block(part, 0, 0, 40, 30, 10);
  const std::uint64_t datum = part.add("A", fk::FeatureKind(fk::FeatureKind::Datum{}));
  part.rebuild();
  tarnel_fe::support::add_part_tab(app, std::make_shared<tarnel_fe::testing::DesignScript>(), "Bracket",
                                   std::move(part), std::nullopt);
  namespace ds = tarnel_fe::navigator::design;
  const auto eye = [&](const Item& subject) -> std::optional<tarnel_fe::navigator::menu::Entry> {
    const auto list = tarnel_fe::viewport::menu::entries(app, subject, {});
    const auto at = std::ranges::find_if(list, [](const auto& e) { return e.label == "Hide" || e.label == "Show"; });
    if (at == list.end()) return std::nullopt;
    // After a separator when it is not the first entry.
    if (at != list.begin()) {
      EXPECT_TRUE((at - 1)->is_separator());
    }
    return *at;
  };
  struct Case {
    Item subject;
    std::optional<std::string> label;
    std::uint64_t id;
  };
  const Case cases[] = {
      {Item{Item::Feature{datum}}, "Hide", datum},
      {Item{Item::Plane{ombric_core::selection::item::PlaneItem::Datum{datum}}}, "Hide", datum},
      // A sketch the extrude uses is hidden already.
      {Item{Item::Sketch{sketch}}, "Show", sketch},
      // An extrude carries no visibility of its own.
      {Item{Item::Feature{extrude}}, std::nullopt, extrude},
  };
  for (const Case& c : cases) {
    const auto got = eye(c.subject);
    ASSERT_EQ(got.has_value(), c.label.has_value()) << c.id;
    if (!got) continue;
    EXPECT_EQ(got->label, c.label);
    EXPECT_EQ(got->key, "Y");
    EXPECT_EQ(got->action,
              nav(NavAction::Design{ds::DesignEdit{ds::DesignEdit::SetFeatureVisible{*c.label == "Show", c.id}}}));
  }
}

}  // namespace
}  // namespace tree_asm_test
