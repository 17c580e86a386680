// STEP export of solids and assemblies, checked through a small parser of the written file: dense ids and
// backward references, shells, voids, sheets, representations, occurrences, names, progress, cancellation
// and the refusals of numbers STEP cannot hold.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/integrate.hpp"
#include "cadkernel/io/step.hpp"
#include "cadkernel/ops/bodies.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/profile.hpp"
#include "io/step_bodies.hpp"
#include "io/step_file.hpp"
#include "support/bodies.hpp"
#include "support/hand_built.hpp"
#include "support/nurbs_forms.hpp"

namespace {

using namespace cadkernel;
using io::step::StepAssembly;
using io::step::StepInstance;
using io::step::StepProduct;
using math::Frame;
using math::Vec3;
using step_test::exported;
using step_test::inside_out;
using step_test::Record;
using step_test::Value;
using step_test::value;

// Parses the file and checks what every export must satisfy: ids 1, 2, 3, ... without gaps, every
// reference to an earlier record, the nine context entities first.
step_test::File parsed(const std::string& text) {
  // Parsing stops at the first bad line and keeps the records read before it, so the checks below
  // still run on a partial file. They are EXPECTs because an ASSERT needs a function that returns
  // void.
  step_test::File f = step_test::parse(text);
  EXPECT_EQ(f.error, "");
  for (std::size_t i = 0; i < f.records.size(); ++i) {
    const Record& r = f.records[i];
    EXPECT_EQ(r.id, i + 1);
    // The references include those nested in lists and typed values, so this also rules out cycles
    // and references to later records.
    for (const std::size_t ref : r.refs()) EXPECT_TRUE(ref >= 1 && ref < r.id) << "#" << r.id << " refers to #" << ref;
  }
  // A failed EXPECT does not stop the function, so the size is tested again before the fixed
  // indices are read.
  EXPECT_GE(f.records.size(), 9u);
  if (f.records.size() >= 9) {
    EXPECT_EQ(f.records[0].name(), "APPLICATION_CONTEXT");
    EXPECT_EQ(f.records[8].parts.front().name, "GEOMETRIC_REPRESENTATION_CONTEXT");
  }
  return f;
}




// Takes the reference of every item without looking at its kind, so it suits lists that hold
// nothing but references.
std::vector<std::size_t> refs_of(const Value& list) {
  std::vector<std::size_t> out;
  for (const Value& v : list.items) out.push_back(v.ref);
  return out;
}

// The ids a representation lists as items.
std::vector<std::size_t> items_of(const Record& representation) { return refs_of(representation.params()[1]); }

// Compares the whole record text, so a named point or a zero written in another form, such as
// -0.E0, is not counted.
std::size_t origin_points(const step_test::File& f) {
  std::size_t n = 0;
  for (const Record* r : f.all("CARTESIAN_POINT"))
    if (r->text == "CARTESIAN_POINT('',(0.E0,0.E0,0.E0))") ++n;
  return n;
}

// Pins the record order as well as the counts. Six faces with four edges each give 24 oriented
// edges, so each of the 12 edge curves is shared by two faces.
TEST(StepExport, OneBox) {
  const auto f =
      parsed(exported(StepAssembly::part("box", {value(ops::primitives::make_box({0, 0, 0}, {10, 20, 30}))})));
  EXPECT_EQ(f.count("ADVANCED_FACE"), 6u);
  EXPECT_EQ(f.count("CLOSED_SHELL"), 1u);
  EXPECT_EQ(f.count("MANIFOLD_SOLID_BREP"), 1u);
  EXPECT_EQ(f.count("VERTEX_POINT"), 8u);
  EXPECT_EQ(f.count("EDGE_CURVE"), 12u);
  EXPECT_EQ(f.count("ORIENTED_EDGE"), 24u);
  EXPECT_EQ(origin_points(f), 1u);  // the product's origin and the box corner share it
  ASSERT_EQ(f.count("ADVANCED_BREP_SHAPE_REPRESENTATION"), 1u);
  const Record& rep = *f.all("ADVANCED_BREP_SHAPE_REPRESENTATION")[0];
  const auto items = items_of(rep);
  ASSERT_EQ(items.size(), 2u);
  // The body comes first and carries the product's name; the placement closes the list.
  EXPECT_EQ(f.at(items[0]).name(), "MANIFOLD_SOLID_BREP");
  EXPECT_EQ(f.at(items[0]).params()[0].text, "box");
  EXPECT_EQ(f.at(items[1]).name(), "AXIS2_PLACEMENT_3D");
  // Record 9 is the geometric context that `parsed` has already checked by name.
  EXPECT_EQ(rep.params()[2].ref, 9u);
  // Product triple first, then the origin placement, then the body; the definitions come last.
  EXPECT_EQ(f.records[9].text, "PRODUCT('box','box','',(#3))");
  // Ids are one above the index: records[9] is #10, so the formation, #11, points back at the
  // product and the definition, #12, at the formation.
  EXPECT_EQ(f.records[10].text, "PRODUCT_DEFINITION_FORMATION('','',#10)");
  EXPECT_EQ(f.records[11].text, "PRODUCT_DEFINITION('design','',#11,#4)");
  EXPECT_EQ(f.records[12].name(), "CARTESIAN_POINT");
  // Index 15 is record #16. The point at index 12 has to come before it, since a placement refers
  // to its location and references run backward.
  EXPECT_EQ(f.records[15].name(), "AXIS2_PLACEMENT_3D");
  // The last id equals n. With n = 100, index 98 holds #99, the definition shape, and index 99
  // holds #100, which links #99 to the representation #98.
  const auto n = f.records.size();
  EXPECT_EQ(f.records[n - 2].text, fmt::format("PRODUCT_DEFINITION_SHAPE('','',#12)"));
  EXPECT_EQ(f.records[n - 1].text, fmt::format("SHAPE_DEFINITION_REPRESENTATION(#{},#{})", n - 1, n - 2));
  // Bounds run with their faces; a face's sense is .F. for a reversed face.
  std::size_t reversed = 0, written_reversed = 0;
  for (const auto& face : value(ops::primitives::make_box({0, 0, 0}, {10, 20, 30})).faces) reversed += face.reversed;
  for (const Record* face : f.all("ADVANCED_FACE")) {
    // Adds one for each face written with sense .F.; parameter 3 of an ADVANCED_FACE is its sense.
    written_reversed += face->params()[3].text == "F";
    EXPECT_EQ(f.at(face->params()[1].items[0].ref).params()[2].text, "T");
  }
  // Compares totals, not single faces, against a second box built from the same corners.
  EXPECT_EQ(written_reversed, reversed);
}

// A face's sense and the senses of its bounds.
std::pair<std::string, std::vector<std::string>> senses(const step_test::File& f, std::size_t face) {
  // The parameters of an ADVANCED_FACE are the name, the bounds, the surface and the sense;
  // parameter 2 of a bound is its own orientation.
  const Record& r = f.at(face);
  std::vector<std::string> bounds;
  for (const std::size_t b : refs_of(r.params()[1])) bounds.push_back(f.at(b).params()[2].text);
  return {r.params()[3].text, bounds};
}

// One solid with an outward shell and an inward shell inside it has to become a single
// BREP_WITH_VOIDS, with no second body for the cavity.
TEST(StepExport, CavityBecomesAVoidOfItsShell) {
  // Hand-built boxes: planes facing out, no face reversed.
  const topo::Solid outer = support::hand_box({0, 0, 0}, {10, 10, 10});
  const topo::Solid cavity = inside_out(support::hand_box({3, 3, 3}, {7, 7, 7}));
  // A precondition of the test: the negative volume shows that the shell really encloses its space
  // from the wrong side. With a positive volume it would not stand for a cavity.
  ASSERT_LT(integrate::solid_integrals_about(cavity, {}).volume, 0.0);
  const auto f = parsed(exported(StepAssembly::part("holed", {outer.merged(cavity)})));
  ASSERT_EQ(f.count("BREP_WITH_VOIDS"), 1u);
  EXPECT_EQ(f.count("MANIFOLD_SOLID_BREP"), 0u);
  EXPECT_EQ(f.count("CLOSED_SHELL"), 2u);
  EXPECT_EQ(f.count("ADVANCED_FACE"), 12u);
  ASSERT_EQ(f.count("ORIENTED_CLOSED_SHELL"), 1u);
  const Record& oriented = *f.all("ORIENTED_CLOSED_SHELL")[0];
  // The face list of an oriented shell is derived from the shell it refers to, so the file holds
  // `*` in its place.
  EXPECT_EQ(oriented.params()[1].kind, Value::Kind::Derived);
  EXPECT_EQ(oriented.params()[3].text, "F");
  const Record& brep = *f.all("BREP_WITH_VOIDS")[0];
  EXPECT_EQ(brep.params()[0].text, "holed");
  // Parameter 1 of the brep is the outer shell and parameter 2 the list of voids, here exactly
  // one.
  EXPECT_EQ(refs_of(brep.params()[2]), std::vector<std::size_t>{oriented.id});
  // The outer shell's faces as they are; the cavity's with flipped sense and .F. bounds.
  for (const std::size_t face : refs_of(f.at(brep.params()[1].ref).params()[1]))
    EXPECT_EQ(senses(f, face), (std::pair<std::string, std::vector<std::string>>{"T", {"T"}}));
  // The cavity's faces are reversed, so written directly they would have sense .F. and bounds .T.
  // Here both are flipped, and the .F. of the oriented shell turns the whole back. Changing just
  // one of the two flips would make the cavity face the wrong way.
  for (const std::size_t face : refs_of(f.at(oriented.params()[2].ref).params()[1]))
    EXPECT_EQ(senses(f, face), (std::pair<std::string, std::vector<std::string>>{"T", {"F"}}));
  const auto items = items_of(*f.all("ADVANCED_BREP_SHAPE_REPRESENTATION")[0]);
  // The second id is compared with itself, so this fixes the first item and the length of the
  // list: the cavity gets no item of its own.
  EXPECT_EQ(items, (std::vector<std::size_t>{brep.id, items[1]}));
}

// The cavity from 10 to 14 lies in both the 30-wide box (volume 27000) and the 20-wide one (volume
// 8000). It must go to the smaller, so the big box stays a plain brep.
TEST(StepExport, VoidGoesToTheSmallestShellAroundIt) {
  // Shells in order: the big box, the middle box (inside the big one), the cavity inside both.
  const topo::Solid big = support::box({0, 0, 0}, {30, 30, 30});
  const topo::Solid middle = support::box({5, 5, 5}, {25, 25, 25});
  const topo::Solid cavity = inside_out(support::box({10, 10, 10}, {14, 14, 14}));
  const auto f = parsed(exported(StepAssembly::part("nest", {big.merged(middle).merged(cavity)})));
  const auto items = items_of(*f.all("ADVANCED_BREP_SHAPE_REPRESENTATION")[0]);
  // Two bodies and the origin placement; the bodies keep the order of their outward shells.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(f.at(items[0]).name(), "MANIFOLD_SOLID_BREP");
  EXPECT_EQ(f.at(items[1]).name(), "BREP_WITH_VOIDS");
  // The cavity still counts as a closed shell, although it is reached through the middle body.
  EXPECT_EQ(f.count("CLOSED_SHELL"), 3u);
}

// Facing inward is not enough to be a void: the second box starts at x = 20, beyond the first
// one's end at 10, so no shell contains it and it becomes a body of its own.
TEST(StepExport, InsideOutShellOutsideEverythingStandsAlone) {
  const topo::Solid outer = support::hand_box({0, 0, 0}, {10, 10, 10});
  const topo::Solid apart = inside_out(support::hand_box({20, 0, 0}, {24, 4, 4}));
  const auto f = parsed(exported(StepAssembly::part("apart", {outer.merged(apart)})));
  EXPECT_EQ(f.count("MANIFOLD_SOLID_BREP"), 2u);
  EXPECT_EQ(f.count("BREP_WITH_VOIDS"), 0u);
  EXPECT_EQ(f.count("ORIENTED_CLOSED_SHELL"), 0u);
  // Written as it is: its reversed faces get .F.
  const Record& second = f.at(items_of(*f.all("ADVANCED_BREP_SHAPE_REPRESENTATION")[0])[1]);
  // Parameter 1 of the brep is its shell, and parameter 1 of the shell is the face list. No
  // oriented shell undoes a flip here, so the senses must stay as the solid has them.
  for (const std::size_t face : refs_of(f.at(second.params()[1].ref).params()[1]))
    EXPECT_EQ(senses(f, face), (std::pair<std::string, std::vector<std::string>>{"F", {"T"}}));
}

// A closed 4 by 4 outline, run counter-clockwise, each segment starting where the one before it
// ends.
profile::Profile square() {
  auto p = profile::Profile::new_(Frame{},
                                  {profile::Seg2::line({0, 0}, {4, 0}), profile::Seg2::line({4, 0}, {4, 4}),
                                   profile::Seg2::line({4, 4}, {0, 4}), profile::Seg2::line({0, 4}, {0, 0})},
                                  {});
  EXPECT_TRUE(p.has_value());
  return *p;
}

// The kind depends on the mix: solids alone, sheets alone, or the general kind for a mix or for
// nothing at all.
TEST(StepExport, RepresentationKindFollowsTheBodies) {
  const topo::Solid sheet = value(ops::bodies::sheet_from_profile(square()));
  const topo::Solid solid = support::unit_cube();
  struct Case {
    std::string what;
    std::vector<topo::Solid> solids;
    std::string kind;
  };
  // The last two cases differ: a product without bodies takes the general kind, while a body
  // without faces still counts as a solid, in line with `open_shell` being false for an empty
  // shell.
  const std::vector<Case> cases = {
      {"solid", {solid}, "ADVANCED_BREP_SHAPE_REPRESENTATION"},
      {"sheet", {sheet}, "MANIFOLD_SURFACE_SHAPE_REPRESENTATION"},
      {"solid and sheet", {solid, sheet}, "SHAPE_REPRESENTATION"},
      {"no body", {}, "SHAPE_REPRESENTATION"},
      {"empty body", {topo::Solid{}}, "ADVANCED_BREP_SHAPE_REPRESENTATION"},
  };
  for (const auto& c : cases) {
    const auto f = parsed(exported(StepAssembly::part("p", c.solids)));
    ASSERT_EQ(f.count(c.kind), 1u) << c.what;
    const auto items = items_of(*f.all(c.kind)[0]);
    // The placement is the last item for every mix of bodies, and with no body it is the sole
    // item.
    EXPECT_EQ(f.at(items.back()).name(), "AXIS2_PLACEMENT_3D") << c.what;
  }
  const auto f = parsed(exported(StepAssembly::part("sheet", {sheet})));
  // A sheet goes out as an open shell inside a surface model, which takes the product's name just
  // as a solid brep does.
  ASSERT_EQ(f.count("OPEN_SHELL"), 1u);
  ASSERT_EQ(f.count("SHELL_BASED_SURFACE_MODEL"), 1u);
  const Record& model = *f.all("SHELL_BASED_SURFACE_MODEL")[0];
  EXPECT_EQ(model.params()[0].text, "sheet");
  EXPECT_EQ(refs_of(model.params()[1]), std::vector<std::size_t>{f.all("OPEN_SHELL")[0]->id});
  EXPECT_EQ(items_of(*f.all("MANIFOLD_SURFACE_SHAPE_REPRESENTATION")[0])[0], model.id);
  EXPECT_EQ(f.count("CLOSED_SHELL"), 0u);
}

// Both instances must share one definition and one shape of the bolt; what differs between them is
// the usage, the placement and the transformation.
TEST(StepExport, TwoInstancesOfOnePart) {
  StepAssembly a;
  a.products.push_back({"top", {}});
  a.products.push_back({"bolt", {support::cylinder(1, 5)}});
  math::Transform turned = math::Transform::rotation({}, {0, 0, 1}, math::PI / 2);
  // Sets the translation after the rotation is made, so the placement's origin is exactly (5, 6,
  // 7).
  turned.t = {5, 6, 7};
  math::Transform shifted;
  shifted.t = {-1, 0, 2.5};
  a.instances.push_back({"first", 0, 1, turned});
  a.instances.push_back({"second", 0, 1, shifted});
  a.root = 0;
  const auto f = parsed(exported(a));
  // The file is named after the root product, on the fourth header line.
  EXPECT_EQ(f.header[3], "FILE_NAME('top.step','',(''),(''),'cadkernel','cadkernel','');");
  const auto usages = f.all("NEXT_ASSEMBLY_USAGE_OCCURRENCE");
  ASSERT_EQ(usages.size(), 2u);
  const auto definitions = f.all("PRODUCT_DEFINITION");
  ASSERT_EQ(definitions.size(), 2u);
  // The usage ids are the instances' indices as text, which keeps them distinct even if two
  // instances had the same name.
  const std::vector<std::string> ids{"0", "1"}, names{"first", "second"};
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(usages[i]->params()[0].text, ids[i]);
    EXPECT_EQ(usages[i]->params()[1].text, names[i]);
    // Parameter 3 is the parent's definition and parameter 4 the child's; swapping them would put
    // the assembly inside its part.
    EXPECT_EQ(usages[i]->params()[3].ref, definitions[0]->id);
    EXPECT_EQ(usages[i]->params()[4].ref, definitions[1]->id);
    EXPECT_EQ(usages[i]->params()[5].kind, Value::Kind::Unset);
  }
  // Placements: the two product origins, then one per instance.
  const auto placements = f.all("AXIS2_PLACEMENT_3D");
  // At least four, because the bolt's own geometry may add placements after these.
  ASSERT_GE(placements.size(), 4u);
  const Record& first = *placements[2];
  EXPECT_EQ(f.at(first.params()[1].ref).text, "CARTESIAN_POINT('',(5.E0,6.E0,7.E0))");
  EXPECT_EQ(f.at(first.params()[2].ref).text, "DIRECTION('',(0.E0,0.E0,1.E0))");
  const Record& ref_dir = f.at(first.params()[3].ref);
  ASSERT_EQ(ref_dir.params()[1].items.size(), 3u);
  // A quarter turn takes x to y. The cosine of the rounded π/2 is a tiny number rather than zero,
  // so this component gets a tolerance, while the sine rounds to exactly 1.
  EXPECT_NEAR(std::stod(ref_dir.params()[1].items[0].text), 0.0, 1e-15);
  EXPECT_EQ(ref_dir.params()[1].items[1].text, "1.E0");
  // The assembly's representation lists its origin and both instance placements; the part's lists its solid.
  const auto shapes = f.all("SHAPE_REPRESENTATION");
  // The bolt holds a solid and so has the brep kind, which leaves the assembly's as the one plain
  // SHAPE_REPRESENTATION.
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(items_of(*shapes[0]), (std::vector<std::size_t>{placements[0]->id, placements[2]->id, placements[3]->id}));
  const auto bolt = f.all("ADVANCED_BREP_SHAPE_REPRESENTATION");
  ASSERT_EQ(bolt.size(), 1u);
  EXPECT_EQ(items_of(*bolt[0]).back(), placements[1]->id);
  const auto transformations = f.all("ITEM_DEFINED_TRANSFORMATION");
  const auto contexts = f.all("CONTEXT_DEPENDENT_SHAPE_REPRESENTATION");
  ASSERT_EQ(transformations.size(), 2u);
  ASSERT_EQ(contexts.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    // The transformation takes the part's origin placement to the instance's placement in the
    // assembly.
    EXPECT_EQ(transformations[i]->params()[2].ref, placements[1]->id);
    EXPECT_EQ(transformations[i]->params()[3].ref, placements[2 + i]->id);
    const Record& relation = f.at(contexts[i]->params()[0].ref);
    ASSERT_TRUE(relation.complex);
    // The order must match the transformation's: its first placement is an item of the bolt's
    // representation, named first here, and its second an item of the assembly's.
    EXPECT_EQ(relation.parts[0].params[2].ref, bolt[0]->id);
    EXPECT_EQ(relation.parts[0].params[3].ref, shapes[0]->id);
    EXPECT_EQ(relation.parts[1].params[0].ref, transformations[i]->id);
    const Record& shape = f.at(contexts[i]->params()[1].ref);
    // This definition shape refers to the usage instead of a product definition, which ties the
    // placement to one occurrence.
    EXPECT_EQ(shape.params()[2].ref, usages[i]->id);
  }
}

