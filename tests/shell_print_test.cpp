// The print check of a part tab: up directions and one check per direction, overhangs on the bed dropped and
// reworded, wording, the Print slots (Down face, Overhangs, Next issue) and laying a part on a face.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "cadkernel/integrate.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "ombric_core/export.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/refs.hpp"
#include "support/overlay_window.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/analysis.hpp"

namespace shell_print_test {

namespace analysis = tarnel_fe::state::analysis;
namespace document = tarnel_fe::state::document;
namespace fk = ombric_part::feature;
namespace pc = ombric_part::print_check;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using ombric_part::part::Part;
using tarnel_fe::testing::OverlayWindow;

Solid print_box(Vec3 lo, Vec3 hi) { return *cadkernel::ops::primitives::make_box(lo, hi); }

// A pillar standing on the bed with three arms sticking out at different heights: four faces look down, the
// pillar's foot on the bed. The arms' undersides are 3, 4 and 5 units² (times `s`²).
Solid comb(double s = 1.0, Vec3 at = {}) {
  using cadkernel::ops::boolean::union_;
  const auto b = [&](Vec3 lo, Vec3 hi) { return print_box(at + lo * s, at + hi * s); };
  Solid out = *union_(b({0, 0, 0}, {1, 1, 10}), b({1, 0, 3}, {4, 1, 4}));
  out = *union_(out, b({-4, 0, 6}, {0, 1, 7}));
  return *union_(out, b({0, 1, 8}, {1, 6, 9}));
}

Part print_part(std::vector<Solid> bodies, fk::LengthUnit unit = fk::LengthUnit::Millimeter) {
  return tarnel_fe::testing::imported_part("Comb", std::move(bodies), unit);
}

struct PrintWindow : OverlayWindow {
  explicit PrintWindow(Part part)
      : OverlayWindow(std::move(part), std::make_shared<tarnel_fe::state::command::Engine>(), true) {
    doc().print.on = true;
  }
  std::span<const Solid> solids() { return *part().results.back().bodies; }
};

std::size_t body_of(const Part& part, const fk::FaceRef& face) {
  return ombric_part::refs::resolve_face(*part.results.back().bodies, face)->body;
}

std::vector<pc::PrintIssue> issues_of(const analysis::PrintIssues& found) {
  if (const auto* why = std::get_if<std::string>(&found)) ADD_FAILURE() << *why;
  return std::holds_alternative<std::string>(found) ? std::vector<pc::PrintIssue>{} : std::get<0>(found);
}
std::vector<pc::PrintIssue> issues_of(const std::expected<std::vector<pc::PrintIssue>, std::string>& found) {
  if (!found) ADD_FAILURE() << found.error();
  return found.value_or(std::vector<pc::PrintIssue>{});
}

// The faces of solid `body` whose plane's outward normal is `normal`, in face order.
std::vector<fk::FaceRef> faces_facing(const Part& part, std::size_t body, Vec3 normal) {
  std::vector<fk::FaceRef> out;
  const auto& solids = *part.results.back().bodies;
  for (std::size_t f = 0; f < solids[body].faces.size(); ++f) {
    const auto ref = part.face_ref(body, f);
    if (!ref) continue;
    const auto plane = ombric_part::refs::face_plane(solids, *ref);
    if (plane && plane->normal.x * normal.x + plane->normal.y * normal.y + plane->normal.z * normal.z > 0.999) {
      out.push_back(*ref);
    }
  }
  return out;
}

pc::PrintIssue overhang_of(std::vector<fk::FaceRef> faces) {
  return pc::PrintIssue{"as the part said", std::move(faces), {}, pc::PrintIssueKind::Overhang};
}

document::Item face_item(const fk::FaceRef& face) {
  return document::Item{document::Item::Pick{ombric_core::selection::Pick::Face{face}}};
}

TEST(PrintBed, OverhangFacesOnTheBedAreDroppedAndTheRestReworded) {
  PrintWindow w(print_part({comb()}));
  const analysis::Ups ups = analysis::ups(w.part());
  ASSERT_EQ(ups, (analysis::Ups{{0, {0, 0, 1}}}));
  auto down = faces_facing(w.part(), 0, {0, 0, -1});
  ASSERT_EQ(down.size(), 4u);
  // Three arms off the bed: their undersides, 3 + 4 + 5.
  const auto three = analysis::off_its_bed(w.part(), ups, overhang_of(down));
  ASSERT_TRUE(three);
  EXPECT_EQ(three->faces.size(), 3u);
  EXPECT_EQ(three->message,
            "3 faces of Comb overhang flatter than 30\u00b0 from horizontal (12 mm\u00b2) and will need support; "
            "chamfer under it or turn the part");
  // Only the foot: the issue vanishes; other kinds pass as they are.
  const auto foot = std::ranges::find_if(down, [&](const fk::FaceRef& f) {
    const auto found = ombric_part::refs::resolve_face(w.solids(), f);
    return ombric_part::print_check::corners(w.solids()[0], found->index)[0].z == 0.0;
  });
  ASSERT_NE(foot, down.end());
  EXPECT_FALSE(analysis::off_its_bed(w.part(), ups, overhang_of({*foot})));
  auto thin = overhang_of({*foot});
  thin.kind = pc::PrintIssueKind::ThinWall;
  EXPECT_EQ(analysis::off_its_bed(w.part(), ups, thin)->message, "as the part said");
  // Turned over, the foot is no longer the lowest: with up −Z the bed is the top, and every underside is kept.
  const auto turned = analysis::off_its_bed(w.part(), {{0, {0, 0, -1}}}, overhang_of(down));
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->faces.size(), 4u);
  // A face that names nothing is kept and adds no area.
  fk::FaceRef lost{999, 1, std::nullopt};
  const auto kept = analysis::off_its_bed(w.part(), ups, overhang_of({lost, *foot}));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->faces, (std::vector<fk::FaceRef>{lost}));
  EXPECT_NE(kept->message.find("(0 mm\u00b2)"), std::string::npos);
}

