// The sketch session registry and starting sketches, on a kernel-built window: a 40 × 30 × 10 block on the
// Top plane and a datum plane "Shelf" 25 above it; hosting, the lookups, the purge of closed tabs, the
// framing of standard planes, datums, faces and corners, the sketches shown in the model, the axis words
// of a distance being placed, and starting and re-opening sketches from picks.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "base/panic.hpp"
#include "ombric_core/form.hpp"
#include "ombric_part/part.hpp"
#include "support/command_part.hpp"
#include "support/overlay_window.hpp"
#include "tarnel_fe/sketch/install.hpp"
#include "tarnel_fe/sketch/names.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/sketch/start.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"

namespace sketch_sessions_test {

namespace fk = ombric_part::feature;
namespace sk = tarnel_fe::sketch;
namespace document = tarnel_fe::state::document;
using cadkernel::math::Vec3;
using command_support::near;
using document::Item;
using ombric_core::form::StandardPlane;
using ombric_core::selection::item::PlaneItem;
using ombric_core::sketch_mode::SketchSession;
using ombric_part::part::Part;
using tarnel_fe::testing::OverlayWindow;

constexpr std::string_view kNotAPlaneTail =
    " isn't a plane \u00b7 pick the datum plane or sketch the sketch through the corner lies parallel to, or a face "
    "or plane to sketch on";

struct SketchWindow {
  std::unique_ptr<OverlayWindow> w;
  std::uint64_t block_sketch = 0;
  std::uint64_t block = 0;
  std::uint64_t shelf = 0;

  SketchWindow() {
    Part part = Part::new_();
    std::tie(block_sketch, block) = command_support::add_block(part, 0, 0, 40, 30, 10);
    shelf = part.add("Shelf", fk::FeatureKind::Datum{StandardPlane::placement(1), 25.0});
    part.rebuild();
    part.undo.clear();
    auto engine = std::make_shared<tarnel_fe::state::command::Engine>();
    sk::install(*engine);
    w = std::make_unique<OverlayWindow>(std::move(part), std::move(engine), true);
    sk::install(w->s.seams);
  }

