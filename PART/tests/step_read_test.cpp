// STEP files read for import: solids placed by the file's tree and named by their products, the measured
// model size, rescaling to another unit, the proposed unit, the placing limits, the check passes over
// freeform solids and settling their result into the design made from the file.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "cadkernel/control.hpp"
#include "cadkernel/io/native.hpp"
#include "cadkernel/io/step.hpp"
#include "cadkernel/io/step_structure.hpp"
#include "cadkernel/ops/analytic.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/import.hpp"
#include "ombric_part/interface.hpp"
#include "ombric_part/part.hpp"
#include "support/nurbs_forms.hpp"

namespace ombric_part::testing {
namespace {

using cadkernel::math::Frame;
using cadkernel::math::Transform;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using import::CheckPass;
using import::StepRead;

Solid step_box(Vec3 lo, Vec3 hi) { return *cadkernel::ops::primitives::make_box(lo, hi); }

// The STEP text of the tree, its millimetre unit declaration replaced by the given one when set.
std::string step_text(const cadkernel::io::step::StepAssembly& tree, const std::string& unit = {}) {
  auto text = *cadkernel::io::step::write_assembly_with(tree, cadkernel::control::Control{});
  if (!unit.empty()) {
    const std::string mm = "( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.) )";
    const auto at = text.find(mm);
    EXPECT_NE(at, std::string::npos);
    text.replace(at, mm.size(), unit);
  }
  return text;
}

const std::string STEP_INCH = "( CONVERSION_BASED_UNIT('INCH',$) LENGTH_UNIT() NAMED_UNIT(*) )";
const std::string STEP_CM = "( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.CENTI.,.METRE.) )";

// A root holding nothing that places each product once, moved by its offset.
cadkernel::io::step::StepAssembly step_tree(std::vector<cadkernel::io::step::StepProduct> products,
                                            std::vector<Vec3> offsets) {
  cadkernel::io::step::StepAssembly tree;
  tree.products = std::move(products);
  const std::size_t root = tree.products.size();
  for (std::size_t i = 0; i < root; ++i) {
    Transform t;
    t.t = offsets[i];
    tree.instances.push_back({"i" + std::to_string(i), root, i, t});
  }
  tree.products.push_back({"Top", {}});
  tree.root = root;
  return tree;
}

void expect_size(const std::array<double, 3>& got, Vec3 want, double tol) {
  EXPECT_NEAR(got[0], want.x, tol);
  EXPECT_NEAR(got[1], want.y, tol);
  EXPECT_NEAR(got[2], want.z, tol);
}

TEST(StepRead, PlacesNamesAndMeasuresTheSolidsOfTheTree) {
  const auto tree = step_tree({{" Bracket ", {step_box({0, 0, 0}, {10, 20, 30})}},
                               {"Pair", {step_box({0, 0, 0}, {1, 1, 1}), step_box({2, 0, 0}, {3, 1, 1})}},
                               {"   ", {step_box({0, 0, 0}, {1, 1, 1})}}},
                              {{0, 0, 0}, {-5, 0, 0}, {0, 0, 40}});
  const auto read = StepRead::read(step_text(tree));
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->solids.size(), 4u);
  EXPECT_EQ(read->names, (std::vector<std::optional<std::string>>{"Bracket", std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(read->unit, 0);
  EXPECT_TRUE(read->checked == import::Checked{});
  // x from the pair's -5 to the bracket's 10, z up to the raised cube's 41.
  expect_size(read->size, {15, 20, 41}, 1e-9);

  const auto lone = StepRead::read(step_text(cadkernel::io::step::StepAssembly::part("Box", {step_box({0, 0, 0}, {10, 20, 30})})));
  ASSERT_TRUE(lone) << lone.error();
  expect_size(lone->size, {10, 20, 30}, 1e-9);
  EXPECT_EQ(lone->names[0], "Box");
}

TEST(StepRead, RefusesAFileWithoutSolidsAndPassesTheReadersError) {
  cadkernel::io::step::StepAssembly empty;
  empty.products.push_back({"Nothing", {}});
  const auto read = StepRead::read(step_text(empty));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "the file holds no solid to bring in");
  // No solids is not an error for the plain reader.
  const auto bodies = part::Part::step_solids(step_text(empty));
  ASSERT_TRUE(bodies) << bodies.error();
  EXPECT_TRUE(bodies->empty());

  const auto garbage = StepRead::read_with("not a step file", cadkernel::control::Control{});
  ASSERT_FALSE(garbage);
  EXPECT_FALSE(garbage.error().stopped());
  EXPECT_EQ(garbage.error().text().rfind("invalid input: STEP: ", 0), 0u) << garbage.error().text();
  EXPECT_EQ(StepRead::read("not a step file").error(), garbage.error().text());

  cadkernel::control::Control stopped;
  stopped.cancel = std::make_shared<std::atomic<bool>>(true);
  const auto halted = StepRead::read_with(step_text(cadkernel::io::step::StepAssembly::part("B", {step_box({0, 0, 0}, {1, 1, 1})})), stopped);
  ASSERT_FALSE(halted);
  EXPECT_TRUE(halted.error().stopped());
  EXPECT_EQ(halted.error().text(), "stopped");
}

// The size of curved faces comes from their boundary polygons (cylinder) and their inside samples
// (sphere): a sphere's extent is its diameter within the sampling's reach, never beyond it.
TEST(StepRead, MeasuresCurvedFacesWithinTheirTrueExtent) {
  const Solid ball = *cadkernel::ops::primitives::make_sphere({0, 0, 0}, 5.0);
  const Solid can = *cadkernel::ops::primitives::make_cylinder(Frame::new_({20, 0, 0}, {0, 0, 1}, {1, 0, 0}), 2.0, 7.0);
  const auto ball_size = import::model_size(std::span(&ball, 1));
  for (const double extent : ball_size) {
    EXPECT_LE(extent, 10.0 + 1e-9);
    EXPECT_GE(extent, 10.0 * std::cos(3.14159265358979 / 16.0) - 1e-9);
  }
  const auto can_size = import::model_size(std::span(&can, 1));
  expect_size(can_size, {4, 4, 7}, 1e-3);
}

TEST(StepRead, RescalesTheSolidsToTheUnitAskedFor) {
  const auto tree = cadkernel::io::step::StepAssembly::part("Box", {step_box({0, 0, 0}, {10, 20, 30})});
  const auto inch = StepRead::read(step_text(tree, STEP_INCH));
  ASSERT_TRUE(inch) << inch.error();
  EXPECT_EQ(inch->unit, 4);
  expect_size(inch->size, {254, 508, 762}, 1e-9);
  // The declared unit gives the solids as read; millimetres take the numbers as millimetres.
  const auto same = import::solids(*inch, 4);
  ASSERT_EQ(same.size(), 1u);
  EXPECT_EQ(cadkernel::io::native::write(same[0].first), cadkernel::io::native::write(inch->solids[0]));
  EXPECT_EQ(same[0].second, "Box");
  const auto mm = import::solids(*inch, 0);
  expect_size(import::model_size(std::span(&mm[0].first, 1)), {10, 20, 30}, 1e-9);

  const auto plain = StepRead::read(step_text(tree));
  ASSERT_TRUE(plain);
  const auto inches = import::solids(*plain, 4);
  for (std::size_t v = 0; v < inches[0].first.vertices.size(); ++v)
    EXPECT_NEAR((inches[0].first.vertices[v] - plain->solids[0].vertices[v] * 25.4).length(), 0.0, 1e-9);
}

StepRead sized_read(double across, std::uint8_t unit) {
  StepRead read;
  read.size = {across, across / 2, across / 4};
  read.unit = unit;
  return read;
}

TEST(StepRead, SuggestsAUnitOnlyForAnImplausibleSizeAndByFactorsOf25Point4Or1000) {
  struct UnitRow {
    double across;
    std::uint8_t declared;
    double reference;
    std::uint8_t want;
  };
  constexpr double NAN_ = std::numeric_limits<double>::quiet_NaN();
  constexpr double INF = std::numeric_limits<double>::infinity();
  const UnitRow rows[] = {
      {4, 0, 100, 4},         // 101.6 mm in inches; metres and micrometres fall outside
      {0.5, 0, 100, 3},       // inches 12.7 and metres 500 both fit: metres are nearer
      {0.5, 6, 100, 3},       // no declared unit counts as millimetres
      {4000, 4, 100, 0},      // an inch file that reads 157.48 mm as millimetres
      {4, 0, 80, 6},          // a twentieth of the reference still counts as plausible
      {4, 0, 81, 4},          // just below it: 101.6 within 4.05 to 405
      {60, 0, 100, 6},        // plausible as it is
      {20000, 1, 100, 6},     // centimetres: no factor of 25.4 or 1000 to any unit
      {20000, 5, 100, 6},     // feet likewise
      {4, 0, 0, 6},           // no reference
      {4, 0, -100, 6},
      {4, 0, NAN_, 6},
      {4, 0, INF, 6},
      {1e9, 0, 100, 6},       // nothing brings it near
  };
  for (const auto& row : rows)
    EXPECT_EQ(sized_read(row.across, row.declared).suggested_unit(row.reference), row.want)
        << row.across << " in unit " << int(row.declared) << " against " << row.reference;
}

// A chain of nested products as deep as the issue's fault: placing must neither overflow the stack nor
// lose the composed placement.
TEST(StepPlace, WalksDeepTreesWithoutRecursionAndStopsPastAMillionSolids) {
  constexpr std::size_t DEPTH = 100000;
  cadkernel::io::step::StepAssembly chain;
  chain.products.resize(DEPTH);
  chain.products.back().name = "Leaf";
  chain.products.back().solids.push_back(step_box({0, 0, 0}, {1, 1, 1}));
  for (std::size_t i = 0; i + 1 < DEPTH; ++i) {
    Transform step;
    step.t = {1, 0, 0};
    chain.instances.push_back({"", i, i + 1, step});
  }
  std::vector<interface::PlacedSolid> out;
  ASSERT_TRUE(interface::place(chain, 0, Transform::identity(), chain.products.size(), out));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].name, "Leaf");
  EXPECT_NEAR(out[0].solid.vertices[0].x, double(DEPTH - 1), 1e-9);

