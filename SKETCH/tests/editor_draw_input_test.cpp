// Typed values of the drawing tools: fields, typing, locking, the placed point and typed dimensions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ombric_sketch/editor.hpp"

namespace ombric_sketch::editor {
namespace {

using draw_input::DrawValue;
using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;

// Builds an editor in the middle of a drawing by adding the clicks directly. Free anchors keep the
// points at the exact coordinates given, so the expected values can be worked out by hand.
Editor draw_editor(Tool tool, std::vector<Vec2> placed) {
  Editor e = Editor::new_();
  e.set_tool(tool);
  for (const Vec2 p : placed) e.clicks.push_back(Anchor{Anchor::Free{}, p});
  e.cmd = true;  // unsnapped pointers: the typed values alone decide
  return e;
}

// Returns void because the ASSERT macros need it. A failure in here ends only this helper, and the
// calling test runs on.
void type_and_lock(Editor& e, std::size_t field, const std::string& text) {
  // Set before typing, because the text goes to whichever field is active.
  e.draw_entry.field = field;
  e.draw_type(text);
  ASSERT_EQ(e.draw_entry.text, text);
  ASSERT_TRUE(e.lock_draw_field()) << e.status;
}

// A locked length fixes the distance and leaves the direction to the pointer; adding an angle
// fixes the point completely.
TEST(EditorDrawInput, LineLengthThenAngle) {
  Editor e = draw_editor(Tool::Line, {{10, 10}});
  EXPECT_EQ(e.draw_values(), (std::vector<DrawValue>{DrawValue::Length, DrawValue::Angle}));
  type_and_lock(e, 0, "50");
  EXPECT_TRUE(e.draw_entry.text.empty());
  // A fixed seed, so a failing pointer position comes up again on the next run.
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-200, 200);
  for (int k = 0; k < 50; ++k) {
    const Vec2 m{u(rng), u(rng)};
    // So close to the start point the direction is poorly defined, and the division below would
    // blow up.
    if (m.distance({10, 10}) < 1) continue;
    // draw_target takes screen coordinates and answers in sketch coordinates, so each pointer is
    // converted first.
    const Vec2 s = e.to_screen(m);
    const Anchor a = e.draw_target(s.x, s.y);
    EXPECT_TRUE(std::holds_alternative<Anchor::Free>(a.kind));
    EXPECT_NEAR(a.at.distance({10, 10}), 50, 1e-9);
    const Vec2 d = (m - Vec2{10, 10}) / m.distance({10, 10});
    // The dot product of two unit vectors is 1 only when they point the same way, so this also
    // rules out a point placed on the opposite side.
    EXPECT_NEAR(((a.at - Vec2{10, 10}) / 50).dot(d), 1, 1e-9) << "along the pointer";
  }
  // The angle while typed, before it is locked, already counts.
  e.draw_entry.field = 1;
  e.draw_type("90");
  const Vec2 s = e.to_screen({80, -30});
  const Vec2 up = e.draw_target(s.x, s.y).at;
  // With length 50 and angle 90 degrees from (10, 10) the point is (10, 10 + 50) = (10, 60). The
  // pointer at (80, -30) lies below and to the right, so it no longer has any say.
  EXPECT_NEAR(up.x, 10, 1e-9);
  EXPECT_NEAR(up.y, 60, 1e-9);
  ASSERT_TRUE(e.lock_draw_field());
  EXPECT_EQ(e.draw_entry.typed, (std::vector<std::optional<double>>{50.0, 90.0}));
  const std::optional<draw_input::DrawInput> shown = e.draw_input();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->entries, (std::vector<draw_input::DrawEntry>{{"mm", 50.0, DrawValue::Length, true},
                                                                 {"°", 90.0, DrawValue::Angle, true}}));
}

