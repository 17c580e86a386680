// The "PART 1" converter: every kind word read into its fields, lines outside their counts or with a word
// of the wrong form refused with one sentence, the kinds brought to their current form, counts that
// could wrap or run past the line, and converted designs saved and read back as "PART 2".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/storage.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/sketch3d/model.hpp"
#include "storage/split.hpp"

namespace ombric_part::design_v1_test {

using feature::FeatureKind;
using K = feature::FeatureKind;
using part::Part;

// Gives the face written f:t in a design, so fc(3, 1) is the word 3:1. The third field stays
// empty; a word such as 3:1@1,2,3 fills it with a point, and the extrude_to row therefore builds
// its FaceRef by hand.
feature::FaceRef fc(std::uint64_t f, std::uint64_t t) { return {f, t, std::nullopt}; }
// An edge is written as its two faces joined by a slash. Both faces start with 2 here, so ed(1, 3)
// is the word 2:1/2:3.
feature::EdgeRef ed(std::uint64_t t1, std::uint64_t t2) { return {{fc(2, t1), fc(2, t2)}, std::nullopt}; }
// The one vertex the rows use, three faces written 2:1/2:3/2:4. A row with another vertex word
// needs its own VertexRef.
feature::VertexRef vx() { return {{fc(2, 1), fc(2, 3), fc(2, 4)}, std::nullopt}; }
// value() throws when the text is no region key, so a mistyped key in an expected value fails the
// test loudly instead of comparing as something else.
region::RegionKey key(std::string_view text) { return region::parse_key(text).value(); }
// The placement written as two words, datum 3, or as one word, datum|3, where a line needs it in a
// single place.
feature::Placement datum(std::uint64_t id) { return feature::Placement::Datum{id}; }
// A kind with the fields `set` gives and the others at their defaults.
template <class T, class Set>
FeatureKind made(Set&& set) {
  T k;
  set(k);
  // The return turns the T into a FeatureKind, so the result can stand in a table beside kinds of
  // other types.
  return k;
}
// A section is written sketch/key, so sec(2, "5,7") is the word 2/5,7.
feature::Section sec(std::uint64_t sketch, std::string_view k) { return {sketch, key(k)}; }

// Reads only the words after the id, the kind word and the suppressed flag. The result is the kind
// as the line spells it, before any folding: an extrude line gives K::Extrude here, while
// Part::from_text_v1 turns the same words into K::ExtrudeEnds.
std::optional<FeatureKind> read_kind(std::string_view word, std::string_view words) {
  const auto list = storage::split::spaced(words);
  return storage::kind(word, list);
}

// The sentence a refused feature line on line 3 gets.
std::string refusal(std::string_view word) {
  // The sentence has a fixed line number, so a test that expects it must put the feature on the
  // third line of its text, after the header and the NEXT record.
  return "Line 3: F (a feature): its " + std::string(word) + " words aren't as an older OMBRIC (PART 1) wrote them";
}

// The words leave out the suppressed flag, which a whole feature line carries between the kind
// word and these; the conversion test at the end of the tests puts it in. The expected kind is the
// unfolded one that storage::kind gives.
struct KindLine {
  std::string_view word;
  std::string_view words;
  FeatureKind expected;
};

// One valid line per kind word, with the variant and fields it must give.
std::vector<KindLine> kind_lines() {
  namespace ops = cadkernel::ops::features;
  // Holds the same nine numbers, in the same order, as the words after plane in the second derived
  // row.
  const auto plane = ombric_sketch::plane::SketchPlane::new_({0, 0, 0}, {0, 0, 1}, {1, 0, 0}).value();
  K::Sketch sketch;
  sketch.placement = datum(3);
  // The hash word +00fF must give 0xff: a plus sign, leading zeros and mixed case are all
  // accepted. The row counts 2 bodies, yet none are expected, because read_kind is given no blocks
  // to read them from.
  K::Derived derived;
  derived.source_id = "part7";
  derived.source_hash = 0xff;
  // The source id is left at its default because the row writes a dash in its place. The mirror is
  // the part that the first derived row leaves out with its own dash.
  K::Derived mirrored;
  mirrored.mirror = plane;
  mirrored.source_hash = 0x123456789abcdef0;
  // Only the diameter of the spec is set, so the row also checks that through and the four dashes
  // give the default of every other spec field. Centres are split by semicolons and their
  // coordinates by commas, so 1,2;3,4 is two points.
  K::Hole hole;
  hole.placement = datum(3);
  hole.centers = {{1, 2}, {3, 4}};
  hole.spec.diameter = 5;
  // Shared by both sketch_hole rows, which write it as 6 10 118 11,6 - -. A plain number in the
  // depth place reads as a Blind depth, here 10, where the hole row has the word through.
  ops::HoleSpec drilled{6, ops::HoleDepth::Blind{10}, 118.0, std::pair{11.0, 6.0}, std::nullopt, std::nullopt};
  // A dash depends on its place: among the regions of extrude it is a key of its own, but as the
  // fourth word of extrude_ends it means no second end. Some words are read loosely, and the rows
  // pin that down: flipped is not flip and gives false, x in move_body is not copy and gives
  // false, and the extra part after key in print_split is ignored. A lone bar parts two values
  // that may each take several words.
  return {
      {"sketch", "datum 3", sketch},
      {"sketch3d", "-", K::sketch3d({})},
      {"derived", "2 +00fF part7 -", derived},
      {"derived", "0 123456789ABCDEF0 - plane 0 0 0 0 0 1 1 0 0", mirrored},
      {"import", "1 my part.step", K::Import{.bodies = {}, .source = "my part.step", .named = false}},
      {"extrude", "2 add 10 5,7 -", K::Extrude{2, {key("5,7"), key("-")}, 10, feature::Mode::Add}},
      {"extrude_ends", "2 cut through 4 1r/5o 5,7", made<K::ExtrudeEnds>([](auto& k) {
         // The word 1r/5o sets four things at once: 1 makes it symmetric, r reverses it, 5 is the
         // taper's number and o its flag. The second end 4 is kept beside symmetric at this stage.
         k.sketch = 2;
         k.regions = {key("5,7")};
         k.mode = feature::Mode::Cut;
         k.forward = feature::Extent::ThroughAll{};
         k.backward = feature::Extent::Blind{4};
         k.symmetric = true;
         k.reverse = true;
         k.taper = feature::Taper{5, true};
       })},
      {"extrude_ends", "2 new next - r/3 3", made<K::ExtrudeEnds>([](auto& k) {
         // The dash leaves the second end unset, and r/3 shows that the leading digit may be
         // missing. Without a closing o the taper's flag is false.
         k.sketch = 2;
         k.regions = {key("3")};
         k.forward = feature::Extent::UpToNext{};
         k.reverse = true;
         k.taper = feature::Taper{3, false};
       })},
      {"thin_extrude", "0.5 both 2 new face=3:1 - 0 3", made<K::ExtrudeEnds>([](auto& k) {
         // The first two words, 0.5 both, fill the wall, and the rest reads just like an
         // extrude_ends line. The result is a K::ExtrudeEnds with its wall set, not a kind of its
         // own.
         k.sketch = 2;
         k.regions = {key("3")};
         k.forward = feature::Extent::UpToFace{fc(3, 1)};
         k.thin = feature::ThinWall{0.5, feature::ThinSide::Both};
       })},
      {"twist_extrude", "2 add 10 0.5 5,7", K::TwistExtrude{2, key("5,7"), 10, 0.5, feature::Mode::Add}},
      {"extrude_to", "2 intersect 3:1@1,2,3 5",
       K::ExtrudeUpTo{2, {key("5")}, {3, 1, feature::Vec3{1, 2, 3}}, feature::Mode::Intersect}},
      {"revolve", "2 add -1 0 0 0 1 5", K::Revolve{2, key("5"), {{0, 0}, {0, 1}}, -1, feature::Mode::Add}},
      {"revolve_ends", "2 add 1.5 0.5 mid 2:both 1 2 3 4 -",
       K::RevolveEnds{2,
                      key("-"),
                      {{1, 2}, {3, 4}},
                      1.5,
                      0.5,
                      true,
                      feature::ThinWall{2, feature::ThinSide::Both},
                      feature::Mode::Add}},
      {"revolve_ends", "2 new 1 - side - 0 0 1 0 5",
       K::RevolveEnds{2, key("5"), {{0, 0}, {1, 0}}, 1, std::nullopt, false, std::nullopt, feature::Mode::NewBody}},
      {"surface", "2 5 6,7", K::PlanarSurface{2, {key("5"), key("6,7")}}},
      {"surface_extrude", "2 4.5", K::SurfaceExtrude{2, 4.5}},
      {"surface_revolve", "2 3 0 0 1 0", K::SurfaceRevolve{2, {{0, 0}, {1, 0}}, 3}},
      {"surface_loft", "2,3,4", K::SurfaceLoft{{2, 3, 4}}},
      {"surface_sweep", "2 9", K::SurfaceSweep{2, 9}},
      {"sweep", "cut 2/5,7 9", K::Sweep{sec(2, "5,7"), 9, feature::Mode::Cut}},
      {"axis_sweep", "add 2/- 9 -", K::AxisSweep{sec(2, "-"), 9, std::nullopt, feature::Mode::Add}},
      {"axis_sweep", "add 2/- 9 datum 4", K::AxisSweep{sec(2, "-"), 9, feature::AxisRef::Datum{4}, feature::Mode::Add}},
      {"loft", "new 2/5 3/6", K::Loft{{sec(2, "5"), sec(3, "6")}, feature::Mode::NewBody}},
      {"loft_guided", "add free normal:2 - 7,8 2/5 3/6",
       K::LoftGuided{{sec(2, "5"), sec(3, "6")},
                     feature::Mode::Add,
                     {7, 8},
                     std::nullopt,
                     feature::LoftEnd::Free{},
                     feature::LoftEnd::Normal{2}}},
      {"loft_guided", "cut along:0,0,1:3 free 4 -",
       K::LoftGuided{{}, feature::Mode::Cut, {}, 4, feature::LoftEnd::Along{{0, 0, 1}, 3}, feature::LoftEnd::Free{}}},
      {"combine", "cut 2:1 3:1 4:1", K::Combine{fc(2, 1), {fc(3, 1), fc(4, 1)}, feature::Mode::Cut}},
      {"indent", "2:1 3:1 0.25", K::Indent{fc(2, 1), fc(3, 1), 0.25}},
      {"chamfer", "1 angle:0.5 flip 2:1/2:3", K::Chamfer{{ed(1, 3)}, 1, feature::ChamferOther::Angle{0.5}, true}},
      {"chamfer", "1 distance:2 flipped 2:1/2:3 2:3/2:4",
       K::Chamfer{{ed(1, 3), ed(3, 4)}, 1, feature::ChamferOther::Distance{2}, false}},
      {"vertex_chamfer", "2:1/2:3/2:4 1", K::VertexChamfer{vx(), 1, std::nullopt}},
      {"vertex_chamfer", "2:1/2:3/2:4 1 2,3", K::VertexChamfer{vx(), 1, std::pair{2.0, 3.0}}},
      {"blend", "chamfer 1.5 2:1/2:3", K::Blend{feature::BlendKind::Chamfer, {ed(1, 3)}, 1.5}},
      {"variable_fillet", "1 2 2:1/2:3 2:1/2:3/2:4", K::VariableFillet{ed(1, 3), vx(), 1, 2}},
      {"face_fillet", "3 1 2:1 2:2 2:3", K::FaceFillet{{fc(2, 1)}, {fc(2, 2), fc(2, 3)}, 3}},
      {"full_round", "1 2 0 2:1 2:2 2:3", K::FullRound{{fc(2, 1)}, {fc(2, 2), fc(2, 3)}, {}}},
      {"shell", "2 2:1 2:5", K::Shell{{fc(2, 1), fc(2, 5)}, 2}},
      {"shell_multi", "2 outward 2:1 | 3=2:2 4=2:3",
       K::ShellMulti{{fc(2, 1)}, 2, {{fc(2, 2), 3.0}, {fc(2, 3), 4.0}}, true}},
      {"shell_multi", "2 in | 3=2:2", K::ShellMulti{{}, 2, {{fc(2, 2), 3.0}}, false}},
      {"offset", "0.5 2:1", K::Offset{{fc(2, 1)}, 0.5}},
      {"draft", "0.1 2:1 2:2 datum 3", K::Draft{{fc(2, 1), fc(2, 2)}, datum(3), 0.1}},
      {"parting_draft", "0.1 1 datum|3 2:1/2:3", K::PartingDraft{{ed(1, 3)}, datum(3), 0.1, true}},
      {"move_face", "2:1 1 2 3", K::MoveFace{fc(2, 1), {1, 2, 3}}},
      {"replace_face", "3:1 2:1 2:2", K::ReplaceFace{{fc(2, 1), fc(2, 2)}, fc(3, 1)}},
      {"delete_face", "fill 2:1", K::DeleteFace{{fc(2, 1)}, feature::GapClose::Cap}},
      {"thicken", "2 3:1", K::ThickenSheet{fc(3, 1), 2}},
      {"sew", "2:1 3:1", K::Sew{{fc(2, 1), fc(3, 1)}}},
      {"delete_body", "keep 2:1", K::DeleteBody{{fc(2, 1)}, true}},
      {"move_body", "copy 2 2:1 3:1 translate 1 0 0 5",
       K::MoveBody{{fc(2, 1), fc(3, 1)}, feature::Motion::Translate{{1, 0, 0}, 5}, true}},
      {"move_body", "move 1 2:1 rotate 0.5 datum 4",
       K::MoveBody{{fc(2, 1)}, feature::Motion::Rotate{feature::AxisRef::Datum{4}, 0.5}, false}},
      {"move_body", "x 0 mirror datum 3", K::MoveBody{{}, feature::Motion::Mirror{datum(3)}, false}},
      {"scale", "2 centroid 2:1", K::Scale{{fc(2, 1)}, 2, feature::ScaleCentre::Centroid}},
      {"dome", "2:1 3 1 ellipse", K::Dome{fc(2, 1), 3, true, true}},
      {"dome", "2:1 3 0", K::Dome{fc(2, 1), 3, false, false}},
      {"rib", "2 1.5 1", K::Rib{2, 1.5, true, 0}},
      {"rib", "2 1.5 0 0.1", K::Rib{2, 1.5, false, 0.1}},
      {"wrap", "deboss 0.5 2 3:1 5 6", K::Wrap{2, {key("5"), key("6")}, fc(3, 1), 0.5, feature::WrapKind::Deboss}},
      {"teardrop", "0.7 0 0 1 2:1 2:2", K::Teardrop{{fc(2, 1), fc(2, 2)}, {0, 0, 1}, 0.7}},
      {"hole", "5 through - - - - 1,2;3,4 datum 3", hole},
      {"sketch_hole", "2 3,5,0 6 10 118 11,6 - -",
       K::SketchHole{
           .sketch = 2, .spec = drilled, .row = feature::HoleRow{3, 5, 0}, .slot = {}, .up_to = {}, .reverse = false}},
      {"sketch_hole", "2 - 6 10 118 11,6 - - 8,0.5",
       K::SketchHole{
           .sketch = 2, .spec = drilled, .row = {}, .slot = feature::HoleSlot{8, 0.5}, .up_to = {}, .reverse = false}},
      {"thread", "2:1/2:3 1.25 - left 1", K::ModelledThread{ed(1, 3), 1.25, std::nullopt, true, true}},
      {"cosmetic_thread", "2:1/2:3 - 10", K::CosmeticThread{ed(1, 3), std::nullopt, 10}},
      {"helix", "5 2 3 right datum 4", K::Helix{feature::AxisRef::Datum{4}, 5, 2, 3, false}},
      {"base_flange", "2 1 0.5 0.44 reverse 5", K::BaseFlange{2, key("5"), 1, 0.5, 0.44, true}},
      {"edge_flange", "1.5 10 0 2:1/2:3", K::EdgeFlange{ed(1, 3), 1.5, 10, 0, feature::FlangeMeasure::Tangent, false}},
      {"edge_flange", "1.5 10 1 outer-sharp relief 2:1/2:3",
       K::EdgeFlange{ed(1, 3), 1.5, 10, 1, feature::FlangeMeasure::OuterVirtualSharp, true}},
      {"hem", "2:1/2:3 5 0.5", K::Hem{ed(1, 3), 5, 0.5}},
      {"jog", "2 3 0.5 upflip", K::Jog{2, 3, 0.5, true, true}},
      {"sketched_bend", "2 1.5 up", K::SketchedBend{2, 1.5, true, false}},
      {"print_split", "5 8 0.2 2 1,2 3,4 datum 3",
       K::PrintSplit{datum(3), {{1, 2}, {3, 4}}, 5, 8, 0.2, 1, 0, feature::Joint::Pins}},
      {"print_split", "5 8 0.2 0/3/12.5/key/extra datum 3",
       K::PrintSplit{datum(3), {}, 5, 8, 0.2, 3, 12.5, feature::Joint::Key}},
      {"point", "face 2:1", K::Point{interface::Connector::Face{fc(2, 1)}}},
      {"axis", "datum 4", K::Axis{feature::AxisRef::Datum{4}}},
      {"datum", "5 datum 3", K::Datum{datum(3), 5}},
      {"split", "above datum 3", K::Split{datum(3), feature::Keep::Above}},
      {"plane_through", "2:1/2:3/2:4 2:1/2:3/2:4 2:1/2:3/2:4", K::PlaneThrough{{vx(), vx(), vx()}}},
      {"plane_mid", "datum 3 | face 2 1 -", K::PlaneMid{datum(3), feature::Placement::Face{fc(2, 1)}}},
      {"plane_angled", "0.5 datum 3 | datum 4", K::PlaneAngled{datum(3), feature::AxisRef::Datum{4}, 0.5}},
      {"plane_tangent", "2:1 1 datum|3", K::PlaneTangent{fc(2, 1), datum(3), true}},
      {"path_plane", "9 end", K::PathPlane{9, true}},
      {"coordinate_system", "vertex 2:1/2:3/2:4 | datum 4 | -",
       K::CoordinateSystem{interface::Connector::Vertex{vx()}, feature::AxisRef::Datum{4}, std::nullopt}},
      {"pattern", "2,3 linear 1 0 0 10 4 skip 1", K::Pattern{{2, 3}, feature::Pattern::Linear{{1, 0, 0}, 10, 4}, {1}}},
      {"point_pattern", "2 5", K::PointPattern{{2}, 5, {}}},
      {"table_pattern", "2 datum|3 1,2;3,4", K::TablePattern{{2}, datum(3), {{1, 2}, {3, 4}}, {}}},
      {"table_pattern", "- datum|3 - skip 0,2", K::TablePattern{{}, datum(3), {}, {0, 2}}},
      {"curve_pattern", "2 9 6", K::CurvePattern{{2}, 9, 6, {}}},
      {"grid_pattern", "2 1 0 0 10 3 0 1 0 5 2", K::GridPattern{{2}, {{1, 0, 0}, 10, 3}, {{0, 1, 0}, 5, 2}, {}}},
      {"fill_pattern", "2 5 3 0.5 hex 1 5,7",
       K::FillPattern{{2}, 5, key("5,7"), 3, 0.5, feature::FillLayout::Hex, 1, {}}},
      {"variable_pattern", "2 2:d=5 2:d=6,3:h=1",
       K::VariablePattern{{2}, {{{2, "d", 5}}, {{2, "d", 6}, {3, "h", 1}}}, {}}},
  };
}

// Runs the table through read_kind and also counts the distinct kind words, so a word dropped from
// the table is noticed even though every remaining row still passes.
TEST(DesignV1, EveryKindWordReadsItsFields) {
  // Holds each word once, since several words have more than one row: extrude_ends has two and
  // move_body three, and each adds one to the count.
  std::vector<std::string_view> seen;
  for (const auto& line : kind_lines()) {
    const auto read = read_kind(line.word, line.words);
    // Has to stop the test on a line that does not read, because the checks below dereference the
    // result.
    ASSERT_TRUE(read) << line.word << " " << line.words;
    // Comparing the variant index first tells a line read as the wrong kind apart from one read as
    // the right kind with a wrong field; the comparison below would fail for both.
    EXPECT_EQ(read->value.index(), line.expected.value.index()) << line.word << " " << line.words;
    EXPECT_TRUE(*read == line.expected) << line.word << " " << line.words;
    if (std::ranges::find(seen, line.word) == seen.end()) seen.push_back(line.word);
  }
  // Every word of the older writer, and no word for the kinds it never wrote.
  EXPECT_EQ(seen.size(), 73u);
  // Kind words match exactly: Sketch fails for its capital and the extrude with a trailing space
  // fails for that space, though datum 3 is a good sketch line. A kind word added to the table has
  // to raise the count above as well.
  for (const auto word : {"plane_normal", "plane_parallel", "body_pattern", "Sketch", "extrude "})
    EXPECT_FALSE(read_kind(word, "datum 3")) << word;
}

// Lines just outside their kind's word count, and lines with one word of the wrong form.
TEST(DesignV1, LinesOutsideTheirCountsOrFormsAreRefused) {
  struct Refused {
    std::string_view word;
    std::string_view words;
  };
  // Most rows sit one step from a valid line, so that each bound is tested from close by. For
  // surface_extrude, which takes two words, the rows have one word, three words, and two with x
  // for the number. Others change only the form: 3.5,5,0 in sketch_hole has a fraction where the
  // row count must be whole, and plane_tangent wants its datum as the one word datum|3, not as
  // two.
  const Refused lines[] = {
      {"sketch", "datum x"},
      {"sketch3d", ""},
      {"sketch3d", "- -"},
      {"sketch3d", "x"},
      {"derived", "2 ff part7"},
      {"derived", "x ff part7 -"},
      {"derived", "2 fg part7 -"},
      {"derived", "2 ff part7 datum 3"},  // a mirror that is no plane
      {"import", ""},
      {"import", "-1 a.step"},
      {"extrude", "2 add"},
      {"extrude", "2 glue 10"},
      {"extrude_ends", "2 add 10 -"},
      {"extrude_ends", "2 add 10 - 2"},
      {"extrude_ends", "2 add 10 - 1r/"},
      {"extrude_ends", "2 add 10 - 1r/x"},
      {"extrude_ends", "2 add 10 - rr"},
      {"thin_extrude", "0.5"},
      {"thin_extrude", "0.5 middle 2 new 10 - 0"},
      {"thin_extrude", "0.5 both 2 new 10 -"},
      {"twist_extrude", "2 add 10 0.5"},
      {"twist_extrude", "2 add 10 0.5 5 6"},
      {"twist_extrude", "2 add 10 x 5"},
      {"extrude_to", "2 add"},
      {"extrude_to", "2 add 3"},
      {"revolve", "2 add 1 0 0 0 1"},
      {"revolve", "2 add 1 0 0 0 1 5 6"},
      {"revolve", "2 add 1 0 0 0 y 5"},
      {"revolve_ends", "2 add 1 - mid - 0 0 0 1"},
      {"revolve_ends", "2 add 1 - mid - 0 0 0 1 5 6"},
      {"revolve_ends", "2 add 1 - mid 2:left 0 0 0 1 5"},
      {"surface", ""},
      {"surface", "x"},
      {"surface_extrude", "2"},
      {"surface_extrude", "2 1 1"},
      {"surface_extrude", "2 x"},
      {"surface_revolve", "2 1 0 0 1"},
      {"surface_revolve", "2 1 0 0 1 0 0"},
      {"surface_revolve", "2 1 0 0 1 x"},
      {"surface_loft", ""},
      {"surface_loft", "2 3"},
      {"surface_loft", "2,,3"},
      {"surface_sweep", "2"},
      {"surface_sweep", "2 9 9"},
      {"surface_sweep", "2 +"},
      {"sweep", "cut 2/5"},
      {"sweep", "cut 2/5 9 9"},
      {"sweep", "cut 2 9"},
      {"axis_sweep", "add 2/- 9"},
      {"axis_sweep", "add 2/- 9 datum"},
      {"loft", ""},
      {"loft", "new 2"},
      {"loft_guided", "add free free -"},
      {"loft_guided", "add free tight - - 2/5"},
      {"combine", "cut"},
      {"combine", "cut 2:1 3"},
      {"indent", "2:1 3:1"},
      {"indent", "2:1 3:1 1 1"},
      {"indent", "2:1 3:1 x"},
      {"chamfer", "1 angle:0.5"},
      {"chamfer", "1 angle 0.5 2:1/2:3"},
      {"chamfer", "1 slope:0.5 - 2:1/2:3"},
      {"vertex_chamfer", "2:1/2:3/2:4"},
      {"vertex_chamfer", "2:1/2:3/2:4 1 2,3 4"},
      {"vertex_chamfer", "2:1/2:3/2:4 1 -"},
      {"blend", "fillet"},
      {"blend", "round 1 2:1/2:3"},
      {"variable_fillet", "1 2 2:1/2:3"},
      {"variable_fillet", "1 2 2:1/2:3 2:1/2:3/2:4 5"},
      {"variable_fillet", "1 2 2:1/2:3 2:1/2:3"},
      {"face_fillet", "3"},
      {"face_fillet", "3 1.5 2:1"},
      {"full_round", "1 1"},
      {"full_round", "1 1 x 2:1 2:2"},
      {"shell", ""},
      {"shell", "2 2"},
      {"shell_multi", "2"},
      {"shell_multi", "2 outward 2:1"},
      {"shell_multi", "2 outward | 3=2:2 | 4=2:3"},
      {"shell_multi", "2 outward | 2:2"},
      {"offset", ""},
      {"offset", "x 2:1"},
      {"draft", "0.1"},
      {"draft", "0.1 2:1"},
      {"parting_draft", "0.1 1"},
      {"parting_draft", "0.1 yes datum|3"},
      {"move_face", "2:1 1 2"},
      {"move_face", "2:1 1 2 3 4"},
      {"move_face", "2 1 2 3"},
      {"replace_face", ""},
      {"replace_face", "3:1 2"},
      {"delete_face", ""},
      {"delete_face", "cap 2:1"},
      {"thicken", "2"},
      {"thicken", "2 3:1 3:2"},
      {"thicken", "2 3"},
      {"sew", "2:1 3"},
      {"delete_body", ""},
      {"delete_body", "drop 2:1"},
      {"move_body", "copy 0"},
      {"move_body", "copy 0 translate 1 0 0"},
      {"move_body", "copy 0 spin 1 datum 4"},
      {"scale", "2"},
      {"scale", "2 middle 2:1"},
      {"dome", "2:1 3"},
      {"dome", "2:1 3 0 ellipse x"},
      {"dome", "2:1 3 0 round"},
      {"dome", "2:1 3 2"},
      {"rib", "2 1.5"},
      {"rib", "2 1.5 1 0.1 0"},
      {"rib", "2 1.5 1 steep"},
      {"wrap", "emboss 0.5 2"},
      {"wrap", "engrave 0.5 2 3:1"},
      {"teardrop", "0.7 0 0"},
      {"teardrop", "0.7 0 0 up 2:1"},
      {"hole", "5 through - - - - 1,2"},
      {"hole", "5 through - - - - 1,2;3 datum 3"},
      {"sketch_hole", "2 - 6 10 118 11,6 -"},
      {"sketch_hole", "2 - 6 10 118 11,6 - - 8,0.5 1"},
      {"sketch_hole", "2 3.5,5,0 6 10 118 11,6 - -"},
      {"thread", "2:1/2:3 1.25 - left"},
      {"thread", "2:1/2:3 1.25 - left 1 1"},
      {"thread", "2:1/2:3 1.25 - sinister 1"},
      {"cosmetic_thread", "2:1/2:3 -"},
      {"cosmetic_thread", "2:1/2:3 - - -"},
      {"cosmetic_thread", "2:1/2:3 x -"},
      {"helix", "5 2 3 right"},
      {"helix", "5 2 3 up datum 4"},
      {"base_flange", "2 1 0.5 0.44 reverse"},
      {"base_flange", "2 1 0.5 0.44 reverse 5 6"},
      {"base_flange", "2 1 0.5 k reverse 5"},
      {"edge_flange", "1.5 10 0"},
      {"edge_flange", "1.5 10 0 tangent 2:1/2:3"},
      {"edge_flange", "1.5 10 0 tangent relief 2:1/2:3 2:3/2:4"},
      {"edge_flange", "1.5 10 0 inner relief 2:1/2:3"},
      {"hem", "2:1/2:3 5"},
      {"hem", "2:1/2:3 5 0.5 1"},
      {"hem", "2:1 5 0.5"},
      {"jog", "2 3 0.5"},
      {"jog", "2 3 0.5 up 1"},
      {"jog", "2 x 0.5 up"},
      {"sketched_bend", "2 1.5"},
      {"sketched_bend", "2 1.5 up 1"},
      {"sketched_bend", "x 1.5 up"},
      {"print_split", "5 8 0.2"},
      {"print_split", "5 8 0.2 0/3 datum 3"},
      {"print_split", "5 8 0.2 0/3/12.5 datum 3"},
      {"print_split", "5 8 0.2 0/3/12.5/glue datum 3"},
      {"point", "edge 2:1"},
      {"axis", "datum"},
      {"datum", ""},
      {"datum", "5 datum"},
      {"split", ""},
      {"split", "under datum 3"},
      {"plane_through", "2:1/2:3/2:4 2:1/2:3/2:4"},
      {"plane_through", "2:1/2:3/2:4 2:1/2:3/2:4 2:1/2:3/2:4 2:1/2:3/2:4"},
      {"plane_through", "2:1/2:3/2:4 2:1/2:3/2:4 2:1/2:3"},
      {"plane_mid", "datum 3"},
      {"plane_mid", "datum 3 | datum 4 | datum 5"},
      {"plane_angled", ""},
      {"plane_angled", "0.5 datum 3"},
      {"plane_angled", "0.5 datum 3 | datum x"},
      {"plane_tangent", "2:1 1"},
      {"plane_tangent", "2:1 1 datum|3 x"},
      {"plane_tangent", "2:1 1 datum 3"},
      {"path_plane", "9"},
      {"path_plane", "9 end end"},
      {"path_plane", "9 middle"},
      {"coordinate_system", "vertex 2:1/2:3/2:4 | datum 4"},
      {"coordinate_system", "vertex 2:1/2:3/2:4 | - | - | -"},
      {"coordinate_system", "vertex 2:1/2:3/2:4 | x | -"},
      {"pattern", "2,3"},
      {"pattern", "2,3 linear 1 0 0 10"},
      {"pattern", "2,3 linear 1 0 0 10 4 skip x"},
      {"point_pattern", "2"},
      {"point_pattern", "2 5 6"},
      {"point_pattern", "2 5 skip"},  // a lone "skip" is a word of the line
      {"point_pattern", "2 x"},
      {"table_pattern", "2 datum|3"},
      {"table_pattern", "2 datum|3 - -"},
      {"table_pattern", "2 datum|3 1,2;3"},
      {"curve_pattern", "2 9"},
      {"curve_pattern", "2 9 6 6"},
      {"curve_pattern", "2 9 6.5"},
      {"grid_pattern", "2 1 0 0 10 3 0 1 0 5"},
      {"grid_pattern", "2 1 0 0 10 3 0 1 0 5 2 2"},
      {"grid_pattern", "2 1 0 0 10 3 0 1 0 5 2.5"},
      {"fill_pattern", "2 5 3 0.5 hex 1"},
      {"fill_pattern", "2 5 3 0.5 hex 1 5 6"},
      {"fill_pattern", "2 5 3 0.5 circles 1 5"},
      {"variable_pattern", ""},
      {"variable_pattern", "2 2:d"},
      {"no_such_kind", "1"},
      {"plane_normal", "2:1/2:3 2:1/2:3/2:4"},
      {"plane_parallel", "datum|3 2:1/2:3/2:4"},
      {"body_pattern", "2:1 linear 1 0 0 10 4"},
  };
  for (const auto& line : lines) {
    // Each line is tried twice: here through the kind reader alone, and below inside a whole
    // design, where the refusal must also carry the right sentence.
    EXPECT_FALSE(read_kind(line.word, line.words)) << line.word << " " << line.words;
    // The flag 0 and a NEXT above the feature's id are valid, so only the words can be at fault.
    // With no words the joining space is left out, so the line ends at the flag, as in F 5 shell
    // 0.
    const std::string text = "PART 1\nNEXT 9\nF 5 " + std::string(line.word) + " 0" + (line.words.empty() ? "" : " ") +
                             std::string(line.words) + "\n";
    const auto read = Part::from_text_v1(text);
    // error() may only be asked of a failed read, so this must stop the test if the design was
    // accepted.
    ASSERT_FALSE(read) << text;
    // Wrong counts, wrong forms and unknown kind words share one sentence; no_such_kind is
    // answered with its own word in it.
    EXPECT_EQ(read.error(), refusal(line.word)) << text;
  }
}

// Unlike read_kind, these reads go through the suppressed flag and the folding step, so the
// expected kinds are the ones a converted design really holds.
TEST(DesignV1, FeatureLineTakesItsFlagAndTheCurrentForm) {
  // NEXT comes after the feature here, which the reader accepts: the two records have no fixed
  // order. The 1 after extrude is the flag, and the kind's own words start at the 2.
  const auto part = Part::from_text_v1("PART 1\nF 4 extrude 1 2 add 10 5,7\nNEXT 5\n");
  ASSERT_TRUE(part) << part.error();
  ASSERT_EQ(part->state.features.size(), 1u);
  const feature::Feature& f = part->state.features[0];
  EXPECT_EQ(f.id, 4u);
  EXPECT_TRUE(f.suppressed);
  EXPECT_TRUE(f.name.empty());
  // The extrude's single height, 10, becomes a Blind forward end. The second end, wall, twist and
  // taper keep their defaults, and the comparison covers those as well.
  EXPECT_TRUE(f.kind == FeatureKind(made<K::ExtrudeEnds>([](auto& k) {
                k.sketch = 2;
                k.regions = {key("5,7")};
                k.mode = feature::Mode::Add;
                k.forward = feature::Extent::Blind{10};
              })));
  // The flag is wrong in three ways: a 2, which is neither 0 nor 1, no flag at all, and a word in
  // its place. None is taken for a default, and the refusal is the same as for wrong kind words.
  for (const auto* bad : {"F 4 extrude 2 2 add 10 5,7", "F 4 extrude", "F 4 extrude yes 2 add 10"}) {
    const auto refused = Part::from_text_v1(std::string("PART 1\nNEXT 5\n") + bad + "\n");
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error(), refusal("extrude")) << bad;
  }

