// Typed values of the drawing tools: the fields each step offers, their live and held values, typing
// and locking them, the point they place, and the dimensions typed sizes leave.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ombric_sketch/editor.hpp"

namespace ombric_sketch::editor {

namespace {

using model::Vec2;

// Turns typed text and the cursor into the point a drawing tool places. The tool and its click
// count decide which fields are offered, and `draw_entry` holds the text being typed, the active
// index and the locked values, matched to those fields by position. `live` measures a field,
// `held_values` merges locked values with valid text, and `draw_target` rebuilds the point from
// held values, filling the gaps with live ones. `lock_draw_field` turns the text into a locked
// value, and `typed_dimensions` later turns typed sizes into constraints. Fields hold angles in
// degrees; the trigonometry uses radians.
constexpr double DRAW_DEGREES = 180.0 / std::numbers::pi;

// The next code point of UTF-8 text, advancing `at`; none for a malformed sequence.
std::optional<char32_t> draw_code_point(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(at);
  std::size_t extra = 0;
  char32_t c = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    c = lead & 0x07;
  } else {
    return std::nullopt;
  }
  // The last continuation byte sits at `at + extra`, so a sequence cut off by the end of the text
  // is refused before those bytes are read. A refusal leaves `at` where it was.
  if (at + extra >= text.size()) return std::nullopt;
  for (std::size_t k = 1; k <= extra; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits. For the bytes C2 B5 the lead gives 0x02, and (0x02 <<
    // 6) | 0x35 is 0xB5, the micro sign.
    c = (c << 6) | (byte(at + k) & 0x3F);
  }
  at += extra + 1;
  return c;
}

bool draw_allowed(char32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  static constexpr std::u32string_view others = U"_.,;-+\u2212*\u00D7/\u00F7^()=!<>\u2260\u2264\u2265#'\"\u2032\u2033\u00B0\u00B5\u03BC ";
  return others.find(c) != std::u32string_view::npos;
}

bool draw_is_angle(draw_input::DrawValue kind) {
  return kind == draw_input::DrawValue::Angle || kind == draw_input::DrawValue::Sweep;
}

// The typed text's value for the field: the host's evaluator, else the text read with no named values.
std::expected<double, std::string> draw_evaluate(const value::Evaluator* evaluator, std::string_view text,
                                                 draw_input::DrawValue kind) {
  const value::DimensionKind as = draw_is_angle(kind) ? value::DimensionKind::Angle : value::DimensionKind::Length;
  return evaluator != nullptr ? (*evaluator)(text, as) : value::evaluate(text, as, {});
}

}  // namespace

namespace draw_input {

std::string_view label(DrawValue kind) {
  // Indexed by the enum's numeric value, so the order here must follow the order of `DrawValue`.
  // The modulo keeps an odd value inside the table.
  static constexpr std::string_view labels[] = {"Length", "Angle", "Diameter", "Width", "Height",
                                                "Radius", "Sweep", "Distance", "X",     "Y"};
  return labels[static_cast<std::size_t>(kind) % std::size(labels)];
}

std::string_view unit(DrawValue kind) { return draw_is_angle(kind) ? "°" : "mm"; }

// A coordinate or an angle may be zero or negative. A sweep must lie strictly between 0 and 360
// degrees, and the remaining kinds must be above zero.
bool valid(DrawValue kind, double value) {
  if (!std::isfinite(value)) return false;
  switch (kind) {
    case DrawValue::Angle:
    case DrawValue::X:
    case DrawValue::Y:
      return true;
    case DrawValue::Sweep:
      return value > 0.0 && value < 360.0;
    default:
      return value > 0.0;
  }
}

}  // namespace draw_input

// The order of the returned fields matters: `draw_target` picks its construction from the front
// field and reads the second by index 1, and locked values are stored by the same positions. An
// empty list means the current step takes no typed value.
std::vector<draw_input::DrawValue> Editor::draw_values() const {
  using enum draw_input::DrawValue;
  const std::size_t placed = clicks.size();
  switch (tool) {
    case Tool::Point:
      if (placed == 0) return {X, Y};
      break;
    case Tool::Line:
    case Tool::Centerline:
      if (placed == 1) return {Length, Angle};
      break;
    case Tool::Circle:
      if (placed == 1) return {Diameter};
      break;
    case Tool::CenterpointArc:
      if (placed == 1) return {Radius};
      if (placed == 2) return {Sweep};
      break;
    case Tool::Polygon:
      if (placed == 1) return {Radius};
      break;
    case Tool::Rectangle:
      if (placed == 1) return {Width, Height};
      break;
    case Tool::CalibratePicture:
      if (placed == 2) return {Length};
      break;
    case Tool::Offset:
      if (!selected_entities(selection).empty() && !offset_repick(pointer.x, pointer.y)) return {Distance};
      break;
    default:
      break;
  }
  return {};
}

// Returns one slot per field, empty where nothing is held. Valid text in the active field wins
// over a value locked there earlier, so retyping previews the new value before it is locked.
std::vector<std::optional<double>> Editor::held_values(std::span<const draw_input::DrawValue> fields) const {
  std::vector<std::optional<double>> held(fields.size());
  for (std::size_t k = 0; k < fields.size() && k < draw_entry.typed.size(); ++k) held[k] = draw_entry.typed[k];
  if (fields.empty()) return held;
  // The index may point past the fields of a later step, so it is clamped: index 1 from Length and
  // Angle becomes 0 when a step offers just Diameter.
  const std::size_t active = std::min(draw_entry.field, fields.size() - 1);
  const draw_input::DrawValue kind = fields[active];
  const std::expected<double, std::string> typed = draw_evaluate(evaluator.get(), draw_entry.text, kind);
  // Text that does not evaluate, or gives a value out of range, is passed over in silence here;
  // `lock_draw_field` is where it is reported.
  if (typed && draw_input::valid(kind, *typed)) held[active] = *typed;
  return held;
}

// Takes a model position, unlike `draw_target`, which takes the raw cursor position. Before the
// first click the distances are measured from the origin.
double Editor::live(draw_input::DrawValue kind, double x, double y) const {
  using enum draw_input::DrawValue;
  const Vec2 t{x, y};
  const Vec2 p0 = clicks.empty() ? Vec2{} : clicks[0].at;
  // Calibration measures between its two clicks, so the cursor has no effect on the value.
  if (tool == Tool::CalibratePicture && kind <= Sweep) return clicks.size() < 2 ? 0.0 : p0.distance(clicks[1].at);
  switch (kind) {
    case Length:
    case Radius:
      return p0.distance(t);
    case Angle:
      return std::atan2(t.y - p0.y, t.x - p0.x) * DRAW_DEGREES;
    case Diameter:
      return 2.0 * p0.distance(t);
    case Width:
      return std::abs(t.x - p0.x);
    case Height:
      return std::abs(t.y - p0.y);
    case Sweep: {
      if (clicks.size() < 2) return 0.0;
      const Vec2 p1 = clicks[1].at;
      const double turn = std::atan2(t.y - p0.y, t.x - p0.x) - std::atan2(p1.y - p0.y, p1.x - p0.x);
      double degrees = std::fmod(turn * DRAW_DEGREES, 360.0);
      // Brings the turn into 0 to 360, counted from the start point. With the start at 170 and the
      // cursor at -170 degrees, the difference of -340 becomes 20.
      if (degrees < 0.0) degrees += 360.0;
      // Adding 360 to a tiny negative remainder can round to exactly 360, which is the same as no
      // turn.
      return degrees >= 360.0 ? 0.0 : degrees;
    }
    case Distance: {
      // The offset distance is measured from a screen position, so the model point is converted
      // back first.
      const Vec2 s = to_screen(t);
      return offset_distance(selected_entities(selection), s.x, s.y).value_or(0.0);
    }
    case X:
      return t.x;
    case Y:
      return t.y;
  }
  return 0.0;
}

// Snaps the cursor first, then moves the snapped point to satisfy the held values. With nothing
// held the snapped anchor is returned as it is, snap included.
Anchor Editor::draw_target(double x, double y) const {
  using enum draw_input::DrawValue;
  const Anchor snapped = anchor(x, y);
  const std::vector<draw_input::DrawValue> fields = draw_values();
  // An offset distance and a calibration length do not describe where a point goes, so they never
  // shift the anchor.
  if (fields.empty() || fields.front() == Distance || tool == Tool::CalibratePicture) return snapped;
  const std::vector<std::optional<double>> held = held_values(fields);
  if (std::ranges::none_of(held, [](const std::optional<double>& v) { return v.has_value(); })) return snapped;

  const Vec2 t = snapped.at;
  const auto value = [&](std::size_t k) { return held[k] ? *held[k] : live(fields[k], t.x, t.y); };
  const Vec2 p0 = clicks.empty() ? Vec2{} : clicks[0].at;
  const double reach = p0.distance(t);
  // With the cursor on the first point there is no direction to follow, so the X axis stands in
  // and the division by zero is avoided.
  const Vec2 u = reach <= 1e-6 ? Vec2{1.0, 0.0} : (t - p0) / reach;
  Vec2 at;
  switch (fields.front()) {
    case X:
      at = {value(0), fields.size() > 1 ? value(1) : t.y};
      break;
    case Length: {
      const double a = (fields.size() > 1 ? value(1) : live(Angle, t.x, t.y)) / DRAW_DEGREES;
      at = p0 + Vec2{std::cos(a), std::sin(a)} * value(0);
      break;
    }
    case Diameter:
      at = p0 + u * (value(0) / 2.0);
      break;
    case Width: {
      // Typed sizes carry no sign, so the cursor's side picks the quadrant. From (10, 10) with the
      // cursor at (4, 13), a typed width of 5 and a live height of 3 give (5, 13).
      const double w = t.x < p0.x ? -value(0) : value(0);
      const double hv = fields.size() > 1 ? value(1) : live(Height, t.x, t.y);
      at = {p0.x + w, p0.y + (t.y < p0.y ? -hv : hv)};
      break;
    }
    case Sweep: {
      const Vec2 p1 = clicks.size() > 1 ? clicks[1].at : p0 + Vec2{1.0, 0.0};
      // Turns from the arc's start direction by the sweep and keeps the start point's radius, so
      // the end lies on the same circle whatever the cursor's distance.
      const double a = std::atan2(p1.y - p0.y, p1.x - p0.x) + value(0) / DRAW_DEGREES;
      at = p0 + Vec2{std::cos(a), std::sin(a)} * p0.distance(p1);
      break;
    }
    default:
      at = p0 + u * value(0);
      break;
  }
  // A typed value can move the point off whatever the cursor had snapped to, so the result is a
  // free anchor without that snap.
  return {Anchor::Free{}, at};
}

bool Editor::draw_accepts(std::string_view text) const {
  using enum draw_input::DrawValue;
  const std::vector<draw_input::DrawValue> fields = draw_values();
  if (draw_entry.field >= fields.size()) return false;
  // The first character decides whether typing starts at all: a digit, a point or an opening
  // bracket. A sign may also start it, but just in fields that accept negative values.
  if (draw_entry.text.empty()) {
    if (text.empty()) return false;
    const char first = text.front();
    const draw_input::DrawValue kind = fields[draw_entry.field];
    const bool sign = (first == '+' || first == '-') && (kind == Angle || kind == X || kind == Y);
    if (!((first >= '0' && first <= '9') || first == '(' || first == '.' || sign)) return false;
  }
  // The limit counts bytes, not characters, so a degree sign uses two.
  if (draw_entry.text.size() + text.size() > draw_input::MAX_DRAW_TEXT) return false;
  for (std::size_t at = 0; at < text.size();) {
    const std::optional<char32_t> c = draw_code_point(text, at);
    if (!c || !draw_allowed(*c)) return false;
  }
  return true;
}

void Editor::draw_type(std::string_view text) {
  if (draw_accepts(text)) draw_entry.text += text;
}

// Returns false when the text is refused, and then keeps the text and explains in `status`. Blank
// text or a step without fields counts as success and changes nothing, so a click can go on with
// the live values.
bool Editor::lock_draw_field() {
  const std::vector<draw_input::DrawValue> fields = draw_values();
  const std::string_view spaces = " \t\n\r\f\v";
  const std::size_t first = draw_entry.text.find_first_not_of(spaces);
  if (first == std::string::npos || fields.empty()) return true;
  const std::size_t active = std::min(draw_entry.field, fields.size() - 1);
  const draw_input::DrawValue kind = fields[active];
  const std::expected<double, std::string> typed = draw_evaluate(evaluator.get(), draw_entry.text, kind);
  if (!typed) {
    status = std::string(draw_input::label(kind)) + ": " + typed.error();
    return false;
  }
  if (!draw_input::valid(kind, *typed)) {
    status = std::string(draw_input::label(kind)) + " out of range.";
    return false;
  }
  // Sizing the list to the current fields keeps values already locked at lower positions and
  // leaves new slots empty.
  draw_entry.typed.resize(fields.size());
  draw_entry.typed[active] = *typed;
  draw_entry.text.clear();
  return true;
}

std::optional<draw_input::DrawInput> Editor::draw_input() const {
  const std::vector<draw_input::DrawValue> fields = draw_values();
  if (fields.empty()) return std::nullopt;
  // Unlocked fields are measured at the target, not at the cursor, so they already reflect valid
  // text still being typed: with 20 typed as a length, the live length reads 20.
  const Vec2 t = draw_target(pointer.x, pointer.y).at;
  draw_input::DrawInput out;
  out.entries.reserve(fields.size());
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const std::optional<double> locked = k < draw_entry.typed.size() ? draw_entry.typed[k] : std::nullopt;
    out.entries.push_back({draw_input::unit(fields[k]), locked ? *locked : live(fields[k], t.x, t.y), fields[k],
                           locked.has_value()});
  }
  out.text = draw_entry.text;
  out.active = std::min(draw_entry.field, fields.size() - 1);
  return out;
}

