// The starter designs: the shared builders, each starter rebuilt against volumes worked out by hand from
// its sizes, its parameters, scopes, colours and records, the failure of a step, and its design text read
// back.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/panic.hpp"
#include "cadkernel/integrate.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/measure.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/region.hpp"
#include "ombric_part/starters.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/solver.hpp"
#include "starters/steps.hpp"

namespace ombric_part::starter_tests {
namespace {

using feature::BodyKey;
using ombric_sketch::model::Constraint;
using ombric_sketch::model::Sketch;
using starters::Vec2;
constexpr double PI = std::numbers::pi;

// ---- helpers --------------------------------------------------------------------------------------------

std::uint64_t feature_named(const part::Part& p, std::string_view name) {
  // The search stops at the first feature with this name, so it is meant for designs whose feature
  // names differ.
  for (std::size_t i = 0; i < p.state.features.size(); ++i) {
    if (p.state.features[i].name == name) return p.state.features[i].id;
  }
  // The function returns a value, so it cannot use a fatal gtest assertion. The failure is
  // recorded and the test goes on with id 0.
  ADD_FAILURE() << "no feature named " << name;
  return 0;
}

// Rebuilt, with every feature built well.
void rebuild_cleanly(part::Part& p) {
  const auto& results = p.rebuild();
  // Results and features are paired by index below, so their counts must agree before the loop. A
  // fatal assertion in a helper leaves the helper and not the test, so the caller still runs on
  // after a mismatch.
  ASSERT_EQ(results.size(), p.state.features.size());
  for (std::size_t i = 0; i < results.size(); ++i) {
    EXPECT_FALSE(results[i].error.has_value())
        << p.state.features[i].name << ": " << (results[i].error ? results[i].error->message : "");
  }
}

// Integrates over the solid itself, so no mesh tolerance enters the figure. The reference point is
// the origin, which does not matter for a volume. A missing body records a failure and gives 0.0,
// so the calling test carries on.
double volume_of(const part::Part& p, BodyKey key) {
  const auto* body = p.part_body(key);
  if (body == nullptr) {
    ADD_FAILURE() << "no body " << key.display();
    return 0.0;
  }
  return cadkernel::integrate::solid_integrals_about(*body, {}).volume;
}

// The tolerance scales with the expected volume: for the shelf board, 647860.938 at 1e-6 allows
// about 0.65 mm³ either way. The wanted volume must be positive, since it also sets the width of
// the band.
void expect_volume(const part::Part& p, BodyKey key, double want, double relative = 1e-6) {
  EXPECT_NEAR(volume_of(p, key), want, want * relative) << "body " << key.display();
}

// The z range of the body's vertices.
std::pair<double, double> z_range(const part::Part& p, BodyKey key) {
  const auto* body = p.part_body(key);
  // Starting from an inverted infinite range lets the first vertex set both ends. A missing body
  // returns that range unchanged, which cannot equal a finite range a test expects. Curved faces
  // that bulge past their vertices are not measured.
  double lo = INFINITY, hi = -INFINITY;
  if (body == nullptr) return {lo, hi};
  for (const auto& v : body->vertices) {
    lo = std::min(lo, v.z);
    hi = std::max(hi, v.z);
  }
  return {lo, hi};
}

// The round faces of the body with the radius, made by the feature when one is given: one point of each
// axis (its foot from the model origin), a cylinder split in pieces counted once.
std::vector<cadkernel::math::Vec3> cylinders_of(const part::Part& p, BodyKey key, double radius,
                                                std::optional<std::uint64_t> made_by = std::nullopt) {
  std::vector<cadkernel::math::Vec3> out;
  const auto* body = p.part_body(key);
  const auto at = p.body_index(key);
  if (body == nullptr || !at) return out;
  for (std::size_t f = 0; f < body->faces.size(); ++f) {
    const auto* c = body->faces[f].surface.as<cadkernel::geom::surface::Surface::Cylinder>();
    // The cast gives null for a face that is not a cylinder. Radii are compared to 1e-9, so
    // callers pass the radius and not the diameter: 1.7 finds the Ø3.4 holes.
    if (c == nullptr || std::fabs(c->r - radius) > 1e-9) continue;
    if (made_by) {
      // A face counts for the feature only when the part can name it and the name carries that
      // feature's id. Unnamed faces are dropped when a maker is asked for.
      const auto name = p.face_ref(*at, f);
      if (!name || name->feature != *made_by) continue;
    }
    // Taking away the part of the axis origin that runs along the axis gives the same point
    // wherever the frame sits on that axis, given a unit direction. A vertical hole keeps its x
    // and y and gets z = 0; a horizontal shaft keeps its z, which the chassis test reads.
    const auto foot = c->f.o - c->f.z * c->f.o.dot(c->f.z);
    // Pieces of one split cylinder share a foot, so they collapse into one entry. Directions are
    // not compared: two axes of equal radius that cross at their common foot would also count
    // once. The result follows face order, so callers that need an order sort it.
    const bool seen = std::ranges::any_of(out, [&](const cadkernel::math::Vec3& o) { return o.distance(foot) < 1e-6; });
    if (!seen) out.push_back(foot);
  }
  return out;
}

// Copies the names into an ordered set, so comparisons ignore the order in which the part lists
// its key parameters.
std::set<std::string> keys_of(const part::Part& p) {
  std::set<std::string> out;
  for (const auto k : p.key_params()) out.insert(std::string(k));
  return out;
}

// The one internal error a starter builder throws, else nothing.
std::optional<std::string> internal_error(const std::function<void()>& run) {
  // Catches just the internal error and copies its text out before the exception goes away.
  // Another exception type passes through and fails the test in gtest.
  try {
    run();
  } catch (const base::InternalError& e) {
    return e.what();
  }
  return std::nullopt;
}

// ---- polygon --------------------------------------------------------------------------------------------

TEST(StarterPolygon, ClosedChainOfFreePointsAndLines) {
  // The hexagon is a concave L and runs counterclockwise, while the heptagon runs clockwise and
  // has a slanted edge, so neither winding nor convexity may matter to the builder. The heptagon
  // is also the shelf bracket's outline at its built size, with area 3324.
  const std::vector<Vec2> hexagon = {{45, 0}, {65, 0}, {65, 25}, {62, 25}, {62, 3}, {45, 3}};
  const std::vector<Vec2> heptagon = {{0, 0}, {-140, 0}, {-140, 6}, {-66, 6}, {-6, 66}, {-6, 120}, {0, 120}};
  const std::vector<Vec2> triangle = {{0, 0}, {10, 0}, {0, 10}};
  for (const auto* corners : {&hexagon, &heptagon, &triangle}) {
    SCOPED_TRACE(corners->size());
    Sketch s;
    s.add_point(1, 1);  // ids need not start at 1
    const auto made = starters::polygon(s, *corners);
    ASSERT_TRUE(made.has_value()) << made.error();
    ASSERT_EQ(made->points.size(), corners->size());
    ASSERT_EQ(made->lines.size(), corners->size());
    for (std::size_t i = 0; i < corners->size(); ++i) {
      EXPECT_EQ(s.point(made->points[i]), (*corners)[i]);
      const auto* line = s.entities.get(made->lines[i])->as<ombric_sketch::model::Entity::Line>();
      ASSERT_NE(line, nullptr);
      EXPECT_EQ(line->start, made->points[i]);
      EXPECT_EQ(line->end, made->points[(i + 1) % corners->size()]);
    }
    EXPECT_TRUE(s.constraints.empty()) << "the corners are free";
    const auto regions = s.regions(false, 1e-9);
    ASSERT_TRUE(regions.has_value());
    EXPECT_EQ(regions->regions.size(), 1U) << "one closed region";
  }
}

TEST(StarterPolygon, RefusesCornersInOnePlaceWithTheLineSentence) {
  Sketch s;
  // The second and third corners are both (10, 0), so the line between them would have no length.
  const std::vector<Vec2> corners = {{0, 0}, {10, 0}, {10, 0}, {0, 10}};
  const auto made = starters::polygon(s, corners);
  ASSERT_FALSE(made.has_value());
  Sketch probe;
  // The same degenerate line is asked of a bare sketch, so the expected sentence comes from the
  // sketch model and a change of wording there does not break this test.
  const auto a = probe.add_point(10, 0), b = probe.add_point(10, 0);
  EXPECT_EQ(made.error(), probe.add_line_between(a, b).error());
}

// ---- four_centres ---------------------------------------------------------------------------------------

struct FourCentresDrawn {
  // The sketch together with the ids and the drawn positions of the four centres; index i means
  // the same centre in both arrays.
  Sketch sketch;
  std::array<std::uint64_t, 4> points{};
  std::array<Vec2, 4> at{};
};

// Centres p0 (x0, y0), p1 above it, p2 and p3 `sx` across (negative: to the left).
FourCentresDrawn drawn_centres(double x0, double y0, double sx, double sy) {
  FourCentresDrawn d;
  // With (-24.5, -16.5, 53, 33) the centres are p0 (-24.5, -16.5), p1 (-24.5, 16.5), p2 (28.5,
  // -16.5) and p3 (28.5, 16.5). A negative sy puts p1 and p3 below the other two. The order
  // matters, because the builder's relations and dimensions refer to the centres by index.
  d.at = {{{x0, y0}, {x0, y0 + sy}, {x0 + sx, y0}, {x0 + sx, y0 + sy}}};
  for (std::size_t i = 0; i < 4; ++i) d.points[i] = d.sketch.add_point(d.at[i].x, d.at[i].y);
  return d;
}

// Reads the value of a horizontal or vertical distance. A missing id or another kind of constraint
// gives nothing, which compares unequal to a number and so shows up as a mismatch.
std::optional<double> dimension_value(const Sketch& s, std::uint64_t id) {
  const auto* c = s.constraints.get(id);
  if (c == nullptr) return std::nullopt;
  if (const auto* h = c->as<Constraint::HorizontalDistance>()) return h->value;
  if (const auto* v = c->as<Constraint::VerticalDistance>()) return v->value;
  return std::nullopt;
}

TEST(StarterFourCentres, TheEnclosureLayoutGivesItsFiveDimensions) {
  auto d = drawn_centres(-24.5, -16.5, 53, 33);
  const auto dims = starters::four_centres(d.sketch, d.points, d.at);
  ASSERT_TRUE(dims.has_value()) << dims.error();
  // Distances carry no sign: p0 at x = -24.5 gives 24.5 and y = -16.5 gives 16.5. The spacing 53
  // appears twice because the upper and lower pairs each get their own dimension, both driven by
  // the same expression.
  const std::array<double, 5> values = {24.5, 16.5, 33, 53, 53};
  const std::array<std::string_view, 5> texts = {"LeftHolesX", "HoleSpacingY / 2", "HoleSpacingY", "HoleSpacingX",
                                                 "HoleSpacingX"};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(dimension_value(d.sketch, (*dims)[i].id), values[i]) << i;
    EXPECT_EQ((*dims)[i].expression, texts[i]) << i;
  }
  // The first two run from p0 to the origin; the relations come first, in the order given.
  const auto* across = d.sketch.constraints.get((*dims)[0].id)->as<Constraint::HorizontalDistance>();
  const auto* up = d.sketch.constraints.get((*dims)[1].id)->as<Constraint::VerticalDistance>();
  ASSERT_NE(across, nullptr);
  ASSERT_NE(up, nullptr);
  // Id 0 is the sketch origin. Comparing sets leaves the order of a dimension's two ends open.
  EXPECT_EQ(std::set<std::uint64_t>({across->a, across->b}), std::set<std::uint64_t>({0, d.points[0]}));
  EXPECT_EQ(std::set<std::uint64_t>({up->a, up->b}), std::set<std::uint64_t>({0, d.points[0]}));
  const auto& ids = d.sketch.constraints.ids;
  // Three relations and five distances make eight constraints, as many as the eight coordinates of
  // the four centres. An extra constraint would be redundant and a missing one would leave the
  // layout loose.
  ASSERT_EQ(ids.size(), 8U);
  EXPECT_NE(d.sketch.constraints.get(ids[0])->as<Constraint::VerticalPoints>(), nullptr);
  EXPECT_NE(d.sketch.constraints.get(ids[1])->as<Constraint::HorizontalPoints>(), nullptr);
  EXPECT_NE(d.sketch.constraints.get(ids[2])->as<Constraint::HorizontalPoints>(), nullptr);
}

// Whatever side of the origin the centres are drawn on, the five distances pin them fully, and new values
// move them to where the formulas put them.
TEST(StarterFourCentres, DimensionsPinTheCentresWhereTheFormulasPutThem) {
  // The fixed seed makes the 40 trials repeat on each run with the same standard library. Sizes
  // stay between 4 and 60 before the sign is drawn, so no distance comes near zero, where the side
  // of a point would be ambiguous.
  std::mt19937_64 random(121);
  std::uniform_real_distribution<double> size(4.0, 60.0);
  std::uniform_int_distribution<int> side(0, 1);
  for (int trial = 0; trial < 40; ++trial) {
    const double sx = size(random) * (side(random) != 0 ? 1 : -1);
    const double sy = size(random) * (side(random) != 0 ? 1 : -1);
    const double x0 = size(random) * (side(random) != 0 ? 1 : -1);
    const double y0 = size(random) * (side(random) != 0 ? 1 : -1);
    SCOPED_TRACE(::testing::Message() << x0 << ", " << y0 << ", " << sx << ", " << sy);
    auto d = drawn_centres(x0, y0, sx, sy);
    const auto dims = starters::four_centres(d.sketch, d.points, d.at);
    ASSERT_TRUE(dims.has_value()) << dims.error();
    // The expected values follow the order of the returned dimensions: p0 across, p0 up, the
    // vertical spacing, then the horizontal spacing twice.
    const std::array<double, 5> drawn = {std::fabs(x0), std::fabs(y0), std::fabs(sy), std::fabs(sx), std::fabs(sx)};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(*dimension_value(d.sketch, (*dims)[i].id), drawn[i], 1e-12);

    // Ten per cent larger everywhere: the centres grow about the origin with the same signs.
    const double k = 1.1;
    for (std::size_t i = 0; i < 5; ++i) {
      auto* c = d.sketch.constraints.get_mut((*dims)[i].id);
      std::visit(
          [&](auto& kind) {
            // The visitor is instantiated for every constraint kind, and many have no value
            // member, so the compile-time test is needed for it to build. This writes the number
            // directly and leaves the expression out of play.
            if constexpr (requires { kind.value; }) kind.value = drawn[i] * k;
          },
          c->kind);
    }
    const auto report = ombric_sketch::solver::solve(d.sketch, 200, 1e-10);
    ASSERT_TRUE(report.solved()) << report.message;
    // Zero degrees of freedom shows that the constraints determine the layout in full. Matching
    // positions alone would not, since a solver can land there with a loose point.
    EXPECT_EQ(report.degrees_of_freedom, 0U);
    for (std::size_t i = 0; i < 4; ++i) {
      const Vec2 got = *d.sketch.point(d.points[i]);
      // The drawn side must survive the solve. If p0 was drawn at x = -10, its distance becomes 11
      // and the point must land at -11, not at 11, although the distance alone would allow both.
      EXPECT_NEAR(got.x, d.at[i].x * k, 1e-7) << i;
      EXPECT_NEAR(got.y, d.at[i].y * k, 1e-7) << i;
    }
  }
}

TEST(StarterFourCentres, AMissingPointGivesTheSketchSentence) {
  auto d = drawn_centres(-24.5, -16.5, 53, 33);
  auto points = d.points;
  points[3] = 999;
  const auto dims = starters::four_centres(d.sketch, points, d.at);
  ASSERT_FALSE(dims.has_value());
  // Drawing the same centres again gives the same point ids, so the probe's refusal names the same
  // pair. The expected error also fixes which relation fails first: the one that levels p1 with
  // p3.
  Sketch probe = drawn_centres(-24.5, -16.5, 53, 33).sketch;
  EXPECT_EQ(dims.error(), probe.add_constraint(Constraint::HorizontalPoints{d.points[1], 999}).error());
}

// ---- finish_part and the failure of a step -------------------------------------------------------------

TEST(StarterFinishPart, WritesTheRecordAndColourOrStopsAtTheFirstRefusal) {
  auto p = starters::chassis();
  // The rebuild comes first because the records and colours below are attached to bodies, and
  // these exist only once the features have been built.
  p.rebuild();
  const auto plate = feature_named(p, "Chassis plate");
  const auto mount = feature_named(p, "Motor mount L");
  const parts::Material steel{"Steel", 0.00785};
  ASSERT_TRUE(starters::finish_part(p, mount, "Mount", parts::Make::Buy, steel, {1, 2, 3}).has_value());
  // The feature id passed in becomes the body key with index 0, so the record belongs to the
  // feature's first body.
  const auto& record = p.state.part_records->at(BodyKey{mount, 0});
  EXPECT_EQ(record.name, "Mount");
  EXPECT_EQ(record.make, parts::Make::Buy);
  EXPECT_EQ(record.material, steel);
  EXPECT_EQ(p.state.body_colours.at(BodyKey{mount, 0}), (part::Rgb{1, 2, 3}));

  // The plate's name taken by the mount: refused first, so nothing else of the plate changes.
  const auto before = p.state;
  // The new name differs from the mount's \"Mount\" only in case and is still refused, so names
  // are compared without regard to case.
  const auto refused = starters::finish_part(p, plate, "mount", parts::Make::Buy, steel, {9, 9, 9});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), p.set_part_name(BodyKey{plate, 0}, "mount").error());
  // Comparing the entire state shows that neither the maker, the material nor the colour was
  // written before the name was checked. It also covers the direct renaming call just above, which
  // must leave no trace either.
  EXPECT_EQ(p.state, before);

  const auto no_body = starters::finish_part(p, 999, "Other", parts::Make::Buy, steel, {9, 9, 9});
  ASSERT_FALSE(no_body.has_value());
  EXPECT_EQ(p.state, before);
}