  // The older forms fold into the current ones; a negative revolve turns its axis round.
  struct Folded {
    // The line has no leading F and id, because storage::v1_feature takes the id as an argument of
    // its own.
    std::string_view line;
    FeatureKind expected;
  };
  // The jog rows show how loosely its direction word is read: upflip sets both flags, flip only
  // the second, and u neither, without being refused.
  const Folded folded[] = {
      {"revolve 0 2 add -1 0 0 0 1 5", made<K::RevolveEnds>([](auto& k) {
         // The angle -1 becomes 1 and the axis's second pair 0,1 becomes 0,-1. Turning backwards
         // about an axis is the same as turning forwards about its reverse, so the shape does not
         // change.
         k.sketch = 2;
         k.region = key("5");
         k.axis = {{0, 0}, {0, -1}};
         k.angle = 1;
         k.mode = feature::Mode::Add;
       })},
      {"revolve 0 2 add 2 1 0 0 1 5", made<K::RevolveEnds>([](auto& k) {
         // A positive angle leaves the axis as written, which shows that the turning round depends
         // on the sign alone.
         k.sketch = 2;
         k.region = key("5");
         k.axis = {{1, 0}, {0, 1}};
         k.angle = 2;
         k.mode = feature::Mode::Add;
       })},
      {"twist_extrude 0 2 cut 10 0.5 5", made<K::ExtrudeEnds>([](auto& k) {
         // The height 10 becomes the Blind forward end and 0.5 moves into the twist field, so a
         // twisted extrude needs no kind of its own.
         k.sketch = 2;
         k.regions = {key("5")};
         k.mode = feature::Mode::Cut;
         k.forward = feature::Extent::Blind{10};
         k.twist = 0.5;
       })},
      {"extrude_to 0 2 add 3:1", made<K::ExtrudeEnds>([](auto& k) {
         // The line names no region, so the regions stay empty, and the target face 3:1 becomes
         // the forward end.
         k.sketch = 2;
         k.mode = feature::Mode::Add;
         k.forward = feature::Extent::UpToFace{fc(3, 1)};
       })},
      // A mid-plane extrude drops its second end, which the current form cannot hold beside it.
      {"extrude_ends 0 2 add 10 4 1 5", made<K::ExtrudeEnds>([](auto& k) {
         // The 4 is gone from the expected value. storage::kind still keeps a second end beside
         // symmetric, as the first extrude_ends row of kind_lines shows, so it is the folding step
         // that drops it.
         k.sketch = 2;
         k.regions = {key("5")};
         k.mode = feature::Mode::Add;
         k.forward = feature::Extent::Blind{10};
         k.symmetric = true;
       })},
      {"extrude_ends 0 2 add 10 4 0 5", made<K::ExtrudeEnds>([](auto& k) {
         // The same line with 0 for the mid-plane flag keeps its second end of 4, so the loss
         // above hangs on that flag alone.
         k.sketch = 2;
         k.regions = {key("5")};
         k.mode = feature::Mode::Add;
         k.forward = feature::Extent::Blind{10};
         k.backward = feature::Extent::Blind{4};
       })},
      {"jog 0 2 3 0.5 upflip", K::Jog{2, 3, 0.5, true, true}},
      {"jog 0 2 3 0.5 u", K::Jog{2, 3, 0.5, false, false}},
      {"jog 0 2 3 0.5 flip", K::Jog{2, 3, 0.5, false, true}},
      {"sketched_bend 0 2 1 up", K::SketchedBend{2, 1, true, false}},
  };
  for (const auto& c : folded) {
    // The first word is the kind word and the rest, flag included, go on as a span into this
    // vector, so it has to live until the read is done. The line itself is passed too, with its F
    // and id put back in front.
    const auto words = storage::split::spaced(c.line);
    const auto read = storage::v1_feature(3, words[0], std::span(words).subspan(1), "F 3 " + std::string(c.line));
    ASSERT_TRUE(read) << c.line;
    EXPECT_TRUE(read->feature.kind == c.expected) << c.line;
    EXPECT_FALSE(read->feature.suppressed);
    // No line in the table carries a body count, so no block may be asked for after any of them.
    EXPECT_EQ(read->bodies, 0u);
  }
}