  // Each product placing the next twice: 2^64 solids asked for.
  const std::string refusal = "the file places more than 1000000 solids; it can't be brought in";
  for (const bool hollow : {false, true}) {
    cadkernel::io::step::StepAssembly doubling;
    doubling.products.resize(64);
    for (std::size_t i = 0; i < 64; ++i) {
      if (!hollow || i == 63) doubling.products[i].solids.push_back(step_box({0, 0, 0}, {1, 1, 1}));
      if (i + 1 < 64) {
        doubling.instances.push_back({"", i, i + 1, Transform::identity()});
        doubling.instances.push_back({"", i, i + 1, Transform::identity()});
      }
    }
    std::vector<interface::PlacedSolid> many;
    const auto placed = interface::place(doubling, 0, Transform::identity(), 64, many);
    ASSERT_FALSE(placed) << hollow;
    EXPECT_EQ(placed.error(), refusal);
    EXPECT_TRUE(many.empty());
  }
}

// A freeform cylinder (curved side, flat caps) and a freeform box (flat faces only).
StepRead freeform_read() {
  StepRead read;
  read.solids = {cadkernel::support::nurbs_form(
                     *cadkernel::ops::primitives::make_cylinder(Frame::new_({0, 0, 0}, {0, 0, 1}, {1, 0, 0}), 3.0, 8.0)),
                 cadkernel::support::nurbs_box({10, 0, 0}, {14, 5, 6})};
  read.names = {"Can", std::nullopt};
  read.size = import::model_size(read.solids);
  read.unit = 0;
  return read;
}

TEST(ImportCheck, PassesRunInOrderWithCountsSummedAndOneRunningProgress) {
  const StepRead read = freeform_read();
  std::size_t curved = 0;
  std::size_t flat = 0;
  for (const auto& s : read.solids) {
    curved += cadkernel::ops::analytic::count(cadkernel::ops::analytic::AnalyticFaces::Curved, s);
    flat += cadkernel::ops::analytic::count(cadkernel::ops::analytic::AnalyticFaces::Flat, s);
  }
  ASSERT_GT(curved, 0u);
  ASSERT_GT(flat, 0u);

  std::vector<cadkernel::control::Progress> seen;
  cadkernel::control::Control control;
  control.progress = std::make_shared<const cadkernel::control::ProgressFn>(
      [&seen](const cadkernel::control::Progress& p) { seen.push_back(p); });
  const auto first = read.check_with(CheckPass::Cylinders, control);
  ASSERT_TRUE(first);
  ASSERT_FALSE(seen.empty());
  for (std::size_t k = 0; k < seen.size(); ++k) {
    EXPECT_EQ(seen[k].total, curved);
    EXPECT_EQ(seen[k].stage, 7);
    if (k > 0) {
      EXPECT_GE(seen[k].done, seen[k - 1].done) << k;
    }
  }
  EXPECT_EQ(seen.back().done, curved);
  seen.clear();
  const auto second = first->check_with(CheckPass::FlatFaces, control);
  ASSERT_TRUE(second);
  for (std::size_t k = 1; k < seen.size(); ++k) EXPECT_GE(seen[k].done, seen[k - 1].done) << k;
  EXPECT_EQ(seen.back().done, flat);
  EXPECT_EQ(seen.back().total, flat);

  EXPECT_EQ(second->checked.passes, (std::vector<CheckPass>{CheckPass::Cylinders, CheckPass::FlatFaces}));
  // The counters of the two passes, worked out solid by solid from the kernel's own reports.
  std::array<std::uint64_t, 4> want{};
  for (const auto& [pass, solids] :
       {std::pair{cadkernel::ops::analytic::AnalyticFaces::Curved, read.solids},
        std::pair{cadkernel::ops::analytic::AnalyticFaces::Flat, first->solids}})
    for (const auto& s : solids) {
      const auto [exact, report] = *cadkernel::ops::analytic::make_analytic_faces_with(s, pass, {});
      for (const auto& [face, fit] : report.faces) ++want[fit == 0 ? 1 : 0];
      want[2] += report.edges;
      want[3] += report.kept;
    }
  EXPECT_EQ(second->checked.counts, want);
  EXPECT_GT(want[0] + want[1], 0u);
  // Every face is analytic now; names, size and unit travel on.
  for (const auto& s : second->solids)
    for (const auto& f : s.faces) EXPECT_EQ(f.surface.as<cadkernel::geom::surface::Surface::Nurbs>(), nullptr);
  EXPECT_EQ(second->names, read.names);
  EXPECT_EQ(second->size, read.size);
  // A pass with nothing to do still counts as run.
  const auto again = second->check_with(CheckPass::FlatFaces, {});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->checked.passes.size(), 3u);
  EXPECT_EQ(again->checked.counts[0] + again->checked.counts[1], want[0] + want[1]);
}

