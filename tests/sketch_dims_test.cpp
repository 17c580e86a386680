// Dimension operations of the open sketch, sent as the window sends them: the baseline and chain verbs on
// picked points, keeping suggested dimensions one at a time, what a dimension measures to on a circle,
// renaming, the news of the driven toggle and the canvas menu of the focused relation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "ombric_sketch/editor.hpp"
#include "support/sketch_tab.hpp"
#include "tarnel_fe/sketch/dims.hpp"
#include "tarnel_fe/sketch/history.hpp"
#include "tarnel_fe/sketch/summary.hpp"
#include "tarnel_fe/sketch/verbs.hpp"

namespace sketch_dims_test {

namespace sk = tarnel_fe::sketch;
namespace ac = tarnel_fe::state::action;
using C = ombric_sketch::model::Constraint;
using ombric_sketch::editor::Selection;
using ombric_sketch::model::Entity;
using ombric_sketch::model::Sketch;
using tarnel_fe::testing::SketchTab;

std::string said(SketchTab& t) { return t.note().empty() ? t.last_notice() : t.note(); }

std::vector<std::string> labels(const std::vector<sk::SketchVerb>& verbs) {
  std::vector<std::string> out;
  for (const auto& v : verbs) out.push_back(v.label);
  return out;
}

const std::vector<std::string> kFour = {"Horizontal baseline", "Vertical baseline", "Horizontal chain", "Vertical chain"};

// Free points at the given places, in order.
std::vector<std::uint64_t> points(SketchTab& t, const std::vector<std::pair<double, double>>& at) {
  std::vector<std::uint64_t> out;
  t.change([&](Sketch& s) {
    for (const auto& [x, y] : at) out.push_back(s.add_point(x, y));
  });
  return out;
}

// The dimensions the sketch holds that it did not hold before, as (kind is vertical, value), in id order.
std::vector<std::pair<bool, double>> added(const Sketch& before, const Sketch& after) {
  std::vector<std::pair<bool, double>> out;
  for (const auto& [id, c] : after.constraints) {
    if (before.constraints.contains(id) || !c.is_dimension()) continue;
    out.emplace_back(c.as<C::VerticalDistance>() != nullptr, std::fabs(c.value().value_or(0)));
  }
  return out;
}

TEST(SketchDims, TheFourVerbsComeOnlyForTwoOrMorePickedPoints) {
  SketchTab t;
  const auto p = points(t, {{0, 0}, {10, 5}, {20, 9}});
  std::uint64_t line = 0;
  t.change([&](Sketch& s) { line = s.add_line(0, 20, 10, 20); });
  struct Case {
    const char* name;
    std::vector<Selection> picks;
    bool offered;
  };
  const std::vector<Case> cases = {
      {"one point", {Selection::point(p[0])}, false},
      {"two points", {Selection::point(p[0]), Selection::point(p[1])}, true},
      {"three points", {Selection::point(p[2]), Selection::point(p[0]), Selection::point(p[1])}, true},
      {"two points and a line", {Selection::point(p[0]), Selection::point(p[1]), Selection::entity(line)}, false},
      {"a line", {Selection::entity(line)}, false},
  };
  for (const auto& c : cases) {
    t.editor().selection = c.picks;
    EXPECT_EQ(labels(sk::dims::verbs(t.editor())), c.offered ? kFour : std::vector<std::string>{}) << c.name;
    // They come last in the sketch's verb list, after the others.
    const auto all = labels(sk::verbs(t.s()));
    const bool last = all.size() >= 4 && std::equal(kFour.begin(), kFour.end(), all.end() - 4);
    EXPECT_EQ(last, c.offered) << c.name;
  }
}

// Against distances worked out from the points' places: the chain measures each neighbour along the axis,
// the baseline each point from the first picked one.
TEST(SketchDims, BaselineAndChainMeasureFromThePicksInOrderAsOneStep) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> place(-50.0, 50.0);
  for (int round = 0; round < 6; ++round) {
    for (const std::string& verb : kFour) {
      SketchTab t;
      std::vector<std::pair<double, double>> at;
      for (int i = 0; i < 3 + round % 2; ++i) at.emplace_back(place(random), place(random));
      const auto p = points(t, at);
      // Picked in reverse: the base is the last point placed.
      std::vector<Selection> picks;
      for (auto it = p.rbegin(); it != p.rend(); ++it) picks.push_back(Selection::point(*it));
      std::vector<std::pair<double, double>> order(at.rbegin(), at.rend());
      t.editor().selection = picks;
      const bool vertical = verb.starts_with("Vertical");
      const bool baseline = verb.ends_with("baseline");
      // The chain runs between neighbours along the axis, the baseline from the base to each other point.
      std::vector<double> along;
      for (const auto& [x, y] : order) along.push_back(vertical ? y : x);
      std::vector<double> expected;
      if (baseline) {
        for (std::size_t i = 1; i < along.size(); ++i) expected.push_back(std::fabs(along[i] - along[0]));
      } else {
        std::ranges::sort(along);
        for (std::size_t i = 1; i < along.size(); ++i) expected.push_back(along[i] - along[i - 1]);
      }
      sk::note(t.s());
      const Sketch before = t.sketch();
      const auto steps = t.steps().size();
      t.s().run(ac::SketchCommand{sk::kept_label(verb)});
      const auto made = added(before, t.sketch());
      ASSERT_EQ(made.size(), expected.size()) << verb << " " << said(t);
      std::vector<double> values;
      for (const auto& [is_vertical, value] : made) {
        EXPECT_EQ(is_vertical, vertical) << verb;
        values.push_back(value);
      }
      std::ranges::sort(values);
      std::ranges::sort(expected);
      for (std::size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], expected[i], 1e-6) << verb;
      ASSERT_EQ(t.steps().size(), steps + 1) << verb;
      EXPECT_EQ(t.steps().back(), verb);
      // One sketch undo takes them all back.
      sk::history(t.s(), false);
      EXPECT_EQ(t.sketch().constraints, before.constraints) << verb;
    }
  }
}