// Takes apart the one word of extrude_ends that packs the symmetric flag, the reverse flag and the
// taper together.
TEST(DesignV1, ExtrudeEndsWord) {
  struct EndsCase {
    std::string_view word;
    bool symmetric;
    bool reverse;
    std::optional<feature::Taper> taper;
  };
  // The word is an optional 0 or 1, an optional r, then optionally a slash with a number and a
  // closing o. For 1r/5o that gives symmetric, reverse and a taper of 5 with its flag set. The
  // last two rows mark the loose edges: a repeated o counts as one, and the number may be
  // negative.
  const EndsCase cases[] = {
      {"0", false, false, std::nullopt},
      {"1", true, false, std::nullopt},
      {"r", false, true, std::nullopt},
      {"1r", true, true, std::nullopt},
      {"1r/5o", true, true, feature::Taper{5, true}},
      {"0/2.5", false, false, feature::Taper{2.5, false}},
      {"r/5oo", false, true, feature::Taper{5, true}},
      {"1/-3o", true, false, feature::Taper{-3, true}},
  };
  for (const auto& c : cases) {
    // The word stands last, after a dash for the second end and with no region behind it, so
    // nothing else in the line can cause a refusal.
    const auto read = read_kind("extrude_ends", "2 add 10 - " + std::string(c.word));
    ASSERT_TRUE(read) << c.word;
    const auto* e = read->as<K::ExtrudeEnds>();
    // as gives a pointer that is null for another kind, so this must hold before the fields below
    // are read.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->symmetric, c.symmetric) << c.word;
    EXPECT_EQ(e->reverse, c.reverse) << c.word;
    EXPECT_EQ(e->taper, c.taper) << c.word;
    // The word may touch only its own three fields; the wall, the twist and the start offset must
    // stay unset.
    EXPECT_FALSE(e->thin || e->twist || e->start_offset);
  }
  // The order is fixed, so r1 fails, and 10 is not read as a 1 with something left over. A slash
  // needs a number after it, which rules out both 1r/ and 1r/o. A dash is no placeholder in this
  // position.
  for (const auto word : {"-", "2", "r1", "1r/", "1r/o", "1r/5/3", "1r/5x", "10"})
    EXPECT_FALSE(read_kind("extrude_ends", "2 add 10 - " + std::string(word))) << word;
}