namespace draw_input {

// Angle, Sweep, Distance, X and Y leave no dimension. Length and Diameter go to the first placed
// entity, so the order of `placed` matters.
void typed_dimensions(model::Sketch& sketch, std::span<const std::pair<DrawValue, double>> typed,
                      std::span<const std::uint64_t> placed) {
  if (placed.empty()) return;
  const std::uint64_t first = placed.front();
  // The first placed line running mostly across (or mostly up).
  const auto line_along = [&](bool across) -> std::optional<std::uint64_t> {
    for (const std::uint64_t id : placed) {
      const model::Entity* e = sketch.entities.get(id);
      const auto* l = e == nullptr ? nullptr : e->as<model::Entity::Line>();
      if (l == nullptr) continue;
      const std::optional<Vec2> a = sketch.point(l->start);
      const std::optional<Vec2> b = sketch.point(l->end);
      if (!a || !b) continue;
      const double dx = std::abs(b->x - a->x), dy = std::abs(b->y - a->y);
      // The comparison is strict, so a line at exactly 45 degrees counts as neither across nor up.
      if (across ? dx > dy : dy > dx) return id;
    }
    return std::nullopt;
  };
  for (const auto& [kind, v] : typed) {
    std::optional<model::Constraint> dimension;
    switch (kind) {
      case DrawValue::Length:
        dimension = model::Constraint::Length{first, v};
        break;
      case DrawValue::Diameter:
        dimension = model::Constraint::Diameter{first, v};
        break;
      case DrawValue::Width:
      case DrawValue::Height:
        if (const auto line = line_along(kind == DrawValue::Width)) dimension = model::Constraint::Length{*line, v};
        break;
      case DrawValue::Radius: {
        const model::Entity* e = sketch.entities.get(first);
        // A typed radius becomes a dimension just when the first entity is an arc; a shape that
        // starts with another kind gets none.
        if (e != nullptr && e->as<model::Entity::Arc>() != nullptr) dimension = model::Constraint::Radius{first, v};
        break;
      }
      default:
        break;
    }
    // The result is dropped on purpose: a dimension the sketch refuses does not stop the ones
    // after it.
    if (dimension) (void)sketch.add_constraint(std::move(*dimension));
  }
}

}  // namespace draw_input

}  // namespace ombric_sketch::editor