// Locks the listed fields one after another and checks where the next point lands. Values fix
// sizes, and the pointer supplies what is left: a side, a direction or a free coordinate.
TEST(EditorDrawInput, PlacedPointsByTool) {
  struct DrawRow {
    const char* why;
    Tool tool;
    std::vector<Vec2> placed;
    std::vector<std::pair<std::size_t, std::string>> locked;
    Vec2 pointer;
    Vec2 want;
  };
  // A rectangle of 40 by 20 from (50, 50) goes to (10, 30) or (90, 70), by the side the pointer is
  // on. Diameter 30 means radius 15, so the circle's point is (0, -15), or to the right when the
  // pointer gives no direction. Radius 10 towards (30, 40), at distance 50, gives (6, 8). Sweeps
  // turn counterclockwise: a quarter from (0, 10) around the origin ends at (-10, 0).
  const std::vector<DrawRow> rows = {
      {"rectangle below and left", Tool::Rectangle, {{50, 50}}, {{0, "40"}, {1, "20"}}, {0, 0}, {10, 30}},
      {"rectangle above and right", Tool::Rectangle, {{50, 50}}, {{0, "40"}, {1, "20"}}, {51, 51}, {90, 70}},
      {"rectangle width only", Tool::Rectangle, {{50, 50}}, {{0, "40"}}, {40, 43}, {10, 43}},
      {"circle diameter", Tool::Circle, {{0, 0}}, {{0, "30"}}, {0, -100}, {0, -15}},
      {"circle on its centre goes right", Tool::Circle, {{5, 5}}, {{0, "30"}}, {5, 5}, {20, 5}},
      {"arc radius", Tool::CenterpointArc, {{0, 0}}, {{0, "10"}}, {30, 40}, {6, 8}},
      {"polygon radius", Tool::Polygon, {{1, 1}}, {{0, "5"}}, {1, 50}, {1, 6}},
      {"arc sweep a quarter turn", Tool::CenterpointArc, {{20, 20}, {30, 20}}, {{0, "90"}}, {0, 0}, {20, 30}},
      {"arc sweep from a slanted start", Tool::CenterpointArc, {{0, 0}, {0, 10}}, {{0, "90"}}, {5, 5}, {-10, 0}},
      {"point coordinates", Tool::Point, {}, {{0, "-12.5"}, {1, "(3+4)"}}, {80, 80}, {-12.5, 7}},
      {"point x only", Tool::Point, {}, {{0, "2"}}, {80, 33}, {2, 33}},
  };
  for (const DrawRow& r : rows) {
    Editor e = draw_editor(r.tool, r.placed);
    for (const auto& [field, text] : r.locked) type_and_lock(e, field, text);
    const Vec2 s = e.to_screen(r.pointer);
    const Anchor a = e.draw_target(s.x, s.y);
    EXPECT_NEAR(a.at.x, r.want.x, 1e-9) << r.why;
    EXPECT_NEAR(a.at.y, r.want.y, 1e-9) << r.why;
  }
}

// While no value is held, draw_target must answer exactly what anchor does, snap kind included.
// Replacing it with a free point at the same place would lose the link to the origin.
TEST(EditorDrawInput, NothingHeldLeavesTheSnap) {
  Editor e = draw_editor(Tool::Line, {{10, 10}});
  e.cmd = false;
  // Two screen units beside the origin: near enough to snap, yet not on it, so an Origin anchor
  // can only come from snapping.
  const Vec2 o = e.to_screen({0, 0}) + Vec2{2, 0};
  EXPECT_EQ(e.draw_target(o.x, o.y), e.anchor(o.x, o.y));
  EXPECT_TRUE(std::holds_alternative<Anchor::Origin>(e.draw_target(o.x, o.y).kind));
  e.draw_entry.text = "abc";  // does not evaluate: nothing held
  EXPECT_EQ(e.draw_target(o.x, o.y), e.anchor(o.x, o.y));
  Editor cal = draw_editor(Tool::CalibratePicture, {{0, 0}, {10, 0}});
  // A locked value is present, but in this tool it is a size for the picture and not a position
  // for the next point, so the pointer's anchor stays.
  cal.draw_entry.typed = {25.0};
  EXPECT_EQ(cal.draw_target(300, 300), cal.anchor(300, 300)) << "calibration places nothing";
}