// The K block of a one-box import as the current writer writes it: its header and lines.
std::string box_block() {
  // The block is taken from a real save instead of being written out here, so it follows any
  // change in how bodies are saved.
  auto box = cadkernel::ops::primitives::make_box({0, 0, 0}, {1, 2, 3});
  // A thrown error is needed because the ASSERT macros of GoogleTest return without a value and
  // cannot be used in a function that returns a string.
  if (!box) throw std::runtime_error("box");
  auto part = Part::new_();
  part.add("", FeatureKind::import("box.step", {std::move(*box)}));
  const std::string text = part.text(false);
  // The search includes the newline so that only a K at the start of a line matches, and the 1
  // steps over that newline to the K itself.
  std::size_t at = text.find("\nK ") + 1;
  const std::size_t start = at;
  // Reads the number between K, its space and the end of the line. For a header K 12 the newline
  // is 4 characters after the K, so the length is 4 - 2 = 2 and the text is 12.
  const auto count = std::stoul(text.substr(at + 2, text.find('\n', at) - at - 2));
  // Steps past count + 1 newlines, the header's own and one for each line it counts, which is why
  // the bound is inclusive. With a count of 2 it makes three steps.
  for (std::size_t i = 0; i <= count; ++i) at = text.find('\n', at) + 1;
  // The closing newline is part of the block, so a caller can put the next record straight after
  // it.
  return text.substr(start, at - start);
}