TEST(PrintBed, AreaInSquareMillimetresRoundedHalfAway) {
  // A cm design whose one arm has an underside of 0.5 × 0.25 cm = 12.5 mm².
  using cadkernel::ops::boolean::union_;
  PrintWindow w(print_part({*union_(print_box({0, 0, 0}, {1, 1, 10}), print_box({1, 0, 3}, {1.5, 0.25, 4}))},
                           fk::LengthUnit::Centimeter));
  const auto ups = analysis::ups(w.part());
  const auto arm = analysis::off_its_bed(w.part(), ups, overhang_of(faces_facing(w.part(), 0, {0, 0, -1})));
  ASSERT_TRUE(arm);
  EXPECT_EQ(arm->message,
            "a face of Comb overhangs flatter than 30\u00b0 from horizontal (13 mm\u00b2) and will need support; "
            "chamfer under it or turn the part");
}

TEST(PrintWords, BackquotesGoAndTheDiameterSignIsTheOneWeShow) {
  const Part part = Part::new_();
  pc::PrintIssue issue{"`Hole 1` of \u00d86 sags; drill \u00d86 `later`", {}, {}, pc::PrintIssueKind::SaggingHole};
  EXPECT_EQ(analysis::in_words(part, issue).message, "Hole 1 of \u23006 sags; drill \u23006 later");
}

TEST(PrintCheck, PartsThatPrintTheSameWayUpShareOneRun) {
  // Two combs in one import, the second 20 to the right.
  PrintWindow w(print_part({comb(), comb(1.0, {20, 0, 0})}));
  const Part& part = w.part();
  const auto by_z = issues_of(part.check_for_printing(pc::PrintOptions{}));
  // No up list (a design without parts) and one shared direction: one run with +Z.
  EXPECT_EQ(issues_of(analysis::print_check(part, {})).size(), by_z.size());
  const double t = 0.0001;  // dot = cos t > 0.999999
  const auto shared = issues_of(analysis::print_check(part, {{0, {0, 0, 1}}, {1, {std::sin(t), 0, std::cos(t)}}}));
  ASSERT_EQ(shared.size(), by_z.size());
  for (std::size_t i = 0; i < shared.size(); ++i) EXPECT_EQ(shared[i].faces, by_z[i].faces);

  // The second comb upside down: each run keeps the faces of its own parts only.
  pc::PrintOptions flipped;
  flipped.build_direction = {0, 0, -1};
  const auto by_down = issues_of(part.check_for_printing(flipped));
  const auto apart = issues_of(analysis::print_check(part, {{0, {0, 0, 1}}, {1, {0, 0, -1}}}));
  std::multiset<std::size_t> want_z, want_down, got_z, got_down;
  std::size_t want_issues = 0;
  for (const auto& [list, body, into] : {std::tuple{&by_z, 0u, &want_z}, std::tuple{&by_down, 1u, &want_down}}) {
    for (const auto& issue : *list) {
      bool any = false;
      for (const auto& f : issue.faces) {
        if (body_of(part, f) == body) into->insert(body), any = true;
      }
      want_issues += any ? 1 : 0;
    }
  }
  for (const auto& issue : apart) {
    ASSERT_FALSE(issue.faces.empty());
    const std::size_t body = body_of(part, issue.faces[0]);
    for (const auto& f : issue.faces) {
      EXPECT_EQ(body_of(part, f), body);
      (body == 0 ? got_z : got_down).insert(body);
    }
  }
  EXPECT_EQ(apart.size(), want_issues);
  EXPECT_EQ(got_z, want_z);
  EXPECT_EQ(got_down, want_down);
  EXPECT_EQ(got_z.size(), 3u);
  // Upside down, comb 1's arms stand on it; the run for −Z had comb 0's faces too, and those are gone.
  EXPECT_LT(got_down.size() + got_z.size(),
            [&] {
              std::size_t n = 0;
              for (const auto* list : {&by_z, &by_down}) {
                for (const auto& issue : *list) n += issue.faces.size();
              }
              return n;
            }());
}