TEST(ImportCheck, StopBetweenSolidsGivesStoppedAndLeavesTheReadAlone) {
  const StepRead read = freeform_read();
  const std::string before = cadkernel::io::native::write(read.solids[0]);
  const std::size_t first_faces = import::candidate_faces(read.solids[0], CheckPass::FlatFaces);
  ASSERT_GT(first_faces, 0u);
  cadkernel::control::Control control;
  control.cancel = std::make_shared<std::atomic<bool>>(false);
  auto flag = control.cancel;
  std::uint64_t last = 0;
  control.progress = std::make_shared<const cadkernel::control::ProgressFn>(
      [flag, first_faces, &last](const cadkernel::control::Progress& p) {
        last = p.done;
        if (p.done >= first_faces) flag->store(true);
      });
  const auto stopped = read.check_with(CheckPass::FlatFaces, control);
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(stopped.error().stopped());
  EXPECT_EQ(last, first_faces);  // nothing of the second solid was begun
  EXPECT_TRUE(read.checked.passes.empty());
  EXPECT_EQ(cadkernel::io::native::write(read.solids[0]), before);
}

// The design made from a read, its bodies tagged apart from the read's, and one later edit so that undo
// has a snapshot that shares the imported bodies.
struct SettleDesign {
  part::Part part;
  std::uint64_t import_id = 0;
};