TEST(DesignV1, ImportKeepsItsNameAndReadsItsBodies) {
  const std::string block = box_block();
  // The name has two spaces in a row, and they must survive. A name put together again from the
  // split words with single spaces would fail here.
  const auto part = Part::from_text_v1("PART 1\nF 1 import 0 1 my  part.step\n" + block + "NEXT 2\n");
  ASSERT_TRUE(part) << part.error();
  const auto* import = part->state.features[0].kind.as<K::Import>();
  ASSERT_NE(import, nullptr);
  EXPECT_EQ(import->source, "my  part.step");
  // The converted import is not marked as named, the same value the import row of kind_lines
  // expects.
  EXPECT_EQ(import->bodies.size(), 1u);
  EXPECT_FALSE(import->named);

  // No name after the count is an empty one; a count of two wants a second block.
  const auto unnamed = Part::from_text_v1("PART 1\nF 1 import 0 +0\nNEXT 2\n");
  ASSERT_TRUE(unnamed) << unnamed.error();
  EXPECT_EQ(unnamed->state.features[0].kind.as<K::Import>()->source, "");
  const auto short_of_one = Part::from_text_v1("PART 1\nF 1 import 0 2 a.step\n" + block + "NEXT 2\n");
  ASSERT_FALSE(short_of_one);
  // The expected sentence comes from the current reader on the same design in its own form, so a
  // change of wording needs no change here. Both texts have the same number of lines, which
  // matters if the sentence names one.
  EXPECT_EQ(short_of_one.error(),
            Part::from_text("PART 2\nF 1 import bodies=2 source=a.step\n" + block + "NEXT 2\n").error());

  // A derived part reads its blocks the same way.
  const auto derived = Part::from_text_v1("PART 1\nF 1 derived 0 1 +FF - -\n" + block + "NEXT 2\n");
  ASSERT_TRUE(derived) << derived.error();
  const auto* d = derived->state.features[0].kind.as<K::Derived>();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->bodies.size(), 1u);
  EXPECT_EQ(d->source_hash, 0xffu);
}

