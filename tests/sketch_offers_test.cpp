// Fix offers for sketches that do not solve, and the finished-sketch edits sent from the model view: the
// offers' words, that each offered fix really solves the sketch, applying one to the open sketch and to a
// finished sketch through the window's dispatch and undo, and a finished sketch's dimension set as one step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ombric_core/form.hpp"
#include "ombric_core/sketch_mode.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/solver.hpp"
#include "support/overlay_window.hpp"
#include "support/sketch_tab.hpp"
#include "tarnel_fe/props/design.hpp"
#include "tarnel_fe/sketch/history.hpp"
#include "tarnel_fe/sketch/install.hpp"
#include "tarnel_fe/sketch/offers.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/command.hpp"

namespace sketch_offers_test {

namespace sk = tarnel_fe::sketch;
namespace ac = tarnel_fe::state::action;
namespace fk = ombric_part::feature;
using C = ombric_sketch::model::Constraint;
using ombric_part::part::Part;
using ombric_sketch::model::Entity;
using ombric_sketch::model::Sketch;
using tarnel_fe::testing::OverlayWindow;
using tarnel_fe::testing::SketchTab;

std::string said(const OverlayWindow& w) { return w.note().empty() ? w.last_notice() : w.note(); }

// A horizontal line held `length` long whose ends a horizontal distance holds `apart` apart.
struct Fighting {
  Sketch sketch;
  Fighting(double length_mm, double apart_mm) { add(length_mm, apart_mm, 0); }
  // Another such line, `y` up.
  void add(double length_mm, double apart_mm, double y) {
    const auto line = sketch.add_line(0, y, length_mm, y);
    const auto ends = *sketch.entities.get(line)->as<Entity::Line>();
    sketch.add_constraint(C::Horizontal{line}).value();
    sketch.add_constraint(C::Length{line, length_mm}).value();
    sketch.add_constraint(C::HorizontalDistance{ends.start, ends.end, apart_mm}).value();
  }
};

bool solves(Sketch sketch) { return ombric_sketch::solver::solve(sketch, sk::FIX_ITERATIONS, sk::FIX_TOLERANCE).solved(); }

TEST(SketchFixOffers, RelationsAndDimensionsInTheirWordsInEveryUnit) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  const auto other = s.add_line(0, 0, 10, 10);
  const auto circle = s.add_circle(30, 0, 5);
  const auto round = s.add_circle(60, 0, 5);
  const auto level = *s.add_constraint(C::Horizontal{line});
  const auto radius = *s.add_constraint(C::Radius{circle, 5});
  const auto diameter = *s.add_constraint(C::Diameter{round, 10});
  const auto angle = *s.add_constraint(C::Angle{line, other, 30.0 * 0.017453292519943295});
  const auto length = *s.add_constraint(C::Length{line, 10});
  using fk::LengthUnit;
  struct Case {
    LengthUnit unit;
    const char* length_words;
  };
  for (const Case c : {Case{LengthUnit::Millimeter, "Width 10 mm"}, Case{LengthUnit::Inch, "Width 10 in"}}) {
    ombric_core::sketch_mode::LENGTH = c.unit;
    EXPECT_EQ(sk::fix_words(s, level), "Horizontal");
    EXPECT_EQ(sk::fix_words(s, radius), std::string("Radius R5 ") + (c.unit == LengthUnit::Inch ? "in" : "mm"));
    EXPECT_EQ(sk::fix_words(s, diameter), std::string("Diameter \u230010 ") + (c.unit == LengthUnit::Inch ? "in" : "mm"));
    EXPECT_EQ(sk::fix_words(s, angle), "Angle 30\u00b0");
    EXPECT_EQ(sk::fix_words(s, length), c.length_words);
    EXPECT_EQ(sk::fix_words(s, 9999), "");
  }
  ombric_core::sketch_mode::LENGTH = LengthUnit::Millimeter;
}

