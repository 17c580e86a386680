// Typing a dimension value: which texts the entry takes, stepping a new distance between true,
// horizontal and vertical, grabbing a dimension label, and the two ordinate tools.
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/utf8.hpp"
#include "editor/entry_text.hpp"
#include "ombric_sketch/editor.hpp"

namespace ombric_sketch::editor {

namespace {

using model::Constraint;
using model::Sketch;
using model::Vec2;

// An offset must exceed this for switch_dimension_axis_by to offer its direction.
constexpr double AXIS_NONZERO = 1e-6;
// A length in screen pixels; ordinate_click divides it by the scale to get model units.
constexpr double ORDINATE_OFFSET_PX = 40.0;

// The characters a formula may hold besides ASCII letters, digits and '_'.
constexpr std::array<char32_t, 29> ENTRY_EXTRA = {
    U'.',    U',', U';', U'-',    U'+',    U'\u2212', U'*',    U'\u00d7', U'/',    U'\u00f7',
    U'^',    U'(', U')', U'=',    U'!',    U'<',      U'>',    U'\u2260', U'\u2264', U'\u2265',
    U'#',    U'\'', U'"', U'\u2032', U'\u2033', U'\u00b0', U'\u00b5', U'\u03bc', U' '};

bool entry_accepts(char32_t c) {
  if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_') return true;
  for (const char32_t e : ENTRY_EXTRA)
    if (e == c) return true;
  return false;
}

// Every character is one the entry takes; text that is not UTF-8 is not.
bool entry_text_accepted(std::string_view text) {
  // The step is the decoded length, since characters such as U+2212 take several bytes. Empty text
  // passes, because no character fails.
  for (std::size_t at = 0; at < text.size();) {
    const std::optional<base::Utf8Char> c = base::utf8_decode(text, at);
    if (!c || !entry_accepts(c->cp)) return false;
    at += c->length;
  }
  return true;
}

// The origin is id 0 at (0, 0).
std::optional<Vec2> entry_point(const Sketch& s, std::uint64_t id) {
  // The origin needs no point in the sketch; any other id gives nothing when the sketch has no
  // such point.
  if (id == 0) return Vec2{0.0, 0.0};
  return s.point(id);
}

// The two points of a true, horizontal or vertical distance, with its place in that cycle.
struct AxisDistance {
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  // The number also indexes the values array in switch_dimension_axis_by, so the two orders must
  // agree.
  int kind = 0;  // 0 distance, 1 horizontal, 2 vertical
};

// Any other constraint gives nothing, which is how switch_dimension_axis_by knows that there is no
// cycle to step through.
std::optional<AxisDistance> axis_distance(const Constraint& c) {
  if (const auto* d = c.as<Constraint::Distance>()) return AxisDistance{d->a, d->b, 0};
  if (const auto* h = c.as<Constraint::HorizontalDistance>()) return AxisDistance{h->a, h->b, 1};
  if (const auto* v = c.as<Constraint::VerticalDistance>()) return AxisDistance{v->a, v->b, 2};
  return std::nullopt;
}

// The reverse of axis_distance: kinds 1 and 2 pick an axis, any other number the true distance.
// The order of a and b is kept.
Constraint axis_candidate(int kind, std::uint64_t a, std::uint64_t b, double value) {
  if (kind == 1) return Constraint::HorizontalDistance{a, b, value};
  if (kind == 2) return Constraint::VerticalDistance{a, b, value};
  return Constraint::Distance{a, b, value};
}

}  // namespace

void Editor::insert_dimension_text(std::string_view text) {
  if (!value_edit) return;
  ValueEdit& entry = *value_edit;
  // The old failure goes before the new text is checked, so even a refused paste clears it.
  entry.clear_failure();
  if (!entry_text_accepted(text)) {
    status = "Not pasted: a dimension takes numbers, units and arithmetic.";
    return;
  }
  // A fresh entry is replaced as a whole, so its present text does not count towards the length
  // limit. Clearing fresh makes the next insertion append instead.
  if (entry.fresh) {
    if (!typed_entry_fits(0, text.size())) {
      status = std::string(TYPED_ENTRY_TOO_LONG);
      return;
    }
    entry.text.assign(text);
    entry.fresh = false;
    return;
  }
  // The combined length is tested before appending, so text that does not fit leaves the entry as
  // it was rather than cut short.
  if (!typed_entry_fits(entry.text.size(), text.size())) {
    status = std::string(TYPED_ENTRY_TOO_LONG);
    return;
  }
  entry.text.append(text);
}

bool Editor::switch_dimension_axis_by(bool backwards) {
  // Only a dimension still being placed can change its kind; an existing one is left alone.
  if (!value_edit || value_edit->existing) return false;
  ValueEdit& entry = *value_edit;
  const std::optional<AxisDistance> current = axis_distance(entry.constraint);
  if (!current) return false;
  const std::optional<Vec2> p = entry_point(sketch, current->a);
  const std::optional<Vec2> q = entry_point(sketch, current->b);
  if (!p || !q) return false;
  const Vec2 d = *q - *p;
  const std::array<double, 3> values = {std::hypot(d.x, d.y), std::abs(d.x), std::abs(d.y)};
  // Going two steps forward in a cycle of three is one step back: from 0, backwards tries 2 and
  // then 1.
  const int step = backwards ? 2 : 1;
  // Two tries cover both other kinds; a third would come back to the current one.
  for (int k = 1; k <= 2; ++k) {
    const int kind = (current->kind + step * k) % 3;
    // A direction without extent is passed over. For points (0, 0) and (5, 0), stepping forward
    // from horizontal skips vertical, whose value is 0, and lands on the true distance 5. The
    // negated test also skips NaN.
    if (!(values[kind] > AXIS_NONZERO)) continue;
    entry.constraint = axis_candidate(kind, current->a, current->b, values[kind]);
    entry.value = values[kind];
    entry.failure.reset();
    entry.failure_items.clear();
    // The text follows the new measurement only while it is still the committed one. Text the user
    // has typed stays, and just the kind and the stored value change.
    if (entry.committed && *entry.committed == entry.text) {
      entry.text = display_value(false, entry.value, dimension_unit);
      entry.committed = entry.text;
      entry.fresh = true;
    }
    return true;
  }
  return false;
}

bool Editor::begin_dimension_drag(Vec2 at, bool shift_held) {
  for (const DimensionLabel& label : dimension_labels()) {
    const Vec2 centre{label.x, label.y};
    // The hit test is done in screen units, and the first label within the radius wins when
    // several overlap.
    if (!(at.distance(centre) < LABEL_HIT_RADIUS)) continue;
    // The press point and the label centre are both turned into model coordinates here. The last
    // flag is set only with panels on and Shift up.
    label_drag = LabelDrag{sketch, label.constraint, to_model(at), to_model(centre), false, panels && !shift_held};
    status = panels ? "Drag to move the dimension; click to edit its value."
                    : "Drag to move the dimension; double-click to edit its value.";
    return true;
  }
  return false;
}

void Editor::ordinate_click(Vec2 at) {
  const std::vector<Selection> under = candidates(at, true);
  // Only the first candidate counts, so a point listed behind something else is not taken.
  if (under.empty() || !under.front().is_point()) {
    status = "Ordinate: click a point.";
    return;
  }
  const std::uint64_t point = under.front().id;
  // The first accepted click only sets the zero; each later click measures from it.
  if (!ordinate_origin) {
    ordinate_origin = point;
    status = "Ordinate zero set. Click points to dimension from it.";
    return;
  }
  const std::uint64_t zero = *ordinate_origin;
  if (point == zero) return;
  const std::optional<Vec2> from = entry_point(sketch, zero);
  const std::optional<Vec2> to = entry_point(sketch, point);
  if (!from || !to) return;
  const bool vertical = tool == Tool::VerticalOrdinate;
  // The constraint carries 0.0 merely to tell measured_value which points and axis to measure; it
  // is rebuilt below with the measured number.
  const Constraint unvalued = vertical ? Constraint{Constraint::VerticalDistance{zero, point, 0.0}}
                                       : Constraint{Constraint::HorizontalDistance{zero, point, 0.0}};
  const std::optional<double> measured = sketch.measured_value(unvalued);
  if (!measured) return;
  const Constraint dimension = vertical ? Constraint{Constraint::VerticalDistance{zero, point, *measured}}
                                        : Constraint{Constraint::HorizontalDistance{zero, point, *measured}};
  // Dividing by the scale keeps the gap the same on screen at every zoom: at scale 4, 40 pixels
  // are 10 model units.
  const double o = ORDINATE_OFFSET_PX / scale;
  // The offset is taken from the zero point, so labels added at one zoom line up: vertical
  // ordinates share an x, horizontal ones a y.
  const Vec2 label = vertical ? Vec2{from->x - o, to->y} : Vec2{to->x, from->y - o};

  // Taken before adding, because the returned id alone does not tell a new dimension from one that
  // was already there.
  const std::size_t count_before = sketch.constraints.size();
  std::expected<std::uint64_t, std::string> added = apply_constraint(dimension);
  // When the dimension cannot be applied as a constraint, it is tried as a driven one, and the
  // click gives up only if that fails too.
  if (!added) added = add_driven_dimension(dimension);
  if (!added) return;
  const std::uint64_t id = *added;
  if (sketch.constraints.size() == count_before) {
    // The dimension was already there: marking it and moving its label is an edit of its own.
    const auto marked = edit([&](Sketch& work) -> std::expected<void, std::string> {
      work.ordinate.insert(id);
      work.dimension_positions.insert(id, label);
      return {};
    });
    if (!marked) return;
  } else {
    // A dimension just added gets its mark and label position directly, with no further edit.
    sketch.ordinate.insert(id);
    sketch.dimension_positions.insert(id, label);
  }
  // The click ended in a dimension, so a refusal must not stay up, even if the first attempt was
  // turned down.
  refusal.reset();
  status = "Ordinate added. Click another point, or Esc.";
}

}  // namespace ombric_sketch::editor