// A pattern line may end with skip and a list of numbers. The pair is taken off before the other
// words are counted, so point_pattern still sees its two words.
TEST(DesignV1, SkipPairAtTheEnd) {
  const auto skipped = read_kind("point_pattern", "2,3 5 skip 1,3");
  ASSERT_TRUE(skipped);
  EXPECT_EQ(skipped->as<K::PointPattern>()->skip, (std::vector<std::uint64_t>{1, 3}));
  // A lone "skip" stays a word: here one too many.
  EXPECT_FALSE(read_kind("point_pattern", "2,3 5 skip"));
  // An empty place in the list spoils the line; it is not passed over as if 1,3 had been written.
  EXPECT_FALSE(read_kind("point_pattern", "2,3 5 skip 1,,3"));
  // Kinds that are no pattern take no skip pair.
  EXPECT_FALSE(read_kind("rib", "2 1.5 skip 1"));
}

// The limit is on the digits written and not on the value, and a plus sign is not counted as one
// of them.
TEST(DesignV1, DerivedHashHasAtMostSixteenDigits) {
  struct HashCase {
    std::string_view word;
    std::optional<std::uint64_t> hash;
  };
  // The two longest accepted words hold 16 digits, one of them with a plus sign and so 17
  // characters long. A second sign, a minus, a 0x prefix or a stray character at the end is
  // refused.
  const HashCase cases[] = {
      {"ff", 0xff},
      {"+FF", 0xff},
      {"0", 0},
      {"ffffffffffffffff", 0xffffffffffffffffull},
      {"+ffffffffffffffff", 0xffffffffffffffffull},
      {"0000000000000001", 1},
      {"00000000000000001", std::nullopt},  // 17 digits, though the value fits
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {"-1", std::nullopt},
      {"0x1f", std::nullopt},
      {"1g", std::nullopt},
      {"1 ", std::nullopt},
  };
  for (const auto& c : cases) {
    // The words are listed by hand because splitting at spaces would never deliver the word with a
    // trailing space to the reader.
    const std::vector<std::string_view> words{"0", c.word, "-", "-"};
    const auto read = storage::kind("derived", words);
    // Compares only whether a value came back, so that accepted and refused words share one loop;
    // the value is checked below when both sides have one.
    EXPECT_EQ(read.has_value(), c.hash.has_value()) << c.word;
    if (read && c.hash) {
      EXPECT_EQ(read->as<K::Derived>()->source_hash, *c.hash) << c.word;
    }
  }
}

