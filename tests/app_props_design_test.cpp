// The design panel over a kernel design (a 40 × 30 × 10 box with its four vertical edges filleted r 5): the
// cache and what rebuilds it, the shared builders (colours, popups, measurement rows), the face, edge and
// body panels read as values, and display-mesh reads that never leave the mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "ombric_core/scene.hpp"
#include "ombric_part/part.hpp"
#include "support/command_part.hpp"
#include "support/panel_reads.hpp"
#include "support/design_script.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/facts.hpp"
#include "tarnel_fe/props/design.hpp"
#include "tarnel_fe/props/expr.hpp"
#include "tarnel_fe/props/subjects.hpp"
#include "tarnel_fe/state.hpp"

namespace tarnel_fe::design_panel_testing {

namespace dp = props::design;
namespace ac = state::action;
namespace sel = ombric_core::selection;
namespace fk = ombric_part::feature;
using props::Panel;
using props::Row;
using sel::item::Item;
using panel_reads::kv_rows;
using panel_reads::kvs;
using panel_reads::section;

// A window whose front tab holds the part through a design engine.
struct Rig {
  state::AppState s = state::AppState::new_();
  command_support::FilletedBox box;
  props::Mem mem;

  explicit Rig(std::function<void(ombric_part::part::Part&)> change = {}) {
    s.tabs.clear();
    s.tabs.push_back(state::document::Document::new_("Case", model::Model{}));
    s.front = 0;
    if (change) {
      change(box.part);
      box.part.rebuild();
    }
    install(box.part);
  }
  void install(ombric_part::part::Part part) {
    auto script = std::make_shared<testing::DesignScript>();
    s.designs[s.tabs[0].id] = std::make_shared<engine::design::DesignDoc>(
        engine::design::DesignDoc::unstarted(std::move(part), testing::design_services(script)));
  }
  engine::design::DesignDoc& design() { return *s.designs.begin()->second; }
  const ombric_part::part::Part& part() { return design().part(); }
  fk::BodyKey key() { return part().results.back().body_keys.at(0); }
  std::optional<Panel> pick(Item item) {
    s.tabs[0].selection = {std::move(item)};
    return dp::panel(s, mem);
  }
};

const Row::Swatches& swatches(const Panel& p) {
  return std::get<Row::Swatches>(section(p, "appearance")->rows.at(0).kind);
}

// A display mesh with one patch for the face: a 40 × 10 rectangle in z = 0, a triangle with an index past
// the vertices and a range that runs past the triangles.
std::shared_ptr<const ombric_core::scene::Scene> flat_scene(const fk::FaceRef& face, std::size_t body) {
  ombric_core::scene::Scene scene;
  auto& m = scene.mesh;
  m.positions = {{0, 0, 0}, {40, 0, 0}, {40, 10, 0}, {0, 10, 0}, {500, 500, 500}};
  m.triangles = {{0, 1, 2}, {0, 2, 3}, {0, 2, 99}};
  ombric_part::display::FacePatch patch;
  patch.face = face;
  patch.body = body;
  patch.first = 0;
  patch.end = 7;
  m.faces = {patch};
  return std::make_shared<const ombric_core::scene::Scene>(std::move(scene));
}

std::optional<std::size_t> cylinder_face(const cadkernel::topo::Solid& solid) {
  for (std::size_t f = 0; f < solid.faces.size(); ++f)
    if (solid.faces[f].surface.as<cadkernel::geom::surface::Surface::Cylinder>()) return f;
  return std::nullopt;
}

// ---- the cache ----

TEST(DesignPanel, CachedUntilItsKeyChanges) {
  Rig rig;
  const Item top = rig.box.top_face();
  auto p = rig.pick(top);
  ASSERT_TRUE(p);
  EXPECT_TRUE(section(*p, "face"));
  ASSERT_TRUE(rig.mem.design_panel);
  // Marked in the cache: an unchanged frame hands the kept copy out without building.
  rig.mem.design_panel->second.subject.title = "kept";
  EXPECT_EQ(rig.pick(top)->subject.title, "kept");
  // A new display mesh, a health change, an undo step or new result bodies: built again.
  const std::function<void()> changes[] = {
      [&] { rig.design().scene_revision += 1; },
      [&] { rig.design().health_revision += 1; },
      [&] { rig.s.undo_stack.push_back({}); },
      [&] { rig.design().doc.part.revision += 1; },
      [&] {
        auto& last = rig.design().doc.part.results.back();
        last.bodies = ombric_part::part::Bodies::of(std::vector<cadkernel::topo::Solid>(last.bodies->begin(), last.bodies->end()));
      },
  };
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    rig.mem.design_panel->second.subject.title = "kept";
    changes[i]();
    // The undo step only matters to a just-finished sketch.
    if (i == 2) continue;
    EXPECT_NE(rig.pick(top)->subject.title, "kept") << i;
  }
  // Two items: none, the cache as it was.
  rig.mem.design_panel->second.subject.title = "kept";
  rig.s.tabs[0].selection = {top, rig.box.top_edge(0)};
  EXPECT_FALSE(dp::panel(rig.s, rig.mem));
  EXPECT_EQ(rig.mem.design_panel->second.subject.title, "kept");
  // A vertex gives nothing either; a standard plane neither.
  EXPECT_FALSE(rig.pick(Item{Item::Plane{sel::item::PlaneItem{sel::item::PlaneItem::Standard{}}}}));
  // Through the dispatch the face shows its design panel.
  rig.s.tabs[0].selection = {top};
  EXPECT_TRUE(section(props::subjects::subject(rig.s, rig.mem), "face"));
}