TEST(StarterSteps, AFailingStepStopsWithTheStartersSentence) {
  const auto failed = internal_error([] {
    starters::steps::StarterBuild build("the planter starter builds", "706c616e74657231", "Planter shelf");
    // An expected value holding an error is turned into an internal error whose text is the
    // builder's opening sentence, a colon and the step's own message.
    build.need(std::expected<int, std::string>(std::unexpected("the step's own sentence")));
  });
  EXPECT_EQ(failed, "the planter starter builds: the step's own sentence");

  // A part-interface refusal is carried as it is worded.
  const auto refused = internal_error([] {
    starters::steps::StarterBuild build("the chassis starter builds", "6368617373697331", "Chassis");
    build.params({{"MountHeight", "25 mm +", true}});
  });
  ASSERT_TRUE(refused.has_value());
  EXPECT_TRUE(refused->starts_with("the chassis starter builds: ")) << *refused;
  // The exact wording belongs to the part interface, so the test asks just for the prefix and for
  // something after it.
  EXPECT_GT(refused->size(), std::string_view("the chassis starter builds: ").size());

  // A face looked up on a part built without it.
  const auto lost = internal_error([] {
    starters::steps::StarterBuild build("the enclosure starter builds", "656e636c6f737231", "Enclosure");
    build.rebuild();
    build.face_plane({5, 2, {}});
  });
  ASSERT_TRUE(lost.has_value());
  EXPECT_TRUE(lost->starts_with("the enclosure starter builds: reference lost")) << *lost;
}

