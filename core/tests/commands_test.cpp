// The command table's shape and contents, its lookup against a linear search, what commands take, which
// inputs a part can give, and name matching.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cadkernel/topo.hpp"
#include "ombric_core/commands.hpp"
#include "ombric_core/commands/host.hpp"
#include "ombric_core/commands/invoke.hpp"
#include "ombric_part/part.hpp"

namespace {

namespace cmd = ombric_core::commands;
using cmd::Area;
using cmd::NeedKind;
using ombric_part::schema::PickType;
using T = NeedKind::Tag;

// Checks the command table against fixed counts and a plain search, then the calls around it: what
// a command takes, whether a part can give an input, and whether two names match. The table tests
// walk cmd::table() row by row, so adding, removing or redescribing a row can mean updating the
// expected counts, sets and texts here. The part tests append hand-made results to small parts
// instead of computing them from the features.
std::size_t pieces(std::string_view text) {
  std::size_t n = 1;
  // Steps past the whole three-character separator each time, so `a | b | c` counts 3. Text
  // without a separator, even empty text, counts 1.
  for (auto at = text.find(" | "); at != std::string_view::npos; at = text.find(" | ", at + 3)) ++n;
  return n;
}

TEST(CommandTable, HoldsItsRowsInOrderWithTheirColumns) {
  const auto rows = cmd::table();
  ASSERT_EQ(rows.size(), 215u);
  EXPECT_EQ(rows.front().id, "app.settings");
  EXPECT_EQ(rows.back().id, "window.previous_tab");
  // Strictly less, so this proves the ids unique as well as sorted.
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_LT(rows[i - 1].id, rows[i].id) << rows[i].id;

  std::map<Area, int> per_area;
  int takes = 0, prompts = 0, cycles = 0, notes = 0, shorts = 0, groups = 0, marked = 0, icons = 0;
  // Rows whose text has a different number of ` | ` pieces than they have alternatives. A new row
  // landing here either needs its text split to match or has to join the expected set below.
  std::set<std::string_view> one_piece_for_two;
  for (const auto& row : rows) {
    ++per_area[row.area];
    // A row has text exactly when it has needs. A command that works without input still lists one
    // empty alternative, as sketch.line does, so its needs are not empty.
    EXPECT_EQ(row.takes_text.has_value(), !row.needs.empty()) << row.id;
    if (row.takes_text) {
      ++takes;
      if (pieces(*row.takes_text) != row.needs.size()) one_piece_for_two.insert(row.id);
    }
    prompts += row.prompt.has_value();
    cycles += row.cycle.has_value();
    notes += row.toggle_note.has_value();
    shorts += row.short_label.has_value();
    groups += row.group.has_value();
    marked += row.marked;
    icons += row.icon.has_value();
    // Ids are dotted lower-case words.
    EXPECT_TRUE(std::ranges::all_of(row.id, [](char c) { return (c >= 'a' && c <= 'z') || c == '.' || c == '_'; }))
        << row.id;
  }
  // Indexed by the numeric value of Area, so reordering that enum shifts these counts. They add up
  // to 215, the size of the table, which leaves no row in an area outside the list.
  const std::vector<int> expected_areas = {1, 20, 9, 25, 28, 16, 18, 12, 9, 32, 4, 1, 40};
  for (std::size_t a = 0; a < expected_areas.size(); ++a) {
    EXPECT_EQ(per_area[static_cast<Area>(a)], expected_areas[a]) << "area " << a;
  }
  EXPECT_EQ(takes, 67);
  EXPECT_EQ(prompts, 11);
  EXPECT_EQ(cycles, 6);
  EXPECT_EQ(notes, 5);
  EXPECT_EQ(shorts, 9);
  EXPECT_EQ(groups, 6);
  EXPECT_EQ(marked, 12);
  EXPECT_EQ(icons, 1);
  // With the icon count at 1, this makes drawing.views the only row that has an icon.
  EXPECT_EQ(cmd::command("drawing.views")->icon, "o1-drawing");
  EXPECT_EQ(one_piece_for_two, (std::set<std::string_view>{"asm.mates", "asm.pattern", "drawing.model_dims",
                                                           "extrude.opt.up_to", "sketch.offset"}));
}

// How many rows use each kind of need, over all their alternatives.
TEST(CommandTable, NeedKindsAreUsedByTheirRows) {
  // Sets of ids, so a row counts once per kind however often it repeats it: part.pattern.mirror
  // has four Pick needs over two alternatives and adds one to Pick.
  std::map<std::uint8_t, std::set<std::string_view>> rows_of;
  std::set<PickType> picks, view_edges;
  for (const auto& row : cmd::table()) {
    for (const auto& alternative : row.needs) {
      for (const auto& need : alternative) {
        rows_of[static_cast<std::uint8_t>(need.kind.tag)].insert(row.id);
        if (need.kind.tag == T::Pick) picks.insert(need.kind.pick);
        if (need.kind.tag == T::ViewEdge) view_edges.insert(need.kind.pick);
        EXPECT_GE(need.count.min, 1);
        EXPECT_LE(need.count.min, 3);
        // A missing max means there is no upper limit, so there is nothing to compare.
        if (need.count.max) {
          EXPECT_GE(*need.count.max, need.count.min);
        }
      }
    }
  }
  // Indexed by the numeric value of the tag. Kinds 2, 11 and 23 are expected to have no rows;
  // looking them up in the map below creates an empty set, whose size is 0.
  const int expected[32] = {16, 3, 0, 2, 3, 1, 1, 1, 4, 5, 1, 0, 1, 1, 3, 3,
                            1,  1, 2, 2, 1, 3, 1, 0, 1, 2, 1, 1, 2, 1, 1, 1};
  for (std::uint8_t k = 0; k < 32; ++k) EXPECT_EQ(rows_of[k].size(), expected[k]) << "kind " << int(k);
  // PartHas below also asks about Section, Path, SketchAxis and FaceThickness, which are not in
  // this set because no row has a Pick need of those types.
  EXPECT_EQ(picks, (std::set<PickType>{PickType::Face, PickType::Vertex, PickType::Plane, PickType::CylindricalFace,
                                       PickType::Edge, PickType::Body, PickType::Entity, PickType::Region,
                                       PickType::Sketch, PickType::Feature, PickType::Direction, PickType::Line,
                                       PickType::Point, PickType::Axis}));
  EXPECT_EQ(view_edges, (std::set<PickType>{PickType::CircularEdge, PickType::Edge}));
}

// Returns the address of the row itself, so the comparison with cmd::command requires the very
// same row and not just an equal one. An unknown id gives nullptr.
const cmd::Command* linear(std::string_view id) {
  for (const auto& row : cmd::table()) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

TEST(CommandTable, LookupAgreesWithALinearSearch) {
  // Fixed probes around the edges of the order: `a` sorts before the first id and `zzz` after the
  // last, and two probes extend the first and last ids by one character. The 0xff and zero bytes
  // check that bytes compare as unsigned and that a zero byte counts as content.
  std::vector<std::string> probes = {
      "", "part", "Part.Extrude", "a", "zzz", "\xff", std::string(1, '\0'), "app.settings ", "window.previous_tab\x01"};
  for (const auto& row : cmd::table()) {
    std::string id(row.id);
    probes.push_back(id);
    probes.push_back(id.substr(0, id.size() - 1));
    probes.push_back(id + ".");
    probes.push_back(id + "\x80");
    std::string upper = id;
    // Relies on the id starting with a lower-case letter, which the shift turns into its capital.
    upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
    probes.push_back(upper);
    std::string bumped = id;
    // Raises the last character by one to land just after the id in the order: `view.orbit`
    // becomes `view.orbiu`.
    ++bumped.back();
    probes.push_back(bumped);
  }
  // A shortened or altered id may happen to be another row's id, so the expected answer comes from
  // the linear search instead of being taken as nullptr.
  for (const auto& probe : probes) EXPECT_EQ(cmd::command(probe), linear(probe)) << probe;

  // This id extends the next one, so each must find its own row and not stop at a shared prefix.
  EXPECT_EQ(cmd::command("part.extrude.cut")->title, "Cut");
  EXPECT_EQ(cmd::command("part.extrude")->title, "Extrude");
  EXPECT_EQ(cmd::command("view.normal_to")->title, "Normal to selection; again flips");
  EXPECT_EQ(cmd::command("view.orbit")->title, "Orbit 15\u00b0; a sheet pans");
  EXPECT_EQ(cmd::command("print.printer")->cycle, "X1 Carbon \u2192 A1 mini \u2192 A1 \u2192 P1S");
  EXPECT_EQ(cmd::command("view.text_default")->group, "Text Size");
  EXPECT_EQ(cmd::command("repair.use_all_done")->short_label, "Use all");
  EXPECT_TRUE(cmd::command("sketch.dimension.suggest")->marked);
  // The area is a column of its own and does not follow from the first word of the id, as these
  // three rows show.
  EXPECT_EQ(cmd::command("inspect.save_view")->area, Area::View);
  EXPECT_EQ(cmd::command("review.send_to_agent")->area, Area::Edit);
  EXPECT_EQ(cmd::command("model.rebuild")->area, Area::Part);
}

TEST(CommandTable, WhatCommandsTake) {
  using Needs = std::vector<std::vector<cmd::Need>>;
  // Copies the table's needs into nested vectors, so that they compare by value with the lists
  // written out below.
  const auto needs_of = [](cmd::Needs needs) {
    Needs out;
    for (const auto& alternative : needs) out.emplace_back(alternative.begin(), alternative.end());
    return out;
  };
  const auto pick = [](PickType p) { return NeedKind{T::Pick, p}; };
  // A count is {min, max}: `one` is exactly one, `some` is one or more with no limit.
  const cmd::Count one{1, 1}, some{1, std::nullopt};
  struct Case {
    const char* id;
    std::optional<std::string_view> text;
    Needs needs;
  };
  // The outer list holds alternatives and each inner list the needs that go together: part.plane
  // accepts a plane alone, or a line with a point. `{{}}` is one alternative that needs nothing,
  // unlike `{}`, which goes with a command that takes nothing.
  const Case cases[] = {
      {"part.pattern.mirror",
       "features | bodies, then a plane",
       {{{pick(PickType::Feature), some}, {pick(PickType::Plane), one}},
        {{pick(PickType::Body), some}, {pick(PickType::Plane), one}}}},
      {"asm.pattern.mirror", std::nullopt, {}},
      {"sketch.line", "none (draws; chains)", {{}}},
      {"part.plane",
       "planar face (offset) | line + point (normal) | two faces (mid-plane) | three points",
       {{{pick(PickType::Plane), one}},
        {{pick(PickType::Line), one}, {pick(PickType::Point), one}},
        {{pick(PickType::Face), {2, 2}}},
        {{pick(PickType::Point), {3, 3}}}}},
      {"drawing.dimension", "1\u20132 edges in a view", {{{NeedKind{T::ViewEdge, PickType::Edge}, {1, 2}}}}},
      {"inspect.check_fit", "two or more parts", {{{NeedKind{T::Part}, {2, std::nullopt}}}}},
      {"markup.dimension_callout", "a dimension ('\u2192 180')", {{{NeedKind{T::Dimension}, one}}}},
      {"part.extrude.cut", std::nullopt, {}},
      {"no.such.command", std::nullopt, {}},
      {"", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    // An unknown id and a known command that takes nothing both answer with no value, so a caller
    // cannot tell them apart here.
    const auto got = cmd::takes(c.id);
    EXPECT_EQ(got.has_value(), c.text.has_value()) << c.id;
    if (!got || !c.text) continue;
    EXPECT_EQ(got->text, *c.text) << c.id;
    EXPECT_EQ(needs_of(got->needs), c.needs) << c.id;
  }
  // The pick type only matters to the kinds that carry one.
  EXPECT_EQ((NeedKind{T::Card, PickType::Face}), (NeedKind{T::Card, PickType::Edge}));
  EXPECT_NE(pick(PickType::Face), pick(PickType::Edge));
}

namespace feature = ombric_part::feature;
using ombric_part::part::FeatureResult;
using ombric_part::part::Part;

FeatureResult result_of(std::uint64_t feature_id, std::size_t regions, std::size_t bodies) {
  FeatureResult result;
  result.feature_id = feature_id;
  result.regions.resize(regions);
  // Makes that many default solids, since only their number matters to these cases. The pointer is
  // set even for 0, giving an empty list rather than null.
  result.bodies = std::make_shared<const std::vector<cadkernel::topo::Solid>>(bodies);
  return result;
}

TEST(PartHas, AnswersByTheKindFromTheFeaturesAndResults) {
  using cmd::invoke::part_has;
  const NeedKind row{T::FeatureRow}, occurrence{T::Occurrence}, card{T::Card};
  const auto pick = [](PickType p) { return NeedKind{T::Pick, p}; };

  const Part empty = Part::new_();
  // A part whose only feature is a sketch with one closed region.
  Part sketch = Part::new_();
  // A default FeatureKind is a sketch. The id that add returns goes into the result, which is how
  // the two are matched.
  const auto s = sketch.add("", feature::FeatureKind());
  sketch.results.push_back(result_of(s, 1, 0));
  // The same sketch before its regions were found: only the first result carrying its id counts.
  Part open = Part::new_();
  const auto o = open.add("", feature::FeatureKind());
  open.results.push_back(result_of(o, 0, 0));
  open.results.push_back(result_of(o, 1, 0));
  // A non-sketch feature whose result holds a body.
  Part solid = Part::new_();
  const auto d = solid.add("", feature::FeatureKind(feature::FeatureKind::Datum{}));
  // Three regions on a datum: they must not count as sketch regions, while the one body must make
  // face and body picks possible.
  solid.results.push_back(result_of(d, 3, 1));
  // Bodies made earlier but gone after the last feature.
  Part gone = solid;
  gone.add("", feature::FeatureKind(feature::FeatureKind::Datum{}));
  // The copied result still holds its body, but this later one has none, so body picks must fail:
  // the last result decides. The id d + 1 stands for the datum added just above.
  gone.results.push_back(result_of(d + 1, 0, 0));

  struct Case {
    const char* part_name;
    const Part* part;
    NeedKind kind;
    bool has;
  };
  // Needs that the part's features do not settle, such as an occurrence, a card or a view edge,
  // are true even for the empty part, and so is a plane. An axis can come from a sketch or from a
  // body, so `sketch` and `solid` both have one while `gone` has neither.
  const Case cases[] = {
      {"empty", &empty, row, false},
      {"empty", &empty, pick(PickType::Feature), false},
      {"empty", &empty, pick(PickType::Sketch), false},
      {"empty", &empty, pick(PickType::Face), false},
      {"empty", &empty, pick(PickType::Axis), false},
      {"empty", &empty, pick(PickType::Region), false},
      {"empty", &empty, pick(PickType::Plane), true},
      {"empty", &empty, occurrence, true},
      {"empty", &empty, card, true},
      {"empty", &empty, NeedKind{T::ViewEdge, PickType::Edge}, true},
      {"sketch", &sketch, pick(PickType::Region), true},
      {"sketch", &sketch, pick(PickType::Section), true},
      {"sketch", &sketch, pick(PickType::Axis), true},
      {"sketch", &sketch, pick(PickType::Path), true},
      {"sketch", &sketch, pick(PickType::SketchAxis), true},
      {"sketch", &sketch, row, true},
      {"sketch", &sketch, pick(PickType::Face), false},
      {"sketch", &sketch, pick(PickType::Body), false},
      {"open", &open, pick(PickType::Region), false},
      {"open", &open, pick(PickType::Sketch), true},
      {"solid", &solid, pick(PickType::Region), false},  // regions of a feature that is no sketch
      {"solid", &solid, pick(PickType::Sketch), false},
      {"solid", &solid, pick(PickType::Axis), true},
      {"solid", &solid, pick(PickType::Face), true},
      {"solid", &solid, pick(PickType::Entity), true},
      {"solid", &solid, pick(PickType::FaceThickness), true},
      {"gone", &gone, pick(PickType::Body), false},
      {"gone", &gone, pick(PickType::Axis), false},
      {"gone", &gone, pick(PickType::Feature), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(part_has(*c.part, c.kind), c.has)
        << c.part_name << " kind " << int(c.kind.tag) << " pick " << int(c.kind.pick);
  }
}

TEST(SameName, MatchesLettersAndDigitsWhateverTheirCase) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Both names are reduced to letters and digits, lower-cased and then compared whole: `Rib 2` and
  // `RIB-2` both become `rib2`, but `Rib 20` becomes `rib20`. Names with nothing left are equal,
  // hence the empty name matching `--`. In the last case a capital sigma at the end of a word
  // lowers to its final form, so lower-casing has to see the whole word; going letter by letter
  // would miss the match.
  const Case cases[] = {
      {"Base Plate", "base_plate", true},
      {"Base Plate", "BASE-PLATE", true},
      {"Rib 2", "RIB-2", true},
      {"Rib 2", "Rib 20", false},
      {"", "--", true},
      {"", "a", false},
      {"Stra\u00dfe", "STRASSE", false},  // full lower-casing keeps "ß"; "SS" lowers to "ss"
      // Lower-cased after the filter: the combining dot that "İ" lowers to stays, a typed one goes.
      {"\u0130stanbul", "istanbul", false},
      {"i\u0307stanbul", "istanbul", true},
      {"\u00c9tage 1", "\u00e9tage\u00a01", true},
      {"Bolt \u2167", "bolt\u2177", true},  // Roman numerals are letter numbers with case
      {"M\u00b2", "m2", false},             // a superscript two is a number of its own
      {"\u0661\u0662", "\u0661-\u0662", true},
      {"tab\there", "TABHERE", true},
      {"bad\xff", "BAD", true},  // bytes that are not UTF-8 are dropped
      {"\u03a3\u039f\u03a3", "\u03c3\u03bf\u03c2", true},
  };
  for (const auto& c : cases) EXPECT_EQ(cmd::host::same_name(c.a, c.b), c.same) << c.a << " / " << c.b;
}

}  // namespace