// ---- the shared builders ----

TEST(DesignPanel, ColoursPopupsAndReadouts) {
  const auto list = dp::colours();
  EXPECT_EQ(list.size(), 29u);
  for (std::size_t i = 0; i < list.size(); ++i)
    for (std::size_t j = i + 1; j < list.size(); ++j) EXPECT_FALSE(list[i].second == list[j].second) << i << " " << j;
  EXPECT_EQ(list.front().first, "Steel");
  EXPECT_EQ(list[6].first, "White");
  EXPECT_EQ(list.back().first, "Copper look");

  const auto custom = [](std::optional<std::size_t> chosen) {
    return std::get<Row::Menu>(dp::popup("Make", {"a", "b", "c"}, chosen, {}).kind).shown;
  };
  EXPECT_EQ(custom(std::nullopt), "Custom");
  EXPECT_EQ(custom(3), "Custom");
  EXPECT_EQ(custom(1), "b");

  ombric_part::measure::Measurement m;
  using K = ombric_part::measure::RowKind;
  m.rows = {{"Volume", 12500, K::Volume}, {"Length", 0.003, K::Length}, {"Gap", 0, K::Length},
            {"Area", 1234.56, K::Area},   {"Mass", 9.87, K::Mass},       {"Angle", std::numbers::pi / 2, K::Angle}};
  static constexpr std::string_view kLabels[] = {"Volume", "Length", "Gap", "Area", "Mass", "Angle", "Nothing"};
  std::vector<std::string> got;
  for (const auto& r : dp::rows(m, kLabels, "mm")) {
    const auto& kv = std::get<Row::Kv>(r.kind);
    got.push_back(kv.key + "=" + kv.value + "[" + kv.unit.value_or("") + "]");
  }
  EXPECT_EQ(got, (std::vector<std::string>{"Volume=12.5[cm³]", "Length=0.003[mm]", "Gap=0[mm]", "Area=1,234.6[mm²]",
                                           "Mass=9.9[g]", "Angle=90°[]"}));
  static constexpr std::string_view kVolume[] = {"Volume"};
  EXPECT_EQ(std::get<Row::Kv>(dp::rows(m, kVolume, "cm").at(0).kind).value, "12,500");
  const double two[] = {10, 40.126};
  EXPECT_EQ(std::get<Row::Kv>(dp::dims(two, "mm").kind).value, "10 × 40.13");
  const Panel gone = dp::lost("m-part", "Lid");
  EXPECT_EQ(gone.subject.hint, "Not in the model after the last rebuild");
  EXPECT_EQ(gone.subject.chip, (std::pair{props::fields::ChipKind::Error, std::string("Lost")}));
  EXPECT_TRUE(gone.alarm);
  EXPECT_TRUE(gone.sections.empty());
}

// ---- faces and edges ----