// ---- what every starter shares --------------------------------------------------------------------------

struct StarterCase {
  // One row for each starter: its function, and the id, name and key parameters a fresh part must
  // show. The tests below loop over the rows, so a starter added here gets the shared checks
  // without further code.
  const char* name;
  part::Part (*make)();
  const char* id;
  std::set<std::string> keys;
};

const StarterCase STARTER_CASES[] = {
    {"Planter shelf", starters::planter_shelf, "706c616e74657231", {"ShelfWidth", "ShelfDepth", "WallThickness"}},
    {"Chassis", starters::chassis, "6368617373697331", {"MountHeight"}},
    {"Enclosure", starters::enclosure, "656e636c6f737231", {"WallThickness", "BaseHeight"}},
};

TEST(Starters, FreshUnbuiltAndRebuildingCleanly) {
  for (const auto& c : STARTER_CASES) {
    SCOPED_TRACE(c.name);
    auto p = c.make();
    EXPECT_EQ(p.state.meta.id, c.id);
    EXPECT_EQ(p.state.meta.name, c.name);
    // Building a starter runs many editing steps, yet none of them may remain as something to
    // undo: the user begins from the design as delivered.
    EXPECT_TRUE(p.undo.empty());
    EXPECT_TRUE(p.redo.empty());
    EXPECT_TRUE(p.results.empty()) << "not built";
    EXPECT_EQ(p.revision, 0U);
    EXPECT_EQ(keys_of(p), c.keys);
    rebuild_cleanly(p);
  }
}