TEST(SketchDims, AVerbWithAPickThatIsNoPointChangesNothingAndSaysWhatToPick) {
  SketchTab t;
  const auto p = points(t, {{0, 0}, {10, 5}});
  std::uint64_t line = 0;
  t.change([&](Sketch& s) { line = s.add_line(0, 20, 10, 20); });
  t.editor().selection = {Selection::point(p[0]), Selection::entity(line)};
  const Sketch before = t.sketch();
  t.s().run(ac::SketchCommand{sk::kept_label("Vertical chain")});
  EXPECT_EQ(said(t), "Vertical chain \u00b7 pick two points or more, the base first");
  EXPECT_EQ(t.sketch(), before);
  // A label outside the four does nothing through the dimension verbs.
  sk::dims::run(t.s(), "Diagonal chain");
  EXPECT_EQ(t.sketch(), before);
}

TEST(SketchDims, KeepingSuggestionsOneAtATimeCountsWhatIsLeft) {
  SketchTab t;
  t.change([&](Sketch& s) {
    s.add_line(0, 0, 40, 0);
    s.add_line(40, 0, 40, 25);
  });
  auto offered = sk::dims::suggestions(t.s());
  ASSERT_FALSE(offered.empty());
  // Asked again without a change, the editor is not asked: the same list.
  EXPECT_EQ(sk::dims::suggestions(t.s()).size(), offered.size());
  // An index past the end changes nothing.
  const auto revision = t.editor().revision;
  t.s().run(ac::AcceptSuggestion{offered.size()});
  EXPECT_EQ(t.editor().revision, revision);
  int kept = 0;
  while (!offered.empty() && kept < 20) {
    const auto dims_before = std::ranges::count_if(t.sketch().constraints, [](const auto& e) { return e.second.is_dimension(); });
    t.s().run(ac::AcceptSuggestion{0});
    const auto dims_after = std::ranges::count_if(t.sketch().constraints, [](const auto& e) { return e.second.is_dimension(); });
    ASSERT_EQ(dims_after, dims_before + 1) << said(t);
    offered = sk::dims::suggestions(t.s());
    EXPECT_EQ(t.note(), "Suggest dimensions \u00b7 kept \u00b7 " + std::to_string(offered.size()) + " more offered");
    ++kept;
  }
  EXPECT_TRUE(offered.empty());
  EXPECT_EQ(t.note(), "Suggest dimensions \u00b7 kept \u00b7 0 more offered");
  EXPECT_EQ(t.steps().size(), static_cast<std::size_t>(kept) + 1);
}