TEST(DesignPanel, FacePanels) {
  Rig rig;
  const Item top = rig.box.top_face();
  const auto ref = std::get<sel::Pick::Face>(std::get<Item::Pick>(top.value).pick.value).face;
  rig.design().scene = flat_scene(ref, 0);
  Panel p = *rig.pick(top);
  EXPECT_EQ(p.subject.hint, "**S** sketches on it");
  EXPECT_EQ(p.icon, "i36-plane");
  const auto face = kvs(section(p, "face"));
  ASSERT_EQ(face.size(), 3u);
  EXPECT_EQ(face[0], "Kind=Planar");
  EXPECT_EQ(face[2], "Normal=+Z");
  // The top of the box less its four rounded corners; the size from the display mesh, Z dropped.
  const double area = 40.0 * 30.0 - (4 - std::numbers::pi) * 25.0;
  EXPECT_EQ(kvs(section(p, "measure")),
            (std::vector<std::string>{"Area=" + props::expr::grouped(1, area) + "[mm²]", "Size=10 × 40[mm]"}));
  const auto& colour = swatches(p);
  EXPECT_EQ(colour.chosen, 0u);
  EXPECT_EQ(colour.swatches[0].name, "Default");
  EXPECT_EQ(colour.acts[0], props::Act::app(ac::SetFaceColour{ref, std::nullopt}));
  EXPECT_EQ(colour.acts[1], props::Act::app(ac::SetFaceColour{ref, ac::Rgba{0xB4, 0xB9, 0xBE, 255}}));

  // A rounded corner: cylindrical, its normal varies, no size row.
  const auto corner = cylinder_face(rig.box.body());
  ASSERT_TRUE(corner);
  p = *rig.pick(command_support::face_item(*rig.part().face_ref(0, *corner)));
  EXPECT_EQ(kvs(section(p, "face"))[0], "Kind=Cylindrical");
  EXPECT_EQ(kvs(section(p, "face"))[2], "Normal=Varies");
  EXPECT_EQ(p.subject.hint, "**L** rounds its edges");
  for (const auto& row : kvs(section(p, "measure"))) EXPECT_FALSE(row.starts_with("Size")) << row;

  // A face of its own colour selects its swatch; a face that no longer resolves is lost.
  Rig coloured([&](ombric_part::part::Part& part) {
    ASSERT_TRUE(part.set_face_color(ref, ombric_part::part::Rgb{0xF4, 0xF4, 0xF1}));
  });
  EXPECT_EQ(swatches(*coloured.pick(top)).chosen, 7u);
  const Item gone = command_support::face_item(fk::FaceRef{ref.feature, 987654, std::nullopt});
  p = *rig.pick(gone);
  EXPECT_EQ(p.subject.chip, (std::pair{props::fields::ChipKind::Error, std::string("Lost")}));
  EXPECT_EQ(p.icon, "i36-plane");
}

TEST(DesignPanel, EdgePanels) {
  Rig rig;
  std::optional<Panel> arc, line;
  for (std::size_t i = 0; i < rig.box.edges_at(10).size(); ++i) {
    const Item edge = rig.box.top_edge(i);
    auto p = rig.pick(edge);
    ASSERT_TRUE(p);
    const auto rows = kvs(section(*p, "edge"));
    if (rows.at(0) == "Kind=Arc") arc = *p;
    if (rows.at(0) == "Kind=Line") line = *p;
  }
  ASSERT_TRUE(arc && line);
  EXPECT_EQ(kvs(section(*arc, "edge"))[2], "Diameter=10[mm]");
  EXPECT_EQ(kvs(section(*arc, "edge"))[1], "Length=" + props::expr::grouped(2, 2.5 * std::numbers::pi) + "[mm]");
  for (const auto& row : kvs(section(*line, "edge"))) EXPECT_FALSE(row.starts_with("Diameter")) << row;
  EXPECT_EQ(line->subject.hint, "**L** rounds it · **C** chamfers it");
  EXPECT_EQ(line->icon, "i02-line");
  // An edge the model no longer has.
  const fk::FaceRef nowhere{rig.box.box, 424242, std::nullopt};
  const fk::EdgeRef lost{{nowhere, fk::FaceRef{rig.box.box, 434343, std::nullopt}}, std::nullopt};
  const Panel p = *rig.pick(command_support::edge_item(lost));
  EXPECT_EQ(p.subject.title, rig.part().edge_label(lost));
  EXPECT_EQ(p.subject.chip, (std::pair{props::fields::ChipKind::Error, std::string("Lost")}));
  EXPECT_EQ(p.icon, "i02-line");
}

// ---- bodies ----