TEST(Starters, DesignTextReadsBackAndTheContentKeyIsStable) {
  for (const auto& c : STARTER_CASES) {
    SCOPED_TRACE(c.name);
    const auto p = c.make();
    const auto back = part::Part::from_text(p.text(true));
    ASSERT_TRUE(back.has_value()) << back.error();
    // The text is compared after a full round trip, so a field lost in writing or reading shows up
    // as a difference in the design text or the content key.
    EXPECT_EQ(back->design_text(), p.design_text());
    EXPECT_EQ(back->content_key(), p.content_key());
    // A second call must give the same key, so nothing that varies between calls may enter the
    // content that the key covers.
    EXPECT_EQ(c.make().content_key(), p.content_key()) << "built twice, the same design";
    // What was read back rebuilds as well.
    auto read = *back;
    rebuild_cleanly(read);
  }
}

TEST(Starters, EachPartWeighsItsVolumeTimesItsMaterialsDensity) {
  for (const auto& c : STARTER_CASES) {
    SCOPED_TRACE(c.name);
    auto p = c.make();
    rebuild_cleanly(p);
    for (const auto& info : p.parts()) {
      SCOPED_TRACE(info.name);
      const auto* body = p.part_body(info.key);
      ASSERT_NE(body, nullptr);
      // Material densities are grams per cubic centimetre; the starters are in millimetres.
      const double density = info.material ? info.material->density : 1.0;
      EXPECT_EQ(p.part_density(info.key), density);
      const measure::Weighed weighed{body, density};
      const auto totals = measure::solids_props(std::span(&weighed, 1), p.state.meta.units);
      // A cubic centimetre is 1000 mm³, so the product is divided by 1000 to give grams: 41185.855
      // mm³ at 1.27 is 52.306 g.
      const double want = volume_of(p, info.key) * density / 1000.0;
      EXPECT_NEAR(totals.mass, want, want * 1e-6);
    }
  }
  // The chassis: a PETG plate of 52.3 g and aluminium mounts of 6.58 g each.
  auto chassis = starters::chassis();
  rebuild_cleanly(chassis);
  const auto parts = chassis.parts();
  ASSERT_EQ(parts.size(), 3U);
  // The factor 1e-3 is the same conversion from mm³ to cm³. The order is that of the parts list:
  // plate, left mount, right mount.
  const double grams[] = {41185.855 * 1.27e-3, 2437.580 * 2.7e-3, 2437.580 * 2.7e-3};
  for (std::size_t i = 0; i < 3; ++i) {
    const measure::Weighed weighed{chassis.part_body(parts[i].key), chassis.part_density(parts[i].key)};
    EXPECT_NEAR(measure::solids_props(std::span(&weighed, 1), chassis.state.meta.units).mass, grams[i], 1e-3) << i;
  }
}

