// The assembly text's parameter, configuration, display-state, explode, study, pattern, cut and check
// records: their exact lines, what reads back, and what is refused with which line number.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/storage.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_assembly {
namespace {

using assembly::Assembly;
using assembly::State;
using model::Source;

// NEXT 20 lies above the ids that the tests give to their records, which run up to 18.
constexpr std::string_view ITEMS_HEAD = "ASSEMBLY 4\nID a1\nNEXT 20\nNAMES 2\n";  // lines 1 to 4
// Instances 3 and 4 placing Bracket and Plate (lines 5 and 6).
constexpr std::string_view ITEMS_PARTS =
    "C 3 part 1 0 0 0 0 0 0 1 1 0 0 brk - parts/Bracket.part\n"
    "C 4 part 0 0 0 0 0 0 0 1 1 0 0 plt - parts/Plate.part\n";

std::string items_error(std::string_view more) {
  const auto read = Assembly::from_text(fmt::format("{}{}{}", ITEMS_HEAD, ITEMS_PARTS, more));
  return read ? std::string("(read)") : read.error();
}

// Builds in code an assembly with the id, the next id and the two sources of the head and parts
// above. The placements are left at their defaults, so instance 3 is written at 0 0 0 here, not at
// 1 0 0 as in ITEMS_PARTS.
Assembly items_base() {
  Assembly a;
  a.state.id = "a1";
  a.next = 20;
  for (const std::uint64_t id : {3, 4}) {
    model::Instance i;
    i.id = id;
    i.ordinal = 1;
    i.source = Source::Part{id == 3 ? "brk" : "plt", id == 3 ? "parts/Bracket.part" : "parts/Plate.part", {}};
    a.state.instances.push_back(std::move(i));
  }
  return a;
}

// The text's lines from the first that starts with `from` up to the N record or the end.
std::string lines_from(const std::string& text, std::string_view from) {
  // The line break in front makes the match start at a line, so "X " is not found in the middle of
  // a record. The text's very first line cannot be found this way.
  const auto at = text.find(fmt::format("\n{}", from));
  if (at == std::string::npos) return {};
  const auto end = text.find("\nN ", at + 1);
  // The piece starts after the leading line break and is end - at long, so it still includes the
  // line break that closes its last line.
  return text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at);
}

// Checks three things: the state, the check results, which are held outside the state, and that
// writing again gives the same text. It returns nothing because ASSERT_TRUE needs a void function.
void expect_reads_back(const Assembly& a) {
  const auto text = a.to_text();
  const auto back = Assembly::from_text(text);
  ASSERT_TRUE(back) << back.error() << "\n" << text;
  EXPECT_EQ(back->state, a.state) << text;
  EXPECT_EQ(back->check_results, a.check_results) << text;
  EXPECT_EQ(back->to_text(), text);
}

