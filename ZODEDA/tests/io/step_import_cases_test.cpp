// STEP import on hand-written and hand-edited files: declared units, product structure and placements,
// edges, loops, faces and shells, with their refusals.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "cadkernel/integrate.hpp"
#include "cadkernel/io/step.hpp"
#include "cadkernel/io/step_read.hpp"
#include "cadkernel/io/step_structure.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo/validate.hpp"
#include "support/bodies.hpp"
#include "io/step_bodies.hpp"
#include "support/checks.hpp"

namespace {

using namespace cadkernel;
using io::step::StepAssembly;
using io::step_read::Reader;
using math::Frame;
using math::Vec3;
using step_test::exported;
using step_test::imported;
using step_test::value;
using cadkernel::support::volume;



// Returns the reader's Result unopened, so a test can look at a refusal as well as at a success.
// The default Control is an empty one, for tests that neither watch progress nor cancel.
Result<StepAssembly> read(const std::string& text, const control::Control& c = {}) {
  return io::step_structure::read_assembly_with(text, c);
}


// Turns a success into the text "no error", so comparing against an expected refusal fails with a
// readable difference instead of asking a successful result for its error.
std::string message(const Result<StepAssembly>& r) { return r ? std::string("no error") : r.error().message(); }


// Text with records added before the end of the data section.
std::string with(std::string text, const std::string& records) {
  // The search runs from the back because the header section closes with the same "ENDSEC;". The
  // last one closes DATA, so the records land inside the data section. A text without the marker
  // makes insert throw.
  const std::size_t end = text.rfind("ENDSEC;");
  text.insert(end, records);
  return text;
}

// Changes the first occurrence alone. When `from` is absent the test is marked as failed but runs
// on with the text unchanged, since a fatal assertion cannot be used in a function that returns a
// value.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The records are pasted directly before the closing "ENDSEC;", so the last one has to bring its
// own semicolon. Line breaks between records are not needed.
std::string step_text(const std::string& records) { return "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n" + records + "ENDSEC;\nEND-ISO-10303-21;\n"; }

// ---------------------------------------------------------------------------------------------------------
// Units

constexpr const char* MM_UNIT = "( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.) )";

// The cube's numbers stay as exported and the unit declaration is the one thing rewritten, so a
// volume changes by the cube of the unit's length: one inch gives 25.4³ = 16387.064 mm³.
TEST(StepImportUnits, LengthUnitsScaleTheBody) {
  struct Case {
    std::string unit;
    double side;  // of the cube, in file units
    // Code expected on the assembly. In the rows below 0 to 5 are millimetre, centimetre,
    // micrometre, metre, inch and foot, and 6 covers the other units, whether they were understood
    // (kilo, nano, deci) or not (yard).
    std::uint8_t code;
    double volume;  // mm³
  };
  // Sides are picked to give round volumes: 1e7 nm is 10 mm, hence 1e3 mm³, and 1e-3 km is 1 m,
  // hence 1e9 mm³. The three conversion rows cite the same #7 and differ in the name, so the name
  // decides the factor; 'yard' is not recognised and its numbers count as millimetres.
  const std::vector<Case> cases{
      {MM_UNIT, 1, 0, 1},
      {"( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.CENTI.,.METRE.) )", 1, 1, 1e3},
      {"( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MICRO.,.METRE.) )", 1000, 2, 1},
      {"( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT($,.METRE.) )", 1, 3, 1e9},
      {"( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.KILO.,.METRE.) )", 1e-3, 6, 1e9},
      {"( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.NANO.,.METRE.) )", 1e7, 6, 1e3},
      {"( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.DECI.,.METRE.) )", 1, 6, 1e6},
      {"( CONVERSION_BASED_UNIT('INCH',#7) LENGTH_UNIT() NAMED_UNIT(#7) )", 1, 4, 16387.064},
      {"( CONVERSION_BASED_UNIT('foot',#7) LENGTH_UNIT() NAMED_UNIT(#7) )", 1, 5, 304.8 * 304.8 * 304.8},
      {"( CONVERSION_BASED_UNIT('yard',#7) LENGTH_UNIT() NAMED_UNIT(#7) )", 1, 6, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    // The box is built with the side in file units and exported under the millimetre declaration,
    // which must match MM_UNIT character for character for the swap on the next line to find it.
    const std::string cube = exported(StepAssembly::part("cube", {value(ops::primitives::make_box({0, 0, 0}, {c.side, c.side, c.side}))}));
    const StepAssembly a = imported(replaced(cube, MM_UNIT, c.unit));
    EXPECT_EQ(a.unit, c.code);
    ASSERT_EQ(a.products.size(), 1u);
    ASSERT_EQ(a.products[0].solids.size(), 1u);
    // The tolerance is relative because the volumes range from 1 to 1e9.
    EXPECT_NEAR(volume(a.products[0].solids[0]), c.volume, 1e-12 * c.volume);
  }
}

// Calls declared_units on the scanned records without building bodies, which lets the rows use
// records that are incomplete or refer to numbers that do not exist.
TEST(StepImportUnits, DeclarationsAndTheirOrder) {
  using io::step_structure::declared_units;
  struct Case {
    std::string what;
    std::string records;
    std::uint8_t code;
    // Millimetres in one file unit: 25.4 for an inch, 1000 for a metre, and 1 when no length unit
    // is found.
    double length;
    // Radians in one file unit of angle: π/180 for degrees, and 1 for radians or when nothing is
    // declared.
    double angle;
  };
  // Compared with EXPECT_EQ further down, so this has to be the very same double the reader
  // arrives at, not merely a close one.
  const double deg = std::numbers::pi / 180.0;
  // A unit counts once a GLOBAL_UNIT_ASSIGNED_CONTEXT lists it, so the lone metre of the first row
  // changes nothing. In both inch rows the length unit with the higher record number is reported:
  // #2 over #1 although #2 is listed first, then #5 over #2. A list argument that is no list, the
  // string 'x' and the dangling #99 are stepped over without an error. The last rows reach the
  // ends of the prefixes: 1e18 m is 1e21 mm and 1e-18 m is 1e-15 mm.
  const std::vector<Case> cases{
      {"no context", "#1=SI_UNIT($,.METRE.);", 6, 1, 1},
      {"degrees", "#1=( CONVERSION_BASED_UNIT('DEGREE',#3) NAMED_UNIT(*) PLANE_ANGLE_UNIT() );"
                  "#2=( GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNIT_ASSIGNED_CONTEXT((#1)) );",
       6, 1, deg},
      {"radians", "#1=( NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.) );"
                  "#2=( GLOBAL_UNIT_ASSIGNED_CONTEXT((#1)) REPRESENTATION_CONTEXT('','') );",
       6, 1, 1},
      {"inch below millimetre",
       "#1=( CONVERSION_BASED_UNIT('INCH',#9) LENGTH_UNIT() NAMED_UNIT(*) );#2=( LENGTH_UNIT() NAMED_UNIT(*) "
       "SI_UNIT(.MILLI.,.METRE.) );#3=( GLOBAL_UNIT_ASSIGNED_CONTEXT((#2,#1)) REPRESENTATION_CONTEXT('','') );",
       0, 1, 1},
      {"inch above millimetre",
       "#5=( CONVERSION_BASED_UNIT('INCH',#9) LENGTH_UNIT() NAMED_UNIT(*) );#2=( LENGTH_UNIT() NAMED_UNIT(*) "
       "SI_UNIT(.MILLI.,.METRE.) );#3=( GLOBAL_UNIT_ASSIGNED_CONTEXT((#2)) REPRESENTATION_CONTEXT('','') );"
       "#4=( GLOBAL_UNIT_ASSIGNED_CONTEXT((#5,#99)) REPRESENTATION_CONTEXT('','') );",
       4, 25.4, 1},
      {"bad lists are passed over",
       "#1=( GLOBAL_UNIT_ASSIGNED_CONTEXT(#2) REPRESENTATION_CONTEXT('','') );#2=( LENGTH_UNIT() SI_UNIT($,.METRE.) );"
       "#3=( GLOBAL_UNIT_ASSIGNED_CONTEXT(('x',#4)) REPRESENTATION_CONTEXT('','') );"
       "#4=( LENGTH_UNIT() SI_UNIT(.CENTI.,.METRE.) );",
       1, 10, 1},
      {"an SI unit without arguments is a metre", "#1=( LENGTH_UNIT() SI_UNIT() );#2=GLOBAL_UNIT_ASSIGNED_CONTEXT((#1));",
       3, 1000, 1},
      {"a word that is no prefix is a metre",
       "#1=( LENGTH_UNIT() SI_UNIT(.WHATEVER.,.METRE.) );#2=GLOBAL_UNIT_ASSIGNED_CONTEXT((#1));", 3, 1000, 1},
      {"exa", "#1=( LENGTH_UNIT() SI_UNIT(.EXA.,.METRE.) );#2=GLOBAL_UNIT_ASSIGNED_CONTEXT((#1));", 6, 1e21, 1},
      {"atto", "#1=( LENGTH_UNIT() SI_UNIT(.ATTO.,.METRE.) );#2=GLOBAL_UNIT_ASSIGNED_CONTEXT((#1));", 6, 1e-15, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = Reader::scan(step_text(c.records), {});
    ASSERT_TRUE(r.has_value()) << r.error().display();
    std::vector<std::uint64_t> ids;
    for (const auto& [id, e] : r->table) ids.push_back(id);
    // The outcome depends on the order of the records, so the numbers are put in ascending order
    // rather than left in whatever order the table yields them.
    std::sort(ids.begin(), ids.end());
    const auto u = declared_units(*r, ids);
    EXPECT_EQ(u.code, c.code);
    // Exact comparison on purpose: the factors come from fixed unit definitions, so no rounding
    // slack is granted.
    EXPECT_EQ(u.length, c.length);
    EXPECT_EQ(u.angle, c.angle);
  }
}

// Rewrites the angles and their unit together, which describes the same cone. If the angle factor
// failed to reach the conical surface, an angle of about 16.7 would be taken as radians and the
// volume would be wrong.
TEST(StepImportUnits, DegreesReachTheSurfaces) {
  const std::string cone = exported(StepAssembly::part("cone", {value(ops::primitives::make_cone(Frame{}, 5, 2, 10))}));
  // Every conical surface's semi-angle rewritten in degrees.
  std::string text = cone;
  // The groups are the placement reference, the radius and the semi-angle. Only the third is
  // converted; the other two are copied back as they were.
  const std::regex conical(R"(CONICAL_SURFACE\('',(#\d+),([^,]+),([^)]+)\))");
  std::smatch m;
  std::string out;
  auto from = text.cbegin();
  int rewritten = 0;
  // Copies the text up to each match, writes the changed record and moves on behind it. Searching
  // from `from` instead of from the start keeps a rewritten record from being matched again.
  while (std::regex_search(from, text.cend(), m, conical)) {
    out.append(from, m[0].first);
    // Radians to degrees: the cone narrows from 5 to 2 over a height of 10, so its half angle is
    // atan(0.3) ≈ 0.2915 rad, written as about 16.7.
    out += fmt::format("CONICAL_SURFACE('',{},{},{})", m[1].str(), m[2].str(),
                       io::step::real(std::stod(m[3].str()) * 180.0 / std::numbers::pi));
    from = m[0].second;
    ++rewritten;
  }
  // The part after the last match, which holds the rest of the data section and the end of the
  // file.
  out.append(from, text.cend());
  // Without this check a change in the exporter's wording could leave every angle in radians, and
  // the failure would show up later as a puzzling volume.
  ASSERT_GT(rewritten, 0);
  out = replaced(out, "( NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.) )",
                 "( CONVERSION_BASED_UNIT('DEGREE',#99) NAMED_UNIT(*) PLANE_ANGLE_UNIT() )");
  const StepAssembly a = imported(out);
  ASSERT_EQ(a.products.size(), 1u);
  ASSERT_EQ(a.products[0].solids.size(), 1u);
  // Frustum volume πh/3·(R² + Rr + r²) with h = 10, R = 5 and r = 2, which is 130π.
  const double v = std::numbers::pi * 10 / 3 * (25 + 10 + 4);
  EXPECT_NEAR(volume(a.products[0].solids[0]), v, 1e-9 * v);
}

// ---------------------------------------------------------------------------------------------------------
// Product structure

// A root with two placed instances of one small box.
std::string two_instances() {
  // Product 0 is the root and has no solids of its own, product 1 carries the box. Instances name
  // parent and child by these indices, so the order of the two push_back calls matters.
  StepAssembly a;
  a.products.push_back({"root", {}});
  a.products.push_back({"leaf", {value(ops::primitives::make_box({0, 0, 0}, {1, 2, 3}))}});
  // Turns by half a radian about the z axis through the origin and then sets the translation
  // directly. A placement with both parts shows up a swapped or inverted transformation that a
  // plain shift could hide.
  math::Transform t = math::Transform::rotation({0, 0, 0}, {0, 0, 1}, 0.5);
  t.t = {7, 8, 9};
  a.instances.push_back({"a", 0, 1, t});
  a.instances.push_back({"b", 0, 1, math::Transform::identity()});
  return exported(a);
}

// Compares the rotation entry by entry and the translation by distance, each to 1e-12, because the
// values have been through text and back.
void expect_same(const math::Transform& a, const math::Transform& b) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(a.r[r][c], b.r[r][c], 1e-12);
  EXPECT_NEAR(a.t.distance(b.t), 0.0, 1e-12);
}

// Reads one file in three forms: as exported, with the two items of each transformation exchanged,
// and with the records that carry the placements removed.
TEST(StepImportStructure, PlacementsFromTheTransformationItems) {
  const std::string text = two_instances();
  const StepAssembly plain = imported(text);
  ASSERT_EQ(plain.instances.size(), 2u);
  EXPECT_NEAR(plain.instances[0].transform.t.distance({7, 8, 9}), 0.0, 1e-12);

  // The two items written the other way round: the same placement.
  const std::regex item(R"(ITEM_DEFINED_TRANSFORMATION\('','',(#\d+),(#\d+)\))");
  // Exchanges the two placement references in each transformation record. Going by their position
  // alone would now give the inverse placement, so the reader has to find out which side each item
  // belongs to.
  const std::string swapped = std::regex_replace(text, item, "ITEM_DEFINED_TRANSFORMATION('','',$2,$1)");
  // Makes sure the pattern matched; otherwise the comparison below would set the file against
  // itself and pass without testing anything.
  ASSERT_NE(swapped, text);
  const StepAssembly turned = imported(swapped);
  ASSERT_EQ(turned.instances.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) expect_same(turned.instances[i].transform, plain.instances[i].transform);

  // Without the context-dependent representations every placement is the identity.
  const std::regex context(R"(#\d+=CONTEXT_DEPENDENT_SHAPE_REPRESENTATION\([^;]*;\n)");
  // Each matched record is removed together with its line break; `[^;]*` stops the match at the
  // record's own semicolon. The occurrences stay, so both instances are still expected, at the
  // identity.
  const StepAssembly bare = imported(std::regex_replace(text, context, ""));
  ASSERT_EQ(bare.instances.size(), 2u);
  for (const auto& inst : bare.instances) expect_same(inst.transform, math::Transform::identity());
  EXPECT_EQ(bare.products.size(), 2u);
}

// Damages the transformation in three ways and expects the whole read to be refused, rather than
// the instance being placed at the identity as it is when the context records are absent.
TEST(StepImportStructure, PlacementRefusals) {
  const std::string text = two_instances();
  const std::regex item(R"(ITEM_DEFINED_TRANSFORMATION\('','',#\d+,#\d+\))");
  struct Case {
    std::string what;
    std::string text;
    // Full expected message. Left empty where the message would contain a record number picked by
    // the exporter; the loop then looks for a fixed fragment.
    std::string message;
  };
  // In the short row the arguments left are numbers 0 to 2, counted from zero, so the error speaks
  // of missing argument 3.
  const std::vector<Case> cases{
      {"functional", std::regex_replace(text, item, "FUNCTIONALLY_DEFINED_TRANSFORMATION('','')"),
       "STEP: unsupported instance transformation FUNCTIONALLY_DEFINED_TRANSFORMATION"},
      {"short", std::regex_replace(text, item, "ITEM_DEFINED_TRANSFORMATION('','',#1)"), ""},
      {"no transformation",
       std::regex_replace(text, std::regex(R"(REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION\(#\d+\))"),
                          "REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION('x')"),
       "STEP: instance placement without a transformation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Guards the regular expressions in the table: a row whose pattern no longer matches would
    // otherwise read the intact file.
    ASSERT_NE(c.text, text);
    const auto r = read(c.text);
    ASSERT_FALSE(r.has_value());
    if (c.message.empty()) {
      EXPECT_NE(message(r).find("missing argument 3"), std::string::npos) << message(r);
    } else {
      EXPECT_EQ(message(r), c.message);
    }
  }
}

// Products with empty representations joined by occurrences: (id, parent, child) per occurrence.
std::string structure(const std::vector<std::tuple<std::string, int, int>>& occurrences, int products) {
  // Product p takes the numbers from 100 + 10p: the product, then its formation, then its
  // definition. Product 2 has its definition at #122. Occurrences start at #1000, so up to 90
  // products fit before the numbers collide.
  std::string r;
  for (int p = 0; p < products; ++p) {
    const int base = 100 + 10 * p;
    r += fmt::format("#{}=PRODUCT('p{}','',$,());", base, p);
    r += fmt::format("#{}=PRODUCT_DEFINITION_FORMATION('','',#{});", base + 1, base);
    r += fmt::format("#{}=PRODUCT_DEFINITION('','',#{},$);", base + 2, base + 1);
  }
  int id = 1000;
  // Parent and child are product indices and are turned into definition numbers here. The name is
  // pasted in raw, so callers pass it with its STEP quotes, or pass `$` for an unset one.
  for (const auto& [name, parent, child] : occurrences)
    r += fmt::format("#{}=NEXT_ASSEMBLY_USAGE_OCCURRENCE({},'','',#{},#{},$);", id++, name, 102 + 10 * parent,
                     102 + 10 * child);
  return step_text(r);
}

// Instances keep the order of the occurrence records, even where a child's link comes before its
// parent's, and the root is the product that is nobody's child.
TEST(StepImportStructure, OccurrencesNamesAndRoot) {
  const StepAssembly a = imported(structure({{"'A1'", 1, 2}, {"'A2'", 0, 1}}, 3));
  ASSERT_EQ(a.products.size(), 3u);
  EXPECT_EQ(a.products[1].name, "p1");
  ASSERT_EQ(a.instances.size(), 2u);
  EXPECT_EQ(a.instances[0].name, "A1");  // empty name: the id
  EXPECT_EQ(a.instances[0].parent, 1u);
  EXPECT_EQ(a.instances[0].child, 2u);
  EXPECT_EQ(a.root, 0u);
  // Here the chain runs 1 → 0 → 2, so the root is not the first product. The second occurrence has
  // an unset name, which is read as an empty string.
  const StepAssembly b = imported(structure({{"'A1'", 0, 2}, {"$", 1, 0}}, 3));
  EXPECT_EQ(b.root, 1u);
  EXPECT_EQ(b.instances[1].name, "");
}

// Occurrences are accepted one after another, and one that would close a loop with those already
// accepted is dropped. A link that merely reaches a shared child again is kept.
TEST(StepImportStructure, CyclesAreCutInOccurrenceOrder) {
  struct Case {
    std::string what;
    std::vector<std::tuple<std::string, int, int>> occurrences;
    std::vector<std::string> kept;
    std::size_t root;
  };
  // Row "three": 1→2 and 2→0 are kept, 0→1 would close 1→2→0→1 and 0→2 would close 2→0→2, so both
  // go and product 1 is left as root. In rows "two" and "self" product 2 is not linked at all and
  // could be a root as well; the lower index 0 is chosen.
  const std::vector<Case> cases{
      {"two", {{"'a'", 0, 1}, {"'b'", 1, 0}}, {"a"}, 0},
      {"self", {{"'a'", 0, 0}, {"'b'", 0, 1}}, {"b"}, 0},
      {"three", {{"'a'", 1, 2}, {"'b'", 2, 0}, {"'c'", 0, 1}, {"'d'", 0, 2}}, {"a", "b"}, 1},
      {"shared child is no cycle", {{"'a'", 0, 1}, {"'b'", 0, 2}, {"'c'", 1, 2}}, {"a", "b", "c"}, 0},
      {"cycle below a root", {{"'a'", 1, 2}, {"'b'", 2, 1}, {"'c'", 0, 1}}, {"a", "c"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const StepAssembly a = imported(structure(c.occurrences, 3));
    std::vector<std::string> kept;
    for (const auto& i : a.instances) kept.push_back(i.name);
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(a.root, c.root);
    // Every walk down from any product ends.
    for (std::size_t p = 0; p < a.products.size(); ++p) {
      // A depth-first walk without a visited set, so that a loop left in the instances keeps the
      // stack from ever running empty. The cap of 100 steps turns that into a failed check; the
      // longest walk a correct result gives here is a handful of steps.
      std::vector<std::size_t> stack{p};
      std::size_t steps = 0;
      while (!stack.empty() && steps < 100) {
        const std::size_t at = stack.back();
        stack.pop_back();
        ++steps;
        for (const auto& i : a.instances)
          if (i.parent == at) stack.push_back(i.child);
      }
      EXPECT_LT(steps, 100u);
    }
  }
}

// The records form a small graph with some malformed members, and the index is examined map by
// map. No solid is read, so the referenced items such as #40 need not exist.
TEST(StepImportStructure, GraphFollowsLinkedRepresentations) {
  // Definition #10 has shapes #20 and #21; #21 names representation #30, linked to #31 and on to #32 (and back).
  const auto r = Reader::scan(step_text(
                                  "#20=PRODUCT_DEFINITION_SHAPE('','',#10);#21=PRODUCT_DEFINITION_SHAPE('','',#10);"
                                  "#22=PRODUCT_DEFINITION_SHAPE('','','x');#23=PRODUCT_DEFINITION_SHAPE('','');"
                                  "#25=SHAPE_DEFINITION_REPRESENTATION(#21,#30);#26=SHAPE_DEFINITION_REPRESENTATION(#21,5);"
                                  "#30=SHAPE_REPRESENTATION('',(#40,'x',#41),#99);"
                                  "#31=ADVANCED_BREP_SHAPE_REPRESENTATION('',(#42),#99);#32=SHAPE_REPRESENTATION('',#43,#99);"
                                  "#33=SHAPE_REPRESENTATION_RELATIONSHIP('','',#31,#30);#34=REPRESENTATION_RELATIONSHIP('','',#31,#32);"
                                  "#35=REPRESENTATION_RELATIONSHIP('','',#32,#30);"
                                  "#36=( REPRESENTATION_RELATIONSHIP('','',#30,#50) SHAPE_REPRESENTATION_RELATIONSHIP() );"
                                  "#37=CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(#60,#20);#38=CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(#61,#20);"),
                              {});
  ASSERT_TRUE(r.has_value()) << r.error().display();
  std::vector<std::uint64_t> ids;
  for (const auto& [id, e] : r->table) ids.push_back(id);
  // Ascending order gives the expected lists their order and settles which of two competing
  // records counts as the later one.
  std::sort(ids.begin(), ids.end());
  const auto g = io::step_structure::Graph::new_(*r, ids);
  EXPECT_EQ(g.shapes.at(10), (std::vector<std::uint64_t>{20, 21}));
  // Records #22, with a string in place of the definition, and #23, without the argument, add no
  // key.
  EXPECT_EQ(g.shapes.size(), 1u);
  // Record #26 gives the number 5 where a reference belongs and is left out, so the shape keeps
  // one representation.
  EXPECT_EQ(g.reps.at(21), (std::vector<std::uint64_t>{30}));
  EXPECT_EQ(g.contexts.at(20), 61u);  // the later one
  EXPECT_FALSE(g.links.contains(50));  // complex instances are reached only through contexts
  // The links #33, #34 and #35 form a ring of 30, 31 and 32. Each representation is listed once,
  // and following the ring comes to an end.
  EXPECT_EQ(g.geometry_reps(10), (std::vector<std::uint64_t>{30, 31, 32}));
  EXPECT_TRUE(g.geometry_reps(11).empty());
  // The string between the two references in the item list is skipped and does not spoil the list.
  EXPECT_EQ(g.items(30), (std::vector<std::uint64_t>{40, 41}));
  EXPECT_TRUE(g.items(32).empty());  // not a list
  EXPECT_TRUE(g.items(77).empty());  // missing
}

// The child argument is a string. The parent #5 has no record either, yet the message is about the
// string.
TEST(StepImportStructure, OccurrenceWithoutADefinitionIsRefused) {
  const auto r = read(step_text("#1=NEXT_ASSEMBLY_USAGE_OCCURRENCE('1','','',#5,'x',$);"));
  EXPECT_EQ(message(r), "STEP: expected a reference, found Str(\"x\")");
}

TEST(StepImportStructure, SingleProductNamesAndItems) {
  // No occurrences: the lowest-numbered PRODUCT names the one product; every solid item in number order.
  const std::string box = exported(StepAssembly::part("box", {value(ops::primitives::make_box({0, 0, 0}, {1, 1, 1})),
                                                             value(ops::primitives::make_box({5, 0, 0}, {7, 1, 1}))}));
  // The extra product has a far higher number than those exported and comes last in the text, so
  // it must neither rename the product nor add a second one.
  const StepAssembly a = imported(with(box, "#1000000=PRODUCT('later','later','',());"));
  ASSERT_EQ(a.products.size(), 1u);
  EXPECT_EQ(a.products[0].name, "box");
  ASSERT_EQ(a.products[0].solids.size(), 2u);
  // The two boxes differ in volume, 1 and 2×1×1 = 2, which makes their order visible.
  EXPECT_NEAR(volume(a.products[0].solids[0]), 1.0, 1e-12);
  EXPECT_NEAR(volume(a.products[0].solids[1]), 2.0, 1e-12);
  struct Case {
    std::string product;
    std::string name;
  };
  // The first argument is the id and the second the name. The name is taken if there is one, then
  // the id; with neither, the product's name is empty and the file is still accepted.
  for (const Case& c : std::vector<Case>{{"PRODUCT('id','name','',())", "name"},
                                         {"PRODUCT('id','','',())", "id"},
                                         {"PRODUCT($,$,'',())", ""},
                                         {"PRODUCT()", ""}}) {
    const StepAssembly n = imported(step_text("#1=" + c.product + ";"));
    ASSERT_EQ(n.products.size(), 1u);
    EXPECT_EQ(n.products[0].name, c.name) << c.product;
    EXPECT_TRUE(n.products[0].solids.empty());
  }
}

// ---------------------------------------------------------------------------------------------------------
// Edges, loops, faces and shells

// A half ball of radius 5: a disc and a hemisphere sharing one circle edge whose start and end are one
// vertex. The second vertex point of the edge is offset by `gap` along y.
std::string half_ball(double gap = 0.0) {
  // The body is the half with z ≥ 0. The disc lies on a plane whose normal points up, into the
  // body, so its face is written with .F. and takes the circle backwards; the dome takes it
  // forwards. Points #6 and #8 each get a vertex of their own, so with a gap of zero the edge ends
  // at two separate vertex records in the same place.
  return step_text(fmt::format(
      "#1=CARTESIAN_POINT('',(0.,0.,0.));#2=DIRECTION('',(0.,0.,1.));#3=DIRECTION('',(1.,0.,0.));"
      "#4=AXIS2_PLACEMENT_3D('',#1,#2,#3);#5=CIRCLE('',#4,5.);"
      "#6=CARTESIAN_POINT('',(5.,0.,0.));#7=VERTEX_POINT('',#6);"
      "#8=CARTESIAN_POINT('',(5.,{},0.));#9=VERTEX_POINT('',#8);"
      "#10=EDGE_CURVE('',#7,#9,#5,.T.);"
      "#11=ORIENTED_EDGE('',*,*,#10,.F.);#12=EDGE_LOOP('',(#11));#13=FACE_OUTER_BOUND('',#12,.T.);"
      "#14=PLANE('',#4);#15=ADVANCED_FACE('',(#13),#14,.F.);"
      "#16=ORIENTED_EDGE('',*,*,#10,.T.);#17=EDGE_LOOP('',(#16));#18=FACE_BOUND('',#17,.T.);"
      "#19=SPHERICAL_SURFACE('',#4,5.);#20=ADVANCED_FACE('',(#18),#19,.T.);"
      "#21=CLOSED_SHELL('',(#15,#20));#22=MANIFOLD_SOLID_BREP('ball',#21);",
      gap));
}

TEST(StepImportFaces, FullCircleEdgeBecomesTwoHalvesSharedByBothFaces) {
  // The two faces as read, before the dome (round one pole) is cut.
  const std::string text = half_ball();
  // Uses the scanner and the face reader directly, because the finished import would already show
  // the dome cut.
  const auto r = Reader::scan(text, {});
  ASSERT_TRUE(r.has_value());
  // Both faces go into one assembly. The second call has to find the edges the first one made;
  // with separate assemblies each face would have its own circle.
  io::step_read::Assembly assembly;
  ASSERT_TRUE(r->face(15, assembly, {}).has_value());
  ASSERT_TRUE(r->face(20, assembly, {}).has_value());
  // Holds an index into the solid's faces, not a STEP number: entry 1 is the dome, the second face
  // read.
  EXPECT_EQ(assembly.set_aside, std::vector<std::size_t>{1});
  const topo::Solid& s = assembly.builder.solid;
  ASSERT_EQ(s.faces.size(), 2u);
  // Tags carry the record numbers of the faces, which lets a face be traced back to the file.
  EXPECT_EQ(s.faces[0].tag, 15u);
  EXPECT_EQ(s.faces[1].tag, 20u);
  // Follows the last argument of each face record: .F. for the disc, .T. for the dome.
  EXPECT_TRUE(s.faces[0].reversed);
  EXPECT_FALSE(s.faces[1].reversed);
  // An edge with the same start and end point cannot mark a span, so the circle is split into two
  // half turns. The second vertex is the new one opposite the given point.
  ASSERT_EQ(s.edges.size(), 2u);
  EXPECT_EQ(s.vertices.size(), 2u);
  for (const auto& e : s.edges) {
    ASSERT_TRUE(e.curve.as<geom::curve::Curve::Circle>());
    EXPECT_NEAR(e.t1 - e.t0, std::numbers::pi, 1e-12);
  }
  // Both faces use both halves, in opposite directions.
  const auto uses = s.edge_faces();
  // This is what makes the shell closed along the circle: each edge is used exactly twice, by
  // different faces and in opposite directions.
  for (const auto& u : uses) {
    ASSERT_EQ(u.size(), 2u);
    EXPECT_NE(u[0].face, u[1].face);
    EXPECT_NE(u[0].fwd, u[1].fwd);
  }
}

// A ball of radius 5 cut by the plane z = z0, as other systems write it: the spherical face above the plane is
// bounded only by the circle, which starts and ends at one vertex; there is no seam.
std::string cut_ball(double z0) {
  // Radius of the cutting circle: z0 = 3 gives 4. The plane has to meet the ball, so |z0| must
  // stay below 5.
  const double rho = std::sqrt(25.0 - z0 * z0);
  // Placeholder {0} is the height of the plane and {1} the circle's radius. The circle and the
  // plane share placement #31 at that height, while the sphere keeps #4 at the origin; both take
  // their axis from direction #2.
  return step_text(fmt::format(
      "#1=CARTESIAN_POINT('',(0.,0.,0.));#2=DIRECTION('',(0.,0.,1.));#3=DIRECTION('',(1.,0.,0.));"
      "#4=AXIS2_PLACEMENT_3D('',#1,#2,#3);#30=CARTESIAN_POINT('',(0.,0.,{0}));#31=AXIS2_PLACEMENT_3D('',#30,#2,#3);"
      "#5=CIRCLE('',#31,{1});#6=CARTESIAN_POINT('',({1},0.,{0}));#7=VERTEX_POINT('',#6);"
      "#10=EDGE_CURVE('',#7,#7,#5,.T.);"
      "#11=ORIENTED_EDGE('',*,*,#10,.F.);#12=EDGE_LOOP('',(#11));#13=FACE_OUTER_BOUND('',#12,.T.);"
      "#14=PLANE('',#31);#15=ADVANCED_FACE('',(#13),#14,.F.);"
      "#16=ORIENTED_EDGE('',*,*,#10,.T.);#17=EDGE_LOOP('',(#16));#18=FACE_BOUND('',#17,.T.);"
      "#19=SPHERICAL_SURFACE('',#4,5.);#20=ADVANCED_FACE('',(#18),#19,.T.);"
      "#21=CLOSED_SHELL('',(#15,#20));#22=MANIFOLD_SOLID_BREP('ball',#21);",
      io::step::real(z0), io::step::real(rho)));
}

TEST(StepImportFaces, SphereFacesRoundOnePoleAreCutThroughIt) {
  // Half a ball, more than half, less than half, and a ball with a sliver cut off, whose rim has a
  // radius of only about 0.995.
  for (const double z0 : {0.0, -3.0, 3.0, -4.9}) {
    SCOPED_TRACE(z0);
    const StepAssembly a = imported(cut_ball(z0));
    ASSERT_EQ(a.products.size(), 1u);
    ASSERT_EQ(a.products[0].solids.size(), 1u);
    const topo::Solid& s = a.products[0].solids[0];
    // The check returns a list of complaints, so comparing it with an empty list also prints what
    // was wrong.
    EXPECT_EQ(topo::validate::check(s, false), std::vector<std::string>{});
    // The disc and the two halves of the cap, all with the tags of their STEP faces.
    ASSERT_EQ(s.faces.size(), 3u);
    // Cutting the cap yields two faces from one record, and both keep its number 20.
    EXPECT_EQ(s.faces[1].tag, 20u);
    EXPECT_EQ(s.faces[2].tag, 20u);
    // Height of the cap. Its volume is πh²(15 − h)/3 for radius 5: z0 = 0 gives 250π/3, half the
    // ball, and z0 = 3 gives 52π/3.
    const double h = 5.0 - z0;
    EXPECT_NEAR(volume(s), std::numbers::pi * h * h * (15.0 - h) / 3.0, 1e-9 * volume(s));
  }
  // Every placement turned upside down: the body is the part below z = 1, round the world's south pole.
  const StepAssembly down =
      imported(replaced(cut_ball(1.0), "#2=DIRECTION('',(0.,0.,1.))", "#2=DIRECTION('',(0.,0.,-1.))"));
  // Both placements hang on direction #2, so one replacement turns the sphere and the cut
  // together. The circle stays at z = 1 while the cap now reaches down to z = -5.
  ASSERT_EQ(down.products.size(), 1u);
  ASSERT_EQ(down.products[0].solids.size(), 1u);
  EXPECT_EQ(topo::validate::check(down.products[0].solids[0], false), std::vector<std::string>{});
  // The cap is 6 high, so the formula gives π·36·9/3 = 108π ≈ 339.3; the 340 in the tolerance is
  // that value rounded.
  EXPECT_NEAR(volume(down.products[0].solids[0]), 108.0 * std::numbers::pi, 1e-9 * 340.0);
}

// A body written record by record, as another system would: edges between shared vertices, loops of edges
// each taken forwards or backwards.
struct HandStep {
  // The data section so far. Each method appends to it and returns the number of the record it
  // wrote, so records are made from the points upwards and passed on by number.
  std::string records;
  // Number of the next record. It grows with each add, so the numbers are unique and without gaps.
  int next = 1;

  // Takes the record without its number and semicolon and returns the number it was given, which
  // is the handle later records use to refer to it.
  int add(const std::string& record) {
    records += fmt::format("#{}={};", next, record);
    return next++;
  }
  std::string xyz(Vec3 p) const {
    return fmt::format("({},{},{})", io::step::real(p.x), io::step::real(p.y), io::step::real(p.z));
  }
  int point(Vec3 p) { return add("CARTESIAN_POINT(''," + xyz(p) + ")"); }
  int direction(Vec3 d) { return add("DIRECTION(''," + xyz(d) + ")"); }
  int placement(Vec3 o, Vec3 z, Vec3 x) {
    // Declared one after another, so the origin, the axis and the reference direction are written
    // in that order.
    const int po = point(o), pz = direction(z), px = direction(x);
    return add(fmt::format("AXIS2_PLACEMENT_3D('',#{},#{},#{})", po, pz, px));
  }
  // Each call makes a new vertex, even at a position used before. Edges that are to meet must be
  // given the same returned number.
  int vertex(Vec3 p) { return add(fmt::format("VERTEX_POINT('',#{})", point(p))); }
  // The sense is written as .T. throughout, so the curve itself has to run from the first vertex
  // to the second; a loop that needs it backwards says so in `face`.
  int edge(int from, int to, int curve) { return add(fmt::format("EDGE_CURVE('',#{},#{},#{},.T.)", from, to, curve)); }
  // The points must differ, since the direction is their difference scaled to unit length. The
  // vector carries the distance as its magnitude.
  int line(Vec3 a, Vec3 b) {
    const int p = point(a), d = direction((b - a).unit());
    return add(
        fmt::format("LINE('',#{},#{})", p, add(fmt::format("VECTOR('',#{},{})", d, io::step::real((b - a).length())))));
  }
  // `start` is the reference direction, so the angle is zero there and grows right-handed about
  // `axis`. Choosing the axis therefore chooses which way an arc runs.
  int circle(Vec3 centre, Vec3 axis, Vec3 start, double r) {
    return add(fmt::format("CIRCLE('',#{},{})", placement(centre, axis, start), io::step::real(r)));
  }
  int plane(Vec3 o, Vec3 n) {
    // Any direction perpendicular to the normal will do. It is the cross product with world x, or
    // with world y when the normal comes within about 26° of x and the first product would grow
    // short. The test on n.x expects a unit normal; (0, 0, 1) gives (0, -1, 0).
    const Vec3 x = std::abs(n.x) < 0.9 ? Vec3{1.0, 0.0, 0.0}.cross(n).unit() : Vec3{0.0, 1.0, 0.0}.cross(n).unit();
    return add(fmt::format("PLANE('',#{})", placement(o, n, x)));
  }
  // One loop of edges, each with its sense.
  int face(const std::vector<std::pair<int, bool>>& loop, int surface, bool same = true) {
    // Writes one oriented edge for each entry of the loop and joins their numbers with commas. The
    // order given is the order of travel, so consecutive entries have to share a vertex.
    std::string list;
    for (const auto& [e, fwd] : loop)
      list += fmt::format("{}#{}", list.empty() ? "" : ",",
                          add(fmt::format("ORIENTED_EDGE('',*,*,#{},{})", e, fwd ? ".T." : ".F.")));
    const int l = add("EDGE_LOOP('',(" + list + "))");
    // The bound keeps the loop's direction. `same` alone says whether the face looks along the
    // surface normal or against it.
    const int b = add(fmt::format("FACE_OUTER_BOUND('',#{},.T.)", l));
    return add(fmt::format("ADVANCED_FACE('',(#{}),#{},{})", b, surface, same ? ".T." : ".F."));
  }
  // Adds the shell and the solid and wraps the result as a file. It writes into `records` itself,
  // so it belongs at the end and is called once for a body.
  std::string text(const std::vector<int>& faces) {
    std::string list;
    for (const int f : faces) list += fmt::format("{}#{}", list.empty() ? "" : ",", f);
    const int shell = add("CLOSED_SHELL('',(" + list + "))");
    add(fmt::format("MANIFOLD_SOLID_BREP('body',#{})", shell));
    return step_text(records);
  }
};

// The box [0, 10]³ fused with a ball of radius 4 about its corner (10, 10, 10), the spherical part written as one
// face bounded by the three quarter circles where the ball leaves the box; the sphere's placement has its axis
// along `axis`.
std::string box_with_ball(Vec3 axis) {
  // Points 0 to 6 are the box's corners apart from (10, 10, 10), which lies inside the ball.
  // Points 7, 8 and 9 sit 4 short of that corner on the three edges leading to it, where the ball
  // comes out of the box.
  HandStep s;
  const Vec3 c{10.0, 10.0, 10.0};
  const Vec3 p[] = {{0, 0, 0},   {10, 0, 0},  {0, 10, 0},  {0, 0, 10},  {10, 10, 0},
                    {10, 0, 10}, {0, 10, 10}, {6, 10, 10}, {10, 6, 10}, {10, 10, 6}};
  int v[10];
  // One vertex for each point, shared by all the edges that meet there.
  for (int i = 0; i < 10; ++i) v[i] = s.vertex(p[i]);
  const auto line = [&](int a, int b) { return s.edge(v[a], v[b], s.line(p[a], p[b])); };
  // Nine edges of the box are whole. The last three, e10, e11 and e12, stop at the ball instead of
  // running on to the missing corner.
  const int e1 = line(0, 1), e2 = line(0, 2), e3 = line(0, 3), e4 = line(1, 4), e5 = line(1, 5), e6 = line(2, 4),
            e7 = line(2, 6), e8 = line(3, 5), e9 = line(3, 6), e10 = line(4, 9), e11 = line(5, 8), e12 = line(6, 7);
  // Quarter circles B→C, A→C and A→B with A, B, C = points 7, 8, 9.
  const int a1 = s.edge(v[8], v[9], s.circle(c, {1, 0, 0}, {0, -1, 0}, 4.0));
  // The axis is -y and the start direction -x, so a quarter turn leads to -z: from (6, 10, 10) to
  // (10, 10, 6). With the opposite axis the same two points would be joined by the three-quarter
  // arc.
  const int a2 = s.edge(v[7], v[9], s.circle(c, {0, -1, 0}, {-1, 0, 0}, 4.0));
  const int a3 = s.edge(v[7], v[8], s.circle(c, {0, 0, 1}, {-1, 0, 0}, 4.0));
  const Vec3 z = axis.unit();
  // A reference direction perpendicular to the sphere's axis, with world y standing in for world x
  // when the axis lies close to x.
  const Vec3 x = (std::abs(z.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0}).cross(z).unit();
  const int sphere = s.add(fmt::format("SPHERICAL_SURFACE('',#{},4.)", s.placement(c, z, x)));
  // Loops run counter-clockwise seen from outside, and each edge appears once forwards and once
  // backwards: e1 forwards on the side y = 0 and backwards on the base, a1 backwards on the side x
  // = 10 and forwards on the sphere. Flipping a single flag would open the shell.
  return s.text({
      s.face({{e3, true}, {e9, true}, {e7, false}, {e2, false}}, s.plane({0, 0, 0}, {-1, 0, 0})),
      s.face({{e1, true}, {e5, true}, {e8, false}, {e3, false}}, s.plane({0, 0, 0}, {0, -1, 0})),
      s.face({{e2, true}, {e6, true}, {e4, false}, {e1, false}}, s.plane({0, 0, 0}, {0, 0, -1})),
      s.face({{e4, true}, {e10, true}, {a1, false}, {e11, false}, {e5, false}}, s.plane({10, 0, 0}, {1, 0, 0})),
      s.face({{e7, true}, {e12, true}, {a2, true}, {e10, false}, {e6, false}}, s.plane({0, 10, 0}, {0, 1, 0})),
      s.face({{e8, true}, {e11, true}, {a3, false}, {e12, false}, {e9, false}}, s.plane({0, 0, 10}, {0, 0, 1})),
      s.face({{a3, true}, {a1, true}, {a2, false}}, sphere),
  });
}

TEST(StepImportFaces, SphereFaceRoundBothPolesWithoutWindingIsCutBetweenItsVertices) {
  // Axes through a vertex of the face (its other pole inside), through no vertex with both poles inside, and
  // through the cut-away corner (one pole inside, the loop winding about the axis).
  const Vec3 axes[] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {1, -2, 0.5}, {-3, 1, 2}, {1, 1, 1}, {0.2, 0.3, 1}};
  // The box plus the ball without the eighth that lies inside it: 1000 + 224π/3 ≈ 1234.6. It does
  // not depend on the axis, which merely turns the sphere's poles and seam about.
  const double expected = 1000.0 + 7.0 / 8.0 * 4.0 / 3.0 * std::numbers::pi * 64.0;
  // The axes are not unit vectors; box_with_ball scales them.
  for (const Vec3 axis : axes) {
    SCOPED_TRACE(fmt::format("axis {} {} {}", axis.x, axis.y, axis.z));
    const StepAssembly a = imported(box_with_ball(axis));
    ASSERT_EQ(a.products.size(), 1u);
    ASSERT_EQ(a.products[0].solids.size(), 1u);
    const topo::Solid& s = a.products[0].solids[0];
    EXPECT_EQ(topo::validate::check(s, false), std::vector<std::string>{});
    EXPECT_NEAR(volume(s), expected, 1e-9 * expected);
  }
}

// A rational B-spline surface of revolution: the circle of radius r about (R, 0) in the xz-plane, `top` its
// tube angle range [-π/2, π/2] only when half, swept once about z; u runs about the axis, v along the circle,
// or the other way round when `transposed` (its normal then points into the tube).
int nurbs_revolved_circle(HandStep& s, double R, double r, bool half, bool transposed = false) {
  // Weight of a corner control point, cos 45°. With weight 1 on the side midpoints and this on the
  // corners, four quadratic arcs give an exact circle, so the volumes can be compared to 1e-9.
  const double h = std::sqrt(0.5);
  // The control square of the unit circle, from (1, 0) counter-clockwise. The first point is
  // repeated at the end to close it.
  const double cx[9][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
  const double cw[9] = {1, h, 1, h, 1, h, 1, h, 1};
  // The profile from its lowest point up the outside when half, else from its outermost point all the way round.
  const double pr[9][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}};
  // Two quarter arcs need 5 control points, four need 9.
  const int nv = half ? 5 : 9;
  std::string rows, weights;
  // Rows run along the patch's first direction. Transposing changes which of the two circles that
  // is, not where the points lie.
  for (int a = 0; a < (transposed ? nv : 9); ++a) {
    std::string row, wrow;
    for (int b = 0; b < (transposed ? 9 : nv); ++b) {
      const int i = transposed ? b : a, j = transposed ? a : b;
      // The half profile uses the table from its lowest point. The full circle starts two entries
      // on, at (1, 0), and wraps: j = 6 gives entry 0, and j = 8 gives entry 2 again, which closes
      // it. The shift is even, so corners keep falling on odd indices, where the corner weight
      // sits.
      const int k = half ? j : (j + 2) % 8;
      // Distance from the axis. With R = 0 the ends of the half profile have distance 0, so a
      // whole line of control points falls together at each pole.
      const double rho = R + r * pr[k][0];
      row += fmt::format("{}#{}", b == 0 ? "" : ",", s.point({cx[i][0] * rho, cx[i][1] * rho, r * pr[k][1]}));
      // The weights of a surface of revolution are products of the two circles' weights; a point
      // that is a corner in both directions gets 0.5.
      wrow += fmt::format("{}{}", b == 0 ? "" : ",", io::step::real(cw[i] * cw[k]));
    }
    rows += fmt::format("{}({})", a == 0 ? "" : ",", row);
    weights += fmt::format("{}({})", a == 0 ? "" : ",", wrow);
  }
  // With degree 2 the multiplicities add up to the number of points plus 3: 12 for nine points, 8
  // for five. The knots are written in u, v order and are not exchanged when transposed, which
  // suits the full circle, where both directions have the same ones.
  return s.add(
      fmt::format("(BOUNDED_SURFACE() B_SPLINE_SURFACE(2,2,({}),.UNSPECIFIED.,.T.,{},.F.) "
                  "B_SPLINE_SURFACE_WITH_KNOTS((3,2,2,2,3),{},(0.,0.25,0.5,0.75,1.),{},.UNSPECIFIED.) "
                  "GEOMETRIC_REPRESENTATION_ITEM() RATIONAL_B_SPLINE_SURFACE(({})) REPRESENTATION_ITEM('') SURFACE())",
                  rows, half ? ".F." : ".T.", half ? "(3,2,3)" : "(3,2,2,2,3)",
                  half ? "(0.,0.5,1.)" : "(0.,0.25,0.5,0.75,1.)", weights));
}

// A torus about z (major radius R, tube radius r) as one B-spline face bounded only by its two seams: the circle
// round the outside and the tube circle at the patch's rim; with no edge at all when `bounds` is false.
std::string nurbs_torus(double R, double r, bool bounds = true) {
  HandStep s;
  const int surface = nurbs_revolved_circle(s, R, r, false);
  // An empty bound list says that the face covers its whole surface.
  if (!bounds) return s.text({s.add(fmt::format("ADVANCED_FACE('',(),#{},.T.)", surface))});
  // The corner of the patch, where the two seams cross. It is the one vertex of the body.
  const int v = s.vertex({R + r, 0, 0});
  const int round = s.edge(v, v, s.circle({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, R + r));
  // The axis -y makes the circle start upwards from the outermost point, the same way the patch's
  // v direction runs.
  const int tube = s.edge(v, v, s.circle({R, 0, 0}, {0, -1, 0}, {1, 0, 0}, r));
  // The border of the parameter rectangle: round, up the tube, back round, back down. Each seam is
  // used twice in opposite directions by the same face, so the loop encloses no region of its own
  // on the torus.
  return s.text({s.face({{round, true}, {tube, true}, {round, false}, {tube, false}}, surface)});
}

TEST(StepImportFaces, SplineTorusBoundedOnlyBySeamsIsCutBothWays) {
  // A slim torus, a fat one whose hole has a radius of just 0.5, and one without bounds.
  for (const auto& [R, r, bounds] :
       {std::tuple{10.0, 3.0, true}, std::tuple{4.0, 3.5, true}, std::tuple{7.0, 2.0, false}}) {
    SCOPED_TRACE(fmt::format("R {} r {} bounds {}", R, r, bounds));
    const StepAssembly a = imported(nurbs_torus(R, r, bounds));
    ASSERT_EQ(a.products.size(), 1u);
    ASSERT_EQ(a.products[0].solids.size(), 1u);
    const topo::Solid& s = a.products[0].solids[0];
    EXPECT_EQ(topo::validate::check(s, false), std::vector<std::string>{});
    // One cut in each direction makes two by two patches.
    EXPECT_EQ(s.faces.size(), 4u);
    // Volume of a torus, 2π²Rr²; R = 10 and r = 3 give about 1776.5.
    const double expected = 2.0 * std::numbers::pi * std::numbers::pi * R * r * r;
    EXPECT_NEAR(volume(s), expected, 1e-9 * expected);
  }
}

// A torus about z (major radius R, tube radius r) as one B-spline face with a hole and a toroidal face filling it:
// the hole bounded by the parallels at tube angles φ0 < φ1 and the meridians at angles θ0 < θ1 about the axis.
// The B-spline patch closes both ways; its rims lie at θ = 0 and φ = 0. A transposed patch is taken against its
// normal.
std::string holed_nurbs_torus(double R, double r, double t0, double t1, double f0, double f1, bool transposed) {
  HandStep s;
  const int surface = nurbs_revolved_circle(s, R, r, false, transposed);
  // Point of the torus at angle t about the axis and f round the tube, with f = 0 outermost. This
  // is the same start as the patch's rims.
  const auto at = [&](double t, double f) {
    return Vec3{(R + r * std::cos(f)) * std::cos(t), (R + r * std::cos(f)) * std::sin(t), r * std::sin(f)};
  };
  // The first digit of the name picks the angle about the axis, the second the tube angle: v10 is
  // at (t1, f0).
  const int v00 = s.vertex(at(t0, f0)), v10 = s.vertex(at(t1, f0)), v01 = s.vertex(at(t0, f1)),
            v11 = s.vertex(at(t1, f1));
  // Parallels run with θ, meridians with φ.
  const auto parallel = [&](double f) {
    // The circle at tube angle f lies r·sin f above the middle plane and has radius R + r·cos f.
    // It starts at +x, so its angle is θ itself.
    return s.circle({0, 0, r * std::sin(f)}, {0, 0, 1}, {1, 0, 0}, R + r * std::cos(f));
  };
  // The axis is chosen so that the circle starts outermost and turns upwards, which makes its
  // angle φ. The opposite axis would take the other way round between the same two vertices.
  const auto meridian = [&](double t) {
    return s.circle({R * std::cos(t), R * std::sin(t), 0}, {std::sin(t), -std::cos(t), 0},
                    {std::cos(t), std::sin(t), 0}, r);
  };
  // Each edge runs towards the larger angle, so t0 < t1 and f0 < f1 are needed for the arcs to
  // cover the window and not the rest of the circle.
  const int bottom = s.edge(v00, v10, parallel(f0)), top = s.edge(v01, v11, parallel(f1));
  const int left = s.edge(v00, v01, meridian(t0)), right = s.edge(v10, v11, meridian(t1));
  const int torus = s.add(fmt::format("TOROIDAL_SURFACE('',#{},{},{})", s.placement({0, 0, 0}, {0, 0, 1}, {1, 0, 0}),
                                      io::step::real(R), io::step::real(r)));
  // Both faces use the same four edges in opposite directions: the toroidal face goes round the
  // window counter-clockwise seen from outside, and the patch has it on its other side. The
  // transposed patch has an inward normal, hence the .F. sense, while its loop stays the same.
  return s.text({s.face({{bottom, true}, {right, true}, {top, false}, {left, false}}, torus),
                 s.face({{left, true}, {top, true}, {right, false}, {bottom, false}}, surface, !transposed)});
}

TEST(StepImportFaces, SplineTorusWithAHoleKeepsItsLoopAsAHole) {
  struct Case {
    double t0, t1, f0, f1;
  };
  // The windows test where the hole meets the patch's rims: clear of both, across θ = 0, across φ
  // = 0, across both at once, then a wide one round the inner side of the tube and one near the
  // end of both ranges.
  const Case cases[] = {{0.5, 1.3, 0.4, 1.2},   {-0.4, 0.6, 0.5, 1.5}, {2.0, 3.0, -0.5, 0.5},
                        {-0.3, 0.3, -0.3, 0.4}, {1.0, 4.0, 2.5, 3.8},  {4.5, 5.5, 4.0, 6.0}};
  for (const auto& [R, r, transposed] :
       {std::tuple{10.0, 3.0, false}, std::tuple{4.0, 3.5, false}, std::tuple{6.0, 2.0, true}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(fmt::format("R {} r {} θ {} {} φ {} {} transposed {}", R, r, c.t0, c.t1, c.f0, c.f1, transposed));
      const StepAssembly a = imported(holed_nurbs_torus(R, r, c.t0, c.t1, c.f0, c.f1, transposed));
      ASSERT_EQ(a.products.size(), 1u);
      ASSERT_EQ(a.products[0].solids.size(), 1u);
      const topo::Solid& s = a.products[0].solids[0];
      EXPECT_EQ(topo::validate::check(s, false), std::vector<std::string>{});
      // The toroidal face fills the hole exactly, so the volume is that of the full torus whatever
      // the window.
      const double expected = 2.0 * std::numbers::pi * std::numbers::pi * R * r * r;
      EXPECT_NEAR(volume(s), expected, 1e-9 * expected);
      // The toroidal face and the four quarters of the rolled patch.
      EXPECT_EQ(s.faces.size(), 5u);
      // Full surface of the torus, 4π²Rr, about 1184.4 for R = 10 and r = 3. It comes out right
      // when the window is taken from the patch once and supplied once by the toroidal face.
      const double area = 4.0 * std::numbers::pi * std::numbers::pi * R * r;
      EXPECT_NEAR(integrate::solid_integrals_about(s, {}).area, area, 1e-9 * area);
    }
  }
}

// A ball of radius r about the origin as one B-spline face: bounded by its seam, the meridian at the patch's rim
// from pole to pole taken both ways, or with no edge at all (`bounds` false).
std::string nurbs_ball(double r, bool bounds) {
  HandStep s;
  // A half profile revolved at distance 0 from the axis: a sphere whose patch closes about z and
  // shrinks to a point at each pole.
  const int surface = nurbs_revolved_circle(s, 0.0, r, true);
  if (!bounds) return s.text({s.add(fmt::format("ADVANCED_FACE('',(),#{},.T.)", surface))});
  const int south = s.vertex({0, 0, -r}), north = s.vertex({0, 0, r});
  // Starts at the south pole and turns through +x to the north pole, along the meridian where the
  // patch closes.
  const int seam = s.edge(south, north, s.circle({0, 0, 0}, {0, -1, 0}, {0, 0, -1}, r));
  // Goes up the seam and back down it, so the loop encloses no area on the sphere and cannot by
  // itself tell inside from outside.
  return s.text({s.face({{seam, true}, {seam, false}}, surface)});
}

TEST(StepImportFaces, SplineBallBoundedOnlyBySeamsIsCutInTwo) {
  for (const bool bounds : {true, false}) {
    SCOPED_TRACE(bounds);
    const StepAssembly a = imported(nurbs_ball(5.0, bounds));
    ASSERT_EQ(a.products.size(), 1u);
    ASSERT_EQ(a.products[0].solids.size(), 1u);
    const topo::Solid& s = a.products[0].solids[0];
    EXPECT_EQ(topo::validate::check(s, false), std::vector<std::string>{});
    const double expected = 4.0 / 3.0 * std::numbers::pi * 125.0;
    EXPECT_NEAR(volume(s), expected, 1e-9 * expected);
  }
}

// A loft between two closed uniform cubic B-splines in the planes z = 0 and z = h, the upper one the lower scaled
// by `scale` about the z axis: planar ends and one side face on the ruled B-spline surface between them, written
// with a seam from the curves' common start up the side, or without one (two loops round the side). The curves'
// vertices lie at their knot `at`, 3 being the start of their domain, where the side patch closes.
std::string spline_loft(double h, double scale, bool seam, int at = 3) {
  // Eight points make the closed curve, and the first three are repeated at the end. A uniform
  // cubic needs that overlap of three to close smoothly, which gives 11 control points.
  HandStep s;
  const int n = 8;
  std::vector<Vec3> low, high;
  for (int k = 0; k < n + 3; ++k) {
    const double a = 2.0 * std::numbers::pi * (k % n) / n;
    // The distance alternates between 6 and 4.5, giving a wavy outline that is neither a circle
    // nor an ellipse.
    const double r = k % 2 == 0 ? 6.0 : 4.5;
    low.push_back({r * std::cos(a), 0.7 * r * std::sin(a), 0.0});
    high.push_back({scale * low.back().x, scale * low.back().y, h});
  }
  // Eleven points of degree 3 need 15 knots. None is repeated, so the curve does not start at its
  // first control point; its domain runs from knot 3 to knot 11, eight spans.
  const std::string mults = "(1,1,1,1,1,1,1,1,1,1,1,1,1,1,1)",
                    knots = "(0.,1.,2.,3.,4.,5.,6.,7.,8.,9.,10.,11.,12.,13.,14.)";
  const auto curve = [&](const std::vector<Vec3>& pts) {
    std::string list;
    for (const Vec3 p : pts) list += fmt::format("{}#{}", list.empty() ? "" : ",", s.point(p));
    return s.add(fmt::format("B_SPLINE_CURVE_WITH_KNOTS('',3,({}),.UNSPECIFIED.,.T.,.F.,{},{},.UNSPECIFIED.)", list,
                             mults, knots));
  };
  // The point of a uniform cubic at a knot is the mean of three neighbouring control points with
  // weights 1, 4 and 1. For `at` = 3 the lower start is about (3.12, 2.18). `at` has to lie
  // between 3 and 11 to stay within the points.
  const auto start = [&](const std::vector<Vec3>& p) { return (p[at - 3] + p[at - 2] * 4.0 + p[at - 1]) / 6.0; };
  const int vl = s.vertex(start(low)), vh = s.vertex(start(high));
  // Each curve becomes one closed edge with the same vertex at both ends.
  const int el = s.edge(vl, vl, curve(low)), eh = s.edge(vh, vh, curve(high));
  std::string rows;
  // Pairs each lower point with the upper one of the same index. The second direction has degree
  // 1, so the surface is made of straight lines between the two curves.
  for (int k = 0; k < n + 3; ++k)
    rows += fmt::format("{}(#{},#{})", k == 0 ? "" : ",", s.point(low[k]), s.point(high[k]));
  const int side =
      s.add(fmt::format("B_SPLINE_SURFACE_WITH_KNOTS('',3,1,({}),.UNSPECIFIED.,.T.,.F.,.F.,{},(2,2),{},(0.,1.),"
                        ".UNSPECIFIED.)",
                        rows, mults, knots));
  // The curves run counter-clockwise seen from above. The base faces down and so takes its curve
  // backwards; the top takes its own forwards.
  const int bottom = s.face({{el, false}}, s.plane({0, 0, 0}, {0, 0, -1}));
  const int top = s.face({{eh, true}}, s.plane({0, 0, h}, {0, 0, 1}));
  if (seam) {
    const int up = s.edge(vl, vh, s.line(start(low), start(high)));
    // Round the bottom, up the seam, back round the top and down the seam again, so one loop holds
    // both closed curves.
    return s.text({bottom, top, s.face({{el, true}, {up, true}, {eh, false}, {up, false}}, side)});
  }
  // Without a seam each closed curve is a loop of its own. Both are written as plain bounds, so
  // the file does not mark either as the outer one.
  const int lo = s.add(fmt::format("ORIENTED_EDGE('',*,*,#{},.T.)", el));
  const int hi = s.add(fmt::format("ORIENTED_EDGE('',*,*,#{},.F.)", eh));
  const int b0 = s.add(fmt::format("FACE_BOUND('',#{},.T.)", s.add(fmt::format("EDGE_LOOP('',(#{}))", lo))));
  const int b1 = s.add(fmt::format("FACE_BOUND('',#{},.T.)", s.add(fmt::format("EDGE_LOOP('',(#{}))", hi))));
  return s.text({bottom, top, s.add(fmt::format("ADVANCED_FACE('',(#{},#{}),#{},.T.)", b0, b1, side))});
}

// The area inside the closed uniform cubic B-spline through the lower points of spline_loft, by Gauss's rule on
// each span (exact: the integrand is a polynomial of degree 5).
double spline_loft_area() {
  const int n = 8;
  std::vector<std::pair<double, double>> p;
  for (int k = 0; k < n; ++k) {
    const double a = 2.0 * std::numbers::pi * k / n, r = k % 2 == 0 ? 6.0 : 4.5;
    p.push_back({r * std::cos(a), 0.7 * r * std::sin(a)});
  }
  // Three-point Gauss nodes and weights moved from [-1, 1] to [0, 1], the length of one span; the
  // weights add up to 1.
  const double g[3] = {0.5 - 0.5 * std::sqrt(0.6), 0.5, 0.5 + 0.5 * std::sqrt(0.6)},
               w[3] = {5.0 / 18, 8.0 / 18, 5.0 / 18};
  double area = 0.0;
  for (int i = 0; i < n; ++i)
    for (int q = 0; q < 3; ++q) {
      // The four uniform cubic basis functions on a span, which add up to 1, followed on the next
      // line by their derivatives, which add up to 0.
      const double t = g[q], b[4] = {(1 - t) * (1 - t) * (1 - t) / 6, (3 * t * t * t - 6 * t * t + 4) / 6,
                                     (-3 * t * t * t + 3 * t * t + 3 * t + 1) / 6, t * t * t / 6};
      const double d[4] = {-(1 - t) * (1 - t) / 2, (3 * t * t - 4 * t) / 2, (-3 * t * t + 2 * t + 1) / 2, t * t / 2};
      double x = 0, y = 0, dx = 0, dy = 0;
      for (int k = 0; k < 4; ++k) {
        // Span i uses points i to i + 3, wrapping round at the end, so the eight spans cover the
        // closed curve once.
        const auto [px, py] = p[(i + k) % n];
        x += b[k] * px;
        y += b[k] * py;
        dx += d[k] * px;
        dy += d[k] * py;
      }
      // Green's formula for the area, ½∮(x dy − y dx). It is positive because the points run
      // counter-clockwise.
      area += w[q] * 0.5 * (x * dy - y * dx);
    }
  return area;
}

TEST(StepImportFaces, LoftThroughClosedSplinesReadsWithItsVolume) {
  const double h = 8.0, scale = 0.6, a0 = spline_loft_area(), a1 = scale * scale * a0;
  // The cross-section at any height is the base outline scaled about the axis, so the frustum
  // formula holds for this outline too. With scale 0.6 the upper area is 0.36·a0 and the mean term
  // 0.6·a0.
  const double expected = h / 3.0 * (a0 + a1 + std::sqrt(a0 * a1));
  // The last variant puts the vertices at knot 6, away from the line where the side patch closes,
  // so the closed edges do not start at the patch's rim.
  for (const auto& [seam, at] : {std::pair{true, 3}, std::pair{false, 3}, std::pair{false, 6}}) {
    SCOPED_TRACE(fmt::format("seam {} vertices at knot {}", seam, at));
    const StepAssembly a = imported(spline_loft(h, scale, seam, at));
    ASSERT_EQ(a.products.size(), 1u);
    ASSERT_EQ(a.products[0].solids.size(), 1u);
    const topo::Solid& s = a.products[0].solids[0];
    EXPECT_EQ(topo::validate::check(s, false), std::vector<std::string>{});
    EXPECT_NEAR(volume(s), expected, 1e-9 * expected);
  }
}

// One edge of a text read into a fresh assembly.
struct EdgeRead {
  // The coedges refer to edges by index into this solid, so the two have to be kept together.
  topo::Solid solid;
  std::vector<topo::Coedge> coedges;
};
// Hands back a copy of the solid as built so far, without faces or shells. A scan error and an
// edge error are both passed on as they are, so a test can compare the message.
Result<EdgeRead> edge_of(const std::string& records, std::uint64_t id, double factor = 1.0) {
  const auto r = Reader::scan(step_text(records), {});
  if (!r) return std::unexpected(r.error());
  io::step_read::Assembly a;
  auto c = r->edge(id, a, factor);
  if (!c) return std::unexpected(c.error());
  return EdgeRead{a.builder.solid, *c};
}

std::string circle_edge(double angle, bool same) {
  // The radius is 2 and the start vertex sits at angle 0. A negative angle puts the end vertex
  // clockwise from the start.
  return fmt::format(
      "#1=CARTESIAN_POINT('',(0.,0.,0.));#2=DIRECTION('',(0.,0.,1.));#3=DIRECTION('',(1.,0.,0.));"
      "#4=AXIS2_PLACEMENT_3D('',#1,#2,#3);#5=CIRCLE('',#4,2.);"
      "#6=CARTESIAN_POINT('',(2.,0.,0.));#7=VERTEX_POINT('',#6);"
      "#8=CARTESIAN_POINT('',({},{},0.));#9=VERTEX_POINT('',#8);"
      "#10=EDGE_CURVE('',#7,#9,#5,{});",
      io::step::real(2.0 * std::cos(angle)), io::step::real(2.0 * std::sin(angle)), same ? ".T." : ".F.");
}

TEST(StepImportFaces, CircleEdgeSpans) {
  struct Case {
    std::string what;
    double gap;  // arc length from the start vertex to the end vertex, clockwise
    bool same;
    std::size_t edges;
    double span;  // of the coedges in the loop's direction, signed along the circle
  };
  const double two_pi = 2.0 * std::numbers::pi;
  // Ends 1e-7 apart count as one point, which gives a full turn in two halves. At 1e-3 they are
  // distinct: the arc of 1e-3 on radius 2 is 0.5e-3 rad, so going forwards takes 2π minus that and
  // going backwards just that.
  const std::vector<Case> cases{
      {"1e-7 apart: full turn", 1e-7, true, 2, two_pi},
      {"1e-7 apart backwards", 1e-7, false, 2, -two_pi},
      {"1e-3 apart: the long arc", 1e-3, true, 1, two_pi - 0.5e-3},
      {"1e-3 apart backwards: the short arc", 1e-3, false, 1, -0.5e-3},
      {"same point", 0.0, true, 2, two_pi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Divides the arc length by the radius to get the angle, and negates it because the gap is
    // measured clockwise.
    const auto e = edge_of(circle_edge(-c.gap / 2.0, c.same), 10);
    ASSERT_TRUE(e.has_value()) << e.error().display();
    ASSERT_EQ(e->coedges.size(), c.edges);
    // Two in each row, for different reasons: the two ends of an arc, or the start and the added
    // opposite point of a full circle.
    EXPECT_EQ(e->solid.vertices.size(), 2u);
    double span = 0.0;
    for (const auto& ce : e->coedges) {
      const auto& edge = e->solid.edges[ce.edge];
      // Edges are stored with a growing parameter; travel against the circle is expressed by the
      // coedge's flag instead.
      EXPECT_LT(edge.t0, edge.t1);
      EXPECT_EQ(ce.fwd, c.same);
      // Adds each piece with its sign, so two half turns backwards come to -2π.
      span += ce.fwd ? edge.t1 - edge.t0 : edge.t0 - edge.t1;
    }
    EXPECT_NEAR(span, c.span, 1e-9);
    // The coedges run from the start vertex around to the end vertex.
    const auto start = [&](const topo::Coedge& ce) {
      // A coedge taken backwards starts at its edge's second vertex.
      const auto& edge = e->solid.edges[ce.edge];
      return e->solid.vertices[ce.fwd ? edge.v0 : edge.v1];
    };
    // The tolerance is wider than the 1e-7 gap, so a merged vertex passes at either of the two
    // points.
    EXPECT_NEAR(start(e->coedges[0]).distance({2, 0, 0}), 0.0, 1e-6);
  }
}

TEST(StepImportFaces, EdgeRefusals) {
  struct Case {
    std::string what;
    std::string records;
    std::string message;
  };
  // Records #1 to #5 give one vertex at the origin and a line through it. Using #2 at both ends is
  // the degenerate case of the first row; later rows use it too and still get the message about
  // their own defect.
  const std::string line =
      "#1=CARTESIAN_POINT('',(0.,0.,0.));#2=VERTEX_POINT('',#1);#3=DIRECTION('',(1.,0.,0.));"
      "#4=VECTOR('',#3,1.);#5=LINE('',#1,#4);";
  std::string chain;
  // Curves #100 to #180 each point to the next, and the last points back to #100, a ring of 81.
  // The message names #165, so the reader gives up after a fixed number of links, before it has
  // come round once.
  for (int i = 0; i < 80; ++i) chain += fmt::format("#{}=SURFACE_CURVE('',#{},(),.CURVE_3D.);", 100 + i, 101 + i);
  chain += "#180=SURFACE_CURVE('',#100,(),.CURVE_3D.);";
  const std::vector<Case> cases{
      {"degenerate closed edge", line + "#10=EDGE_CURVE('',#2,#2,#5,.T.);", "STEP: #10: degenerate closed edge"},
      {"vertex not a reference", line + "#10=EDGE_CURVE('',5,#2,#5,.T.);", "STEP: expected a reference, found Int(5)"},
      {"missing vertex", line + "#10=EDGE_CURVE('',#2,#77,#5,.T.);", "STEP: missing instance #77"},
      {"sense", line + "#10=EDGE_CURVE('',#2,#2,#5,.X.);", "STEP: expected .T. or .F., found Enum(\"X\")"},
      {"short", line + "#10=EDGE_CURVE('',#2,#2,#5);", "STEP: #10: missing argument 4"},
      {"cyclic surface curves", line + chain + "#10=EDGE_CURVE('',#2,#2,#100,.T.);",
       "STEP: #165: reference chain too long or cyclic"},
      {"conic size", line + "#6=AXIS2_PLACEMENT_3D('',#1,$,$);#7=PARABOLA('',#6,'f');#10=EDGE_CURVE('',#2,#2,#7,.T.);",
       "STEP: expected a number, found Str(\"f\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto e = edge_of(c.records, 10);
    ASSERT_FALSE(e.has_value());
    EXPECT_EQ(e.error().message(), c.message);
  }
}

TEST(StepImportFaces, ParabolaEdgeIsTheExactArc) {
  // y² = 4 f x with f = 1: from (1, -2) to (4, 4).
  const auto e = edge_of(
      "#1=CARTESIAN_POINT('',(0.,0.,0.));#2=DIRECTION('',(0.,0.,1.));#3=DIRECTION('',(1.,0.,0.));"
      "#4=AXIS2_PLACEMENT_3D('',#1,#2,#3);#5=PARABOLA('',#4,1.);#6=SURFACE_CURVE('',#5,(),.CURVE_3D.);"
      "#7=CARTESIAN_POINT('',(1.,-2.,0.));#8=VERTEX_POINT('',#7);#9=CARTESIAN_POINT('',(4.,4.,0.));"
      "#11=VERTEX_POINT('',#9);#10=EDGE_CURVE('',#8,#11,#6,.T.);",
      10);
  ASSERT_TRUE(e.has_value()) << e.error().display();
  ASSERT_EQ(e->coedges.size(), 1u);
  const auto& edge = e->solid.edges[e->coedges[0].edge];
  // Checks the curve's equation at eleven points, not merely at the ends, which a straight line
  // between the vertices would also meet.
  for (int i = 0; i <= 10; ++i) {
    const Vec3 p = edge.curve.eval(edge.t0 + (edge.t1 - edge.t0) * i / 10.0);
    EXPECT_NEAR(p.y * p.y, 4.0 * p.x, 1e-9);
  }
  // The start is taken through the coedge's direction, since the stored edge may run either way.
  EXPECT_NEAR(edge.curve.eval(e->coedges[0].fwd ? edge.t0 : edge.t1).distance({1, -2, 0}), 0.0, 1e-9);
}

TEST(StepImportFaces, FaceRefusals) {
  struct Case {
    std::string what;
    std::string text;
    std::string message;
  };
  // Each half-ball row alters a single spot, so the message can be traced to it. Arguments are
  // counted from zero, hence "missing argument 3" for a face with three. The last row is a
  // cylinder without bounds; a spline torus or ball without bounds is cut and accepted, a cylinder
  // is refused.
  const std::vector<Case> cases{
      {"three-argument face", replaced(half_ball(), "#15=ADVANCED_FACE('',(#13),#14,.F.);", "#15=ADVANCED_FACE('',(#13),#14);"),
       "STEP: #15: missing argument 3"},
      {"bounds not a list", replaced(half_ball(), "#15=ADVANCED_FACE('',(#13),#14,.F.);", "#15=ADVANCED_FACE('',#13,#14,.F.);"),
       "STEP: expected a list, found Ref(13)"},
      {"face not a reference", replaced(half_ball(), "CLOSED_SHELL('',(#15,#20))", "CLOSED_SHELL('',(#15,'f'))"),
       "STEP: expected a reference, found Str(\"f\")"},
      {"unsupported surface", replaced(half_ball(), "#14=PLANE('',#4);", "#14=OFFSET_SURFACE('',#19,1.,.F.);"),
       "STEP: unsupported surface OFFSET_SURFACE (#14)"},
      {"bound sense", replaced(half_ball(), "FACE_BOUND('',#17,.T.)", "FACE_BOUND('',#17,$)"),
       "STEP: expected .T. or .F., found Null"},
      {"cyclic oriented shells",
       replaced(half_ball(), "#22=MANIFOLD_SOLID_BREP('ball',#21);",
                "#22=BREP_WITH_VOIDS('ball',#21,(#30));#30=ORIENTED_CLOSED_SHELL('',*,#31,.F.);"
                "#31=ORIENTED_CLOSED_SHELL('',*,#30,.F.);"),
       "STEP: #31: reference chain too long or cyclic"},
      {"a face that wraps round its surface",
       step_text("#1=CARTESIAN_POINT('',(0.,0.,0.));#2=AXIS2_PLACEMENT_3D('',#1,$,$);#3=CYLINDRICAL_SURFACE('',#2,1.);"
            "#4=ADVANCED_FACE('',(),#3,.T.);#5=OPEN_SHELL('',(#4));#6=SHELL_BASED_SURFACE_MODEL('',(#5));"),
       "STEP: a face bounded only by seams on an unsupported surface"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = read(c.text);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(message(r), c.message);
  }
}

TEST(StepImportFaces, LoopsOrientationsAndSkippedBounds) {
  // A plate with a hole whose hole is listed first and a VERTEX_LOOP bound on its top face.
  const topo::Solid plate = support::plate_with_hole(10, 8, 2, 2);
  // Starts from a valid export and reorders its bounds, so the original plate serves as the
  // reference for faces and volume.
  std::string text = exported(StepAssembly::part("plate", {plate}));
  const std::regex two_bounds(R"(ADVANCED_FACE\('',\((#\d+),(#\d+)\),)");
  std::smatch m;
  // Finds a face with exactly two bounds, which is the outline together with the hole.
  ASSERT_TRUE(std::regex_search(text, m, two_bounds));
  const std::string face = m[0].str();
  // Writes the second bound first and puts the vertex-loop bound between the two, so neither
  // position in the list tells which loop is the outer one.
  text = replaced(text, face, fmt::format("ADVANCED_FACE('',({},#900001,{}),", m[2].str(), m[1].str()));
  text = with(text, "#900000=VERTEX_LOOP('',#1);#900001=FACE_BOUND('',#900000,.T.);");
  const StepAssembly a = imported(text);
  ASSERT_EQ(a.products.size(), 1u);
  ASSERT_EQ(a.products[0].solids.size(), 1u);
  const topo::Solid& s = a.products[0].solids[0];
  EXPECT_EQ(s.faces.size(), plate.faces.size());
  EXPECT_EQ(topo::validate::check(s, false), std::vector<std::string>{});
  EXPECT_NEAR(volume(s), volume(plate), 1e-9 * volume(plate));
  for (const auto& f : s.faces)
    if (f.loops.size() == 2) {
      // The outer loop first: the larger one.
      const auto box = [&](const std::vector<topo::Coedge>& loop) {
        // Diagonal of the box round the first vertex of each edge. It ignores how far arcs bulge,
        // but it is enough to rank the outline above the hole.
        math::BBox b;
        for (const auto& c : loop) b.grow(s.vertices[s.edges[c.edge].v0]);
        return (b.max - b.min).length();
      };
      EXPECT_GT(box(f.loops[0]), box(f.loops[1]));
    }
}

// A box has six faces, and reading it is expected to report six steps. The second run cancels from
// inside the progress callback, which puts the stop at a known point.
TEST(StepImportFaces, ProgressInOrderAndCancelMidLoop) {
  const std::string text = exported(StepAssembly::part("box", {value(ops::primitives::make_box({0, 0, 0}, {1, 2, 3}))}));
  std::vector<control::Progress> seen;
  control::Control c;
  c.cancel = std::make_shared<std::atomic<bool>>(false);
  // The callback writes to `seen` by reference, so `seen` has to outlive each read. Reports from
  // other stages are ignored.
  c.progress = std::make_shared<const control::ProgressFn>([&](const control::Progress& p) {
    if (p.stage == 5) seen.push_back(p);
  });
  ASSERT_TRUE(read(text, c).has_value());
  ASSERT_EQ(seen.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    // The counts arrive as 1, 2, … 6 with a constant total, so none is skipped, repeated or out of
    // order.
    EXPECT_EQ(seen[i].done, i + 1);
    EXPECT_EQ(seen[i].total, 6u);
  }
  // Emptied so that the count at the end covers the cancelled run alone.
  seen.clear();
  c.progress = std::make_shared<const control::ProgressFn>([&](const control::Progress& p) {
    if (p.stage != 5) return;
    seen.push_back(p);
    if (p.done == 2) c.cancel->store(true);
  });
  // The cancel flag is still false here, as the first run never set it; the callback raises it at
  // the second report.
  const auto r = read(text, c);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().is_cancelled());
  // No further report comes after the flag is raised, so the reader looks at it before finishing
  // another face.
  EXPECT_EQ(seen.size(), 2u);
}

TEST(StepImportFaces, OneShellIsNotHealed) {
  // An inside-out box alone is written as its own solid and read back as it is; as a void it is kept inside.
  const topo::Solid box = value(ops::primitives::make_box({0, 0, 0}, {2, 2, 2}));
  // A single shell is taken as written, so the negative volume of -8 survives the round trip and
  // is not corrected.
  const StepAssembly alone = imported(exported(StepAssembly::part("b", {step_test::inside_out(box)})));
  ASSERT_EQ(alone.products.size(), 1u);
  ASSERT_EQ(alone.products[0].solids.size(), 1u);
  EXPECT_NEAR(volume(alone.products[0].solids[0]), -8.0, 1e-12);
  // A void written facing outwards is turned round by healing.
  const topo::Solid outer = value(ops::primitives::make_box({-5, -5, -5}, {5, 5, 5}));
  // The merged solid holds two separate shells, and the exporter writes them as two solid records
  // with the same name.
  std::string text = exported(StepAssembly::part("v", {outer.merged(box)}));
  const std::regex brep(R"(#(\d+)=MANIFOLD_SOLID_BREP\('v',(#\d+)\);)");
  // The matches hold iterators into `text`, so the strings needed from them are copied out below
  // before `text` is changed.
  std::vector<std::smatch> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), brep); it != std::sregex_iterator(); ++it)
    found.push_back(*it);
  ASSERT_EQ(found.size(), 2u);
  const std::string first = found[0].str(), second = found[1].str();
  // The first solid takes over the second one's shell as a void. That shell still faces outwards,
  // which is wrong for a void and is what healing has to turn.
  const std::string joined = fmt::format("#{}=BREP_WITH_VOIDS('v',{},({}));", found[0][1].str(), found[0][2].str(),
                                         found[1][2].str());
  // Renames the second solid's record so that it is not read as a body of its own next to the
  // void.
  const std::string unused = fmt::format("#{}=UNUSED('v',{});", found[1][1].str(), found[1][2].str());
  text = replaced(replaced(text, first, joined), second, unused);
  const StepAssembly healed = imported(text);
  ASSERT_EQ(healed.products.size(), 1u);
  ASSERT_EQ(healed.products[0].solids.size(), 1u);
  // The 10×10×10 box less the 2×2×2 void, 992. A void left facing outwards would be added and give
  // 1008.
  EXPECT_NEAR(volume(healed.products[0].solids[0]), 1000.0 - 8.0, 1e-9);
}

// Uses the same box for two defects. The face flag can be put right because its loop still fits
// the neighbours; the reversed loop cannot, and the read is refused.
TEST(StepImportFaces, InvalidBodiesAreHealedOrRefusedNamingTheProduct) {
  const std::string box = exported(StepAssembly::part("box", {value(ops::primitives::make_box({0, 0, 0}, {2, 3, 4}))}));
  // The first face record and the number of its bound.
  const std::regex face_re("#(\\d+)=ADVANCED_FACE\\('',\\(#(\\d+)\\),#(\\d+),\\.T\\.\\)");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(box, m, face_re));
  const std::string face = m[0].str(), bound = m[2].str();

  // A face turned against its loop: healing turns it back.
  const std::string turned = replaced(box, face, face.substr(0, face.size() - 4) + ".F.)");
  // The edited record differs in its final flag alone: the last four characters, ".T.)", were
  // exchanged.
  const StepAssembly healed = imported(turned);
  ASSERT_EQ(healed.products.size(), 1u);
  ASSERT_EQ(healed.products[0].solids.size(), 1u);
  EXPECT_EQ(topo::validate::check(healed.products[0].solids[0], false), std::vector<std::string>{});
  EXPECT_NEAR(volume(healed.products[0].solids[0]), 24.0, 1e-12);

  // A face whose loop runs backwards uses each of its edges the same way round as its neighbour.
  const std::string bound_record = "#" + bound + "=FACE_OUTER_BOUND('',";
  // Looks the bound up by number, so it is the bound of the face matched above. The positions
  // found in `box` are still valid in the copy, which has the same text.
  const std::size_t at = box.find(bound_record);
  ASSERT_NE(at, std::string::npos);
  const std::size_t sense = box.find(".T.)", at);
  std::string backwards = box;
  // Replaces the three characters of the flag and leaves the closing bracket that the search
  // included.
  backwards.replace(sense, 3, ".F.");
  const auto refused = io::step_structure::read_assembly_with(backwards, {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().message().starts_with("STEP: product `box` reads as an invalid body: ")) << message(refused);
  // Both faces along an edge of the reversed loop now run the same way, which is the count the
  // validator reports.
  EXPECT_NE(refused.error().message().find("used 2 forward / 0 backward"), std::string::npos) << message(refused);

  // Without a name the item's number stands for the product.
  const auto unnamed = io::step_structure::read_assembly_with(
      replaced(replaced(backwards, "PRODUCT('box','box'", "PRODUCT('',''"), "MANIFOLD_SOLID_BREP('box'",
               "MANIFOLD_SOLID_BREP(''"),
      {});
  // The number belongs to the exporter's choice, so the message is matched by pattern and not
  // compared as a whole.
  ASSERT_FALSE(unnamed.has_value());
  EXPECT_TRUE(std::regex_search(unnamed.error().message(),
                                std::regex("^STEP: product `#\\d+` reads as an invalid body: ")))
      << message(unnamed);
}

TEST(StepImportFaces, EmptyShellsAndLists) {
  io::step_read::FaceProgress progress;
  const auto r = Reader::scan(step_text("#1=CLOSED_SHELL('',());#2=OPEN_SHELL('',());"), {});
  ASSERT_TRUE(r.has_value());
  // An empty list of shells is a valid request and yields an empty solid, not an error.
  const auto none = io::step_read::read_shells(*r, {}, progress, {});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->faces.empty());
  EXPECT_EQ(none->gap, 0.0);
  // One closed and one open shell, both without faces, so neither kind insists on having one.
  const std::uint64_t both[] = {1, 2};
  const auto empty = io::step_read::read_shells(*r, both, progress, {});
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->faces.empty());
  // The counter was passed through both calls and stays at zero, as no face was read.
  EXPECT_EQ(progress.done.load(), 0u);
}

TEST(StepImportFaces, PolylineBetweenTwoSurfacesCarriesBoth) {
  // A box whose edges are all polylines of three points: each joins two planes.
  std::string text = exported(StepAssembly::part("box", {value(ops::primitives::make_box({0, 0, 0}, {2, 2, 2}))}));
  // Rewrite every edge curve as a polyline through its two vertices and their midpoint.
  const auto r = Reader::scan(text, {});
  ASSERT_TRUE(r.has_value());
  // New records are gathered apart from the edited text. The table scanned from the untouched
  // `text` stays in step with the loop while `rewritten` changes.
  std::string extra, rewritten = text;
  // Starts far above the exported numbers, so the added records do not collide with them.
  std::uint64_t next = 2000000;
  for (const auto& slot : r->table) {
    const std::uint64_t id = slot.id;
    const io::step_read::Entity& e = *r->ent(id).value();
    // Edge curves are simple instances with one part; complex ones and other entities are passed
    // over.
    if (e.parts.size() != 1 || e.parts[0].name != "EDGE_CURVE") continue;
    // Arguments 1 and 2 are the start and end vertices. The factor 1 leaves the coordinates as
    // they are written in the file.
    const auto p0 = r->vertex(e.parts[0].args[1], 1.0), p1 = r->vertex(e.parts[0].args[2], 1.0);
    ASSERT_TRUE(p0 && p1);
    const Vec3 mid = (*p0 + *p1) * 0.5;
    const std::uint64_t a = next++, b = next++, c = next++, poly = next++;
    extra += fmt::format("#{}=CARTESIAN_POINT('',({},{},{}));", a, io::step::real(p0->x), io::step::real(p0->y), io::step::real(p0->z));
    extra += fmt::format("#{}=CARTESIAN_POINT('',({},{},{}));", b, io::step::real(mid.x), io::step::real(mid.y), io::step::real(mid.z));
    extra += fmt::format("#{}=CARTESIAN_POINT('',({},{},{}));", c, io::step::real(p1->x), io::step::real(p1->y), io::step::real(p1->z));
    extra += fmt::format("#{}=POLYLINE('',(#{},#{},#{}));", poly, a, b, c);
    // The edge's own record now names the polyline.
    const std::string record = fmt::format("#{}=EDGE_CURVE(", id);
    // The pattern includes both "#" and "=", so a number such as 12 does not match inside 112.
    const std::size_t at = rewritten.find(record);
    ASSERT_NE(at, std::string::npos);
    // Swaps the whole record up to its semicolon. The vertices stay and the sense is set to .T.,
    // because the polyline was built from the start vertex to the end vertex.
    rewritten.replace(at, rewritten.find(';', at) + 1 - at,
                      fmt::format("#{}=EDGE_CURVE('',#{},#{},#{},.T.);", id,
                                  e.parts[0].args[1].as<io::step_read::Arg::Ref>()->id,
                                  e.parts[0].args[2].as<io::step_read::Arg::Ref>()->id, poly));
  }
  // The polylines are added at the end of the section, after the edges that refer to them.
  const StepAssembly a = imported(with(rewritten, extra));
  ASSERT_EQ(a.products.size(), 1u);
  const topo::Solid& s = a.products[0].solids[0];
  ASSERT_EQ(s.edges.size(), 12u);
  for (const auto& e : s.edges) {
    // The edges have to stay polylines instead of being turned back into lines, even though their
    // three points are in line.
    const auto* p = e.curve.as<geom::curve::Curve::Poly>();
    ASSERT_TRUE(p);
    // Each polyline edge records the pair of surfaces it lies on, and the next check makes sure
    // the pair is not one plane taken twice.
    ASSERT_TRUE(p->c->on.has_value());
    EXPECT_FALSE(p->c->on->first.same_as(p->c->on->second).has_value());
  }
  EXPECT_NEAR(volume(s), 8.0, 1e-9);
}

}  // namespace