// A refused lock may change the status and nothing else, so that the user can correct the text and
// keep the other locked values.
TEST(EditorDrawInput, LockRefusals) {
  struct LockRow {
    Tool tool;
    std::vector<Vec2> placed;
    std::string text;
    std::string status;
  };
  // Sweep is refused at both ends of the turn, 0 and 360. The text "-(3)" is a valid expression
  // worth -3, so it fails on range, while 10^999 exceeds what a double can hold and fails in
  // evaluation.
  const std::vector<LockRow> rows = {
      {Tool::CenterpointArc, {{0, 0}, {10, 0}}, "360", "Sweep out of range."},
      {Tool::CenterpointArc, {{0, 0}, {10, 0}}, "0", "Sweep out of range."},
      {Tool::Line, {{0, 0}}, "0", "Length out of range."},
      {Tool::Circle, {{0, 0}}, "-(3)", "Diameter out of range."},
      {Tool::Line, {{0, 0}}, "10^999", "Length: 10^999 has no value."},
  };
  for (const LockRow& r : rows) {
    Editor e = draw_editor(r.tool, r.placed);
    e.draw_entry.text = r.text;
    // Another field is already locked, to show that a refusal doesn't clear it.
    e.draw_entry.typed = {std::nullopt, 7.0};
    const Editor before = e;
    EXPECT_FALSE(e.lock_draw_field()) << r.text;
    EXPECT_EQ(e.status, r.status) << r.text;
    // Puts the one permitted difference back, so the comparison covers all the rest of the editor.
    e.status = before.status;
    EXPECT_EQ(e, before) << "text and locked values stay: " << r.text;
  }
  // The evaluator's own sentence behind the label.
  Editor e = draw_editor(Tool::Line, {{0, 0}});
  // Replaces the evaluator with one that always fails, which shows that its message is passed on
  // behind the field's label.
  e.evaluator = std::make_shared<const value::Evaluator>(
      [](std::string_view, value::DimensionKind) -> std::expected<double, std::string> {
        return std::unexpected("Unknown name w.");
      });
  e.draw_entry.text = "w";
  EXPECT_FALSE(e.lock_draw_field());
  EXPECT_EQ(e.status, "Length: Unknown name w.");
  // A size the evaluator answers as infinite or NaN is out of range too.
  for (const double v : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    e.evaluator = std::make_shared<const value::Evaluator>(
        [v](std::string_view, value::DimensionKind) -> std::expected<double, std::string> { return v; });
    EXPECT_FALSE(e.lock_draw_field());
    EXPECT_EQ(e.status, "Length out of range.");
    // The text is still in the field after the refusal, and it must not count as held either.
    // Otherwise the preview would place a point at infinity or NaN.
    EXPECT_EQ(e.held_values(e.draw_values()), (std::vector<std::optional<double>>{std::nullopt, std::nullopt}));
  }
}

// Starts from leftovers that don't fit a circle, which has one field: three locked values and an
// active field of 5. Locking uses the last real field and cuts the list to one value, {12}.
TEST(EditorDrawInput, LockingFitsTheLockedListToTheFields) {
  Editor e = draw_editor(Tool::Circle, {{0, 0}});
  e.draw_entry.typed = {1.0, 2.0, 3.0};
  e.draw_entry.field = 5;  // past the last field: the last one
  e.draw_entry.text = "  12 ";
  ASSERT_TRUE(e.lock_draw_field());
  EXPECT_EQ(e.draw_entry.typed, (std::vector<std::optional<double>>{12.0}));
  e.draw_entry.text = "   ";
  const Editor before = e;
  // Blank text is a success that does nothing, so the 12 locked before is kept and not cleared.
  EXPECT_TRUE(e.lock_draw_field()) << "blank text: nothing to lock";
  EXPECT_EQ(e, before);
}

// Held values are the locked ones, except that the active field's text takes precedence when it
// evaluates to something in range.
TEST(EditorDrawInput, HeldValuesTakeTheActiveText) {
  Editor e = draw_editor(Tool::Rectangle, {{0, 0}});
  const std::vector<DrawValue> fields = e.draw_values();
  e.draw_entry.typed = {40.0, 20.0};
  e.draw_entry.field = 1;
  e.draw_entry.text = "2*4";
  // Field 1 is active and "2*4" gives 8, which stands in for the locked 20. Field 0 keeps its 40.
  EXPECT_EQ(e.held_values(fields), (std::vector<std::optional<double>>{40.0, 8.0}));
  e.draw_entry.text = "-8";
  EXPECT_EQ(e.held_values(fields), (std::vector<std::optional<double>>{40.0, 20.0})) << "out of range: the locked";
  e.draw_entry.typed.clear();
  e.draw_entry.text = "";
  // With nothing locked there is still one slot per field, so callers can index the result by
  // field.
  EXPECT_EQ(e.held_values(fields), (std::vector<std::optional<double>>{std::nullopt, std::nullopt}));
}