TEST(PrintSlots, NextIssueWalksTheIssuesAndSelectsTheirFaces) {
  PrintWindow w(print_part({comb()}));
  const auto down = faces_facing(w.part(), 0, {0, 0, -1});
  ASSERT_GE(down.size(), 3u);
  std::vector<pc::PrintIssue> three;
  for (std::size_t i = 0; i < 3; ++i) {
    three.push_back(pc::PrintIssue{"issue " + std::to_string(i + 1), {down[i]}, {}, pc::PrintIssueKind::ThinWall});
  }
  analysis::found(w.s)->print_issues = three;
  for (std::size_t press : {1u, 2u, 3u, 1u}) {
    analysis::overlay_slot(w.s, "Next issue");
    EXPECT_EQ(w.note(), std::to_string(press) + " of 3 \u00b7 issue " + std::to_string(press));
    EXPECT_EQ(w.doc().selection, (std::vector<document::Item>{face_item(down[press - 1])}));
  }
  // Nothing to walk: a sentence or an empty list.
  for (const analysis::PrintIssues& none : {analysis::PrintIssues{std::string("the up direction is zero")},
                                           analysis::PrintIssues{std::vector<pc::PrintIssue>{}}}) {
    analysis::found(w.s)->print_issues = none;
    w.s.flash_prompt.reset();
    analysis::overlay_slot(w.s, "Next issue");
    EXPECT_EQ(w.note(), "Nothing to fix \u00b7 it prints as it is");
  }
  // Any other name does nothing while Print is on.
  const auto before = w.doc().selection;
  analysis::overlay_slot(w.s, "Measure");
  EXPECT_EQ(w.doc().selection, before);
  EXPECT_FALSE(analysis::inspecting(w.s));
}

TEST(PrintSlots, TheDesignsOwnIssuesAreWordedAndKept) {
  PrintWindow w(print_part({comb()}));
  const auto issues = issues_of(analysis::print_issues(w.s));
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].message,
            "3 faces of Comb overhang flatter than 30\u00b0 from horizontal (12 mm\u00b2) and will need support; "
            "chamfer under it or turn the part");
  ASSERT_TRUE(analysis::found(w.s)->print_issues);
  analysis::overlay_slot(w.s, "Next issue");
  EXPECT_EQ(w.note().rfind("1 of 1 \u00b7 3 faces of Comb", 0), 0u) << w.note();
}

TEST(PrintSlots, OverhangsTurnTheViewOverAndSayWhenNothingOverhangs) {
  PrintWindow flat(print_part({print_box({0, 0, 0}, {4, 4, 2})}));
  ASSERT_TRUE(flat.design().scene);
  analysis::overlay_slot(flat.s, "Overhangs");
  EXPECT_TRUE(flat.doc().print.overhangs);
  EXPECT_TRUE(analysis::overlay_on(flat.s, "Overhangs"));
  EXPECT_EQ(flat.note(), "Nothing overhangs: no face needs support");
  flat.s.flash_prompt.reset();
  analysis::overlay_slot(flat.s, "Overhangs");
  EXPECT_FALSE(flat.doc().print.overhangs);
  EXPECT_EQ(flat.note(), "");

  PrintWindow w(print_part({comb()}));
  const auto faces = analysis::overhangs(w.s);
  ASSERT_TRUE(std::holds_alternative<std::vector<std::size_t>>(faces));
  EXPECT_EQ(std::get<0>(faces).size(), 3u);  // the foot is on the bed
  analysis::overlay_slot(w.s, "Overhangs");
  EXPECT_EQ(w.note(), "");
}

