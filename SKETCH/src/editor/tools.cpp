// Choosing a tool, the selection by kind, Select Other, hit queries, the drawing area and fitting the view.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "ombric_sketch/editor.hpp"

namespace ombric_sketch::editor {

using model::Vec2;

namespace {

// Pixels the editor's own panels take at the right, and at the top and bottom together.
constexpr double editor_panel_right = 284.0;
constexpr double editor_panel_height = 136.0;


}  // namespace

void Editor::set_tool(Tool next) {
  // Runs while tool still holds the old tool, so the gesture is cancelled under the tool that
  // began it.
  cancel_gesture();
  // Picks made with Select carry over into a selection-first tool, as do those of another
  // selection-first tool; coming from any other tool they are dropped.
  if (is_selection_first(next) && tool != Tool::Select && !is_selection_first(tool)) selection.clear();
  tool = next;
  ordinate_origin.reset();
  focus.reset();
  recent_points.clear();
  axis_lock = 2;
  status = tool_hint(next);
  // Comes last because the slots are to start from the new tool and from the selection as it was
  // kept or cleared above.
  start_slots();
}

std::optional<Gesture> Editor::gesture() const {
  if (clicks.empty() && !chain) return std::nullopt;
  Gesture g;
  std::tie(g.curves, g.guides) = gesture_curves();
  g.points.reserve(clicks.size());
  for (const snaps::Anchor& a : clicks) g.points.push_back(a.at);
  const bool spline = tool == Tool::Spline || tool == Tool::ControlPointSpline;
  // A running chain is open even before its first click; a spline counts as open only from its
  // second point.
  g.open = chain.has_value() || (spline && g.points.size() >= 2);
  g.tool = tool;
  return g;
}

std::vector<std::uint64_t> Editor::selected_points(std::span<const Selection> items) {
  std::vector<std::uint64_t> out;
  for (const Selection& s : items) {
    if (s.is_point()) out.push_back(s.id);
  }
  return out;
}

std::vector<std::uint64_t> Editor::selected_entities(std::span<const Selection> items) {
  std::vector<std::uint64_t> out;
  for (const Selection& s : items) {
    if (s.is_entity()) out.push_back(s.id);
  }
  return out;
}

// Gives the block that holds every selected entity. Selected items that are not entities do not
// count against it, and a group of another kind gives none.
std::optional<std::uint64_t> Editor::selected_block() const {
  const std::vector<std::uint64_t> entities = selected_entities(selection);
  if (entities.empty()) return std::nullopt;
  const std::optional<std::uint64_t> group = sketch.group_of(entities.front());
  if (!group) return std::nullopt;
  for (std::size_t i = 1; i < entities.size(); ++i) {
    // An entity in no group yields an empty optional, which differs from group, so one loose
    // entity beside a block is enough to refuse.
    if (sketch.group_of(entities[i]) != group) return std::nullopt;
  }
  const group::Group* g = sketch.groups.get(*group);
  if (g == nullptr || !std::holds_alternative<group::GroupKind::Block>(g->kind.kind)) return std::nullopt;
  return group;
}

void Editor::select_other() {
  if (is_slot_tool(tool)) {
    static constexpr const char* nothing = "Select Other: nothing else of this kind is under that point.";
    if (!slots.last_slot_click) {
      status = nothing;
      return;
    }
    slots::SlotClick click = *slots.last_slot_click;
    // The remembered click can outlive the slot it names, so the index is checked before picks is
    // read.
    if (click.slot >= slots.picks.size()) {
      status = nothing;
      return;
    }
    // A click in another slot that holds several picks cannot be told apart from the others there.
    if (click.slot != slots.active && slots.picks[click.slot].size() > 1) {
      status = nothing;
      return;
    }
    // The clicked slot is made active only for this query, so the candidates are those it accepts;
    // the user's active slot is put back before any return.
    const std::size_t active = std::exchange(slots.active, click.slot);
    const std::vector<Selection> found = allowed_at(click.at.x, click.at.y);
    slots.active = active;
    if (found.size() < 2) {
      status = nothing;
      return;
    }
    const std::size_t c = found.size();
    // The remainder keeps the index in range if fewer candidates are found now than at the click.
    // With 3 found and candidate 2, item 2 is taken out and (2 + 1) % 3 = 0 puts the first one in.
    const slots::SlotItem old{found[click.candidate % c]};
    std::erase(slots.picks[click.slot], old);
    click.candidate = (click.candidate + 1) % c;
    slots.picks[click.slot].push_back(slots::SlotItem{found[click.candidate]});
    slots.last_slot_click = click;
    sync_selection();
    return;
  }
  if (!last_click) {
    status = "Select Other: click where geometry overlaps first.";
    return;
  }
  const std::vector<Selection> found = candidates(*last_click, true);
  if (found.size() < 2) {
    status = "Select Other: nothing else is under that point.";
    return;
  }
  // Starts at the first candidate unless exactly one item is selected and it is among those found.
  // With 3 found and the last selected, (2 + 1) % 3 wraps to 0 and the status reads "1 of 3".
  std::size_t b = 0;
  if (selection.size() == 1) {
    const auto at = std::ranges::find(found, selection.front());
    if (at != found.end()) b = (static_cast<std::size_t>(at - found.begin()) + 1) % found.size();
  }
  selection = {found[b]};
  const std::optional<SelectionInfo> info = selection_info();
  status = fmt::format("Select Other: {} ({} of {}). Again for the next.", info ? info->headline : std::string(), b + 1,
                       found.size());
}

std::optional<Selection> Editor::hovered() const {
  // A pick pointed at in the slot list wins over the canvas, whatever the tool or a running drag.
  // Both indices are checked because picks may have shrunk since the hover was recorded.
  if (slots.hovered && slots.hovered->slot < slots.picks.size()) {
    const auto& picks = slots.picks[slots.hovered->slot];
    if (slots.hovered->pick < picks.size()) {
      if (const auto* item = std::get_if<Selection>(&picks[slots.hovered->pick].kind)) return *item;
    }
  }
  const bool slot_tool = is_slot_tool(tool);
  if (tool != Tool::Select && !slot_tool) return std::nullopt;
  if (drag || press || value_edit || pointer_away) return std::nullopt;
  // A hosted editor has no drawing area of its own to test against, so a finite pointer is enough.
  if (hosted ? !pointer.is_finite() : !in_canvas(pointer.x, pointer.y)) return std::nullopt;
  if (slot_tool) {
    if (tool == Tool::Offset) {
      if (auto chain_pick = offset_repick(pointer.x, pointer.y)) return chain_pick;
    }
    const std::vector<Selection> found = allowed_at(pointer.x, pointer.y);
    if (found.empty()) return std::nullopt;
    return found.front();
  }
  return hit(pointer.x, pointer.y);
}

std::optional<Selection> Editor::hit(double x, double y) const {
  const std::vector<Selection> found = candidates({x, y}, true);
  if (found.empty()) return std::nullopt;
  return found.front();
}

std::optional<std::uint64_t> Editor::curve_at(double x, double y) const {
  const Vec2 m = to_model({x, y});
  const double tolerance = 0.25 / scale;
  // Pixels divided by scale give model units: at scale 4 a curve must lie closer than 7 / 4 = 1.75
  // units, with the closest point sought to 0.0625.
  const double accept = 7.0 / scale;
  std::optional<std::uint64_t> best;
  double best_distance = accept;
  for (const std::uint64_t id : sketch.entities.ids) {
    const std::optional<profile::Curve2> curve = sketch.curve(id);
    if (!curve) continue;
    const double d = curve->closest_point(m, tolerance).distance(m);
    // Ascending ids: a later curve at the same distance does not win.
    if (d < best_distance) {
      best_distance = d;
      best = id;
    }
  }
  return best;
}

// Picks the relation by what the curve is. Whatever is neither a line nor a spline, an unknown id
// included, falls through to OnCircle, so the caller has to pass an id that fits.
model::Constraint Editor::on_curve(const model::Sketch& sketch, std::uint64_t point, std::uint64_t curve) {
  if (sketch.line(curve)) return model::Constraint::OnLine{point, curve};
  const model::Entity* e = sketch.entities.get(curve);
  if (e != nullptr && sketch.spline_curve(*e)) return model::Constraint::OnSpline{point, curve};
  return model::Constraint::OnCircle{point, curve};
}

std::pair<Vec2, Vec2> Editor::drawing_area() const {
  if (panels && !hosted) {
    return {{0.0, VIEW_TOP},
            {std::max(canvas.x - editor_panel_right, 0.0), VIEW_TOP + std::max(canvas.y - editor_panel_height, 0.0)}};
  }
  return {{0.0, 0.0}, canvas};
}

bool Editor::in_canvas(double x, double y) const {
  if (hosted) return std::isfinite(x) && std::isfinite(y);
  const auto [lo, hi] = drawing_area();
  // The far edges are outside, so an area squeezed to zero width or height contains no point, and
  // a NaN coordinate fails too.
  return x >= lo.x && x < hi.x && y >= lo.y && y < hi.y;
}

void Editor::fit() {
  if (hosted) return;
  fit_to(framing());
}

void Editor::fit_to(const Framing& f) {
  if (hosted) return;
  const double width = panels ? std::max(canvas.x - editor_panel_right, 0.0) : canvas.x;
  const double top = panels ? VIEW_TOP : 0.0;
  const double height = panels ? std::max(canvas.y - editor_panel_height, 0.0) : canvas.y;
  const double cx = width / 2.0;
  const double cy = top + height / 2.0;
  if (sketch.points.empty()) {
    if (!std::isfinite(cx) || !std::isfinite(cy)) return;
    scale = 4.0;
    // The origin's y is measured from VIEW_TOP, hence the subtraction; the model's origin then
    // lands in the middle of the area.
    origin = {cx, cy - VIEW_TOP};
    return;
  }
  const double w = std::max(width - 160.0, 40.0) - f.left - f.right;
  const double h = std::max(canvas.y - top - 180.0, 40.0) - f.top - f.bottom;
  // The framing's margins come off after the floor of 40, so they can use up all the room; the
  // view then stays as it was.
  if (!(w > 0.0) || !(h > 0.0)) return;
  // The tighter direction decides, and a box under 10 units counts as 10, so a single point does
  // not blow up the scale. Without panels or margins, a 1000 by 780 canvas leaves 840 by 600; a
  // 200 by 100 box gives min(4.2, 6) = 4.2.
  const double s = std::min(w / std::max(f.max_x - f.min_x, 10.0), h / std::max(f.max_y - f.min_y, 10.0));
  const double clamped = std::clamp(s, 0.1, 40.0);
  // The margins are spread with the unclamped scale, unless a box too wide to measure left it zero or
  // not a number.
  const double spread = std::isfinite(s) && s > 0.0 ? s : clamped;
  // Puts the middle of the box in the middle of the room between the margins. For x from 0 to 200
  // at scale 4.2 and cx 500, ox is 80, so the box spans pixels 80 to 920. A left margin of 100
  // alone moves it 50 to the right.
  const double ox = cx - ((f.min_x + f.max_x) + (f.right - f.left) / spread) * 0.5 * clamped;
  // The signs are the reverse of the line above because model y grows upward and screen y
  // downward.
  const double oy = (cy - VIEW_TOP) + ((f.min_y + f.max_y) + (f.top - f.bottom) / spread) * 0.5 * clamped;
  if (!std::isfinite(clamped) || !std::isfinite(ox) || !std::isfinite(oy)) return;
  scale = clamped;
  origin = {ox, oy};
}

std::vector<Vec2> Editor::alignment_references() const {
  std::vector<Vec2> out;
  if (!clicks.empty()) out.push_back(clicks.back().at);
  for (const std::uint64_t id : recent_points) {
    // Id 0 stands for the origin, which is not looked up among the points; other ids that no
    // longer exist are skipped.
    if (id == 0) {
      out.push_back({0.0, 0.0});
    } else if (const Vec2* p = sketch.points.get(id)) {
      out.push_back(*p);
    }
  }
  return out;
}

}  // namespace ombric_sketch::editor