// Runs each text through draw_accepts and then draw_type, which must agree: accepted text is
// appended whole, refused text leaves the field as it was.
TEST(EditorDrawInput, WhatMayBeTyped) {
  struct TypeRow {
    Tool tool;
    std::size_t placed;
    std::size_t field;
    std::string before;
    std::string text;
    bool want;
  };
  const std::vector<TypeRow> rows = {
      {Tool::Point, 0, 0, "", "-", true},       {Tool::Point, 0, 1, "", "+", true},
      {Tool::Line, 1, 0, "", "-", false},       {Tool::Line, 1, 1, "", "-", true},
      {Tool::Line, 1, 0, "", "m", false},       {Tool::Line, 1, 0, "2", "mm", true},
      {Tool::Line, 1, 0, "", "(", true},        {Tool::Line, 1, 0, "", ".5", true},
      {Tool::Line, 1, 0, "", "", false},        {Tool::Line, 1, 0, "3", "", true},
      {Tool::Line, 1, 0, "3", "@", false},      {Tool::Line, 1, 0, "3", "\u00D72", true},
      {Tool::Line, 1, 0, "3", "\u2212", true},  {Tool::Line, 1, 0, "3", "\u03BCm", true},
      {Tool::Line, 1, 0, "3", "\u20AC", false}, {Tool::Line, 1, 0, "3", "\xC3", false},
      {Tool::Line, 1, 0, "3", "\xE2\x88", false}, {Tool::Line, 1, 0, "3", "\x80", false},
      {Tool::Line, 1, 2, "", "1", false},       {Tool::Select, 0, 0, "", "1", false},
      {Tool::Line, 0, 0, "", "1", false},
  };
  for (const TypeRow& r : rows) {
    Editor e = draw_editor(r.tool, std::vector<Vec2>(r.placed, Vec2{1, 1}));
    e.draw_entry.field = r.field;
    // Set directly, so the starting text needn't pass the check that is being tested.
    e.draw_entry.text = r.before;
    EXPECT_EQ(e.draw_accepts(r.text), r.want) << r.before << "|" << r.text;
    e.draw_type(r.text);
    EXPECT_EQ(e.draw_entry.text, r.want ? r.before + r.text : r.before) << r.before << "|" << r.text;
  }
  Editor e = draw_editor(Tool::Line, {{1, 1}});
  for (int k = 0; k < 128; ++k) e.draw_type("1");
  EXPECT_EQ(e.draw_entry.text.size(), 128U);
  EXPECT_FALSE(e.draw_accepts("1")) << "the 129th byte";
  // The limit counts bytes, not characters. From 127 bytes the degree sign, two bytes in UTF-8,
  // would reach 129 and is refused, while a single "1" makes 128 and still fits.
  e.draw_entry.text.resize(127);
  EXPECT_FALSE(e.draw_accepts("\u00B0")) << "two bytes past the limit";
  EXPECT_TRUE(e.draw_accepts("1"));
}

// Covers the value each kind of field shows while nothing is typed, measured from the clicks and
// the target point.
TEST(EditorDrawInput, FieldsAndTheirLiveValues) {
  Editor off = draw_editor(Tool::Offset, {});
  EXPECT_TRUE(off.draw_values().empty());
  EXPECT_FALSE(off.draw_input()) << "offset with nothing selected";

  Editor arc = draw_editor(Tool::CenterpointArc, {{0, 0}, {10, 0}});
  struct LiveRow {
    DrawValue kind;
    Vec2 t;
    double want;
  };
  // Sweep counts counterclockwise from the start point in 0 to 360, so (0, -5) gives 270, while
  // Angle is signed and (-1, -1) gives -135. Lengths run from the first click here: (3, 4) is 5
  // away, and its diameter is 10. Width and Height drop the sign that X and Y keep.
  for (const LiveRow& r : std::vector<LiveRow>{{DrawValue::Sweep, {0, 5}, 90},
                                               {DrawValue::Sweep, {0, -5}, 270},
                                               {DrawValue::Sweep, {3, 0}, 0},
                                               {DrawValue::Length, {3, 4}, 5},
                                               {DrawValue::Diameter, {3, 4}, 10},
                                               {DrawValue::Angle, {-1, -1}, -135},
                                               {DrawValue::Width, {-3, 4}, 3},
                                               {DrawValue::Height, {-3, -4}, 4},
                                               {DrawValue::X, {-3, 4}, -3},
                                               {DrawValue::Y, {-3, 4}, 4}}) {
    EXPECT_NEAR(arc.live(r.kind, r.t.x, r.t.y), r.want, 1e-9) << draw_input::label(r.kind);
  }
  Editor cal = draw_editor(Tool::CalibratePicture, {{0, 0}, {6, 8}});
  EXPECT_EQ(cal.draw_values(), (std::vector<DrawValue>{DrawValue::Length}));
  // The distance between (0, 0) and (6, 8) is 10. The target at (100, 100) and the kind asked for
  // make no difference in this tool.
  for (const DrawValue k : {DrawValue::Length, DrawValue::Angle, DrawValue::Sweep})
    EXPECT_DOUBLE_EQ(cal.live(k, 100, 100), 10) << "the two placed points' distance";

  Editor line = draw_editor(Tool::Line, {{0, 0}});
  line.pointer = line.to_screen({30, 40});
  // An angle locked at 0 must count as locked, which is why the list holds optionals and doesn't
  // treat zero as empty.
  line.draw_entry.typed = {std::nullopt, 0.0};
  line.draw_entry.field = 7;
  const std::optional<draw_input::DrawInput> shown = line.draw_input();
  ASSERT_TRUE(shown);
  // Field 7 doesn't exist for a line, so the last of its two fields, index 1, is shown as active.
  EXPECT_EQ(shown->active, 1U);
  ASSERT_EQ(shown->entries.size(), 2U);
  EXPECT_FALSE(shown->entries[0].locked);
  // The pointer is 50 away from the start, at (30, 40). The locked angle turns that distance onto
  // the x axis and doesn't project it, which would show 30.
  EXPECT_NEAR(shown->entries[0].value, 50, 1e-9) << "live at the placed point";
  EXPECT_EQ(shown->entries[1], (draw_input::DrawEntry{"°", 0.0, DrawValue::Angle, true}));
}