struct Round {
  SketchTab t;
  std::uint64_t circle = 0;
  std::uint64_t dimension = 0;
  std::uint64_t point = 0;
  Round() {
    t.change([&](Sketch& s) {
      point = s.add_point(30, 0);
      circle = s.add_circle(0, 0, 5);
      const auto centre = s.entities.get(circle)->as<Entity::Circle>()->center;
      dimension = *s.add_constraint(C::Distance{point, centre, 30});
    });
    t.editor().selection.clear();
    t.editor().focus = dimension;
  }
};

TEST(SketchDims, ArcConditionsReadAndSetWhatTheDimensionMeasuresTo) {
  Round r;
  auto& t = r.t;
  auto rows = sk::dims::arc_conditions(t.s());
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->dimension, r.dimension);
  ASSERT_EQ(rows->rows.size(), 1u);
  EXPECT_EQ(rows->rows[0].entity, r.circle);
  EXPECT_EQ(rows->rows[0].choice, 0);  // Centre
  EXPECT_FALSE(rows->rows[0].label.empty());
  // The choice it already has records nothing and says nothing.
  const auto steps = t.steps().size();
  t.s().run(ac::SketchArcCondition{r.dimension, r.circle, 0});
  EXPECT_EQ(t.steps().size(), steps);
  EXPECT_EQ(said(t), "");
  struct Case {
    std::uint8_t choice;
    std::uint8_t reads;
    const char* step;
  };
  for (const Case& c : {Case{1, 1, "Measure to Near edge"}, Case{5, 2, "Measure to Far edge"}, Case{0, 0, "Measure to Centre"}}) {
    t.editor().selection.clear();
    t.s().run(ac::SketchArcCondition{r.dimension, r.circle, c.choice});
    EXPECT_EQ(t.steps().back(), c.step) << said(t);
    EXPECT_EQ(t.editor().focus, r.dimension);
    rows = sk::dims::arc_conditions(t.s());
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->rows[0].choice, c.reads) << c.step;
  }
  // The near edge lies 5 nearer the point than the centre: the dimension keeps the geometry where it is.
  t.s().run(ac::SketchArcCondition{r.dimension, r.circle, 1});
  EXPECT_NEAR(std::fabs(t.sketch().constraints.get(r.dimension)->value().value_or(0)), 25.0, 1e-6);
  // With a point picked besides the focused dimension there are none.
  t.editor().selection = {Selection::point(r.point)};
  EXPECT_FALSE(sk::dims::arc_conditions(t.s()));
}

// A line 25.4 long whose length dimension is named Width.
struct Width {
  SketchTab t;
  std::uint64_t line = 0;
  std::uint64_t dimension = 0;
  Width() {
    t.change([&](Sketch& s) {
      line = s.add_line(0, 0, 25.4, 0);
      dimension = *s.add_constraint(C::Length{line, 25.4});
      s.set_dimension_name(dimension, "Width").value();
    });
    t.editor().selection.clear();
    t.editor().focus = dimension;
  }
};

TEST(SketchDims, TheDrivenToggleSaysWhatTheDimensionDoesNow) {
  Width w;
  auto& t = w.t;
  const auto verbs = sk::verbs(t.s());
  const auto toggle = std::ranges::find_if(verbs, [](const sk::SketchVerb& v) { return v.key == "\u2325D"; });
  ASSERT_NE(toggle, verbs.end());
  const std::string label = toggle->label;
  t.s().run(ac::SketchCommand{sk::kept_label(label)});
  ASSERT_TRUE(t.sketch().driven.contains(w.dimension)) << said(t);
  EXPECT_EQ(t.note(), "Width (25.4 mm) is a reference now \u00b7 it drives nothing \u00b7 \u2318Z takes it back");
  EXPECT_EQ(t.steps().back(), "Width made driven");
  // Picked again, as the user picks it.
  t.editor().selection.clear();
  t.editor().focus = w.dimension;
  t.s().run(ac::SketchCommand{sk::kept_label(label)});
  ASSERT_FALSE(t.sketch().driven.contains(w.dimension));
  EXPECT_EQ(t.note(), "Width 25.4 mm drives again \u00b7 \u2318Z takes it back");
  EXPECT_EQ(t.steps().back(), "Width made driving");
  // An id that is no dimension of the sketch has no news.
  EXPECT_FALSE(sk::driven_news(t.editor(), w.line + 1000));
}