// Against the solver: every offer, applied, leaves a sketch that solves; the words follow the fix's ids,
// removals first; at most three; the moves text reads the largest move.
TEST(SketchFixOffers, EveryOfferSolvesTheSketchItIsOfferedFor) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> size(5.0, 60.0);
  int offered = 0;
  for (int round = 0; round < 12; ++round) {
    const double length = size(random);
    const double apart = length + 1.0 + size(random) / 10.0;
    Fighting f(length, apart);
    // A second, independent conflict gives more ways out than three.
    if (round % 3 == 0) f.add(length, apart, 30);
    ASSERT_FALSE(solves(f.sketch));
    const auto offers = sk::fixes_of(f.sketch);
    EXPECT_LE(offers.size(), sk::FIX_COUNT);
    for (const auto& offer : offers) {
      ++offered;
      Sketch fixed = f.sketch;
      sk::apply_fix(fixed, offer.fix);
      EXPECT_TRUE(solves(fixed)) << offer.label;
      std::string words;
      for (const auto id : offer.fix.remove) words += (words.empty() ? "" : " \u00b7 ") + ("Remove " + sk::fix_words(f.sketch, id));
      for (const auto id : offer.fix.make_driven) words += (words.empty() ? "" : " \u00b7 ") + ("Make " + sk::fix_words(f.sketch, id) + " driven");
      EXPECT_EQ(offer.label, words);
      const bool moves = !offer.fix.moved.empty() && offer.fix.moved.front().second > 0;
      EXPECT_EQ(offer.moves_text.has_value(), moves) << offer.label;
      if (moves) {
        EXPECT_EQ(offer.moves_text->rfind("moves ", 0), 0u);
      }
    }
  }
  EXPECT_GT(offered, 12);
}

TEST(SketchFixOffers, TwoDistancesOfferToDriveOneWithHowFarItMoves) {
  Fighting f(10, 12);
  const auto offers = sk::fixes_of(f.sketch);
  ASSERT_FALSE(offers.empty());
  bool drives = false;
  for (const auto& offer : offers) {

    if (offer.label == "Make Width 10 mm driven") {
      drives = true;
      // The line grows from 10 to 12 about its middle: each end moves 1.
      EXPECT_EQ(offer.moves_text, "moves 1 mm");
    }
    // Driving or removing the 12 apart moves nothing.
    if (offer.label.find("Horizontal distance 12 mm") != std::string::npos) {
      EXPECT_FALSE(offer.moves_text) << offer.label;
    }
  }
  EXPECT_TRUE(drives);
}

TEST(SketchFixOffers, ARelationInTheWayIsOfferedForRemovalByItsKindName) {
  // A level line whose ends a vertical distance holds 5 apart.
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 3);
  const auto ends = *s.entities.get(line)->as<Entity::Line>();
  s.add_constraint(C::VerticalDistance{ends.start, ends.end, 5}).value();
  s.add_constraint(C::Horizontal{line}).value();
  ASSERT_FALSE(solves(s));
  const auto offers = sk::fixes_of(s);
  EXPECT_TRUE(std::ranges::any_of(offers, [](const sk::FixOffer& o) { return o.label == "Remove Horizontal"; }));
}