TEST(TextItems, ParametersConfigurationsAndDisplayStatesWritten) {
  auto a = items_base();
  auto& s = a.state;
  // Given as Gap then Count but expected as Count then Gap: parameters are written sorted by name
  // and not in the order they were added.
  s.params = {{"Gap", "5 mm"}, {"Count", "2"}};
  s.key_params = {"Gap"};
  s.named_designs = {{"Bracket", "parts/Bracket.part"}};
  // Overrides are written in the order of the list, not by id: suppress 3, config 4, config 3. A
  // part configuration without a name is written as "-".
  s.configurations["Light"] = {model::Override::Suppress{3, true}, model::Override::PartConfig{4, std::nullopt},
                               model::Override::PartConfig{3, "Short"}};
  // A configuration without overrides still gets its CFG line, or it would be gone after reading.
  s.configurations["Heavy"] = {};
  s.config_params["Light"] = {{"Gap", "6 mm"}};
  s.config_params["Gone"] = {{"Gap", "1 mm"}};  // held for an undeclared configuration: not written
  s.active_configuration = "Light";
  // Hidden paths are written in order, so 3/2 comes before 4 although it was added second. The
  // colours follow the same rule.
  s.display_states["Front"].hidden = {{4}, {3, 2}};
  s.display_states["Front"].colors = {{4, {1, 2, 3}}, {3, {255, 0, 0}}};
  s.active_display_state = "Front";
  // The active display state shows what the assembly shows.
  s.hidden = s.display_states["Front"].hidden;
  s.instances[0].color = model::Color{255, 0, 0};
  s.instances[1].color = model::Color{1, 2, 3};
  const auto text = a.to_text();
  EXPECT_EQ(lines_from(text, "PAR"),
            "PAR Count 2\nPAR Gap 5 mm\nPARK Gap\nDES Bracket parts/Bracket.part\n"
            "C 3 part 0 0 0 0 0 0 0 1 1 0 0 brk - parts/Bracket.part\n"
            "C 4 part 0 0 0 0 0 0 0 1 1 0 0 plt - parts/Plate.part\nCOL 3 255 0 0\nORD 3 1\nCOL 4 1 2 3\nORD 4 1\n"
            "CFG Heavy\nCFG Light\nCFG Light suppress 3 1\nCFG Light config 4 -\nCFG Light config 3 Short\n"
            "CFGP Light Gap 6 mm\nHIDE 3/2\nHIDE 4\n"
            "DS Front\nDS Front hide 3/2\nDS Front hide 4\nDS Front col 3 255 0 0\nDS Front col 4 1 2 3\n"
            "DSA Front\nACT Light\n");
  // The writer leaves this entry out, so it has to go before the round trip, or the state read
  // back would differ from the one in memory.
  s.config_params.erase("Gone");
  s.named_designs.clear();  // no binding uses the name, so reading drops it
  expect_reads_back(a);
}

TEST(TextItems, NoDesignNamesWrittenForAnEmptyMap) {
  auto a = items_base();
  const auto text = a.to_text();
  EXPECT_EQ(text.find("\nDES "), std::string::npos) << text;
  // Entries no binding needs are read and then dropped by the derivation.
  const auto read = Assembly::from_text(fmt::format("{}{}DES Old parts/Old.part\nDES Plate2 parts/Plate.part\n",
                                                    ITEMS_HEAD, ITEMS_PARTS));
  ASSERT_TRUE(read) << read.error();
  // Plate2 goes too, although its path is the one instance 4 places: the instance is enough to
  // find the file without a DES record.
  EXPECT_TRUE(read->state.named_designs.empty());
}