TEST(PrintDownFace, FlatFacesLayThePartAndOthersAreRefused) {
  cadkernel::math::Frame frame;
  frame.o = {20, 0, 0};
  PrintWindow w(print_part({comb(), *cadkernel::ops::primitives::make_cylinder(frame, 2, 5)}));
  const auto parts = w.part().parts();
  ASSERT_EQ(parts.size(), 2u);
  // No face picked: the pick is armed.
  analysis::overlay_slot(w.s, "Down face");
  EXPECT_TRUE(analysis::picking_down_face(w.s));
  EXPECT_EQ(w.note(), "Down face \u00b7 click the flat face a part prints on \u00b7 esc stops");

  // The cylinder's side: refused, taken out of the selection, armed again.
  std::optional<fk::FaceRef> side;
  for (std::size_t f = 0; f < w.solids()[1].faces.size() && !side; ++f) {
    const auto ref = w.part().face_ref(1, f);
    if (ref && !ombric_part::refs::face_plane(w.solids(), *ref)) side = ref;
  }
  ASSERT_TRUE(side);
  const auto end_face = faces_facing(w.part(), 0, {1, 0, 0});
  ASSERT_FALSE(end_face.empty());
  w.doc().print.down_face = false;
  w.doc().selection = {face_item(end_face[0]), face_item(*side)};
  const std::size_t steps = w.part().undo.size();
  analysis::overlay_slot(w.s, "Down face");
  EXPECT_EQ(w.doc().selection, (std::vector<document::Item>{face_item(end_face[0])}));
  EXPECT_TRUE(analysis::picking_down_face(w.s));
  const std::string label = tarnel_fe::state::design::pick_label(w.s, face_item(*side)).value_or("");
  EXPECT_EQ(w.note(), "Down face \u00b7 " + label + " isn't flat \u00b7 a part lies on a flat face \u00b7 click a flat face");
  EXPECT_EQ(w.part().undo.size(), steps);

  // A viewport pick of a flat face while armed: the selection is that face and the comb lies on it.
  w.run(tarnel_fe::state::action::Select{face_item(end_face[0])});
  EXPECT_FALSE(analysis::picking_down_face(w.s));
  EXPECT_TRUE(analysis::print_on(w.s));
  EXPECT_EQ(w.doc().selection, (std::vector<document::Item>{face_item(end_face[0])}));
  EXPECT_EQ(w.part().undo.size(), steps + 1);
  const auto up = ombric_core::export_::print_up(w.part(), parts[0].key);
  EXPECT_NEAR(up.x, -1, 1e-12);
  EXPECT_NEAR(up.z, 0, 1e-12);

  // A reference whose point is no number changes nothing.
  auto odd = end_face[0];
  odd.hint = Vec3{std::numeric_limits<double>::quiet_NaN(), 0, 0};
  analysis::lay_on(w.s, odd);
  EXPECT_EQ(w.part().undo.size(), steps + 1);
}

TEST(ShownScene, ShadedOncePerKeyAndPlainWhileSketching) {
  PrintWindow w(print_part({comb()}));
  w.doc().print.on = false;
  const auto plain = w.design().scene;
  ASSERT_TRUE(plain);
  EXPECT_EQ(analysis::shown_scene(w.s), plain);

  // Draft analysis: shaded once, handed out again for the same key, made anew for another angle.
  analysis::open_inspect(w.s, "Draft analysis");
  const auto drafted = analysis::shown_scene(w.s);
  ASSERT_TRUE(drafted);
  EXPECT_NE(drafted, plain);
  EXPECT_NE(drafted->corner_colours, plain->corner_colours);
  EXPECT_EQ(analysis::shown_scene(w.s), drafted);
  analysis::set_draft_deg(w.s, 5);
  const auto steeper = analysis::shown_scene(w.s);
  EXPECT_NE(steeper, drafted);
  EXPECT_EQ(analysis::shown_scene(w.s), steeper);
  // While sketching the draft shading gives way.
  w.doc().mode = document::Mode::Sketch;
  EXPECT_EQ(analysis::shown_scene(w.s), plain);
  w.doc().mode = document::Mode::Part;

  // The print check's overhang view: its own shaded scene, kept.
  analysis::overlay_done(w.s);
  w.doc().print.on = true;
  EXPECT_EQ(analysis::shown_scene(w.s), plain);
  analysis::overlay_slot(w.s, "Overhangs");
  const auto overhanging = analysis::shown_scene(w.s);
  EXPECT_NE(overhanging, plain);
  EXPECT_NE(overhanging, steeper);
  EXPECT_EQ(analysis::shown_scene(w.s), overhanging);

  OverlayWindow none;
  none.s.designs.clear();
  EXPECT_FALSE(analysis::shown_scene(none.s));
}

}  // namespace shell_print_test