TEST(SketchFixOffers, TheOpenSketchsOffersAreKeptAndApplyingOneIsOneStep) {
  SketchTab t;
  const Fighting f(10, 12);
  sk::note(t.s());
  t.editor().sketch = f.sketch;
  const auto offers = sk::open_fixes(t.s());
  ASSERT_FALSE(offers.empty());
  // A marker in the cache shows that the next read did not compute again.
  t.s().sketches.memo.fixes->offers[0].label = "kept";
  EXPECT_EQ(sk::open_fixes(t.s())[0].label, "kept");
  t.s().sketches.memo.fixes->offers[0].label = offers[0].label;
  // The card's Fix rows read the same offers.
  const auto before = t.sketch();
  const auto steps = t.steps().size();
  t.s().run(ac::FixOpenSketch{0});
  EXPECT_EQ(t.steps().size(), steps + 1);
  EXPECT_EQ(t.steps().back(), "Fix: " + offers[0].label);
  EXPECT_TRUE(solves(t.sketch()));
  // The sketch changed: the offers are worked out again, and a solving sketch offers none, so the same
  // index does nothing.
  EXPECT_TRUE(sk::open_fixes(t.s()).empty());
  t.s().run(ac::FixOpenSketch{0});
  EXPECT_EQ(t.steps().size(), steps + 1);
  // The sketch's own undo takes the fix back.
  sk::history(t.s(), false);
  EXPECT_EQ(t.sketch().constraints, before.constraints);
}

// ---- finished sketches ----

// A design whose "Sketch 1" on the Top plane is stored as given.
struct Finished {
  std::unique_ptr<OverlayWindow> w;
  std::uint64_t sketch = 0;
  explicit Finished(Sketch stored, fk::LengthUnit unit = fk::LengthUnit::Millimeter) {
    ombric_core::sketch_mode::LENGTH = unit;
    Part part = Part::new_();
    part.state.meta.units = unit;
    sketch = part.add_sketch("Sketch 1", std::move(stored), ombric_core::form::StandardPlane::placement(1));
    part.rebuild();
    part.undo.clear();
    auto engine = std::make_shared<tarnel_fe::state::command::Engine>();
    sk::install(*engine);
    w = std::make_unique<OverlayWindow>(std::move(part), std::move(engine), true);
    sk::install(w->s.seams);
  }
  ~Finished() { ombric_core::sketch_mode::LENGTH = fk::LengthUnit::Millimeter; }
  const Sketch& stored() {
    const auto& part = w->part();
    return *part.state.features[*part.state.find(sketch)].kind.as<fk::FeatureKind::Sketch>()->sketch;
  }
};

TEST(SketchFixFinished, AFixIsOneWindowStepThatOneUndoTakesBack) {
  Finished d(Fighting(10, 12).sketch);
  const std::string text = d.w->part().design_text();
  const auto offers = sk::fixes_of(d.stored());
  ASSERT_GE(offers.size(), 2u);
  // The feature panel's Fix list shows the same offers.
  const auto sections = tarnel_fe::props::design::broken_sections(d.w->design(), d.sketch);
  const auto fix = std::ranges::find_if(sections, [](const auto& section) { return section.title == "Fix"; });
  ASSERT_NE(fix, sections.end());
  // An index past the offers does nothing.
  d.w->run(ac::FixSketch{d.sketch, offers.size()});
  EXPECT_EQ(d.w->part().design_text(), text);
  EXPECT_TRUE(d.w->s.undo_stack.empty());
  d.w->run(ac::FixSketch{d.sketch, 1});
  ASSERT_EQ(d.w->s.undo_stack.size(), 1u) << said(*d.w);
  const std::string label = "Fix Sketch 1: " + offers[1].label;
  EXPECT_EQ(d.w->s.undo_stack.back().label, label);
  EXPECT_EQ(d.w->part().undo.back().label, label);
  EXPECT_EQ(d.w->note(), "Sketch 1 \u00b7 " + offers[1].label + " \u00b7 \u2318Z undoes");
  EXPECT_TRUE(solves(d.stored()));
  EXPECT_NE(d.w->part().design_text(), text);
  d.w->run(ac::Undo{});
  EXPECT_EQ(d.w->part().design_text(), text);
}