// Turns typed sizes into driving constraints on the curves just placed. A size that doesn't fit
// the curve is left out and the sketch stays as it was.
TEST(EditorTypedDimensions, SizesBecomeDimensions) {
  Sketch rect;
  // A braced list is evaluated from left to right, so the ids follow the outline: first the 40
  // long bottom edge, then the 20 high right edge. Width and Height below rely on that order.
  std::vector<std::uint64_t> edges = {rect.add_line(0, 0, 40, 0), rect.add_line(40, 0, 40, 20),
                                      rect.add_line(40, 20, 0, 20), rect.add_line(0, 20, 0, 0)};
  // Collects the constraints whose ids are new in the second sketch, so the checks needn't know
  // which ids were given out.
  const auto added = [](const Sketch& before, const Sketch& after) {
    std::vector<Constraint> out;
    for (const auto& [id, c] : after.constraints)
      if (!before.constraints.get(id)) out.push_back(c);
    return out;
  };
  using P = std::pair<DrawValue, double>;
  {
    Sketch s = rect;
    const std::vector<P> typed = {{DrawValue::Width, 40}, {DrawValue::Height, 20}};
    draw_input::typed_dimensions(s, typed, edges);
    // Width goes to the first edge and Height to the second. The opposite edges get no dimension
    // of their own.
    EXPECT_EQ(added(rect, s), (std::vector<Constraint>{Constraint::Length{edges[0], 40}, Constraint::Length{edges[1], 20}}));
  }
  {
    Sketch s = rect;
    const std::vector<P> typed = {{DrawValue::Radius, 10}, {DrawValue::Angle, 30}, {DrawValue::X, 1}};
    draw_input::typed_dimensions(s, typed, edges);
    EXPECT_EQ(s, rect) << "a radius on a polygon's lines, an angle, a coordinate: nothing";
    const std::vector<P> length = {{DrawValue::Length, 40}};
    // No placed curves at all: the typed length has nothing to attach to, and the empty list must
    // not be indexed.
    draw_input::typed_dimensions(s, length, {});
    EXPECT_EQ(s, rect) << "nothing placed";
  }
  Sketch round;
  const std::uint64_t circle = round.add_circle(0, 0, 5);
  // Centre (20, 0), running from (25, 0) to (20, 5), so its radius is 5 and the typed value
  // matches the geometry.
  const std::uint64_t arc = round.add_arc(20, 0, 25, 0, 20, 5);
  Sketch s = round;
  const std::vector<P> d = {{DrawValue::Diameter, 10}};
  const std::vector<std::uint64_t> c1 = {circle};
  draw_input::typed_dimensions(s, d, c1);
  const std::vector<P> r = {{DrawValue::Radius, 5}};
  const std::vector<std::uint64_t> a1 = {arc};
  draw_input::typed_dimensions(s, r, a1);
  // Both calls worked on the same sketch, one curve each. The full list shows that neither call
  // added anything beyond its own dimension.
  EXPECT_EQ(added(round, s), (std::vector<Constraint>{Constraint::Diameter{circle, 10}, Constraint::Radius{arc, 5}}));
  Sketch refused = round;
  const std::vector<P> bad = {{DrawValue::Length, 10}};
  draw_input::typed_dimensions(refused, bad, c1);
  EXPECT_EQ(refused, round) << "a circle has no length: dropped";
}

}  // namespace
}  // namespace ombric_sketch::editor