SettleDesign settle_design(const StepRead& read, std::uint8_t unit) {
  auto bodies = import::solids(read, unit);
  std::uint64_t tag = 500;
  for (auto& [solid, name] : bodies)
    for (auto& f : solid.faces) f.tag = tag++;
  SettleDesign d{part::Part::from_named_bodies("Can", std::move(bodies)), 0};
  for (const auto& f : d.part.state.features)
    if (f.kind.as<feature::FeatureKind::Import>()) d.import_id = f.id;
  EXPECT_TRUE(d.part.set_param("w", "5 mm"));
  return d;
}

const std::vector<Solid>& settle_bodies(const part::State& state, std::uint64_t id) {
  return state.features[*state.find(id)].kind.as<feature::FeatureKind::Import>()->bodies.solids();
}

TEST(ImportSettle, PutsTheCheckedBodiesIntoEverySnapshotKeepingFaceTags) {
  const StepRead read = freeform_read();
  const auto checked = read.check_with(CheckPass::Cylinders, {})->check_with(CheckPass::FlatFaces, {});
  ASSERT_TRUE(checked);
  SettleDesign d = settle_design(read, 0);
  const auto raw = settle_bodies(d.part.state, d.import_id);
  const auto revision = d.part.revision;
  const auto undo_count = d.part.undo.size();
  ASSERT_TRUE(d.part.settle_import(d.import_id, *checked, 0));
  EXPECT_EQ(d.part.revision, revision + 1);
  EXPECT_EQ(d.part.undo.size(), undo_count);  // no undo step of its own
  const auto expect_checked = [&](const std::vector<Solid>& bodies) {
    ASSERT_EQ(bodies.size(), raw.size());
    for (std::size_t b = 0; b < bodies.size(); ++b)
      for (std::size_t f = 0; f < bodies[b].faces.size(); ++f) {
        EXPECT_EQ(bodies[b].faces[f].tag, raw[b].faces[f].tag);
        EXPECT_EQ(bodies[b].faces[f].surface.as<cadkernel::geom::surface::Surface::Nurbs>(), nullptr);
      }
  };
  expect_checked(settle_bodies(d.part.state, d.import_id));
  // Back to just after the import: the snapshot shares the checked bodies too.
  ASSERT_TRUE(d.part.step(false));
  expect_checked(settle_bodies(d.part.state, d.import_id));
  ASSERT_TRUE(d.part.step(true));
  expect_checked(settle_bodies(d.part.state, d.import_id));

  // Settling a read whose solids are what the design holds changes nothing.
  SettleDesign plain = settle_design(read, 0);
  const auto plain_revision = plain.part.revision;
  ASSERT_TRUE(plain.part.settle_import(plain.import_id, read, 0));
  EXPECT_EQ(plain.part.revision, plain_revision);
}