// The name holds a quote, backslashes that look like a STEP escape, and a line feed. The quote and
// the backslashes must be doubled, so that the text is not read as an escape, and the line feed
// written as \X2\000A\X0\, so that each record stays on one line.
TEST(StepExport, FileNamesAndEscapedNames) {
  StepAssembly a = StepAssembly::part("it's a\\X\\E9\n", {});
  auto f = parsed(exported(a));
  EXPECT_EQ(f.header[3],
            "FILE_NAME('it''s a\\\\X\\\\E9\\X2\\000A\\X0\\.step','',(''),(''),'cadkernel','cadkernel','');");
  EXPECT_EQ(f.all("PRODUCT")[0]->text,
            "PRODUCT('it''s a\\\\X\\\\E9\\X2\\000A\\X0\\','it''s a\\\\X\\\\E9\\X2\\000A\\X0\\','',(#3))");
  // With the root index moved off the part, the export still succeeds and the file takes a
  // fallback name.
  a.root = 1;
  f = parsed(exported(a));
  EXPECT_EQ(f.header[3], "FILE_NAME('assembly.step','',(''),(''),'cadkernel','cadkernel','');");
}

// Every test body: one entity per vertex, edge, coedge and face, in a well-formed file.
TEST(StepExport, EveryBodyWritesEachElementOnce) {
  auto bodies = support::named();
  // These forms add spline curves and surfaces and a cone to the named bodies.
  bodies.emplace_back("NURBS box", support::nurbs_box({0, 0, 0}, {2, 1, 1}));
  bodies.emplace_back("NURBS cylinder", support::nurbs_form(support::cylinder(1, 2)));
  bodies.emplace_back("cone", value(ops::primitives::make_cone(Frame{}, 2, 0.5, 3)));
  for (const auto& [name, body] : bodies) {
    const auto f = parsed(exported(StepAssembly::part(name, {body})));
    // Counted from the loops, so the test assumes nothing about how often a body uses each edge.
    std::size_t coedges = 0;
    for (const auto& face : body.faces)
      for (const auto& loop : face.loops) coedges += loop.size();
    EXPECT_EQ(f.count("VERTEX_POINT"), body.vertices.size()) << name;
    EXPECT_EQ(f.count("EDGE_CURVE"), body.edges.size()) << name;
    EXPECT_EQ(f.count("ORIENTED_EDGE"), coedges) << name;
    EXPECT_EQ(f.count("ADVANCED_FACE"), body.faces.size()) << name;
    // Holds for bodies with one outward shell. A body with a cavity added to the list would be
    // written as BREP_WITH_VOIDS and fail here.
    EXPECT_EQ(f.count("MANIFOLD_SOLID_BREP"), 1u) << name;
  }
}