TEST(DesignPanel, BodyPanels) {
  Rig rig;
  const fk::BodyKey key = rig.key();
  Panel p = *rig.pick(Item{Item::Body{key}});
  EXPECT_EQ(p.subject.hint, "Part of Case · **Y** hides it");
  EXPECT_FALSE(p.subject.chip);
  EXPECT_EQ(swatches(p).chosen, 0u);
  EXPECT_EQ(swatches(p).swatches[0].name, "Steel");
  EXPECT_EQ(swatches(p).acts[6], props::Act::app(ac::SetPart{key, ac::PartSet{ac::PartSet::Colour{ombric_part::part::Rgb{0xF4, 0xF4, 0xF1}}}}));
  // Made by the sketch, the extrude and the fillet, in design order.
  const auto* made = section(p, "made by");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->count, 3u);
  const auto& items = std::get<Row::List>(made->rows.at(0).kind).items;
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].act, props::Act::app(ac::Select{Item{Item::Sketch{rig.box.sketch}}}));
  EXPECT_EQ(items[1].act, props::Act::app(ac::Select{Item{Item::Feature{rig.box.box}}}));
  EXPECT_EQ(items[2].act, props::Act::app(ac::Select{Item{Item::Feature{rig.box.fillet}}}));
  // Volume alone without a material; no display mesh, no size.
  const double volume = 40.0 * 30.0 * 10.0 - (4 - std::numbers::pi) * 25.0 * 10.0;
  EXPECT_EQ(kvs(section(p, "measure")), std::vector<std::string>{"Volume=" + props::expr::grouped(1, volume / 1000) + "[cm³]"});

  // Named, in PLA, coloured white, hidden, machined.
  Rig named([](ombric_part::part::Part& part) {
    const auto k = part.results.back().body_keys.at(0);
    ASSERT_TRUE(part.set_part_name(k, "Shell"));
    ASSERT_TRUE(part.set_part_material(k, ombric_part::parts::Material{"PLA", 0.00124}));
    ASSERT_TRUE(part.set_body_color(k, ombric_part::part::Rgb{0xF4, 0xF4, 0xF1}));
    ASSERT_TRUE(part.set_bodies_visible(std::vector<std::pair<fk::BodyKey, bool>>{{k, false}}));
    ASSERT_TRUE(part.edit_part(k, [](ombric_part::parts::PartRecord& r) { r.make = ombric_part::parts::Make::Machine; }));
  });
  p = *named.pick(Item{Item::Body{key}});
  EXPECT_EQ(p.subject.title, "Shell");
  EXPECT_EQ(p.subject.hint, "Part of Case · **Y** shows it");
  EXPECT_EQ(p.subject.chip, (std::pair{props::fields::ChipKind::Plain, std::string("Hidden")}));
  EXPECT_EQ(swatches(p).chosen, 6u);
  const auto* record = section(p, "part");
  ASSERT_TRUE(record);
  ASSERT_EQ(record->rows.size(), 3u);
  EXPECT_EQ(std::get<Row::Name>(record->rows[0].kind).name, "Shell");
  const auto& material = std::get<Row::Menu>(record->rows[1].kind);
  EXPECT_EQ(material.chosen, 0u);
  EXPECT_EQ(material.shown, "PLA 1.24 g/cm³");
  EXPECT_EQ(material.options.size(), 14u);
  EXPECT_EQ(material.acts[13], props::Act::app(ac::SetPart{key, ac::PartSet{ac::PartSet::Material{std::nullopt}}}));
  EXPECT_EQ(std::get<Row::Menu>(record->rows[2].kind).shown, "Machine");
  const auto measure = kvs(section(p, "measure"));
  ASSERT_EQ(measure.size(), 2u);
  EXPECT_TRUE(measure[1].starts_with("Mass=")) << measure[1];

  // A material not in the table reads "Custom"; "Steel" in a centimetre design sends 7.85 g/cm³ as stored.
  Rig odd([](ombric_part::part::Part& part) {
    const auto k = part.results.back().body_keys.at(0);
    ASSERT_TRUE(part.set_part_name(k, "Shell"));
    ASSERT_TRUE(part.set_part_material(k, ombric_part::parts::Material{"Unobtainium", 0.01}));
  });
  const Panel unknown = *odd.pick(Item{Item::Body{key}});
  EXPECT_FALSE(std::get<Row::Menu>(section(unknown, "part")->rows[1].kind).chosen);
  EXPECT_EQ(std::get<Row::Menu>(section(unknown, "part")->rows[1].kind).options.size(), 14u);
  Rig cm([](ombric_part::part::Part& part) {
    part.state.meta.units = fk::LengthUnit::Centimeter;
    ASSERT_TRUE(part.set_part_name(part.results.back().body_keys.at(0), "Shell"));
  });
  const Panel in_cm = *cm.pick(Item{Item::Body{key}});
  const auto& steel = std::get<Row::Menu>(section(in_cm, "part")->rows[1].kind);
  EXPECT_EQ(steel.chosen, 13u);
  const auto& sent = std::get<props::Act::App>(steel.acts[9].what).actions.at(0);
  const auto* set = ac::get_if<ac::SetPart>(&sent);
  ASSERT_TRUE(set);
  EXPECT_NEAR(std::get<ac::PartSet::Material>(set->change.kind).material->density, 7.85, 1e-12);

  // A body not in the last result: lost.
  p = *rig.pick(Item{Item::Body{fk::BodyKey{999, 0}}});
  EXPECT_EQ(p.subject.chip, (std::pair{props::fields::ChipKind::Error, std::string("Lost")}));
  EXPECT_EQ(p.icon, "m-part");
}