TEST(ImportSettle, RefusesWhatIsNotAnImportOrNoLongerMatches) {
  StepRead read = freeform_read();
  read.unit = 4;
  const auto checked = read.check_with(CheckPass::FlatFaces, {});
  ASSERT_TRUE(checked);
  SettleDesign d = settle_design(read, 4);  // the design in the file's own inches
  const auto datum = d.part.add("Plane", feature::FeatureKind::Datum{});
  const auto revision = d.part.revision;
  const auto state = d.part.state;
  const auto refused = [&](std::uint64_t id, std::uint8_t unit) {
    const auto r = d.part.settle_import(id, *checked, unit);
    EXPECT_EQ(d.part.revision, revision);
    EXPECT_TRUE(d.part.state == state);
    return r ? std::string() : r.error();
  };
  EXPECT_EQ(refused(datum, 4), "feature #" + std::to_string(datum) + " is not an import");
  EXPECT_EQ(refused(999, 4), "feature #999 is not an import");
  // Read as millimetres, the checked solids are 25.4 times smaller than the design's.
  EXPECT_EQ(refused(d.import_id, 0), "the check isn't of imported body 1 as it is");
  EXPECT_TRUE(d.part.settle_import(d.import_id, *checked, 4));
}

}  // namespace
}  // namespace ombric_part::testing
