// Sketch text on a window with a sketch open: the pending text's height by unit, what the text card's
// content and height do while "Text" is armed and for a picked text, placing, the two text verbs with
// undo, and the ghost against the font's own outlines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/font.hpp"
#include "support/sketch_tab.hpp"
#include "tarnel_fe/sketch/text.hpp"
#include "tarnel_fe/state/armed.hpp"

namespace sketch_text_test {

namespace tx = tarnel_fe::sketch::text;
namespace ac = tarnel_fe::state::action;
using C = ombric_sketch::model::Constraint;
using ombric_part::feature::LengthUnit;
using ombric_sketch::editor::Selection;
using ombric_sketch::model::Entity;
using ombric_sketch::model::Sketch;
using tarnel_fe::testing::SketchTab;

// The text entities of the sketch.
std::vector<std::uint64_t> texts(const Sketch& s) {
  std::vector<std::uint64_t> out;
  for (const auto& [id, e] : s.entities) {
    if (e.as<Entity::Text>() != nullptr) out.push_back(id);
  }
  return out;
}

// A text placed through the card and a click, picked; its id.
std::uint64_t placed(SketchTab& t, const std::string& content, double x = 0, double y = 0) {
  // Placing lets go of the "Text" tool, so each call arms it again; without this a second call in
  // the same test would place nothing.
  t.arm("Text");
  t.s().run(ac::Action{ac::SketchText{content}});
  t.s().run(ac::Action{ac::PlaceText{{x, y}}});
  const auto all = texts(t.sketch());
  // An EXPECT and not an ASSERT, because ASSERT macros return without a value and this function
  // has to return an id; on failure the caller gets 0.
  EXPECT_FALSE(all.empty()) << t.last_notice() << " / " << t.note();
  // Takes the last text as the newest. That needs the entity map to list a new text after the
  // older ones, which VerbsByPicks relies on when it places two.
  return all.empty() ? 0 : all.back();
}

TEST(SketchText, PendingHeightIsFiveMillimetresRoundedInTheUnit) {
  // Inches are the case where rounding shows: 5 mm is about 0.197 in and must read 0.2 in, while
  // the metric readings are exact.
  const std::pair<LengthUnit, std::string> cases[] = {
      {LengthUnit::Millimeter, "5 mm"}, {LengthUnit::Centimeter, "0.5 cm"}, {LengthUnit::Meter, "0.005 m"},
      {LengthUnit::Inch, "0.2 in"}};
  for (const auto& [unit, reading] : cases) {
    SketchTab t(unit);
    EXPECT_EQ(tx::mm(t.session().pending_text.height), reading);
    EXPECT_EQ(t.session().pending_text.content, "");
    EXPECT_EQ(t.session().pending_text.counter, 0u);
  }
}

TEST(SketchText, ContentTheFontLacksIsRefusedWhole) {
  SketchTab t;
  t.arm("Text");
  tx::set_content(t.s(), "Ab");
  // Tabs and no-break spaces are not looked up; an ideograph is, and keeps the old content.
  tx::set_content(t.s(), "a\tb\u00a0c");
  EXPECT_EQ(t.session().pending_text.content, "a\tb\u00a0c");
  tx::set_content(t.s(), "x\u4e2dy");
  // The notice quotes just the character the font lacks. The x and y around it, which are not
  // complained about, are dropped with it instead of being kept as a partial text.
  EXPECT_EQ(t.last_notice(), "Text \u00b7 the font has no \u201c\u4e2d\u201d");
  EXPECT_EQ(t.session().pending_text.content, "a\tb\u00a0c");
  EXPECT_EQ(tx::subject(t.s()), (tx::Subject{tx::Armed{.content = "a\tb\u00a0c", .height = 5.0}}));
}

TEST(SketchText, HeightsWhileArmed) {
  SketchTab t;
  t.arm("Text");
  // NaN and infinity are here because a plain "h <= 0" test is false for both and would let them
  // through.
  const double bad[] = {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), INFINITY};
  std::uint32_t counter = 0;
  for (const double h : bad) {
    tx::set_height(t.s(), h);
    // The counter moves on refusals although the height stays at 5. The accepted 8 further down
    // moves it as well, so it counts requests and not changes.
    EXPECT_EQ(t.session().pending_text.counter, ++counter);
    EXPECT_TRUE(t.last_notice().starts_with("Text \u00b7 Height ")) << t.last_notice();
    EXPECT_TRUE(t.last_notice().ends_with(" \u00b7 a text's height is more than 0")) << t.last_notice();
    EXPECT_EQ(t.session().pending_text.height, 5.0);
  }
  // Infinity is the last of the bad heights, so its notice is the one still standing after the
  // loop, and it can be compared in full.
  EXPECT_EQ(t.last_notice(), "Text \u00b7 Height inf mm \u00b7 a text's height is more than 0");
  tx::set_height(t.s(), 8.0);
  EXPECT_EQ(t.session().pending_text.counter, ++counter);
  EXPECT_EQ(t.session().pending_text.height, 8.0);
  // The pending height belongs to the session and not to the sketch, so neither the refused
  // heights nor the accepted one leave anything to undo.
  EXPECT_TRUE(t.steps().empty());
}