// ---- planter shelf --------------------------------------------------------------------------------------

TEST(PlanterShelf, BodiesVolumesColoursAndScopes) {
  auto p = starters::planter_shelf();
  rebuild_cleanly(p);
  const auto board = feature_named(p, "Shelf board"), bracket = feature_named(p, "Bracket");
  const auto twin = feature_named(p, "Bracket (2)"), box = feature_named(p, "Planter box");
  // The last feature's result lists the bodies that exist at the end of the build, in the order in
  // which their features made them. Exact equality also rules out a stray body left by a later
  // cut.
  ASSERT_EQ(p.results.back().body_keys,
            (std::vector<BodyKey>{{board, 0}, {bracket, 0}, {twin, 0}, {box, 0}}));
  // 240 × 150 × 18 less four R3 corners: the board keeps none of the holes made for the others.
  expect_volume(p, {board, 0}, 647860.938);
  // The bracket's polygon (area 3324) 20 thick, less two countersunk Ø4.5 holes of 143.1388.
  expect_volume(p, {bracket, 0}, 66193.722);
  expect_volume(p, {twin, 0}, 66193.722);
  // 200 × 140 × 90, R8 corners, 2.4 walls, open top, three Ø6 drains.
  expect_volume(p, {box, 0}, 205355.056);

  // The brackets stand under the board's two ends, the copy mirrored.
  const auto* left = p.part_body({bracket, 0});
  const auto* right = p.part_body({twin, 0});
  ASSERT_TRUE(left != nullptr && right != nullptr);
  double left_lo = INFINITY, left_hi = -INFINITY, right_lo = INFINITY, right_hi = -INFINITY;
  for (const auto& v : left->vertices) left_lo = std::min(left_lo, v.x), left_hi = std::max(left_hi, v.x);
  for (const auto& v : right->vertices) right_lo = std::min(right_lo, v.x), right_hi = std::max(right_hi, v.x);
  // The board is 240 wide about x = 0, so its ends lie at ±120. Each bracket is 20 thick and flush
  // with an end, which gives -120 to -100 and, mirrored, 100 to 120.
  EXPECT_NEAR(left_lo, -120, 1e-9);
  EXPECT_NEAR(left_hi, -100, 1e-9);
  EXPECT_NEAR(right_lo, 100, 1e-9);
  EXPECT_NEAR(right_hi, 120, 1e-9);
  EXPECT_EQ(cylinders_of(p, {box, 0}, 3, feature_named(p, "Drain holes ×3")).size(), 3U) << "three drains";

  const std::map<BodyKey, part::Rgb> colours = {{{board, 0}, {224, 207, 183}},
                                                {{bracket, 0}, {115, 119, 127}},
                                                {{twin, 0}, {115, 119, 127}},
                                                {{box, 0}, {164, 162, 128}}};
  // The complete map is compared, so a colour on an unexpected body fails too.
  EXPECT_EQ(p.state.body_colours, colours);
  EXPECT_TRUE(p.state.part_records->empty());
}