// Counts read from the line that split faces or take words: their sums may not wrap and they may not run
// past the words the line has.
TEST(DesignV1, CountsStayWithinTheLine) {
  // full_round splits its faces by three counts: against a brute-force split for small counts.
  const std::vector<std::string> face_words{"2:1", "2:2", "2:3", "2:4"};
  // Tries all 125 triples of counts from 0 to 4 with 0 to 4 faces, 625 lines in all, so each split
  // and each mismatch in that range is met.
  for (std::uint64_t a = 0; a <= 4; ++a)
    for (std::uint64_t b = 0; b <= 4; ++b)
      for (std::uint64_t c = 0; c <= 4; ++c)
        for (std::size_t n = 0; n <= face_words.size(); ++n) {
          std::string words = std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c);
          for (std::size_t i = 0; i < n; ++i) words += " " + face_words[i];
          const auto read = read_kind("full_round", words);
          // The line must read exactly when the three counts add up to the number of faces; too
          // few faces and too many are both refused. Zeros are fine, and 0 0 0 with no faces
          // reads.
          ASSERT_EQ(read.has_value(), a + b + c == n) << words;
          if (!read) continue;
          const auto* r = read->as<K::FullRound>();
          EXPECT_EQ(r->side1.size(), a);
          EXPECT_EQ(r->centre.size(), b);
          EXPECT_EQ(r->side2.size(), c);
          if (n > 0) {
            // The last group that is not empty must end with the last face given, which is 2:n
            // because the faces are numbered from 1. With counts 1 2 0 and three faces, side2 is
            // empty, so centre must end with 2:3.
            EXPECT_EQ((r->side2.empty() ? (r->centre.empty() ? r->side1 : r->centre) : r->side2).back(), fc(2, n));
          }
        }
  // 2^64 - 1 + 1 + 2 wraps to 2, the number of faces.
  EXPECT_FALSE(read_kind("full_round", "18446744073709551615 1 2 2:1 2:2"));
  // The same wrap with the huge count in the middle, so a guard on the first count alone would not
  // be enough.
  EXPECT_FALSE(read_kind("full_round", "1 18446744073709551615 2 2:1 2:2"));
  // Here the first count equals the number of faces and the other two add up to 2^64, which wraps
  // to 0 and leaves a total of 2.
  EXPECT_FALSE(read_kind("full_round", "2 18446744073709551615 1 2:1 2:2"));
  // Wraps twice: the two huge counts give 2^64 - 2, and adding 4 gives 2 again, the number of
  // faces.
  EXPECT_FALSE(read_kind("full_round", "18446744073709551615 18446744073709551615 4 2:1 2:2"));

  // face_fillet's n may be every face but no more.
  const auto all = read_kind("face_fillet", "3 2 2:1 2:2");
  ASSERT_TRUE(all);
  EXPECT_EQ(all->as<K::FaceFillet>()->a.size(), 2u);
  EXPECT_TRUE(all->as<K::FaceFillet>()->b.empty());
  EXPECT_FALSE(read_kind("face_fillet", "3 3 2:1 2:2"));
  // The largest 64-bit value, where adding even 1 to it wraps to 0, must be refused as plainly as
  // 3 is.
  EXPECT_FALSE(read_kind("face_fillet", "3 18446744073709551615 2:1 2:2"));

  // move_body's n and print_split's pin count may not pass the words after them.
  EXPECT_FALSE(read_kind("move_body", "copy 6 2:1 translate 1 0 0 5"));
  // Any sum of this count and a position in the line can wrap to a small number, so it must be
  // refused before the faces are split off.
  EXPECT_FALSE(read_kind("move_body", "copy 18446744073709551615 2:1 translate 1 0 0 5"));
  EXPECT_FALSE(read_kind("move_body", "copy 2 2:1 mirror datum 3"));  // "mirror" is no face
  // The line above with its count lowered to 1 reads, so the count was its only fault.
  EXPECT_TRUE(read_kind("move_body", "copy 1 2:1 mirror datum 3"));
  // Exactly four words follow the count, but two of them are the placement. Taking all four as
  // pins would leave the split without a plane.
  EXPECT_FALSE(read_kind("print_split", "5 8 0.2 4 1,2 3,4 datum 3"));
  // The form with slashes reads its count from the first part, so it needs the same bound as the
  // plain number.
  EXPECT_FALSE(read_kind("print_split", "5 8 0.2 18446744073709551615/1/0/pins datum 3"));
  // The count of 3 reaches the word datum, which is no point, and leaves no words for the
  // placement.
  EXPECT_FALSE(read_kind("print_split", "5 8 0.2 3 1,2 3,4 datum"));
  // The count holds in the longer form too: 2 pins are taken and datum 3 is left as the placement.
  // The last part, none, sets the joint.
  const auto pins = read_kind("print_split", "5 8 0.2 2/1/0/none 1,2 3,4 datum 3");
  ASSERT_TRUE(pins);
  EXPECT_EQ(pins->as<K::PrintSplit>()->pins.size(), 2u);
  EXPECT_EQ(pins->as<K::PrintSplit>()->joint, feature::Joint::None);
}