// ---- finished sketches and regions ----

TEST(DesignPanel, SketchAndRegionPanels) {
  Rig rig;
  const std::uint64_t s = rig.box.sketch;
  const Item sketch{Item::Sketch{s}};
  auto p = rig.pick(sketch);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->icon, "i01-sketch");
  EXPECT_EQ(p->subject.hint, "**⏎** edits it · **E** extrudes it · **⇧E** cuts it");
  ASSERT_TRUE(section(*p, "sketch"));
  EXPECT_EQ(kvs(section(*p, "sketch")).size(), 2u);
  // Just finished with nothing done since: the extrude hint first; any new undo step ends that.
  rig.s.sketches.finished = sketch::Finished{rig.s.tabs[0].id, s, rig.s.undo_stack.size()};
  EXPECT_EQ(rig.pick(sketch)->subject.hint, "**⏎** or **E** extrudes it · **⇧E** cuts it");
  rig.s.undo_stack.push_back({});
  EXPECT_EQ(rig.pick(sketch)->subject.hint, "**⏎** edits it · **E** extrudes it · **⇧E** cuts it");
  // A region of it: its pick label is the title when the design can name it.
  const auto region = rig.pick(rig.box.region(s));
  if (region) {
    EXPECT_EQ(region->subject.hint, "**⏎** or **E** extrudes it · **⇧E** cuts it");
    EXPECT_EQ(region->sections.size(), 1u);
  }

  // A sketch of points only: holes at each point.
  Rig points([](ombric_part::part::Part& part) {
    ombric_sketch::model::Sketch dots;
    dots.add_point(5, 5);
    dots.add_point(15, 5);
    part.add_sketch("Dots", dots, ombric_core::form::StandardPlane::placement(1));
  });
  const std::uint64_t dots = points.part().state.features[points.part().state.features.size() - 1].id;
  p = points.pick(Item{Item::Sketch{dots}});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->subject.hint, "**⏎** edits it · **H** drills a hole at each point");

  // A suppressed sketch wears "Suppressed" over its own chip.
  Rig off([](ombric_part::part::Part& part) {
    ombric_sketch::model::Sketch lone = command_support::rectangle(50, 0, 60, 10);
    const auto id = part.add_sketch("Lone", lone, ombric_core::form::StandardPlane::placement(1));
    ASSERT_TRUE(part.set_suppressed(id, true));
  });
  const std::uint64_t lone = off.part().state.features[off.part().state.features.size() - 1].id;
  off.design().facts = engine::facts::Facts::of(off.part());
  p = off.pick(Item{Item::Sketch{lone}});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->subject.chip, (std::pair{props::fields::ChipKind::Plain, std::string("Suppressed")}));
}

// The Size rows' mesh reads on random meshes with broken triangles and ranges, against a brute-force box.
TEST(DesignPanel, BodySizeReadsOnlyTheMesh) {
  Rig rig;
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> coord(-20, 20);
  for (int round = 0; round < 20; ++round) {
    ombric_core::scene::Scene scene;
    auto& m = scene.mesh;
    for (int i = 0; i < 30; ++i) m.positions.push_back({coord(rng), coord(rng), coord(rng)});
    std::uniform_int_distribution<std::uint32_t> index(0, 34);
    for (int t = 0; t < 40; ++t) m.triangles.push_back({index(rng), index(rng), index(rng)});
    ombric_part::display::FacePatch patch;
    patch.body = 0;
    patch.first = 10;
    patch.end = 60;
    m.faces = {patch};
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (std::size_t t = 10; t < m.triangles.size(); ++t) {
      const auto& tri = m.triangles[t];
      if (tri[0] >= 30 || tri[1] >= 30 || tri[2] >= 30) continue;
      for (const auto v : tri) {
        const auto& p = m.positions[v];
        const double c[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], c[k]), hi[k] = std::max(hi[k], c[k]);
      }
    }
    rig.design().scene = std::make_shared<const ombric_core::scene::Scene>(std::move(scene));
    rig.design().scene_revision += 1;
    const Panel p = *rig.pick(Item{Item::Body{rig.key()}});
    const double extents[] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
    EXPECT_EQ(kvs(section(p, "measure")).at(0), "Size=" + std::get<Row::Kv>(dp::dims(extents, "mm").kind).value + "[mm]");
  }
}

}  // namespace tarnel_fe::design_panel_testing