TEST(SketchText, PlacingAndTheCardOfAPickedText) {
  SketchTab t;
  // Spaces only: the click refuses and bumps the counter.
  t.arm("Text");
  t.s().run(ac::Action{ac::SketchText{"   "}});
  t.s().run(ac::Action{ac::PlaceText{{1, 2}}});
  EXPECT_EQ(t.last_notice(), "Text \u00b7 type the text in its card first");
  // This 1 has to hold to the end of the test: the successful click and the edits of the picked
  // text below must not add to it.
  EXPECT_EQ(t.session().pending_text.counter, 1u);
  EXPECT_TRUE(texts(t.sketch()).empty());

  // A click places the text and disarms "Text"; the next click places nothing.
  t.s().run(ac::Action{ac::SketchText{"Hi"}});
  t.s().run(ac::Action{ac::PlaceText{{3, 4}}});
  // Stops the test here if nothing was placed, since front() on an empty vector is undefined.
  ASSERT_EQ(texts(t.sketch()).size(), 1u) << t.last_notice();
  const std::uint64_t id = texts(t.sketch()).front();
  // Used for the checks before the first edit. After each edit the text is looked up by id again,
  // so nothing depends on the entity staying at the same address.
  const auto* text = t.sketch().entities[id].as<Entity::Text>();
  EXPECT_EQ(text->text, "Hi");
  EXPECT_EQ(text->font, "Inter");
  EXPECT_EQ(text->height, 5.0);
  // The anchor is the id of a sketch point and not a pair of coordinates, so the click position is
  // read through point().
  EXPECT_EQ(*t.sketch().point(text->anchor), (ombric_sketch::model::Vec2{3, 4}));
  EXPECT_FALSE(t.w->doc().armed);
  EXPECT_EQ(t.note(), "Text placed \u00b7 5 mm");
  EXPECT_EQ(t.steps(), std::vector<std::string>{"Text \u201cHi\u201d"});
  t.s().run(ac::Action{ac::PlaceText{{9, 9}}});
  EXPECT_EQ(texts(t.sketch()).size(), 1u);
  EXPECT_EQ(t.session().pending_text.content, "Hi");

  // Picked: the card edits the text, one named step each; equal content does nothing.
  t.editor().selection = {Selection::entity(id)};
  // With the tool let go and a text as the sole pick, the subject turns from Armed to Picked, and
  // the same two setters now write to the sketch instead of the pending text.
  EXPECT_EQ(tx::subject(t.s()), (tx::Subject{tx::Picked{.id = id, .content = "Hi", .height = 5.0}}));
  t.s().run(ac::Action{ac::SketchText{"Hi"}});
  EXPECT_EQ(t.steps().size(), 1u);
  t.s().run(ac::Action{ac::SketchText{"Ho"}});
  EXPECT_EQ(t.sketch().entities[id].as<Entity::Text>()->text, "Ho");
  tx::set_height(t.s(), 8.0);
  EXPECT_EQ(t.sketch().entities[id].as<Entity::Text>()->height, 8.0);
  EXPECT_EQ(t.steps(), (std::vector<std::string>{"Text \u201cHi\u201d", "Text \u201cHo\u201d", "Height 8 mm"}));
  EXPECT_EQ(t.session().pending_text.counter, 1u);  // only counted while armed
  // The height step undoes alone.
  t.s().seams.sketch.sketch_history(t.s(), false);
  EXPECT_EQ(t.sketch().entities[id].as<Entity::Text>()->height, 5.0);
  EXPECT_EQ(t.sketch().entities[id].as<Entity::Text>()->text, "Ho");
  // A picked line is no text subject.
  std::uint64_t line = 0;
  t.change([&](Sketch& s) { line = s.add_line(0, 0, 10, 0); });
  t.editor().selection = {Selection::entity(line)};
  EXPECT_EQ(tx::subject(t.s()), tx::Subject{});
}