TEST(TextItems, ExplodeStudiesPatternsAndChecksWritten) {
  auto a = items_base();
  auto& s = a.state;
  // The motion study below drives mate 9, so the mate is put in first to give that track something
  // to name.
  s.mates.push_back([] {
    model::Mate m;
    m.id = 9;
    m.kind = model::MateKind::Distance;
    m.value = 5;
    m.a = model::ConnRef::adhoc({3}, model::Target::Named{"top"});
    m.b = model::ConnRef::adhoc({4}, model::Target::Named{"bottom"});
    return m;
  }());
  s.explode_steps.push_back({"Lift", {3, 4}, 10, {0, 0, 1}, 25.5});
  // A track is a list of pairs followed by its mate, written as MT with the mate first and the
  // pairs as 0:5,1.5:-2. The study's own MS line comes before it.
  s.motion_studies.push_back({"Open", {{{{0, 5}, {1.5, -2}}, 9}}, 11, 2});
  s.patterns.push_back({12, "Row", {3, 4}, model::PatternKind::Linear{{1, 0, 0}, 20, 5}, {2, 4}});
  // The text does not follow the order of the members: 1.5 and 6 are written as "6 1.5". The curve
  // pattern below is the same, with 4 and 7.5 written as "7.5 4".
  s.patterns.push_back({13, "", {3}, model::PatternKind::Circular{{0, 0, 0}, {0, 0, 1}, 1.5, 6}, {}});
  s.patterns.push_back({14, "", {4}, model::PatternKind::Mirror{{1, 2, 3}, {0, 1, 0}}, {}});
  const ombric_part::feature::EdgeRef edge{{{{2, 1, std::nullopt}, {2, 3, std::nullopt}}}, model::Vec3{1, 0, 5}};
  s.patterns.push_back({15, "", {4}, model::PatternKind::Curve{3, edge, 4, 7.5, true}, {}});
  s.patterns.push_back({16, "", {4}, model::PatternKind::Feature{3, 6}, {}});
  // A check without a scope is written with "*", the next one with its ids 3,4. The last member
  // becomes the 0 or 1 before the scope.
  s.kept_checks.push_back({"All", {}, std::nullopt, 0.5, 17, false});
  s.kept_checks.push_back({"Pair", {{{3}, {4, 1}}}, std::vector<std::uint64_t>{3, 4}, 0, 18, true});
  // The fingerprint is padded to 16 hex digits, so 0xff becomes 00000000000000ff, and a missing
  // worst pair fills its three fields with dashes.
  a.check_results[17] = {0xff, {1, 2, 3, 4}, std::nullopt};
  a.check_results[18] = {0x0123456789abcdef, {0, 0, 0, 1}, kept::WorstPair{-0.25, {3}, {4, 1}}};
  const auto text = a.to_text();
  const auto curve_text = storage::connector_text(ombric_part::interface::Connector::Edge{edge});
  ASSERT_NE(curve_text.find(' '), std::string::npos);  // the edge's text has spaces to carry
  auto curve_field = curve_text;
  // Records are split at white space, so the spaces in a connector's text are written as "~" to
  // keep it one field among the others.
  std::ranges::replace(curve_field, ' ', '~');
  EXPECT_EQ(lines_from(text, "X "),
            fmt::format("X 10 0 0 1 25.5 3,4\nMS 11 2\nMT 11 9 0:5,1.5:-2\n"
                        "P 12 linear 1 0 0 20 5 3,4\nSKIP 12 2,4\n"
                        "P 13 circular 0 0 0 0 0 1 6 1.5 3\nP 14 mirror 1 2 3 0 1 0 4\n"
                        "P 15 curve 3 7.5 4 1 {} 4\nP 16 feature 3 6 4\n"
                        "CHK 17 0.5 0 *\nCHKR 17 00000000000000ff 1 2 3 4 - - -\n"
                        "CHK 18 0 1 3,4\nCHKI 18 3 4/1\nCHKR 18 0123456789abcdef 0 0 0 1 -0.25 3 4/1\n",
                        curve_field));
  expect_reads_back(a);

  // The same field holding a face's connector text reads as no edge.
  auto face_field = storage::connector_text(ombric_part::interface::Connector::Face{{2, 1, model::Vec3{0, 0, 1}}});
  // The face text is a valid connector by itself, so the refusal that follows comes from the curve
  // needing an edge and not from text that cannot be read.
  ASSERT_TRUE(storage::parse_connector(face_field));
  std::ranges::replace(face_field, ' ', '~');
  EXPECT_EQ(items_error(fmt::format("P 15 curve 3 7.5 4 1 {} 4\n", face_field)), "Invalid record on line 7");
  // The same record with the edge in that field reads, which ties the refusal above to the field
  // alone.
  EXPECT_EQ(items_error(fmt::format("P 15 curve 3 7.5 4 1 {} 4\n", curve_field)), "(read)");
}