// The shelf's volumes worked out from its sizes: width, depth and wall.
struct ShelfSizes {
  double w = 240, d = 150, t = 2.4;
  // Rounding four corners of radius r removes (4 - π)r² of area, the square around a circle less
  // the circle. Here r = 3, so the loss is 7.726 × 18 = 139.06, and 648000 becomes 647860.94.
  double board() const { return w * d * 18 - (4 - PI) * 9 * 18; }
  // The bracket's outline: an arm of d - 10 by 6, a wall arm of 6 by 120 and a brace triangle of 60 by
  // 60, 20 thick, less two countersunk screw holes through the 6 of the wall arm.
  double bracket() const { return (6 * (d - 10) + 6 * 120 - 36 + 1800) * 20 - 2 * 143.1388; }
  // The box (w - 40) by (d - 10) by 90 with R8 corners, walls of t, open top, three Ø6 drains.
  double box() const {
    // The walls are offset inward, so the inner corner radius shrinks by the wall: 8 - 2.4 = 5.6.
    // The formula needs t below 8.
    const double l = w - 40, b = d - 10, r = 8 - t;
    const double outer = (l * b - (4 - PI) * 64) * 90;
    // The cavity loses a wall on both sides in plan but just one in height, because the top is
    // open: at the built size it is 195.2 by 135.2 by 87.6.
    const double inner = ((l - 2 * t) * (b - 2 * t) - (4 - PI) * r * r) * (90 - t);
    // The drains pass through the floor alone, so each removes a Ø6 disc of thickness t.
    return outer - inner - 3 * PI * 9 * t;
  }
};

TEST(PlanterShelf, TheBracketsAndTheBoxFollowTheShelfThroughTheirExpressions) {
  struct ShelfEdit {
    const char* what;
    std::vector<std::pair<const char*, const char*>> params;
    ShelfSizes sizes;
  };
  const ShelfEdit edits[] = {
      {"as built", {}, {240, 150, 2.4}},
      {"wider, thicker walls", {{"ShelfWidth", "300 mm"}, {"WallThickness", "3 mm"}}, {300, 150, 3}},
      {"deeper", {{"ShelfDepth", "160 mm"}}, {240, 160, 2.4}},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.what);
    auto p = starters::planter_shelf();
    // Parameters are set before the first build, so one rebuild must carry them through the
    // expressions to the brackets and the box.
    for (const auto& [name, text] : e.params) ASSERT_TRUE(p.set_param(name, text).has_value());
    rebuild_cleanly(p);
    const auto box = feature_named(p, "Planter box");
    expect_volume(p, {feature_named(p, "Shelf board"), 0}, e.sizes.board());
    expect_volume(p, {feature_named(p, "Bracket"), 0}, e.sizes.bracket());
    expect_volume(p, {feature_named(p, "Bracket (2)"), 0}, e.sizes.bracket());
    expect_volume(p, {box, 0}, e.sizes.box());
    // The drains are spaced a quarter of the box apart, about the middle of the box's floor.
    auto drains = cylinders_of(p, {box, 0}, 3, feature_named(p, "Drain holes ×3"));
    ASSERT_EQ(drains.size(), 3U);
    // Face order says nothing about position, so the drains are sorted by x to match the index
    // used below.
    std::ranges::sort(drains, {}, [](const cadkernel::math::Vec3& v) { return v.x; });
    // For a shelf 240 wide the box is 200 and the drains sit at -50, 0 and 50; at 300 wide the box
    // is 260 and they move to ±65.
    const double spacing = (e.sizes.w - 40) / 4;
    for (std::size_t i = 0; i < 3; ++i) {
      // Where the sketch solver puts the drain point.
      EXPECT_NEAR(drains[i].x, (static_cast<double>(i) - 1) * spacing, 1e-6);
      EXPECT_NEAR(drains[i].y, -e.sizes.d / 2, 1e-6);
    }
  }
}

// ---- chassis --------------------------------------------------------------------------------------------