TEST(SketchFixFinished, ASketchThatSolvesHasNoOffersAndNothingHappens) {
  Sketch fine;
  fine.add_line(0, 0, 10, 0);
  Finished d(fine);
  const std::string text = d.w->part().design_text();
  d.w->run(ac::FixSketch{d.sketch, 0});
  EXPECT_EQ(d.w->part().design_text(), text);
  EXPECT_TRUE(d.w->s.undo_stack.empty());
  EXPECT_EQ(said(*d.w), "");
  // A feature that is no sketch, or no feature at all, does nothing either.
  d.w->run(ac::FixSketch{d.sketch + 77, 0});
  EXPECT_EQ(said(*d.w), "");
}

// A circle r 3 with its radius dimension, and two lines 30° apart with their angle dimension.
struct Dimensioned {
  Sketch sketch;
  std::uint64_t radius = 0, angle = 0;
  Dimensioned() {
    const auto circle = sketch.add_circle(0, 0, 3);
    radius = *sketch.add_constraint(C::Radius{circle, 3});
    const auto a = sketch.add_line(10, 0, 20, 0);
    const auto b = sketch.add_line(10, 0, 10 + 10 * std::cos(0.5235987755982988), 10 * std::sin(0.5235987755982988));
    angle = *sketch.add_constraint(C::Angle{a, b, 0.5235987755982988});
  }
};

TEST(SketchFinishedDimension, AValueIsOneStepLabelledWithTheFeatureQuantityAndReading) {
  struct Case {
    fk::LengthUnit unit;
    bool angle;
    double value;
    const char* label;
  };
  const std::vector<Case> cases = {
      {fk::LengthUnit::Millimeter, false, 5, "Sketch 1 \u00b7 Radius R5 mm"},
      {fk::LengthUnit::Inch, false, 0.25, "Sketch 1 \u00b7 Radius R0.25 in"},
      {fk::LengthUnit::Millimeter, true, 45, "Sketch 1 \u00b7 Angle 45\u00b0"},
      {fk::LengthUnit::Inch, true, 45, "Sketch 1 \u00b7 Angle 45\u00b0"},
  };
  for (const Case& c : cases) {
    const Dimensioned shape;
    Finished d(shape.sketch, c.unit);
    const auto id = c.angle ? shape.angle : shape.radius;
    d.w->run(ac::SetSketchDimension{d.sketch, id, c.value, std::nullopt});
    ASSERT_EQ(d.w->s.undo_stack.size(), 1u) << c.label << ": " << said(*d.w);
    EXPECT_EQ(d.w->s.undo_stack.back().label, c.label);
    const double stored = std::fabs(d.stored().constraints.get(id)->value().value_or(0));
    EXPECT_NEAR(stored, c.angle ? c.value * 0.017453292519943295 : c.value, 1e-9) << c.label;
    // The same value again records no step.
    d.w->run(ac::SetSketchDimension{d.sketch, id, c.value, std::nullopt});
    EXPECT_EQ(d.w->s.undo_stack.size(), 1u) << c.label;
  }
}

TEST(SketchFinishedDimension, ARefusedValueLeavesTheDesignAsItWasAndSaysWhy) {
  const Dimensioned shape;
  Finished d(shape.sketch);
  const std::string text = d.w->part().design_text();
  d.w->run(ac::SetSketchDimension{d.sketch, shape.radius, -2, std::nullopt});
  EXPECT_EQ(d.w->part().design_text(), text);
  EXPECT_TRUE(d.w->s.undo_stack.empty());
  EXPECT_TRUE(d.w->part().undo.empty());
  EXPECT_FALSE(said(*d.w).empty());
  // An id that is no relation of the sketch, or no feature, does nothing and says nothing.
  d.w->s.notices.clear();
  d.w->s.flash_prompt.reset();
  d.w->run(ac::SetSketchDimension{d.sketch, 9999, 5, std::nullopt});
  d.w->run(ac::SetSketchDimension{d.sketch + 50, shape.radius, 5, std::nullopt});
  EXPECT_EQ(said(*d.w), "");
  EXPECT_EQ(d.w->part().design_text(), text);
}

}  // namespace sketch_offers_test