TEST(SketchDims, RenamingTrimsRefusesATakenNameAndKeepsTheFieldOpen) {
  Width w;
  auto& t = w.t;
  std::uint64_t other = 0;
  t.change([&](Sketch& s) {
    const auto line = s.add_line(0, 10, 12, 10);
    other = *s.add_constraint(C::Length{line, 12});
  });
  const std::string old = sk::props::dimension_name(t.editor(), true, other).value();
  t.editor().selection.clear();
  t.editor().focus = other;
  // "Rename…" sets the pending rename; the naming field confirms it.
  t.s().run(ac::SketchCommand{sk::kept_label("Rename\u2026")});
  ASSERT_TRUE(t.s().sketches.renaming);
  t.s().run(ac::RenameDimension{"Width"});
  EXPECT_EQ(said(t).rfind("Rename " + old + " \u00b7 ", 0), 0u) << said(t);
  EXPECT_TRUE(t.s().sketches.renaming);
  const auto steps = t.steps().size();
  t.s().run(ac::RenameDimension{"  Depth "});
  EXPECT_FALSE(t.s().sketches.renaming);
  EXPECT_EQ(t.steps().size(), steps + 1);
  EXPECT_EQ(t.steps().back(), "Rename " + old + " to Depth");
  EXPECT_EQ(sk::props::dimension_name(t.editor(), true, other), "Depth");
  // The same name again closes the field with no step; cancelling closes it too.
  t.s().run(ac::SketchCommand{sk::kept_label("Rename\u2026")});
  t.s().run(ac::RenameDimension{"Depth"});
  EXPECT_FALSE(t.s().sketches.renaming);
  EXPECT_EQ(t.steps().size(), steps + 1);
  t.s().run(ac::SketchCommand{sk::kept_label("Rename\u2026")});
  t.s().run(ac::RenameDimension{std::nullopt});
  EXPECT_FALSE(t.s().sketches.renaming);
  EXPECT_EQ(t.steps().size(), steps + 1);
  // Without a pending rename a name is dropped.
  t.s().run(ac::RenameDimension{"Height"});
  EXPECT_EQ(sk::props::dimension_name(t.editor(), true, other), "Depth");
}

TEST(SketchDims, TheCanvasMenuOfTheFocusedRelation) {
  Width w;
  auto& t = w.t;
  std::uint64_t level = 0;
  t.change([&](Sketch& s) { level = *s.add_constraint(C::Horizontal{w.line}); });
  // A relation that is no dimension: Delete it, whatever is picked.
  t.editor().focus = level;
  t.editor().selection = {Selection::entity(w.line)};
  auto rows = sk::dimension_rows(t.s());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].label, "Delete Horizontal");
  EXPECT_EQ(rows[0].key, "\u232b");
  EXPECT_EQ(rows[0].action, ac::Action{ac::SketchCommand{"Delete"}});
  // A dimension with nothing picked: its verbs, in order, the ones that cannot run dimmed with the reason.
  t.editor().focus = w.dimension;
  t.editor().selection.clear();
  t.change([&](Sketch& s) { s.driven.insert(w.dimension); });
  t.editor().selection.clear();
  t.editor().focus = w.dimension;
  const auto verbs = sk::verbs(t.s());
  rows = sk::dimension_rows(t.s());
  ASSERT_EQ(rows.size(), verbs.size());
  bool dimmed = false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].label, verbs[i].label);
    EXPECT_EQ(rows[i].enabled, !verbs[i].why);
    if (verbs[i].why) {
      dimmed = true;
      EXPECT_EQ(rows[i].reason, verbs[i].why);
    } else {
      EXPECT_EQ(rows[i].action, ac::Action{ac::SketchCommand{sk::kept_label(verbs[i].label)}});
    }
  }
  EXPECT_TRUE(dimmed);  // Make Parameter… on a driven dimension
  // A dimension focused with something picked: nothing.
  t.editor().selection = {Selection::entity(w.line)};
  EXPECT_TRUE(sk::dimension_rows(t.s()).empty());
}

}  // namespace sketch_dims_test