TEST(Chassis, BodiesVolumesRecordsAndScopes) {
  auto p = starters::chassis();
  rebuild_cleanly(p);
  const auto plate = feature_named(p, "Chassis plate"), mount = feature_named(p, "Motor mount L");
  const auto twin = feature_named(p, "Motor mount R");
  ASSERT_EQ(p.results.back().body_keys, (std::vector<BodyKey>{{plate, 0}, {mount, 0}, {twin, 0}}));
  // 130 × 80 × 4 with R6 corners less eight Ø3.4 holes; the mounts' holes leave it alone.
  expect_volume(p, {plate, 0}, 41185.855);
  expect_volume(p, {mount, 0}, 2437.580);
  expect_volume(p, {twin, 0}, 2437.580);
  // Counting distinct axes catches a hole that is missing or doubled up, which the volume alone
  // would not locate.
  EXPECT_EQ(cylinders_of(p, {plate, 0}, 1.7).size(), 8U);
  // The mounts hang from z = 0, the plane where they meet the plate, and reach down by
  // MountHeight.
  EXPECT_EQ(z_range(p, {mount, 0}), (std::pair<double, double>{-25, 0}));

  struct ChassisRecord {
    BodyKey key;
    const char* name;
    parts::Make make;
    parts::Material material;
    part::Rgb colour;
  };
  const ChassisRecord records[] = {
      {{plate, 0}, "Chassis plate", parts::Make::Print, {"PETG", 1.27}, {224, 207, 183}},
      {{mount, 0}, "Motor mount L", parts::Make::Machine, {"6061-T6", 2.7}, {180, 185, 190}},
      {{twin, 0}, "Motor mount R", parts::Make::Machine, {"6061-T6", 2.7}, {180, 185, 190}},
  };
  for (const auto& r : records) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(p.part_name(r.key), r.name);
    EXPECT_EQ(p.part_make(r.key), r.make);
    EXPECT_EQ(p.part_material(r.key), r.material);
    EXPECT_EQ(p.body_color(r.key), r.colour);
  }
  // The loop checks the three expected records; the count rules out a further one.
  EXPECT_EQ(p.state.part_records->size(), 3U);
}

TEST(Chassis, ALongerLegTakesTheShaftHoleDownWithIt) {
  // The first height is the built value and serves as the baseline; the second moves the foot 10
  // mm lower.
  for (const double height : {25.0, 35.0}) {
    SCOPED_TRACE(height);
    auto p = starters::chassis();
    ASSERT_TRUE(p.set_param("MountHeight", fmt::format("{} mm", height)).has_value());
    rebuild_cleanly(p);
    const auto plate = feature_named(p, "Chassis plate");
    for (const auto name : {"Motor mount L", "Motor mount R"}) {
      const BodyKey key{feature_named(p, name), 0};
      // The extra 10 mm of leg adds 600 mm³, a solid section of 60 mm². That holds only if the
      // holes keep their size and stay clear of the edges.
      expect_volume(p, key, height == 25.0 ? 2437.580 : 3037.580);
      EXPECT_NEAR(z_range(p, key).first, -height, 1e-9);
      const auto shaft = cylinders_of(p, key, 2);
      ASSERT_EQ(shaft.size(), 1U) << name;
      // The shaft axis is not vertical, so its foot from the origin keeps its height. At 25 the
      // shaft lies at z = -15 and at 35 at z = -25, so the hole is tied to the foot and not to the
      // plate.
      EXPECT_NEAR(shaft[0].z, 10 - height, 1e-9) << "10 above the foot";
      EXPECT_EQ(cylinders_of(p, key, 0.9).size(), 2U);
      EXPECT_EQ(cylinders_of(p, key, 1.25).size(), 2U);
    }
    expect_volume(p, {plate, 0}, 41185.855);
  }
}

// ---- enclosure ------------------------------------------------------------------------------------------

// SplitMix64's finaliser and the tag mixer, written out from their definition.
std::uint64_t splitmix_finish(std::uint64_t z) {
  z ^= z >> 30;
  z *= 0xBF58476D1CE4E5B9ULL;
  z ^= z >> 27;
  z *= 0x94D049BB133111EBULL;
  z ^= z >> 31;
  return z;
}
std::uint64_t tag_mix(std::uint64_t a, std::uint64_t b) {
  // The two arguments are treated differently, one by an addition and the other by a rotation, so
  // swapping them gives another tag. Callers must keep the order.
  return splitmix_finish((a + 0x9E3779B97F4A7C15ULL) ^ std::rotl(b, 29));
}

// The labelled body of the last rebuild.
BodyKey labelled(const part::Part& p, std::string_view label) {
  // Looks among the bodies of the last feature's result, so the part must have been rebuilt first.
  // Labels are used because the base and the lid come from splitting one solid, and their keys are
  // less obvious than a feature id. A miss records a failure and returns an empty key.
  for (const auto& key : p.results.back().body_keys) {
    if (p.body_label(key) == label) return key;
  }
  ADD_FAILURE() << "no body labelled " << label;
  return {};
}

TEST(Enclosure, BaseAndLidVolumesAndColours) {
  auto p = starters::enclosure();
  rebuild_cleanly(p);
  ASSERT_EQ(p.results.back().body_keys.size(), 2U);
  const auto base = labelled(p, "Base"), lid = labelled(p, "Lid");
  expect_volume(p, lid, 9694.726);
  // The base is held to 1e-4, about 1.8 mm³, a looser band than the lid's.
  expect_volume(p, base, 18027.874, 1e-4);
  // The split lies at z = 24, the top of the base and the bottom of the lid. Checking both ranges
  // shows that the halves meet without a gap or an overlap.
  EXPECT_EQ(z_range(p, lid), (std::pair<double, double>{24, 32}));
  EXPECT_EQ(z_range(p, base), (std::pair<double, double>{0, 24}));
  EXPECT_EQ(p.body_color(base), (part::Rgb{224, 207, 183}));
  EXPECT_EQ(p.body_color(lid), (part::Rgb{200, 230, 255}));
}