  tarnel_fe::state::AppState& s() { return w->s; }
  const Part& part() { return w->part(); }
  const cadkernel::topo::Solid& body() { return (*part().results.back().bodies)[0]; }
  SketchSession top_session() { return *SketchSession::start(part(), StandardPlane::placement(1)); }
  // A second tab over the same design, in front.
  document::DocId add_tab() {
    auto copy = document::Document::new_("Part 2", s().tabs.front().model);
    const auto id = copy.id;
    s().tabs.push_back(std::move(copy));
    s().designs[id] = s().designs.begin()->second;
    s().front = s().tabs.size() - 1;
    return id;
  }
  Item vertex_at(Vec3 at) {
    for (std::size_t i = 0; i < body().vertices.size(); ++i) {
      const Vec3 p = body().vertex(i);
      if (near(p.x, at.x) && near(p.y, at.y) && near(p.z, at.z))
        return command_support::vertex_item(*part().vertex_ref(0, i));
    }
    ADD_FAILURE() << "no vertex there";
    return Item{};
  }
  Item top_face() {
    const auto& solid = body();
    for (std::size_t f = 0; f < solid.faces.size(); ++f) {
      bool top = true;
      for (const auto& loop : solid.faces[f].loops)
        for (const auto& co : loop) {
          const auto& edge = solid.edges[co.edge];
          top = top && near(edge.curve.eval(0.5 * (edge.t0 + edge.t1)).z, 10);
        }
      if (top) return command_support::face_item(*part().face_ref(0, f));
    }
    ADD_FAILURE() << "no top face";
    return Item{};
  }
  Item shelf_item() const { return Item{Item::Plane{PlaneItem{PlaneItem::Datum{shelf}}}}; }
};

// ---- hosting and the lookups ----

TEST(SketchHost, RefusesWithoutADesignOrAPlaneAndStoresNothing) {
  SketchWindow b;
  const SketchSession session = b.top_session();
  // A tab without a design in front.
  tarnel_fe::state::AppState bare;
  bare.tabs.push_back(document::Document::new_("Demo", b.s().tabs.front().model));
  EXPECT_EQ(sk::host(bare, session), std::unexpected(std::string("Sketches need a design")));
  EXPECT_TRUE(bare.sketches.sessions.empty());
  EXPECT_TRUE(bare.sketches.steps.empty());
  // A plane that is no standard plane, face, datum or corner.
  auto tilted = *SketchSession::start(
      b.part(),
      fk::Placement{fk::Placement::Plane{*ombric_sketch::plane::SketchPlane::new_({0, 0, 0}, {0, 1, 1}, {1, 0, 0})}});
  EXPECT_EQ(sk::host(b.s(), std::move(tilted)),
            std::unexpected(std::string("Pick a plane or a flat face to sketch on")));
  EXPECT_TRUE(b.s().sketches.sessions.empty());
  EXPECT_TRUE(b.s().sketches.steps.empty());
}

TEST(SketchHost, OneSessionPerTabSeenOnlyInSketchMode) {
  SketchWindow b;
  auto& s = b.s();
  const auto first = s.tabs.front().id;
  const auto framed = sk::host(s, b.top_session());
  ASSERT_TRUE(framed.has_value());
  EXPECT_EQ(framed->name, "Top plane");
  const auto& stored = s.sketches.sessions.at(first);
  // The in-place editor: drawn in the host's view with the host's keys, without its own panels.
  EXPECT_TRUE(stored.editor.hosted);
  EXPECT_TRUE(stored.editor.host_keys);
  EXPECT_FALSE(stored.editor.panels);
  // Hosting leaves the mode to the caller: none until the tab is in Sketch mode.
  EXPECT_EQ(sk::session(s), nullptr);
  s.tabs[0].mode = document::Mode::Sketch;
  ASSERT_NE(sk::session(s), nullptr);
  EXPECT_EQ(sk::session(s), &stored);

  // A second tab keeps its own session and history; switching tabs switches what the lookup answers.
  const auto second = b.add_tab();
  s.tabs.back().mode = document::Mode::Sketch;
  EXPECT_EQ(sk::session(s), nullptr);
  ASSERT_TRUE(sk::host(s, b.top_session()).has_value());
  EXPECT_EQ(s.sketches.sessions.size(), 2u);
  EXPECT_EQ(s.sketches.steps.size(), 2u);
  EXPECT_EQ(sk::session(s), &s.sketches.sessions.at(second));
  s.front = 0;
  EXPECT_EQ(sk::session(s), &s.sketches.sessions.at(first));
  EXPECT_EQ(sk::session_mut(s), &s.sketches.sessions.at(first));
}

TEST(SketchHost, RehostingEmptiesTheHistoryAndThePurgeDropsGoneTabs) {
  SketchWindow b;
  auto& s = b.s();
  const auto first = s.tabs.front().id;
  ASSERT_TRUE(sk::host(s, b.top_session()).has_value());
  s.sketches.steps.at(first).undo.push_back(sk::Step{"Line", 1, std::nullopt});
  s.sketches.steps.at(first).base = 99;
  s.sketches.relations_shown.insert(first);
  auto next = b.top_session();
  next.editor.revision = 7;
  ASSERT_TRUE(sk::host(s, std::move(next)).has_value());
  const auto& steps = s.sketches.steps.at(first);
  EXPECT_TRUE(steps.undo.empty());
  EXPECT_EQ(steps.base, 7u);
  EXPECT_FALSE(steps.hold);
  EXPECT_FALSE(s.sketches.relations_shown.contains(first));
  EXPECT_EQ(s.sketches.sessions.at(first).editor.revision, 7u);

  // A tab that went away without its entries being dropped loses them at the next host.
  const auto second = b.add_tab();
  ASSERT_TRUE(sk::host(s, b.top_session()).has_value());
  s.tabs.erase(s.tabs.begin());
  s.front = 0;
  ASSERT_TRUE(sk::host(s, b.top_session()).has_value());
  EXPECT_EQ(s.sketches.sessions.size(), 1u);
  EXPECT_TRUE(s.sketches.sessions.contains(second));
  EXPECT_EQ(s.sketches.steps.size(), 1u);
  EXPECT_TRUE(s.sketches.steps.contains(second));
  // Closing a tab drops its session, history and relation listing at once.
  s.sketches.relations_shown.insert(second);
  b.add_tab();
  s.close_tab(0);
  EXPECT_TRUE(s.sketches.sessions.empty());
  EXPECT_TRUE(s.sketches.steps.empty());
  EXPECT_TRUE(s.sketches.relations_shown.empty());
}

TEST(SketchHost, DrawnOnlyInSketchModeOnceAStepIsRecorded) {
  SketchWindow b;
  auto& s = b.s();
  const auto id = s.tabs.front().id;
  EXPECT_EQ(sk::drawn(s, id), std::nullopt);
  ASSERT_TRUE(sk::host(s, b.top_session()).has_value());
  s.tabs[0].mode = document::Mode::Sketch;
  EXPECT_EQ(sk::drawn(s, id), std::nullopt);  // open but untouched
  s.sketches.steps.at(id).base = 12;
  s.sketches.steps.at(id).redo.push_back(sk::Step{"Line", 1, std::nullopt});
  EXPECT_EQ(sk::drawn(s, id), 12u);
  EXPECT_EQ(s.seams.sketch.drawn_sketch(s, id), 12u);
  s.tabs[0].mode = document::Mode::Part;
  EXPECT_EQ(sk::drawn(s, id), std::nullopt);  // the entry remains, but the tab left Sketch mode
  EXPECT_EQ(sk::drawn(s, document::DocId::next()), std::nullopt);
}

TEST(SketchHost, AFrontIndexPastTheTabsIsAnInternalError) {
  SketchWindow b;
  auto& s = b.s();
  s.front = 3;
  EXPECT_THROW(static_cast<void>(sk::session(s)), base::InternalError);
  EXPECT_THROW(static_cast<void>(sk::session_mut(s)), base::InternalError);
  // No tabs at all: simply none.
  tarnel_fe::state::AppState empty;
  EXPECT_EQ(sk::session(empty), nullptr);
}

// ---- framing ----

TEST(SketchFrame, StandardDatumFaceAndCornerFramings) {
  SketchWindow b;
  auto& s = b.s();
  const Part& part = b.part();
  struct Row {
    fk::Placement placement;
    std::string name;
    std::array<float, 3> normal;
    std::array<float, 3> up;
  };
  const Row rows[] = {
      {StandardPlane::placement(1), "Top plane", {0, 0, 1}, {0, 1, 0}},
      {StandardPlane::placement(0), "Front plane", {0, -1, 0}, {0, 0, 1}},
      {StandardPlane::placement(2), "Right plane", {1, 0, 0}, {0, 0, 1}},
      {fk::Placement::Datum{b.shelf}, "Shelf", {0, 0, 1}, {0, 1, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto session = *SketchSession::start(part, row.placement);
    const auto framed = sk::frame(s, part, session);
    ASSERT_TRUE(framed.has_value());
    EXPECT_EQ(framed->name, row.name);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(framed->normal[k], row.normal[k], 1e-6);
      EXPECT_NEAR(framed->up[k], row.up[k], 1e-6);
    }
  }
  // A datum's framing stands on its plane; a corner's is named after what it lies parallel to.
  const auto shelf = *sk::frame(s, part, *SketchSession::start(part, fk::Placement::Datum{b.shelf}));
  EXPECT_NEAR(shelf.origin[2], 25.0f, 1e-5);
  const Item corner_item = b.vertex_at({40, 30, 10});
  const auto* vertex = std::get_if<Item::Pick>(&corner_item.value);
  ASSERT_NE(vertex, nullptr);
  const auto& ref = std::get<ombric_core::selection::Pick::Vertex>(vertex->pick.value).vertex;
  const auto corner = sk::frame(s, part, *SketchSession::start(part, fk::Placement::Vertex{ref, b.shelf}));
  ASSERT_TRUE(corner.has_value());
  EXPECT_EQ(corner->name, "a plane through a corner, parallel to Shelf");
  EXPECT_NEAR(corner->origin[2], 10.0f, 1e-5);
  // A face is named by its pick label.
  const Item face = b.top_face();
  const auto on_face = sk::frame(s, part, *SketchSession::start(part, *sk::placement_of(s, face)));
  ASSERT_TRUE(on_face.has_value());
  EXPECT_EQ(on_face->name, tarnel_fe::state::design::pick_label(s, face));
  EXPECT_NEAR(on_face->normal[2], 1.0f, 1e-6);
}

TEST(SketchFrame, UpIsTheUnitScreenUpOfAViewAlongAnyNormal) {
  // Against the camera's geometry: up is a unit vector across the normal, in the vertical plane through it,
  // pointing upward (or toward +y for a view straight down).
  SketchWindow b;
  std::mt19937 random(228);
  std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
  for (int i = 0; i < 200; ++i) {
    const ombric_sketch::plane::Vec3 n{coordinate(random), coordinate(random), coordinate(random)};
    const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (length < 0.05) continue;
    const auto plane = ombric_sketch::plane::SketchPlane::new_({1, 2, 3}, n, {1, 0, 0});
    if (!plane) continue;
    const auto framed = sk::frame_of(b.s(), b.part(), fk::Placement::Datum{b.shelf}, *plane);
    ASSERT_TRUE(framed.has_value());
    const auto& u = framed->up;
    const auto& m = framed->normal;
    EXPECT_NEAR(std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]), 1.0, 1e-5);
    EXPECT_NEAR(std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]), 1.0, 1e-5);
    EXPECT_NEAR(u[0] * m[0] + u[1] * m[1] + u[2] * m[2], 0.0, 1e-5);
    // (up × normal) has no vertical part: up, the normal and the z axis share a plane.
    EXPECT_NEAR(u[0] * m[1] - u[1] * m[0], 0.0, 1e-5);
    EXPECT_GE(u[2], -1e-6);
    EXPECT_EQ(framed->origin, (std::array<float, 3>{1, 2, 3}));
  }
}

