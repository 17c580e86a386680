// The front-end design record: rebuilds that keep the user's part names and flags, bounds, the features a
// parameter drives and the parts it moves, row titles, sources, default names and equality.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include <fmt/core.h>

#include "tarnel_fe/model/model.hpp"

namespace {

using namespace tarnel_fe::model;

// "Count" boxes in a row, all "Height" high; box 1 is "Width" wide, the others 10.
Built boxes_builder(const Model& m) {
  Built b;
  const float count = m.value("Count");
  // A fractional count rounds up: 2.5 gives three boxes.
  for (int i = 0; static_cast<float>(i) < count; ++i) {
    // Boxes start 20 apart whatever their width, so changing Width alters box 1 alone and leaves
    // the others in place.
    const float x = 20.0f * static_cast<float>(i), w = i == 1 ? m.value("Width") : 10.0f;
    const geom::P2 rect[] = {{x, 0}, {x + w, 0}, {x + w, 10}, {x, 10}};
    Part p;
    p.name = fmt::format("Box {}", i);
    p.mesh = geom::extrude(rect, 0, m.value("Height"));
    b.parts.push_back(std::move(p));
  }
  // The tests' usual model has no such parameter, and then no sheet is made. The rebuild test adds
  // one to switch the sheet on and off.
  if (m.value("Sheet") > 0) b.sheet = Sheet{{}, {}, {{"Title", "Boxes"}}, {297, 210}};
  return b;
}

Param param(std::string name, double value, double min, double max, std::vector<std::size_t> drives = {}) {
  Param p;
  p.name = std::move(name);
  p.value = value;
  p.min = min;
  p.max = max;
  p.drives = std::move(drives);
  return p;
}

Model boxes(double count = 3) {
  // Width names feature 7 although there are just two features, for the test of drives. Height has
  // equal limits, so it can't be stepped either way.
  return Model::new_(
      ModelKind::Design, {param("Count", count, 0, 10), param("Width", 10, 1, 50, {0, 1, 7}), param("Height", 5, 5, 5)},
      {Feature::new_(FeatureKind::Sketch, "Base", {0}), Feature::new_(FeatureKind::Extrude, "Extrude 1", {0})},
      boxes_builder);
}

TEST(FeModel, NewBuildsOnceAndSetsRollbackAfterTheLastFeature) {
  const Model m = boxes();
  EXPECT_EQ(m.parts.size(), 3u);
  // The rollback position is a count of features and not the last index: two features give 2.
  EXPECT_EQ(m.rollback, 2u);
  EXPECT_FALSE(m.sheet);
  EXPECT_EQ(m.dims, no_dims);
  EXPECT_EQ(m.kind, ModelKind::Design);
  // A copy keeps the builder: rebuilding it gives the same parts.
  Model copy = m;
  // The copy has to carry its own way to build, or this call would leave it without the three
  // parts.
  copy.rebuild();
  EXPECT_EQ(copy.parts, m.parts);
  const Model empty = Model::new_(ModelKind::Assembly, {}, {}, build_nothing);
  EXPECT_TRUE(empty.parts.empty());
  EXPECT_EQ(empty.rollback, 0u);
}

TEST(FeModel, RebuildKeepsRenamedAndHiddenPartsAndDropsExtraSnapshots) {
  Model m = boxes();
  m.parts[0].name = "Left box";
  m.parts[1].shown = false;
  // A wider box 1 gives the rebuild new geometry to bring in while the name and the hidden flag
  // are kept.
  m.params[1].value = 30;
  m.params.push_back(param("Sheet", 1, 0, 1));
  m.rebuild();
  ASSERT_EQ(m.parts.size(), 3u);
  // The builder names this part "Box 0" again on each run, so the user's name has to be put back
  // afterwards, by position.
  EXPECT_EQ(m.parts[0].name, "Left box");
  EXPECT_FALSE(m.parts[1].shown);
  EXPECT_TRUE(m.parts[2].shown);
  EXPECT_EQ(m.parts[2].name, "Box 2");
  EXPECT_TRUE(m.sheet);
  // Fewer parts: the snapshot of the third is dropped, so a fourth made later takes the builder's name.
  m.params[0].value = 2;
  // The last parameter is the Sheet pushed above. At 0 the builder returns none, and the old sheet
  // must not linger.
  m.params.back().value = 0;
  m.rebuild();
  ASSERT_EQ(m.parts.size(), 2u);
  EXPECT_FALSE(m.sheet);
  m.params[0].value = 4;
  m.rebuild();
  ASSERT_EQ(m.parts.size(), 4u);
  EXPECT_EQ(m.parts[0].name, "Left box");
  // The hidden flag has now come through three rebuilds, with the number of parts going from 3 to
  // 2 and then 4.
  EXPECT_FALSE(m.parts[1].shown);
  EXPECT_EQ(m.parts[2].name, "Box 2");
  EXPECT_EQ(m.parts[3].name, "Box 3");
}

TEST(FeModel, BoundsFoldShownPartsIgnoringNaN) {
  Model m = boxes(0);
  // With no parts there is nothing to fold, and the result is a default box, not one with infinite
  // limits.
  EXPECT_EQ(m.bounds(), Box{});
  m = boxes(2);
  // Box 0 spans x 0..10, box 1 x 20..30; both 0..10 in y and 0..5 in z.
  EXPECT_EQ(m.bounds(), (Box{{0, 0, 0}, {30, 10, 5}}));
  m.parts[1].shown = false;
  EXPECT_EQ(m.bounds(), (Box{{0, 0, 0}, {10, 10, 5}}));
  m.parts[0].shown = false;
  // Hiding every part gives the same default box as having none.
  EXPECT_EQ(m.bounds(), Box{});
  m.parts[0].shown = true;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN is skipped one coordinate at a time: this vertex still lowers the y limit to -4, while x
  // and z stay as they were.
  m.parts[0].mesh.positions.push_back({nan, -4, nan});
  EXPECT_EQ(m.bounds(), (Box{{0, -4, 0}, {10, 10, 5}}));
}

TEST(FeModel, DrivesLeavesOutIndicesPastTheFeatures) {
  const Model m = boxes();
  EXPECT_EQ(m.drives("Width"), (std::vector<std::size_t>{0, 1}));
  // Count exists but drives nothing, the next name differs only in case, and the last isn't a
  // parameter at all. All three give an empty list.
  EXPECT_TRUE(m.drives("Count").empty());
  EXPECT_TRUE(m.drives("width").empty());
  EXPECT_TRUE(m.drives("Nothing").empty());
}

TEST(FeModel, MovedByStepsOneAndComparesEveryVertex) {
  Model m = boxes();
  // At 10, Count is at its maximum and steps down to 9. The tenth box then has no counterpart to
  // compare with, and a part that vanishes isn't listed as moved.
  const struct {
    const char* param;
    double value;
    std::vector<std::size_t> moved;
  } cases[] = {
      {"Width", 10, {1}},
      // At its maximum it steps down.
      {"Width", 50, {1}},
      // Minimum equal to maximum: nothing moves.
      {"Height", 5, {}},
      // More boxes: the ones there were stay put.
      {"Count", 3, {}},
      {"Count", 10, {}},
      {"Nothing", 0, {}},
  };
  // The cases run in order on one model, so each starts from the values the earlier ones left:
  // Width stays at 50 from the second case on.
  for (const auto& c : cases) {
    for (Param& p : m.params)
      if (p.name == c.param) p.value = c.value;
    // The current parts must match the parameters before the question is asked, or leftovers from
    // the previous case would show up as movement.
    m.rebuild();
    EXPECT_EQ(m.moved_by(c.param), c.moved) << c.param << " at " << c.value;
  }
  // The model itself is left as it was.
  EXPECT_EQ(m.params[1].value, 50);
}

TEST(FeModel, MovedByAtTheMaximumStepsDownByOneNeverBelowTheMinimum) {
  // Top drives the height of every box: stepping from 9 goes to 8, from 1 (min 1, max 1.5) back to 1.
  const auto height_from_top = [](const Model& m) {
    Built b;
    const geom::P2 rect[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    b.parts.push_back(Part{"Box", geom::extrude(rect, 0, m.value("Top")), "", true, PartColour::Default});
    return b;
  };
  Model m = Model::new_(ModelKind::Design, {param("Top", 9, 1, 9)}, {}, height_from_top);
  // 9 + 1 would pass the maximum of 9, so the step goes down to 8, and the box's top vertices
  // move.
  EXPECT_EQ(m.moved_by("Top"), (std::vector<std::size_t>{0}));
  m.params[0] = param("Top", 1, 1, 1.5);
  m.rebuild();
  // 1 + 1 passes 1.5, and 1 - 1 falls below the minimum and is held at 1, the value it started
  // from, so no vertex differs.
  EXPECT_TRUE(m.moved_by("Top").empty());
  m.params[0] = param("Top", 1.25, 1, 1.5);
  m.rebuild();
  // 1.25 has no room for a full step either way, but being held at 1 still changes the height by
  // 0.25.
  EXPECT_EQ(m.moved_by("Top"), (std::vector<std::size_t>{0}));
}

TEST(FeFeature, TitleIsTheNameOnlyForTheWordAndAnUnsigned32BitNumber) {
  // The name stands alone when it is the kind's word, one space and a number up to 4294967295. A
  // plus sign and leading zeros are accepted, but a minus sign is refused even before 0. Any other
  // name gets the word put in front.
  const struct {
    FeatureKind kind;
    const char* name;
    const char* title;
  } cases[] = {
      {FeatureKind::Extrude, "Extrude 12", "Extrude 12"},
      {FeatureKind::Extrude, "Extrude +7", "Extrude +7"},
      {FeatureKind::Extrude, "Extrude 4294967295", "Extrude 4294967295"},
      {FeatureKind::Extrude, "Extrude 007", "Extrude 007"},
      {FeatureKind::Extrude, "Extrude 12a", "Extrude · Extrude 12a"},
      {FeatureKind::Extrude, "Extrude", "Extrude · Extrude"},
      {FeatureKind::Extrude, "Extrude ", "Extrude · Extrude "},
      {FeatureKind::Extrude, "Extrude -1", "Extrude · Extrude -1"},
      {FeatureKind::Extrude, "Extrude -0", "Extrude · Extrude -0"},
      {FeatureKind::Extrude, "Extrude +", "Extrude · Extrude +"},
      {FeatureKind::Extrude, "Extrude 4294967296", "Extrude · Extrude 4294967296"},
      {FeatureKind::Extrude, "Extrude 99999999999999999999", "Extrude · Extrude 99999999999999999999"},
      {FeatureKind::Extrude, "Extrude  3", "Extrude · Extrude  3"},
      {FeatureKind::Extrude, "Extrude3", "Extrude · Extrude3"},
      {FeatureKind::Extrude, "Cut 3", "Extrude · Cut 3"},
      {FeatureKind::Sketch, "Board outline", "Sketch · Board outline"},
      {FeatureKind::RevolveCut, "Revolve cut 2", "Revolve cut 2"},
      {FeatureKind::FrontPlane, "Front plane", "Front plane · Front plane"},
  };
  for (const auto& c : cases) EXPECT_EQ(Feature::new_(c.kind, c.name, {}).title(), c.title) << c.name;
}

TEST(FeFeature, WordsOfEveryKind) {
  // Listed in the order of the enumerators' values, because the loop casts its counter to the
  // kind. Inserting a kind in the middle shifts every word after it.
  const char* words[] = {"Sketch",  "Extrude", "Cut",  "Revolve",     "Revolve cut", "Fillet",
                         "Chamfer", "Shell",   "Hole", "Mirror",      "Pattern",     "Plane",
                         "Part",    "Mate",    "View", "Front plane", "Top plane",   "Right plane"};
  // The counter is a byte, which would print as a character, so it is turned into an int for the
  // message.
  for (std::uint8_t k = 0; k < 18; ++k) EXPECT_EQ(word(static_cast<FeatureKind>(k)), words[k]) << int{k};
}

TEST(FeFeature, NewGivesMadeRowsTheNearestSketchWithTheSamePartsAsSource) {
  std::vector<Feature> rows{
      Feature::new_(FeatureKind::Sketch, "Far", {0, 1}),
      Feature::new_(FeatureKind::Sketch, "Near", {0, 1}),
      Feature::new_(FeatureKind::Sketch, "Other order", {1, 0}),
      Feature::new_(FeatureKind::Extrude, "Extrude 1", {0, 1}),
      Feature::new_(FeatureKind::Fillet, "Fillet 1", {0, 1}),
      Feature::new_(FeatureKind::Cut, "Cut 1", {1, 0}),
      Feature::new_(FeatureKind::Revolve, "Revolve 1", {2}),
      Feature::new_(FeatureKind::RevolveCut, "Revolve cut 1", {0, 1}),
      Feature::new_(FeatureKind::Extrude, "Extrude 2", {0, 1}),
      Feature::new_(FeatureKind::Sketch, "Later", {3}),
      Feature::new_(FeatureKind::Extrude, "Extrude 3", {3}),
  };
  // This row would otherwise get "Sketch · Near", so it shows that a source already set is left
  // alone.
  rows[8].source = "Kept";
  const Model m = Model::new_(ModelKind::Design, {}, rows, build_nothing);
  // The search goes back from the row, so "Near" wins over "Far", and the parts must match in
  // order too. The fillet gets no source even though a sketch matches, and "Revolve 1" gets none
  // because no sketch has part 2.
  const std::optional<std::string> want[] = {std::nullopt, std::nullopt,           std::nullopt,    "Sketch · Near",
                                             std::nullopt, "Sketch · Other order", std::nullopt,    "Sketch · Near",
                                             "Kept",       std::nullopt,           "Sketch · Later"};
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(m.features[i].source, want[i]) << i;
}

TEST(FeFeature, NextNameCountsEveryRowOfTheKind) {
  std::vector<Feature> rows{Feature::new_(FeatureKind::Fillet, "Round edges", {})};
  // The number is the count of rows of that kind plus one, so a renamed fillet still counts.
  EXPECT_EQ(next_name(rows, FeatureKind::Fillet), "Fillet 2");
  EXPECT_EQ(next_name(rows, FeatureKind::RevolveCut), "Revolve cut 1");
  rows.push_back(Feature::new_(FeatureKind::Fillet, "Fillet 9", {}));
  rows.back().state = FeatureState::Suppressed;
  // Two fillets give 3, even with a "Fillet 9" present and suppressed: neither the numbers in
  // names nor the state matters.
  EXPECT_EQ(next_name(rows, FeatureKind::Fillet), "Fillet 3");
  EXPECT_EQ(next_name({}, FeatureKind::Sketch), "Sketch 1");
}

TEST(FeFeature, EqualitySeesEveryFieldAndOneBitOfAValue) {
  Feature a = Feature::new_(FeatureKind::Extrude, "Extrude 1", {0});
  a.values = {{"Depth", 18.0}};
  a.options = {"New part"};
  EXPECT_EQ(a, a);
  Feature b = a;
  // The next double above 18, the smallest change a value can have, so a comparison with a
  // tolerance would fail here.
  b.values[0].second = std::nextafter(18.0, 19.0);
  EXPECT_NE(a, b);
  b = a;
  b.values[0].second = -0.0;
  a.values[0].second = 0.0;
  // Values compare as numbers and not as bit patterns, so the two zeros are equal.
  EXPECT_EQ(a, b);
  // Edits a fresh copy each time, so each line below tests one field on its own.
  const auto changed = [&a](auto edit) {
    Feature c = a;
    edit(c);
    return c != a;
  };
  EXPECT_TRUE(changed([](Feature& f) { f.state = FeatureState::Suppressed; }));
  EXPECT_TRUE(changed([](Feature& f) { f.kind = FeatureKind::Cut; }));
  EXPECT_TRUE(changed([](Feature& f) { f.parts.push_back(1); }));
  EXPECT_TRUE(changed([](Feature& f) { f.note = "n"; }));
  EXPECT_TRUE(changed([](Feature& f) { f.options.clear(); }));
  EXPECT_TRUE(changed([](Feature& f) { f.values[0].first = "Height"; }));
  EXPECT_TRUE(changed([](Feature& f) { f.source = ""; }));
  EXPECT_TRUE(changed([](Feature& f) { f.name += " "; }));
  Feature n = a;
  n.values[0].second = std::numeric_limits<double>::quiet_NaN();
  // NaN is unequal to itself, so a feature holding one differs even from itself. Code that looks
  // for changes by comparing would see one every time.
  EXPECT_NE(n, n);
}

}  // namespace