TEST(TextItems, WorstPairsTheTextCannotCarryWrittenAsNone) {
  auto a = items_base();
  a.state.kept_checks.push_back({"All", {}, std::nullopt, 0.5, 17, false});
  // One pair has a distance that is not a number, and the others lack the first or the second
  // path. An empty path would leave an empty field, which splitting at white space loses.
  for (const auto& worst : {kept::WorstPair{std::nan(""), {3}, {4}}, kept::WorstPair{1, {}, {4}},
                            kept::WorstPair{1, {3}, {}}}) {
    a.check_results[17] = {7, {1, 2, 3, 4}, worst};
    const auto text = a.to_text();
    // The fingerprint and the counts stay; just the worst pair is dropped. The result read back
    // therefore differs from the one in memory, and expect_reads_back would not fit here.
    EXPECT_NE(text.find("CHKR 17 0000000000000007 1 2 3 4 - - -\n"), std::string::npos) << text;
    const auto back = Assembly::from_text(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_FALSE(back->check_results.at(17).worst);
  }
}

TEST(TextItems, CutSketchLinesCountedAndConsumed) {
  auto a = items_base();
  ombric_sketch::model::Sketch sketch;
  sketch.add_line(0, 0, 10, 0);
  sketch.add_point(5, 5);
  sketch.add_point(-1, 2);
  const auto sketch_text = sketch.to_text();
  // The number of lines is fixed first because "S 7" and the line numbers further down are worked
  // out from it.
  ASSERT_EQ(std::ranges::count(sketch_text, '\n'), 7) << sketch_text;
  model::AsmCut cut;
  cut.id = 12;
  cut.name = "Slot";
  cut.sketch = std::make_shared<const ombric_sketch::model::Sketch>(sketch);
  cut.plane.o = {0, 0, 0};
  cut.plane.z = {0, 0, 1};
  cut.plane.x = {1, 0, 0};
  // y must be z cross x, (0,0,1) cross (1,0,0) = (0,1,0), because the text holds the origin, z and
  // x, and the reader derives y again.
  cut.plane.y = {0, 1, 0};
  cut.distance = 4;
  cut.targets = {3, 4};
  cut.series = 77;
  a.state.cuts.push_back(cut);
  const auto text = a.to_text();
  // The CUT line holds the id, two settings, the nine frame numbers and the targets. S gives the
  // number of sketch lines that follow, and the series has a record of its own. The name Slot is
  // not among these lines.
  const std::string cut_lines = fmt::format("CUT 12 0 4 0 0 0 0 0 1 1 0 0 3,4\nS 7\n{}HS 12 77\n", sketch_text);
  EXPECT_NE(text.find(cut_lines), std::string::npos) << text;
  expect_reads_back(a);

  // A record right after the sketch reads in turn, with its true line number: CUT on line 7, S on 8,
  // the sketch on 9 to 15.
  const auto cut_and_sketch = fmt::format("CUT 12 0 4 0 0 0 0 0 1 1 0 0 3,4\nS 7\n{}", sketch_text);
  // ORD without its ordinal is refused, and the line reported tells whether the sketch was
  // counted: 7 for CUT, 8 for S, 9 to 15 for the sketch, so 16. Counting records instead of lines
  // would give a smaller number.
  EXPECT_EQ(items_error(cut_and_sketch + "ORD 3\n"), "Invalid record on line 16");
  EXPECT_EQ(items_error(cut_and_sketch + "HS 12 1\nN 12 Slot\n"), "(read)");

  // An empty sketch still gets its own lines, and a null sketch writes as the empty one.
  a.state.cuts[0].sketch = nullptr;
  // The empty sketch has two lines of its own, which is why the count is 2 and not 0.
  EXPECT_NE(a.to_text().find("S 2\nSKETCH 1\nI 1\nHS 12 77\n"), std::string::npos) << a.to_text();
}

TEST(TextItems, CutRecordsRefused) {
  const std::string cut = "CUT 12 0 4 0 0 0 0 0 1 1 0 0 3,4\n";  // line 7
  const std::string empty_sketch = "SKETCH 1\nI 1\n";
  struct CutRow {
    std::string more;
    std::string error;
  };
  // The expected message is taken from the sketch's own reader, so the test checks that it is
  // passed on in brackets without fixing its wording here.
  const auto bad_sketch = ombric_sketch::model::Sketch::from_text("SKETCH 1\nI 1\nQ 1\n");
  ASSERT_FALSE(bad_sketch);
  const CutRow rows[] = {
      {cut, "Invalid record on line 7"},                                 // nothing after it
      {cut + "ORD 3 1\n", "Invalid record on line 7"},                   // no S line
      {cut + "S\n" + empty_sketch, "Invalid record on line 7"},          // S without a count
      {cut + "S x\n" + empty_sketch, "Invalid record on line 7"},        // a count that is no number
      {cut + "S -2\n" + empty_sketch, "Invalid record on line 7"},       // nor negative
      {cut + "S 3\n" + empty_sketch, "Invalid record on line 7"},        // more lines than are left
      {cut + "S 18446744073709551615\n" + empty_sketch, "Invalid record on line 7"},
      {cut + "S 3\nSKETCH 1\nI 1\nQ 1\n", "Invalid record on line 7 (" + bad_sketch.error() + ")"},
      {"CUT 12 0 4 0 0 0 0 0 1 1 0 0\nS 2\n" + empty_sketch, "Invalid record on line 7"},  // 13 fields
      {"CUT 12 2 4 0 0 0 0 0 1 1 0 0 3\nS 2\n" + empty_sketch, "Invalid record on line 7"},
      {"CUT 12 0 4 0 0 0 0 0 1 1 0 0 3\nS 2\n" + empty_sketch + "HS 13 1\n", "Invalid record on line 11"},
      {"HS 12 1\n", "Invalid record on line 7"},
  };
  for (const auto& row : rows) EXPECT_EQ(items_error(row.more), row.error) << row.more;
}

// The rows pin two rules: a record that names something must come after the record that declares
// it, and most repeats are refused. PARK, and the hide and col records of a display state, may
// repeat.
TEST(TextItems, RecordsRefusedWithTheirLineNumbers) {
  struct ItemRow {
    std::string_view more;
    // For ACT without its configuration the message has no line number, unlike DSA before its DS,
    // which is refused on its line.
    std::string_view error;
  };
  // The first added line is line 7.
  const ItemRow rows[] = {
      {"PARK Gap\nPAR Gap 5 mm\n", "Invalid record on line 7"},
      {"PAR Gap 5 mm\nPAR Gap 6 mm\n", "Invalid record on line 8"},
      {"PAR Gap\n", "Invalid record on line 7"},
      {"PAR Gap 5 mm\nPARK Gap\nPARK Gap\n", "(read)"},
      {"PAR Gap 5 mm\nPARK Gap x\n", "Invalid record on line 8"},
      {"DES Bracket parts/Bracket.part\nDES Bracket parts/Plate.part\n", "Invalid record on line 8"},
      {"CFG Light\nCFG Light\n", "Invalid record on line 8"},
      {"CFG 2x\n", "Invalid record on line 7"},
      {"CFG Light suppress 3 1\nCFG Light\n", "Invalid record on line 7"},
      {"CFG Light\nCFG Light suppress 3 2\n", "Invalid record on line 8"},
      {"CFG Light\nCFG Light hide 3 1\n", "Invalid record on line 8"},
      {"CFG Light\nCFG Light value 9 NaN\n", "Invalid record on line 8"},
      {"CFG Light\nCFG Light range 9 2\n", "Invalid record on line 8"},
      {"CFG Light\nCFG Light suppress 3 1 x\n", "Invalid record on line 8"},
      {"CFG Light\nCFG Light suppress 3 1\nCFG Light config 4 -\nACT Light\n", "(read)"},
      {"CFGP Light Gap 6 mm\nCFG Light\n", "Invalid record on line 7"},
      {"PAR Gap 5 mm\nCFG Light\nCFGP Light Gap 6 mm\nCFGP Light Gap 7 mm\n", "Invalid record on line 10"},
      {"ACT X\n", "ACT names no configuration `X`"},
      {"CFG X\nACT X\nACT X\n", "Invalid record on line 9"},
      {"DSA Front\nDS Front\n", "Invalid record on line 7"},
      {"DS Front\nDSA Front\nDSA Front\n", "Invalid record on line 9"},
      {"DS Front\nDS Front\n", "Invalid record on line 8"},
      {"DS Front hide 3\n", "Invalid record on line 7"},
      {"DS Front\nDS Front hide 3//2\n", "Invalid record on line 8"},
      {"DS Front\nDS Front col 3 256 0 0\n", "Invalid record on line 8"},
      {"DS Front\nDS Front col 3 1 0\n", "Invalid record on line 8"},
      {"DS Front\nDS Front hide 3\nDS Front hide 3\nDS Front col 3 1 0 0\nDS Front col 3 2 0 0\n", "(read)"},
      {"X 10 0 0 1 5\n", "Invalid record on line 7"},
      {"X 10 0 0 1 inf 3\n", "Invalid record on line 7"},
      {"MT 11 9 0:1\nMS 11 2\n", "Invalid record on line 7"},
      {"MS 11 2\nMT 11 9 0\n", "Invalid record on line 8"},
      {"MS 11 2\nMT 11 9 0:1,\n", "Invalid record on line 8"},
      {"MS 11 2\nMT 11 9 0:1,2:NaN\n", "Invalid record on line 8"},
      {"MS 11 2\nMT 11 9 0:1:2\n", "Invalid record on line 8"},
      {"MS 11 NaN\n", "Invalid record on line 7"},
      {"P 12 linear 1 0 0 20 5\n", "Invalid record on line 7"},
      {"P 12 spiral 1 0 0 20 5 3\n", "Invalid record on line 7"},
      {"P 12 linear 1 0 0 20 -5 3\n", "Invalid record on line 7"},
      {"P 12 circular 0 0 0 0 0 1 6 3\n", "Invalid record on line 7"},
      {"P 12 curve 3 7.5 4 1 face~2:1 4\n", "Invalid record on line 7"},
      {"SKIP 12 2\nP 12 linear 1 0 0 20 5 3\n", "Invalid record on line 7"},
      {"P 12 linear 1 0 0 20 5 3\nSKIP 12 2,,3\n", "Invalid record on line 8"},
      {"CHK 17 0.5 0\n", "Invalid record on line 7"},
      {"CHK 17 0.5 2 *\n", "Invalid record on line 7"},
      {"CHKI 17 3 4\nCHK 17 0 0 *\n", "Invalid record on line 7"},
      {"CHKR 17 ff 0 0 0 0 - - -\nCHK 17 0 0 *\n", "Invalid record on line 7"},
      {"CHK 17 0 0 *\nCHKR 17 ff 0 0 0 0 - - -\nCHKR 17 ff 0 0 0 0 - - -\n", "Invalid record on line 9"},
      {"CHK 17 0 0 *\nCHKR 17 fg 0 0 0 0 - - -\n", "Invalid record on line 8"},
      {"CHK 17 0 0 *\nCHKR 17 10000000000000000 0 0 0 0 - - -\n", "Invalid record on line 8"},
      {"CHK 17 0 0 *\nCHKR 17 ff 0 0 0 0 NaN 3 4\n", "Invalid record on line 8"},
      {"CHK 17 0 0 *\nCHKR 17 ff 0 0 0 0 1 3 x\n", "Invalid record on line 8"},
      {"CHK 17 0 0 *\nCHKR 17 FF 0 0 0 0 - anything at\nN 17 All\n", "(read)"},
  };
  // The added records are printed on failure, since many rows expect the same sentence and could
  // not be told apart by it.
  for (const auto& row : rows) EXPECT_EQ(items_error(row.more), row.error) << row.more;
}

TEST(TextItems, ReadValuesKeepTheirMeaning) {
  // The records use accepted forms that the writer would not choose: mixed case in the
  // fingerprint, words after the dash of the worst pair, and "yes" in the curve's 0 or 1 field.
  const auto read = Assembly::from_text(fmt::format(
      "{}{}CFG Light\nCFG Light config 4 -\nCFG Light suppress 3 0\nCHK 17 0 0 *\n"
      "CHKR 17 00AbCdEf00000001 5 6 7 8 - x y\nN 17 All\nP 15 curve 3 7.5 4 yes {} 4\n",
      ITEMS_HEAD, ITEMS_PARTS, "edge~2:1/2:3"));
  ASSERT_TRUE(read) << read.error();
  const auto& light = read->state.configurations.at("Light");
  ASSERT_EQ(light.size(), 2u);
  // The overrides stay in the order of the text, config before suppress, although instance 3 has
  // the lower id.
  EXPECT_EQ(light[0], model::Override(model::Override::PartConfig{4, std::nullopt}));
  // A 0 is an override in its own right that sets suppression to false; it is not the same as
  // having no override.
  EXPECT_EQ(light[1], model::Override(model::Override::Suppress{3, false}));
  const auto& result = read->check_results.at(17);
  // Hex digits read in either case: 00AbCdEf00000001 gives 0x00abcdef00000001.
  EXPECT_EQ(result.fingerprint, 0x00abcdef00000001u);
  EXPECT_EQ(result.counts, (std::array<std::uint64_t, 4>{5, 6, 7, 8}));
  // A dash for the distance means there is no worst pair, and the x and y after it are not read as
  // paths. With a number there, "x" would be refused.
  EXPECT_FALSE(result.worst);
  // "*" reads as no scope at all, which is different from a scope with an empty list of ids.
  EXPECT_FALSE(read->state.kept_checks.at(0).scope);
  const auto& curve = std::get<model::PatternKind::Curve>(read->state.patterns.at(0).kind.kind);
  EXPECT_FALSE(curve.align);  // only "1" sets it
}

}  // namespace
}  // namespace ombric_assembly