// ---- shown sketches ----

TEST(SketchShown, ASketchAnExtrudeUsesIsShownOnlyWhenShownOnPurpose) {
  SketchWindow b;
  Part part = b.part();
  EXPECT_EQ(sk::shown_sketches(part), std::vector<std::uint64_t>{});
  const std::uint64_t loose =
      part.add_sketch("Loose", command_support::rectangle(0, 0, 5, 5), StandardPlane::placement(0));
  EXPECT_EQ(sk::shown_sketches(part), std::vector<std::uint64_t>{loose});
  const std::pair<std::uint64_t, bool> flags[] = {{b.block_sketch, true}, {loose, false}, {b.shelf, true}};
  ASSERT_TRUE(part.set_visible_many(flags).has_value());
  // The datum is no sketch, whatever its flag.
  EXPECT_EQ(sk::shown_sketches(part), std::vector<std::uint64_t>{b.block_sketch});
}

// ---- axis words ----

TEST(SketchAxes, NextDirectionSkipsWhatMeasuresNothing) {
  using C = ombric_sketch::model::Constraint;
  auto editor = ombric_sketch::editor::Editor::new_();
  const auto a = editor.sketch.add_point(0, 0);
  const auto flat = editor.sketch.add_point(10, 0);
  const auto upright = editor.sketch.add_point(0, 4);
  const auto slant = editor.sketch.add_point(3, 4);
  const auto same = editor.sketch.add_point(0, 0);
  using Words = std::optional<std::pair<std::string_view, std::string_view>>;
  struct Row {
    C dimension;
    Words words;
  };
  const Row rows[] = {
      {C::HorizontalDistance{a, flat, 10}, Words{{"horizontal", "aligned"}}},
      {C::Distance{a, flat, 10}, Words{{"aligned", "horizontal"}}},
      {C::VerticalDistance{a, flat, 0}, Words{{"vertical", "aligned"}}},
      {C::Distance{a, upright, 4}, Words{{"aligned", "vertical"}}},
      {C::HorizontalDistance{a, upright, 0}, Words{{"horizontal", "vertical"}}},
      {C::VerticalDistance{a, slant, 4}, Words{{"vertical", "aligned"}}},
      {C::HorizontalDistance{a, slant, 3}, Words{{"horizontal", "vertical"}}},
      {C::Distance{a, same, 0}, std::nullopt},
      {C::Distance{0, flat, 10}, Words{{"aligned", "horizontal"}}},  // the origin is a point of every sketch
      {C::Distance{a, 999, 1}, std::nullopt},
      {C::Length{1, 5}, std::nullopt},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    ombric_sketch::editor::host::DimensionEntry entry;
    entry.dimension = rows[i].dimension;
    EXPECT_EQ(sk::axes(editor, entry), rows[i].words);
  }
}

