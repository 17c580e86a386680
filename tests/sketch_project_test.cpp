// Geometry brought into a sketch without drawing, sent as the window sends it: model edges and faces
// projected into the open sketch (also as a dimension's item), another sketch's curve copied, why Project
// cannot run, a finished sketch's gaps closed as one window step, and its open ends shown.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ombric_core/form.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "support/command_part.hpp"
#include "support/overlay_window.hpp"
#include "support/sketch_tab.hpp"
#include "tarnel_fe/sketch/finish.hpp"
#include "tarnel_fe/sketch/install.hpp"
#include "tarnel_fe/sketch/project.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/command.hpp"

namespace sketch_project_test {

namespace sk = tarnel_fe::sketch;
namespace ac = tarnel_fe::state::action;
namespace fk = ombric_part::feature;
using cadkernel::math::Vec3;
using command_support::near;
using ombric_part::part::Part;
using ombric_sketch::editor::Selection;
using ombric_sketch::model::Sketch;
using tarnel_fe::testing::OverlayWindow;
using tarnel_fe::testing::SketchTab;

std::string said(SketchTab& t) { return t.note().empty() ? t.last_notice() : t.note(); }

// A 40 × 30 × 10 block, and a sketch on the Top plane open beside it.
struct Beside {
  Part part = Part::new_();
  std::uint64_t block = 0;
  std::unique_ptr<SketchTab> t;
  explicit Beside(bool other_sketch = false) {
    block = command_support::add_block(part, 0, 0, 40, 30, 10).second;
    if (other_sketch) {
      part.add_sketch("Holes", command_support::rectangle(60, 0, 70, 10), ombric_core::form::StandardPlane::placement(1));
      part.rebuild();
    }
    t = std::make_unique<SketchTab>(fk::LengthUnit::Millimeter, part);
  }
  const cadkernel::topo::Solid& body() const { return (*part.results.back().bodies)[0]; }
  fk::EdgeRef top_edge(std::size_t i) const {
    return *part.edge_ref(0, command_support::edges_where(body(), [](Vec3 p) { return near(p.z, 10); })[i]);
  }
  fk::FaceRef top_face() const {
    const auto& solid = body();
    for (std::size_t f = 0; f < solid.faces.size(); ++f) {
      bool top = true;
      for (const auto& loop : solid.faces[f].loops)
        for (const auto& co : loop) {
          const auto& edge = solid.edges[co.edge];
          top = top && near(edge.curve.eval(0.5 * (edge.t0 + edge.t1)).z, 10);
        }
      if (top) return *part.face_ref(0, f);
    }
    return {};
  }
};

std::size_t linked_construction(const Sketch& s) {
  std::size_t n = 0;
  for (const auto& [id, e] : s.entities) n += s.linked.contains(id) && s.construction.contains(id) ? 1 : 0;
  return n;
}

TEST(SketchProject, AnEdgeOrAFaceComesInAsLinkedConstructionInOneStep) {
  Beside b;
  auto& t = *b.t;
  EXPECT_EQ(sk::project_reason(t.s()), std::nullopt);
  t.s().run(ac::SketchProject{b.top_edge(0)});
  EXPECT_EQ(t.note(),
            "1 curve projected as construction, linked to the model \u00b7 Q makes it real \u00b7 click another edge or "
            "face, or \u23ce");
  EXPECT_EQ(linked_construction(t.sketch()), 1u);
  EXPECT_EQ(t.steps().back(), "Project");
  // The same edge again is refused in the tool's words.
  const auto steps = t.steps().size();
  t.s().run(ac::SketchProject{b.top_edge(0)});
  EXPECT_EQ(said(t).rfind("Project \u00b7 ", 0), 0u) << said(t);
  EXPECT_EQ(t.steps().size(), steps);
  // A face brings its outline: four edges.
  Beside c;
  c.t->s().run(ac::SketchProject{c.top_face()});
  EXPECT_EQ(c.t->note(),
            "4 curves projected as construction, linked to the model \u00b7 Q makes them real \u00b7 click another edge "
            "or face, or \u23ce");
  EXPECT_EQ(linked_construction(c.t->sketch()), 4u);
}

TEST(SketchProject, WithDimensionArmedTheEdgeBecomesTheDimensionsNextItem) {
  Beside b;
  auto& t = *b.t;
  std::uint64_t point = 0, other = 0;
  t.change([&](Sketch& s) {
    point = s.add_point(5, 5);
    other = s.add_point(8, 5);
  });
  t.arm("Dimension");
  t.editor().selection = {Selection::point(point)};
  t.s().run(ac::SketchProject{b.top_edge(0)});
  ASSERT_EQ(t.editor().selection.size(), 2u) << said(t);
  EXPECT_EQ(t.editor().selection[0], Selection::point(point));
  EXPECT_TRUE(t.editor().selection[1].is_entity());
  EXPECT_TRUE(t.sketch().linked.contains(t.editor().selection[1].id));
  EXPECT_EQ(t.note(), "Model edge picked, linked as a reference line \u00b7 click where the dimension goes, or pick a second item");
  // With two items picked already the picks start again with the edge alone.
  t.arm("Dimension");
  t.editor().selection = {Selection::point(point), Selection::point(other)};
  t.s().run(ac::SketchProject{b.top_edge(1)});
  ASSERT_EQ(t.editor().selection.size(), 1u) << said(t);
  EXPECT_TRUE(t.editor().selection[0].is_entity());
}

TEST(SketchProject, NothingToProjectFromDimsProject) {
  SketchTab fresh;
  EXPECT_EQ(sk::project_reason(fresh.s()), std::string(sk::NO_SOLID));
  ASSERT_TRUE(fresh.s().seams.sketch.sketch_facts);
  EXPECT_EQ(fresh.s().seams.sketch.sketch_facts(fresh.s())->project, std::string(sk::NO_SOLID));
  // Another sketch's curves are something to project from.
  Beside b(true);
  EXPECT_EQ(sk::project_reason(b.t->s()), std::nullopt);
}

TEST(SketchProject, AnotherSketchsCurveIsCopiedAsFixedConstruction) {
  Beside b(true);
  auto& t = *b.t;
  ASSERT_FALSE(t.session().others.empty());
  const auto before = t.sketch().entities.size();
  t.s().run(ac::SketchCopy{0});
  EXPECT_EQ(t.note(),
            "Copied from Holes as construction, fixed \u00b7 it won't follow Holes's changes \u00b7 Q makes it real \u00b7 "
            "click another, or \u23ce");
  EXPECT_EQ(t.sketch().entities.size(), before + 1);
  EXPECT_EQ(t.steps().back(), "Project");
  // The same curve again is refused in the tool's words.
  t.s().run(ac::SketchCopy{0});
  EXPECT_EQ(said(t).rfind("Project \u00b7 ", 0), 0u) << said(t);
}

// A finished "Sketch 1" stored as given, in a window with sketch mode installed.
struct Finished {
  std::unique_ptr<OverlayWindow> w;
  std::uint64_t sketch = 0;
  explicit Finished(Sketch stored) {
    Part part = Part::new_();
    sketch = part.add_sketch("Sketch 1", std::move(stored), ombric_core::form::StandardPlane::placement(1));
    part.rebuild();
    part.undo.clear();
    auto engine = std::make_shared<tarnel_fe::state::command::Engine>();
    sk::install(*engine);
    w = std::make_unique<OverlayWindow>(std::move(part), std::move(engine), true);
    sk::install(w->s.seams);
  }
  const Sketch& stored() {
    const auto& part = w->part();
    return *part.state.features[*part.state.find(sketch)].kind.as<fk::FeatureKind::Sketch>()->sketch;
  }
};

TEST(SketchCloseGaps, AGapClosesAsOneWindowStepAndAClosedSketchChangesNothing) {
  // A rectangle whose last corner misses by a hair.
  Sketch gap;
  gap.add_line(0, 0, 40, 0);
  gap.add_line(40, 0, 40, 30);
  gap.add_line(40, 30, 0, 30);
  gap.add_line(0, 30, 0, 0.0005);
  Finished d(gap);
  const std::string text = d.w->part().design_text();
  ASSERT_EQ(sk::regions_in(d.stored()), 0u);
  d.w->run(ac::SketchCloseGaps{d.sketch});
  ASSERT_EQ(d.w->s.undo_stack.size(), 1u) << d.w->note() << " / " << d.w->last_notice();
  EXPECT_EQ(d.w->s.undo_stack.back().label, "Close gaps 'Sketch 1'");
  EXPECT_EQ(sk::regions_in(d.stored()), 1u);
  EXPECT_TRUE(d.w->note().ends_with(" \u00b7 \u2318Z undoes")) << d.w->note();
  // No sketch was left open.
  EXPECT_EQ(d.w->doc().mode, tarnel_fe::state::document::Mode::Part);
  // Again: nothing left to close, no step, and the note still says what the editor did.
  const std::string closed = d.w->part().design_text();
  d.w->run(ac::SketchCloseGaps{d.sketch});
  EXPECT_EQ(d.w->s.undo_stack.size(), 1u);
  EXPECT_EQ(d.w->part().design_text(), closed);
  EXPECT_TRUE(d.w->note().ends_with(" \u00b7 \u2318Z undoes")) << d.w->note();
  // One window undo gives the design back as it was.
  d.w->run(ac::Undo{});
  EXPECT_EQ(d.w->part().design_text(), text);
}

TEST(SketchCloseGaps, ShowOpenEndsReopensTheSketchWithItsEndsMarked) {
  Sketch open;
  open.add_line(0, 0, 40, 0);
  open.add_line(40, 0, 40, 30);
  Finished d(open);
  d.w->run(ac::SketchOpenEnds{d.sketch});
  ASSERT_NE(sk::session(d.w->s), nullptr) << d.w->note();
  EXPECT_TRUE(sk::session(d.w->s)->editor.show_open_ends);
  EXPECT_TRUE(d.w->note().ends_with(" \u00b7 Close gaps is in More (/) \u00b7 \u23ce Done")) << d.w->note();
}

}  // namespace sketch_project_test