TEST(DesignV1, HeaderAndHandOver) {
  // One valid rib, reused under different headers so that only the header decides each result. The
  // first 7 characters are the NEXT record, which a later check cuts off.
  const std::string body = "NEXT 2\nF 1 rib 0 2 1.5 1\n";
  EXPECT_EQ(Part::from_text_v1("PART 1 \n" + body).error(), "Expected PART 1 header");
  EXPECT_EQ(Part::from_text_v1("PART 2\nNEXT 1\n").error(), "Expected PART 1 header");
  EXPECT_EQ(Part::from_text_v1("").error(), "Expected PART 1 header");
  // A carriage return before the newline is allowed, while the trailing space above is not, so the
  // header is not simply trimmed.
  EXPECT_TRUE(Part::from_text_v1("PART 1\r\n" + body));
  // The ordinary reader does not convert. It recognises the PART 1 header and points to the
  // converter instead of giving its usual header sentence.
  EXPECT_EQ(Part::from_text("PART 1\n" + body).error(),
            "This file was saved by an older OMBRIC (PART 1); open it through the converter, which reads it and saves "
            "it in the current form.");

  // The second value of the pair says whether a conversion took place: true here, false below for
  // a design already in the PART 2 form.
  const auto older = Part::from_text_converting("PART 1\n" + body);
  ASSERT_TRUE(older) << older.error();
  EXPECT_TRUE(older->second);
  // The line has no fourth word, so the rib's draft must come out as 0.
  EXPECT_EQ(older->first.state.features[0].kind.as<K::Rib>()->draft, 0.0);
  const auto current = Part::from_text_converting("PART 2\nNEXT 1\n");
  ASSERT_TRUE(current) << current.error();
  EXPECT_FALSE(current->second);
  // Errors pass through; a "PART 1 " header is no older design.
  EXPECT_EQ(Part::from_text_converting("PART 1 \n" + body).error(), "Expected PART 2 header");
  // Cutting 7 characters removes the NEXT 2 record from the body, so feature 1 now stands under a
  // NEXT of 1. The check after reading names the line of the NEXT record, not that of the feature.
  EXPECT_EQ(Part::from_text_converting("PART 1\nNEXT 1\n" + body.substr(7)).error(),
            "Line 2: NEXT (the next feature id) is 1, but feature 1 is defined; it must be above every feature id");
  // A current feature line does not read in an older file.
  EXPECT_EQ(Part::from_text_converting("PART 1\nNEXT 2\nF 1 rib sketch=2\n").error(), refusal("rib"));
}

// Records other than features, blocks and the checks after reading answer as in a current file.
TEST(DesignV1, OtherRecordsAnswerAsInTheCurrentForm) {
  // None of these has a feature line, so the same text can stand under either header and only the
  // reader differs.
  const std::string_view bodies[] = {
      "NEXT 2\nR 0\nR 0\n", "R 0\n",         "NEXT 2\nN 1 Base\n",  "NEXT 2\nS 3\n",
      "NEXT 2\nACT Big\n",  "NEXT 2\nR 1\n", "NEXT 2\nC 1 0 0 0\n", "NEXT 2\nV 1x 5\n",
      "NEXT 2\nQ 1\n",
  };
  for (const auto body : bodies) {
    const auto older = Part::from_text_v1("PART 1\n" + std::string(body));
    const auto current = Part::from_text("PART 2\n" + std::string(body));
    ASSERT_FALSE(older) << body;
    ASSERT_FALSE(current) << body;
    // The two readers are compared with each other and not with a written sentence, so the test
    // holds the converter to whatever the current reader says.
    EXPECT_EQ(older.error(), current.error()) << body;
  }
  // Feature lines in their own forms: a repeated id, a sketch without its block, a name on a feature.
  struct Pair {
    // Two texts are needed because feature lines are written differently in the two forms.
    std::string older;
    std::string current;
  };
  const std::string sketch = ombric_sketch::model::Sketch().to_text();
  // The S record gives the number of lines that follow it. Counting newlines is right as long as
  // the sketch's text ends with one, which also puts the next record at the start of a line.
  const std::string block = "S " + std::to_string(std::ranges::count(sketch, '\n')) + "\n" + sketch;
  // Both texts of a pair have the same records on the same lines, so a sentence that names a line
  // can match. The last pair has a good sketch with its block, and its fault is the second name
  // for feature 4.
  const Pair pairs[] = {
      {"F 4 rib 0 2 1.5 1\nF 4 rib 0 2 1.5 1\n", "F 4 rib sketch=2\nF 4 rib sketch=2\n"},
      {"F 4 sketch 0 datum 0\nNEXT 5\n", "F 4 sketch placement=datum|0\nNEXT 5\n"},
      {"F 4 sketch 0 datum 0\n" + block + "N 4 Base\nN 4 Top\nNEXT 5\n",
       "F 4 sketch placement=datum|0\n" + block + "N 4 Base\nN 4 Top\nNEXT 5\n"},
  };
  for (const auto& p : pairs) {
    const auto older = Part::from_text_v1("PART 1\n" + p.older);
    const auto current = Part::from_text("PART 2\n" + p.current);
    ASSERT_FALSE(older) << p.older;
    ASSERT_FALSE(current) << p.current;
    EXPECT_EQ(older.error(), current.error()) << p.older;
  }
}

// A design of every kind word converted, saved in the current form and read back.
TEST(DesignV1, ConvertedDesignSavesInTheCurrentForm) {
  const std::string sketch = ombric_sketch::model::Sketch().to_text();
  const std::string sketch3 = ombric_sketch::sketch3d::model::Sketch3().to_text();
  const auto lines_of = [](const std::string& t) { return std::to_string(std::ranges::count(t, '\n')); };
  std::string text = "PART 1\n";
  std::uint64_t id = 0;
  // Ids follow the order of the table, starting at 1, so a row added or moved changes the id of
  // every later feature. The name record below relies on the sketch3d row being second.
  for (const auto& line : kind_lines()) {
    ++id;
    // Every third feature is suppressed, so both values of the flag go through the conversion and
    // the save.
    text += "F " + std::to_string(id) + " " + std::string(line.word) + " " + (id % 3 == 0 ? "1 " : "0 ");
    // Derived parts and imports without blocks.
    std::string words(line.words);
    // Overwriting one character is enough because the count is the first word and has a single
    // digit in each of these rows: 2 +00fF part7 - becomes 0 +00fF part7 -. With a count left
    // above 0 the reader would want blocks that this text does not have.
    if (line.word == "derived" || line.word == "import") words[0] = '0';
    text += words + "\n";
    // The block has to come right after its feature line; a sketch without one is refused, as the
    // pairs in the test above show.
    if (line.word == "sketch") text += "S " + lines_of(sketch) + "\n" + sketch;
    if (line.word == "sketch3d") text += "S3 " + lines_of(sketch3) + "\n" + sketch3;
  }
  // The name goes to feature 2, which is at index 1 below. NEXT has to be above every id used, so
  // it is one more than the last.
  text += "N 2 Copied\nV Width 40 mm\nNEXT " + std::to_string(id + 1) + "\n";

  const auto converted = Part::from_text_converting(text);
  ASSERT_TRUE(converted) << converted.error();
  EXPECT_TRUE(converted->second);
  const Part& part = converted->first;
  EXPECT_EQ(part.state.features.size(), id);
  EXPECT_EQ(part.state.features[1].name, "Copied");
  for (const auto& f : part.state.features) {
    // Works out the flag from the id in the same way as the text was built, so a flag lost or
    // moved to a neighbour shows up with the id of the feature.
    EXPECT_EQ(f.suppressed, f.id % 3 == 0) << f.id;
    // No feature may keep one of these kinds after conversion. Their lines are in the table and
    // read_kind returns some of them, so this proves that folding reached each such line in a
    // whole design.
    EXPECT_FALSE(f.kind.as<K::Extrude>() || f.kind.as<K::TwistExtrude>() || f.kind.as<K::ThinExtrude>() ||
                 f.kind.as<K::ExtrudeUpTo>() || f.kind.as<K::Revolve>())
        << f.id;
  }
  const std::string saved = part.text(true);
  // The save must carry the current header, or the read below would be refused for it.
  ASSERT_TRUE(saved.starts_with("PART 2\n"));
  const auto again = Part::from_text(saved);
  ASSERT_TRUE(again) << again.error();
  // Compares the design's text before and after the round trip, so a field that is lost or altered
  // on the way shows up as a difference if the text holds it.
  EXPECT_EQ(again->design_text(), part.design_text());
}

}  // namespace ombric_part::design_v1_test