// ---- starting and re-opening ----

TEST(SketchStart, WhereTheFirstPickThatCarriesASketchPutsIt) {
  struct Row {
    std::string what;
    std::vector<std::string> picks;  // "vertex", "shelf", "sketch", "front", "extrude"
    std::string name;
    float origin_z;
  };
  const Row rows[] = {
      {"nothing picked", {}, "Top plane", 0},
      {"the datum alone", {"shelf"}, "Shelf", 25},
      {"a vertex and the datum", {"vertex", "shelf"}, "a plane through a corner, parallel to Shelf", 10},
      {"a sketch alone", {"sketch"}, "Top plane", 0},
      {"an extrude, then a standard plane", {"extrude", "front"}, "Front plane", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SketchWindow b;
    auto& s = b.s();
    for (const std::string& pick : row.picks) {
      if (pick == "vertex") s.tabs[0].selection.push_back(b.vertex_at({40, 30, 10}));
      if (pick == "shelf") s.tabs[0].selection.push_back(b.shelf_item());
      if (pick == "sketch") s.tabs[0].selection.push_back(Item{Item::Sketch{b.block_sketch}});
      if (pick == "extrude") s.tabs[0].selection.push_back(Item{Item::Feature{b.block}});
      if (pick == "front")
        s.tabs[0].selection.push_back(Item{Item::Plane{PlaneItem{PlaneItem::Standard{StandardPlane::Front}}}});
    }
    // Through the command flow, as the Sketch verb enters it.
    tarnel_fe::state::command::enter_sketch(s);
    const auto& doc = s.tabs[0];
    EXPECT_EQ(doc.mode, document::Mode::Sketch);
    EXPECT_EQ(doc.sketch_plane.name, row.name);
    EXPECT_NEAR(doc.sketch_plane.origin[2], row.origin_z, 1e-5);
    EXPECT_TRUE(doc.selection.empty());
    ASSERT_NE(sk::session(s), nullptr);
    EXPECT_EQ(sk::session(s)->feature, std::nullopt);
  }
}

TEST(SketchStart, FlatFacesOnlyAndCurvedFacesPassedOver) {
  SketchWindow b;
  auto& s = b.s();
  EXPECT_TRUE(sk::flat_face(s, b.top_face()));
  EXPECT_TRUE(sk::flat_face(s, b.shelf_item()));
  const Item front{Item::Plane{PlaneItem{PlaneItem::Standard{StandardPlane::Front}}}};
  EXPECT_FALSE(sk::flat_face(s, front));  // taken by placement_of, but not a face
  EXPECT_TRUE(sk::placement_of(s, front).has_value());
  EXPECT_FALSE(sk::flat_face(s, Item{Item::Sketch{b.block_sketch}}));
  EXPECT_FALSE(sk::flat_face(s, Item{Item::Feature{b.block}}));  // an extrude makes no plane
  EXPECT_FALSE(sk::flat_face(s, b.vertex_at({0, 0, 0})));

  // A cylinder: its two caps carry a sketch, its side does not and is passed over when starting.
  Part disc = Part::new_();
  ombric_sketch::model::Sketch circle;
  circle.add_circle(0, 0, 6);
  const auto drawn = disc.add_sketch("", circle, StandardPlane::placement(1));
  const auto& built = disc.rebuild();
  std::vector<ombric_part::region::RegionKey> regions;
  for (const auto& r : built.back().regions) regions.push_back(r.key);
  disc.add("", fk::FeatureKind::Extrude{drawn, regions, 8.0, fk::Mode::NewBody});
  disc.rebuild();
  disc.undo.clear();
  auto engine = std::make_shared<tarnel_fe::state::command::Engine>();
  sk::install(*engine);
  OverlayWindow w(std::move(disc), std::move(engine), true);
  const auto& solid = (*w.part().results.back().bodies)[0];
  std::vector<Item> curved;
  std::size_t flat = 0;
  for (std::size_t f = 0; f < solid.faces.size(); ++f) {
    const Item face = command_support::face_item(*w.part().face_ref(0, f));
    if (sk::flat_face(w.s, face)) {
      ++flat;
    } else {
      curved.push_back(face);
    }
  }
  EXPECT_EQ(flat, 2u);
  ASSERT_FALSE(curved.empty());
  w.s.tabs[0].selection = {curved.front()};
  const auto started = sk::start(w.s);
  ASSERT_TRUE(started.has_value());
  ASSERT_TRUE(started->has_value());
  EXPECT_EQ((*started)->name, "Top plane");
}

TEST(SketchStart, NoDesignNoStart) {
  SketchWindow b;
  tarnel_fe::state::AppState bare;
  bare.tabs.push_back(document::Document::new_("Demo", b.s().tabs.front().model));
  EXPECT_FALSE(sk::start(bare).has_value());
  EXPECT_FALSE(sk::edit(bare, b.block_sketch));
  EXPECT_FALSE(sk::placement_of(bare, Item{Item::Feature{b.block}}).has_value());
}

TEST(SketchEdit, ReopensASketchFeatureAndNothingForAMissingId) {
  SketchWindow b;
  auto& s = b.s();
  EXPECT_FALSE(sk::edit(s, 4242));
  EXPECT_TRUE(s.notices.empty());
  EXPECT_FALSE(s.flash_prompt.has_value());
  EXPECT_EQ(s.tabs[0].mode, document::Mode::Part);

  s.sketches.finished = sk::Finished{s.tabs[0].id, b.block_sketch, 3};
  s.tabs[0].selection = {b.top_face()};
  // Through the command flow's seam.
  s.seams.command.engine->sketch_edit(s, b.block_sketch);
  const auto& doc = s.tabs[0];
  EXPECT_EQ(doc.mode, document::Mode::Sketch);
  EXPECT_EQ(doc.sketch, std::optional<std::size_t>{0});
  EXPECT_EQ(doc.sketch_plane.name, "Top plane");
  EXPECT_TRUE(doc.selection.empty());
  EXPECT_FALSE(s.sketches.finished);
  ASSERT_NE(sk::session(s), nullptr);
  EXPECT_EQ(sk::session(s)->feature, b.block_sketch);
  EXPECT_EQ(sk::session(s)->editor.sketch.entities.size(), 4u);
  EXPECT_EQ(sk::session(s)->opened_revision, sk::session(s)->editor.revision);

  // A feature that is no sketch opens nothing and says why.
  s.tabs[0].mode = document::Mode::Part;
  EXPECT_FALSE(sk::edit(s, b.block));
  EXPECT_EQ(s.flash_prompt.value_or(""), "feature #" + std::to_string(b.block) + " is not a sketch");
}

TEST(SketchEdit, TheOpenSketchSaysWhyItDoesNotSolve) {
  SketchWindow b;
  auto& s = b.s();
  EXPECT_EQ(sk::open_unsolved(s), std::nullopt);  // no sketch open
  ASSERT_TRUE(b.w->part().set_param("width", "40 mm").has_value());
  ASSERT_TRUE(sk::edit(s, b.block_sketch));
  auto* open = sk::session_mut(s);
  ASSERT_NE(open, nullptr);
  // An unnamed sketch is called as the navigator calls it.
  EXPECT_EQ(sk::open_unsolved(s), "Sketch 1 doesn't solve as it is stored");
  const auto line = open->editor.sketch.entities.ids.front();
  const auto length = *open->editor.sketch.add_constraint(ombric_sketch::model::Constraint::Length{line, 40});
  open->editor.sketch.expressions.insert(length, "width + spare");
  EXPECT_EQ(sk::open_unsolved(s), "Sketch 1 doesn't solve at width = 40\u00a0mm");
  // A new sketch by the name the document holds for it.
  s.tabs[0].new_sketch_name = "Bracket";
  s.tabs[0].sketch.reset();
  EXPECT_EQ(sk::open_unsolved(s), "Bracket doesn't solve at width = 40\u00a0mm");
  s.tabs[0].mode = document::Mode::Part;
  EXPECT_EQ(sk::open_unsolved(s), std::nullopt);
}

TEST(SketchCorner, PicksOfTheThroughACornerSetup) {
  SketchWindow b;
  auto& s = b.s();
  auto& doc = s.tabs[0];
  const Item corner = b.vertex_at({40, 30, 10});
  const Item other = b.vertex_at({0, 0, 10});
  const Item extrude{Item::Feature{b.block}};
  const Item front{Item::Plane{PlaneItem{PlaneItem::Standard{StandardPlane::Front}}}};
  // Without a corner only a corner belongs to the setup.
  EXPECT_TRUE(sk::takes_through_corner(s, corner));
  EXPECT_FALSE(sk::takes_through_corner(s, b.shelf_item()));
  EXPECT_EQ(sk::corner_prompt(s), std::nullopt);
  EXPECT_FALSE(sk::through_corner(s, b.shelf_item()));
  EXPECT_TRUE(doc.selection.empty());

  EXPECT_FALSE(sk::through_corner(s, corner));
  EXPECT_EQ(doc.selection, std::vector<Item>{corner});
  EXPECT_EQ(sk::corner_prompt(s),
            "Sketch through the corner \u00b7 pick the datum plane or sketch it lies parallel to, or a face to sketch "
            "on \u00b7 esc Cancel");
  // A second corner replaces the first.
  EXPECT_FALSE(sk::through_corner(s, other));
  EXPECT_EQ(doc.selection, std::vector<Item>{other});
  // With a corner: planes and sketches belong, faces and standard planes do not.
  EXPECT_TRUE(sk::takes_through_corner(s, b.shelf_item()));
  EXPECT_TRUE(sk::takes_through_corner(s, Item{Item::Sketch{b.block_sketch}}));
  EXPECT_TRUE(sk::takes_through_corner(s, extrude));  // no placement of its own
  EXPECT_FALSE(sk::takes_through_corner(s, b.top_face()));
  EXPECT_FALSE(sk::takes_through_corner(s, front));

  // Done waits while only the corner is picked and the Sketch command is armed.
  EXPECT_EQ(sk::corner_ask(s), std::nullopt);
  doc.armed = document::Armed{};
  doc.armed->command = "Sketch";
  EXPECT_EQ(sk::corner_ask(s), "Pick the datum plane or sketch the sketch through the corner lies parallel to");
  EXPECT_EQ(s.seams.command.engine->corner_ask(s), sk::corner_ask(s));

  // Something that makes no plane is refused by its label.
  EXPECT_FALSE(sk::through_corner(s, extrude));
  EXPECT_EQ(doc.selection, std::vector<Item>{other});
  const std::string said = s.notices.empty() ? s.flash_prompt.value_or("") : s.notices.back().text;
  EXPECT_EQ(said, tarnel_fe::state::design::pick_label(s, extrude).value_or("?") + std::string(kNotAPlaneTail));
  // The datum completes the setup.
  EXPECT_TRUE(sk::through_corner(s, b.shelf_item()));
  EXPECT_EQ(doc.selection, (std::vector<Item>{other, b.shelf_item()}));
  // Started: through that corner, parallel to the datum.
  doc.armed.reset();
  const auto started = sk::start(s);
  ASSERT_TRUE(started && started->has_value());
  EXPECT_EQ((*started)->name, "a plane through a corner, parallel to Shelf");
  EXPECT_NEAR((*started)->origin[2], 10.0f, 1e-5);
}

// While Sketch waits for a plane, the dispatcher hands picks to the corner setup or starts on the plane picked.
TEST(SketchCorner, PicksWhileSketchWaitsForAPlaneGoThroughTheDispatcher) {
  namespace ac = tarnel_fe::state::action;
  namespace command = tarnel_fe::state::command;
  const auto said = [](tarnel_fe::state::AppState& s) {
    return s.notices.empty() ? s.flash_prompt.value_or("") : s.notices.back().text;
  };
  {
    SketchWindow b;
    auto& s = b.s();
    const Item corner = b.vertex_at({40, 30, 10});
    const Item extrude{Item::Feature{b.block}};
    // Not armed: a corner is a plain pick.
    b.w->run(ac::Select{corner});
    EXPECT_EQ(s.tabs[0].selection, std::vector<Item>{corner});
    s.tabs[0].selection.clear();
    command::start_verb(s, "Sketch");
    ASSERT_TRUE(command::picking_plane(s));
    // The corner replaces the picks; a second one replaces it.
    b.w->run(ac::AddSelect{b.vertex_at({0, 0, 10})});
    b.w->run(ac::ToggleSelect{corner});
    EXPECT_EQ(s.tabs[0].selection, std::vector<Item>{corner});
    EXPECT_EQ(s.seams.sketch.corner_prompt(s), sk::corner_prompt(s));
    // Something that makes no plane is refused and leaves the corner.
    b.w->run(ac::Select{extrude});
    EXPECT_EQ(said(s), tarnel_fe::state::design::pick_label(s, extrude).value_or("?") + std::string(kNotAPlaneTail));
    EXPECT_EQ(s.tabs[0].selection, std::vector<Item>{corner});
    EXPECT_EQ(s.tabs[0].mode, document::Mode::Part);
    // The datum starts the sketch through the corner, parallel to it, and clears the refusal.
    b.w->run(ac::Select{b.shelf_item()});
    EXPECT_EQ(s.tabs[0].mode, document::Mode::Sketch);
    EXPECT_FALSE(s.tabs[0].armed);
    EXPECT_TRUE(s.tabs[0].selection.empty());
    EXPECT_TRUE(s.notices.empty());
    EXPECT_EQ(s.tabs[0].sketch_plane.name, "a plane through a corner, parallel to Shelf");
    EXPECT_NEAR(s.tabs[0].sketch_plane.origin[2], 10.0f, 1e-5);
    ASSERT_NE(sk::session(s), nullptr);
  }
  struct Case {
    std::string what;
    std::function<Item(SketchWindow&)> pick;
    bool starts;
    std::string plane;
  };
  const std::vector<Case> cases = {
      {"flat face", [](SketchWindow& b) { return b.top_face(); }, true, ""},
      {"datum", [](SketchWindow& b) { return b.shelf_item(); }, true, "Shelf"},
      {"standard plane",
       [](SketchWindow&) { return Item{Item::Plane{PlaneItem{PlaneItem::Standard{StandardPlane::Front}}}}; }, true,
       "Front plane"},
      {"extrude", [](SketchWindow& b) { return Item{Item::Feature{b.block}}; }, false, ""},
      {"finished sketch", [](SketchWindow& b) { return Item{Item::Sketch{b.block_sketch}}; }, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SketchWindow b;
    auto& s = b.s();
    command::start_verb(s, "Sketch");
    const Item item = c.pick(b);
    b.w->run(ac::Select{item});
    EXPECT_EQ(s.tabs[0].mode, c.starts ? document::Mode::Sketch : document::Mode::Part);
    if (!c.starts) {
      // Not a plane: a plain pick, and Sketch still waits.
      EXPECT_EQ(s.tabs[0].selection, std::vector<Item>{item});
      EXPECT_TRUE(command::picking_plane(s));
      continue;
    }
    ASSERT_NE(sk::session(s), nullptr);
    const std::string plane = c.plane.empty() ? tarnel_fe::state::design::pick_label(s, item).value_or("?") : c.plane;
    EXPECT_EQ(s.tabs[0].sketch_plane.name, plane);
  }
  // An edge corner: the sketch passes through the edge, parallel to the datum.
  for (const double height : {10.0, 0.0}) {
    SCOPED_TRACE(height);
    SketchWindow b;
    auto& s = b.s();
    std::optional<Item> edge;
    const auto& solid = b.body();
    for (std::size_t e = 0; e < solid.edges.size() && !edge; ++e) {
      const auto& at = solid.edges[e];
      if (near(solid.vertex(at.v0).z, height) && near(solid.vertex(at.v1).z, height))
        edge = command_support::edge_item(*b.part().edge_ref(0, e));
    }
    ASSERT_TRUE(edge);
    command::start_verb(s, "Sketch");
    b.w->run(ac::Select{*edge});
    EXPECT_EQ(s.tabs[0].selection, std::vector<Item>{*edge});
    b.w->run(ac::Select{b.shelf_item()});
    ASSERT_EQ(s.tabs[0].mode, document::Mode::Sketch);
    EXPECT_EQ(s.tabs[0].sketch_plane.name, "a plane through a corner, parallel to Shelf");
    EXPECT_NEAR(s.tabs[0].sketch_plane.origin[2], static_cast<float>(height), 1e-5);
    EXPECT_NEAR(s.tabs[0].sketch_plane.normal[2], 1.0f, 1e-6);
  }
  // Clearing the picks while Sketch waits drops the corner and the setup's notices.
  SketchWindow b;
  auto& s = b.s();
  command::start_verb(s, "Sketch");
  b.w->run(ac::Select{b.vertex_at({40, 30, 10})});
  b.w->run(ac::Select{Item{Item::Feature{b.block}}});
  ASSERT_FALSE(s.notices.empty());
  b.w->run(ac::ClearSelection{});
  EXPECT_TRUE(s.tabs[0].selection.empty());
  EXPECT_TRUE(s.notices.empty());
  EXPECT_TRUE(command::picking_plane(s));
}

}  // namespace sketch_sessions_test