// The time field of FILE_NAME is left empty; a time stamp there could make two exports of the same
// assembly differ.
TEST(StepExport, EqualInputGivesEqualBytes) {
  StepAssembly a = StepAssembly::part("pair", {support::sphere(2), support::torus(3, 1)});
  EXPECT_EQ(exported(a), exported(a));
}

TEST(StepExport, ProgressAndCancellation) {
  StepAssembly a;
  a.products.push_back({"a", {support::unit_cube(), support::cylinder(1, 2)}});
  a.products.push_back({"b", {support::sphere(1)}});
  // One step per face: six for the cube, four for the cylinder, two for the sphere. The count runs
  // on across products and does not restart at the second one.
  const std::uint64_t total = 6 + 4 + 2;
  std::vector<control::Progress> seen;
  control::Control c;
  c.progress = std::make_shared<const control::ProgressFn>([&](const control::Progress& p) { seen.push_back(p); });
  ASSERT_TRUE(io::step::write_assembly_with(a, c).has_value());
  ASSERT_EQ(seen.size(), total);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].done, i + 1);
    EXPECT_EQ(seen[i].total, total);
    EXPECT_EQ(seen[i].stage, 6);
  }

  // The flag is already up when the call starts, so it must end before the first face is reported.
  c.cancel = std::make_shared<std::atomic<bool>>(true);
  seen.clear();
  const auto first = io::step::write_assembly_with(a, c);
  ASSERT_FALSE(first.has_value());
  EXPECT_TRUE(first.error().is_cancelled());
  EXPECT_TRUE(seen.empty());

  // Raised after the third face: no later face is written, and the call ends cancelled.
  c.cancel->store(false);
  // The same flag the writer polls, so the callback can raise it in the middle of the run.
  const auto flag = c.cancel;
  c.progress = std::make_shared<const control::ProgressFn>([&](const control::Progress& p) {
    seen.push_back(p);
    if (p.done == 3) flag->store(true);
  });
  const auto later = io::step::write_assembly_with(a, c);
  ASSERT_FALSE(later.has_value());
  EXPECT_TRUE(later.error().is_cancelled());
  // The list was still empty after the call cancelled at its start, so these three reports all
  // come from this call.
  EXPECT_EQ(seen.size(), 3u);
}