TEST(SketchText, AlongALineOnThenOff) {
  SketchTab t;
  std::uint64_t line = 0;
  // The line starts away from the origin, where placed() puts the text, so the anchor has to move
  // for the checks below to pass.
  t.change([&](Sketch& s) { line = s.add_line(10, 10, 30, 20); });
  const std::uint64_t id = placed(t, "Go");
  const auto anchor = t.sketch().entities[id].as<Entity::Text>()->anchor;
  // Counts the relations tying this anchor to this line. A count, not a yes or no, also catches a
  // relation added twice, or one left behind when the verb is switched off.
  const auto on_line = [&] {
    std::size_t n = 0;
    for (const auto& [cid, c] : t.sketch().constraints) {
      const auto* on = c.as<C::OnLine>();
      if (on != nullptr && on->point == anchor && on->line == line) ++n;
    }
    return n;
  };
  // The line is picked before the text here and after it for the second run, so the verb has to
  // tell its picks apart by kind and not by order.
  t.editor().selection = {Selection::entity(line), Selection::entity(id)};
  EXPECT_EQ(tx::verbs(t.editor()).size(), 1u);
  EXPECT_EQ(tx::verbs(t.editor()).front().label, "Text along line");
  tx::run(t.s(), "Text along line");
  EXPECT_EQ(t.note(), "The text sits on the line and follows its direction");
  EXPECT_EQ(on_line(), 1u);
  // Following a line is kept in two places, the OnLine relation and this map from text to line.
  // The verb sets both, and the second run has to clear both.
  ASSERT_NE(t.sketch().text_along.get(id), nullptr);
  EXPECT_EQ(*t.sketch().text_along.get(id), line);
  // OnLine alone would accept any spot on the line. The spot nearest the origin on the extended
  // line is (-2, 4), so reaching (10, 10) shows the anchor goes to the line's start.
  EXPECT_NEAR(t.sketch().point(anchor)->x, 10.0, 1e-9);
  EXPECT_NEAR(t.sketch().point(anchor)->y, 10.0, 1e-9);
  EXPECT_NEAR(t.sketch().entities[id].as<Entity::Text>()->angle, std::atan2(10.0, 20.0), 1e-9);
  t.editor().selection = {Selection::entity(id), Selection::entity(line)};
  tx::run(t.s(), "Text along line");
  EXPECT_EQ(t.note(), "The text no longer follows the line");
  EXPECT_EQ(on_line(), 0u);
  EXPECT_EQ(t.sketch().text_along.get(id), nullptr);
  // Two steps; the first only added a relation, so the step notes word it by that relation.
  ASSERT_EQ(t.steps().size(), 4u);
  EXPECT_TRUE(t.steps()[2].starts_with("The anchor of the text")) << t.steps()[2];
  EXPECT_EQ(t.steps()[3], "Text along line");

  // Refusals name the verb and change nothing.
  const Sketch before = t.sketch();
  t.editor().selection = {Selection::entity(id)};
  tx::run(t.s(), "Text along line");
  EXPECT_EQ(t.note(), "Text along line \u00b7 pick a text and a line");
  t.editor().selection = {Selection::entity(line)};
  tx::run(t.s(), "Explode text");
  EXPECT_EQ(t.note(), "Explode text \u00b7 pick a text");
  EXPECT_EQ(t.sketch(), before);
}

TEST(SketchText, ExplodePicksTheOutlinesAndUndoBringsTheTextBack) {
  SketchTab t;
  const std::uint64_t id = placed(t, "o");
  t.editor().selection = {Selection::entity(id)};
  EXPECT_EQ(tx::verbs(t.editor()).front().label, "Explode text");
  tx::run(t.s(), "Explode text");
  EXPECT_TRUE(texts(t.sketch()).empty());
  ASSERT_FALSE(t.editor().selection.empty());
  for (const Selection& pick : t.editor().selection) {
    ASSERT_TRUE(pick.is_entity());
    EXPECT_NE(t.sketch().entities[pick.id].as<Entity::Spline>(), nullptr);
  }
  // Each pick was just shown to be a spline entity, so equal counts mean the sketch holds nothing
  // besides the picked outlines.
  EXPECT_EQ(t.editor().selection.size(), t.sketch().entities.size());
  EXPECT_EQ(t.steps().back(), "Explode text");
  t.s().seams.sketch.sketch_history(t.s(), false);
  // The text must come back under its old id, not as a new text with the same words.
  EXPECT_EQ(texts(t.sketch()), std::vector<std::uint64_t>{id});
}