TEST(Enclosure, StandoffTopsCarryTheirRegionsEndCapTags) {
  auto p = starters::enclosure();
  rebuild_cleanly(p);
  const auto standoffs = feature_named(p, "Standoffs");
  const auto* extrude = p.state.features[*p.index(standoffs)].kind.as<feature::FeatureKind::ExtrudeEnds>();
  ASSERT_NE(extrude, nullptr);
  ASSERT_EQ(extrude->regions.size(), 4U);
  const auto& body = *p.part_body(labelled(p, "Base"));
  for (std::size_t i = 0; i < 4; ++i) {
    // The first region keeps the plain end-cap tag 2. Later regions mix in their own identity, so
    // that four caps made by one feature can be told apart.
    std::uint64_t tag = 2;
    if (i > 0) {
      std::uint64_t h = 0;
      // The pairs are folded in stored order from h = 0, and a zero extra is skipped rather than
      // mixed in. Either detail changes the hash, and with it the names by which later features
      // find these faces.
      for (const auto& [id, extra] : extrude->regions[i].pairs) {
        h = tag_mix(id, h);
        if (extra != 0) h = tag_mix(extra, h);
      }
      tag = tag_mix(2, h);
    }
    SCOPED_TRACE(tag);
    // The top is named so, and lies at z = 9.5 round a Ø4 hole.
    std::size_t found = 0;
    for (std::size_t f = 0; f < body.faces.size(); ++f) {
      const auto name = p.face_ref(*p.body_index(labelled(p, "Base")), f);
      if (!name || name->feature != standoffs || name->tag != tag) continue;
      ++found;
      const auto* plane = body.faces[f].surface.as<cadkernel::geom::surface::Surface::Plane>();
      ASSERT_NE(plane, nullptr);
      EXPECT_NEAR(plane->f.o.z, 9.5, 1e-9);
    }
    // Exactly one face may carry the tag: none would mean a lost reference, and two would make it
    // ambiguous.
    EXPECT_EQ(found, 1U);
  }
}

TEST(Enclosure, StandoffTopsStayWhileWallsAndSplitMove) {
  // One parameter change with the split height it should give. The lid's volume is optional, and
  // where it is absent just the heights and the standoffs are checked.
  struct EnclosureEdit {
    const char* param;
    const char* text;
    double split;
    std::optional<double> lid;
  };
  const EnclosureEdit edits[] = {
      {"BaseHeight", "20 mm", 20, 11509.522},
      {"WallThickness", "3 mm", 24, std::nullopt},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.param);
    auto p = starters::enclosure();
    ASSERT_TRUE(p.set_param(e.param, e.text).has_value());
    rebuild_cleanly(p);
    const auto base = labelled(p, "Base"), lid = labelled(p, "Lid");
    if (e.lid) expect_volume(p, lid, *e.lid);
    EXPECT_EQ(z_range(p, base).second, e.split);
    EXPECT_EQ(z_range(p, lid).first, e.split);
    // Four Ø8 standoffs whose flat tops lie at 9.5 whatever the wall, each with its Ø4 insert hole.
    const auto standoffs = feature_named(p, "Standoffs");
    const auto& body = *p.part_body(base);
    const auto at = *p.body_index(base);
    std::vector<double> tops;
    for (std::size_t f = 0; f < body.faces.size(); ++f) {
      const auto name = p.face_ref(at, f);
      const auto* plane = body.faces[f].surface.as<cadkernel::geom::surface::Surface::Plane>();
      // A zero z component in the normal marks an upright plane, so this keeps the level faces.
      // Four in total also means that the standoffs' undersides are not left as faces of the base.
      if (name && name->feature == standoffs && plane != nullptr && plane->f.z.z != 0) tops.push_back(plane->f.o.z);
    }
    EXPECT_EQ(tops.size(), 4U);
    for (const double z : tops) EXPECT_NEAR(z, 9.5, 1e-9);
    const auto holes = cylinders_of(p, base, 2, feature_named(p, "M3 insert ×4"));
    EXPECT_EQ(holes.size(), 4U);
    std::set<std::pair<double, double>> centres;
    // The set compares doubles exactly, so solver residue is rounded away to a millionth first:
    // -24.5000000003 becomes -24.5.
    for (const auto& o : holes) centres.insert({std::round(o.x * 1e6) / 1e6, std::round(o.y * 1e6) / 1e6});
    // These are the four centres from the layout test, reached here through the complete build: p0
    // at (-24.5, -16.5), then 53 across and 33 up. They must not move with the wall or the split.
    EXPECT_EQ(centres, (std::set<std::pair<double, double>>{{-24.5, -16.5}, {-24.5, 16.5}, {28.5, -16.5}, {28.5, 16.5}}));
  }
}

// The standoffs' rounds come within 0.34 mm of the inner wall at these thicknesses: their concave fillet must
// not reach through the wall and notch it (67 faces where 63 belong).
TEST(Enclosure, ThinWallsBesideTheStandoffRoundsStayWhole) {
  for (const char* wall : {"2.16 mm", "2.3 mm", "2.45 mm"}) {
    SCOPED_TRACE(wall);
    auto p = starters::enclosure();
    ASSERT_TRUE(p.set_param("WallThickness", wall).has_value());
    rebuild_cleanly(p);
    // A rebuild can finish without an error and still give a wrong shape, so the face count is
    // checked as well.
    EXPECT_EQ(p.part_body(labelled(p, "Base"))->faces.size(), 63U);
  }
}

}  // namespace
}  // namespace ombric_part::starter_tests