TEST(StepExport, RefusesWhatStepCannotHold) {
  constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();
  constexpr double INF = std::numeric_limits<double>::infinity();
  using geom::surface::Surface;
  // Breaks one number of a valid cylinder and puts it behind a good product, so the message has to
  // name the product at fault and not simply the first.
  auto with = [](auto change) {
    topo::Solid s = support::cylinder(1, 2);
    change(s);
    StepAssembly a;
    a.products.push_back({"fine", {support::unit_cube()}});
    a.products.push_back({"bad", {std::move(s)}});
    return a;
  };
  // The curve is changed before it is wrapped, since the edge holds it through a pointer to const.
  auto nurbs_edge = [](topo::Solid& s, auto change) {
    auto c = geom::nurbs::curve::NurbsCurve::from_line({0, 0, 0}, {1, 0, 0});
    change(c);
    s.edges[0].curve = geom::curve::Curve::Nurbs{std::make_shared<const geom::nurbs::curve::NurbsCurve>(c)};
  };
  // The first instance is valid for the same reason: the error must name `pin`. The indices can be
  // set to products that do not exist; 0 and 1 do.
  auto placed = [](math::Transform t, std::size_t parent = 0, std::size_t child = 1) {
    StepAssembly a;
    a.products.push_back({"top", {}});
    a.products.push_back({"part", {}});
    a.instances.push_back({"ok", 0, 1, math::Transform{}});
    a.instances.push_back({"pin", parent, child, t});
    return a;
  };
  math::Transform nan_move, inf_turn, flat;
  nan_move.t.y = NOT_A_NUMBER;
  inf_turn.r[1][1] = INF;
  // Clears the third column, the image of the z axis. Each entry is still finite, so this passes
  // the test for finite numbers and fails for want of a direction.
  flat.r[0][2] = flat.r[1][2] = flat.r[2][2] = 0.0;
  struct Case {
    std::string what;
    StepAssembly assembly;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"vertex", with([&](topo::Solid& s) { s.vertices[1].z = NOT_A_NUMBER; }), "product `bad` has a non-finite coordinate"},
      {"radius", with([&](topo::Solid& s) {
         // The frame stays finite, so the radius is the one number that can be refused.
         s.faces[2].surface = Surface::Cylinder{Frame{}, INF};
       }),
       "product `bad` has a non-finite radius"},
      {"frame", with([&](topo::Solid& s) {
         // The bad number sits in a direction of the frame, not in its origin, and is reported as
         // a coordinate all the same.
         s.faces[0].surface = Surface::Plane{Frame{{0, 0, 0}, {NOT_A_NUMBER, 0, 0}}};
       }),
       "product `bad` has a non-finite coordinate"},
      {"edge range", with([&](topo::Solid& s) { s.edges[0].t1 = -INF; }),
       "product `bad` has a non-finite edge parameter"},
      {"knot", with([&](topo::Solid& s) { nurbs_edge(s, [](auto& c) { c.knots[0] = -INF; }); }),
       "product `bad` has a non-finite knot"},
      {"weight", with([&](topo::Solid& s) { nurbs_edge(s, [](auto& c) { c.weights[1] = NOT_A_NUMBER; }); }),
       "product `bad` has a non-finite weight"},
      {"translation", placed(nan_move), "instance `pin` has a non-finite transform"},
      {"rotation", placed(inf_turn), "instance `pin` has a non-finite transform"},
      {"no axis", placed(flat), "instance `pin` has a transform without an axis"},
      {"missing child", placed({}, 0, 2), "instance `pin` refers to missing product 2"},
      {"missing parent", placed({}, 7, 1), "instance `pin` refers to missing product 7"},
  };
  for (const auto& c : cases) {
    const auto r = io::step::write_assembly_with(c.assembly, {});
    ASSERT_FALSE(r.has_value()) << c.what;
    // Compares the whole error, its kind as well as its text.
    EXPECT_EQ(r.error(), Error::invalid_input("STEP: " + c.message)) << c.what;
  }
}