TEST(SketchText, VerbsByPicks) {
  SketchTab t;
  std::uint64_t line = 0;
  std::uint64_t circle = 0;
  t.change([&](Sketch& s) {
    line = s.add_line(0, 0, 10, 0);
    circle = s.add_circle(0, 0, 3);
  });
  const std::uint64_t a = placed(t, "A");
  const std::uint64_t b = placed(t, "B", 20, 0);
  struct Case {
    std::vector<Selection> picks;
    std::vector<std::string> labels;
  };
  // One text alone explodes, and one text with one line runs along it; any further pick takes both
  // verbs away. In the last row the line's end point is picked, which does not stand for the line.
  const Case cases[] = {
      {{}, {}},
      {{Selection::entity(a)}, {"Explode text"}},
      {{Selection::entity(line)}, {}},
      {{Selection::entity(a), Selection::entity(line)}, {"Text along line"}},
      {{Selection::entity(a), Selection::entity(circle)}, {}},
      {{Selection::entity(a), Selection::entity(b)}, {}},
      {{Selection::entity(a), Selection::entity(line), Selection::entity(circle)}, {}},
      {{Selection::entity(a), Selection::point(t.sketch().entities[line].points()[0])}, {}},
  };
  for (const Case& c : cases) {
    t.editor().selection = c.picks;
    std::vector<std::string> got;
    for (const auto& v : tx::verbs(t.editor())) {
      // Verbs that do not fit the picks are left out of the list, so those that are listed carry
      // no reason against running them.
      EXPECT_EQ(v.why, std::nullopt);
      got.push_back(v.label);
    }
    EXPECT_EQ(got, c.labels) << c.picks.size();
  }
}

TEST(SketchText, GhostLiesInTheLaidOutBoxTimesTheHeight) {
  // The box of the font's own contour points (each quadratic span lies in the hull of its points), placed
  // and scaled, holds every ghost point; one polyline per contour.
  const auto& font = ombric_sketch::font::fallback();
  // A fixed seed with plain remainders, not library distributions, gives the same strings and
  // sizes on each run and with any standard library.
  std::mt19937_64 rng(102);
  const std::string alphabet = "AaBbgjQ0123 .,;!?&@Wmw";
  for (int round = 0; round < 25; ++round) {
    std::string content;
    const std::size_t length = 1 + rng() % 40;
    for (std::size_t i = 0; i < length; ++i) content += alphabet[rng() % alphabet.size()];
    const double h = 0.1 + static_cast<double>(rng() % 1000) / 37.0;
    const double x = static_cast<double>(rng() % 200) - 100.0;
    const double y = static_cast<double>(rng() % 200) - 100.0;
    const auto laid = font.layout(content);
    ASSERT_TRUE(laid);
    // An inverted box that the first point replaces on both sides. Content without contours leaves
    // it inverted, which does no harm because the ghost must then have no polylines to compare.
    double lo_x = INFINITY, lo_y = INFINITY, hi_x = -INFINITY, hi_y = -INFINITY;
    for (const auto& contour : *laid) {
      for (const auto& p : contour) {
        lo_x = std::min(lo_x, p.x);
        lo_y = std::min(lo_y, p.y);
        hi_x = std::max(hi_x, p.x);
        hi_y = std::max(hi_y, p.y);
      }
    }
    const auto ghost = tx::ghost({.content = content, .height = h, .counter = 0}, x, y);
    EXPECT_EQ(ghost.size(), laid->size()) << content;
    // The slack grows with the height because rounding errors scale with it; the added 1 keeps it
    // from vanishing for small heights placed far from the origin.
    const double slack = 1e-9 * (1.0 + h);
    for (const auto& polyline : ghost) {
      // A single point would pass the closed check below trivially, so at least two are required.
      EXPECT_GE(polyline.size(), 2u);
      for (const auto& p : polyline) {
        EXPECT_GE(p.x, x + h * lo_x - slack) << content;
        EXPECT_LE(p.x, x + h * hi_x + slack) << content;
        EXPECT_GE(p.y, y + h * lo_y - slack) << content;
        EXPECT_LE(p.y, y + h * hi_y + slack) << content;
      }
      // Closed: it ends where it starts.
      EXPECT_NEAR(polyline.front().x, polyline.back().x, slack);
      EXPECT_NEAR(polyline.front().y, polyline.back().y, slack);
    }
  }
  EXPECT_TRUE(tx::ghost({.content = "", .height = 5, .counter = 0}, 0, 0).empty());
}

}  // namespace sketch_text_test