// A shell is open when some edge is used exactly once; three uses do not make it open.
TEST(StepExport, OpenShellCountsSingleUses) {
  using topo::Coedge;
  // Each coedge runs forward and the plane is the same throughout, so the number of uses alone can
  // decide the result.
  auto face = [](std::vector<std::size_t> edges) {
    std::vector<Coedge> loop;
    for (const std::size_t e : edges) loop.push_back({e, true});
    return topo::Face{geom::surface::Surface::Plane{Frame{}}, {loop}, {}, 0, false};
  };
  // Edge 4 appears twice in the last face, so a face that meets itself along an edge closes that
  // edge: in the shell {2, 3}, edges 3 and 4 have two uses and edge 2 alone makes it open.
  const std::vector<topo::Face> faces = {face({0, 1, 2}), face({0, 1, 2}), face({2, 3}), face({3, 4, 4})};
  struct Case {
    std::vector<std::size_t> shell;
    bool open;
  };
  const std::vector<Case> cases = {
      {{0, 1}, false},    // every edge twice
      {{0}, true},        // every edge once
      {{0, 1, 2}, true},  // edge 3 once, edge 2 three times
      {{0, 1, 3}, true},  // edge 3 once
      {{2, 3}, true},     // edge 2 once
      {{}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(io::step::open_shell(faces, c.shell), c.open) << c.shell.size();
  const std::vector<topo::Face> thrice = {face({0, 1}), face({0, 1}), face({0, 1})};
  // Both edges have three uses and none has one, so the shell is not open, although it is no
  // ordinary closed shell either.
  EXPECT_FALSE(io::step::open_shell(thrice, std::vector<std::size_t>{0, 1, 2}));
}

}  // namespace
