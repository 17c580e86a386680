// The 3D sketch editor's input: the dispatch of every event, the Select tool's press, click and box
// selection, the hover of each tool and dragging a point in the plane through it.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <utility>

#include "base/utf8.hpp"
#include "ombric_sketch/sketch3d/editor.hpp"
#include "ombric_sketch/sketch3d/solve.hpp"
#include "sketch3d/editor/handlers.hpp"
#include "sketch3d/editor/screen.hpp"
#include "sketch3d/unit3.hpp"

namespace ombric_sketch::sketch3d::editor {

namespace {

using ombric_sketch::editor::InputEvent;

// Turns each input event into changes of the editor's state and ends with a refresh. With Select,
// a press on empty space starts a box and a plain press on a free point starts a drag. Moves feed
// the gesture, and a release or an abandon takes it out of the editor. A drag solves a copy of the
// sketch on each move and keeps it only when it solves, so the live sketch stays at the last
// solved position. The sketch saved at the press serves both the checkpoint and the way back.
constexpr std::size_t DRAG3_ITERATIONS = 40;

// A box in view pixels, edges included.
struct PixelBox3 {
  double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;

  // Needs x0 <= x1 and y0 <= y1; boxed3 orders the corners, so the box may be drawn in any
  // direction.
  bool contains(std::pair<double, double> p) const {
    return p.first >= x0 && p.first <= x1 && p.second >= y0 && p.second <= y1;
  }

  // Parametric clipping of the segment a–b against the four edges.
  bool meets(std::pair<double, double> a, std::pair<double, double> b) const {
    const double dx = b.first - a.first, dy = b.second - a.second;
    // A point a + t(b - a) is inside when p[i] * t <= q[i] for all four edges, with t from 0 to 1.
    // Box 0..10 both ways, a = (-5, 5), b = (5, 5): the left edge gives t >= 0.5, the right edge t
    // <= 1.5, so 0.5..1 is inside.
    const std::array<double, 4> p{-dx, dx, -dy, dy};
    const std::array<double, 4> q{a.first - x0, x1 - a.first, a.second - y0, y1 - a.second};
    double enter = 0.0, leave = 1.0;
    for (std::size_t i = 0; i < 4; ++i) {
      // The segment runs parallel to this edge: it is either wholly outside it or not limited by
      // it. This also avoids a division by zero, and a segment of no length becomes a plain point
      // test.
      if (p[i] == 0.0) {
        if (q[i] < 0.0) return false;
        continue;
      }
      const double r = q[i] / p[i];
      if (p[i] < 0.0)
        enter = std::max(enter, r);
      else
        leave = std::min(leave, r);
    }
    // Equality counts, so a segment that only touches a corner meets the box.
    return enter <= leave;
  }
};

// Whether the shown vertices put the polyline in the box: all of them (window) or any vertex or segment
// (crossing). Vertices behind the camera are left out.
bool polyline_in_box3(const View3& view, std::span<const Vec3> points, const PixelBox3& box, bool window) {
  std::optional<std::pair<double, double>> previous;
  bool any = false;
  for (const Vec3& p : points) {
    const auto at = view.project(p);
    if (!at) continue;
    const bool inside = box.contains(*at);
    if (window && !inside) return false;
    if (!window && (inside || (previous && box.meets(*previous, *at)))) return true;
    any = true;
    previous = at;
  }
  // In window mode no shown vertex was outside, and any keeps out a polyline with no shown vertex
  // at all. In crossing mode a hit has already returned true.
  return window && any;
}

// Relies on erase telling whether the item was there, so one call both tests and removes.
void toggle3(SelectionSet& selection, const Selection& item) {
  if (!selection.erase(item)) selection.insert(item);
}

// Only the front candidate is used, so a point wins over a curve under it. Command toggles it,
// shift adds it, and a plain press replaces the selection.
void select_press3(Editor3& e, const InputEvent::Press& press) {
  const double x = press.at.x, y = press.at.y;
  const std::vector<Selection> under = e.candidates_at(x, y);
  e.click = std::pair{x, y};
  if (under.empty()) {
    // Command wins when both modifiers are down. The mode is fixed at the press; release3 reads 0
    // as replace, 1 as add and 2 as toggle.
    const std::uint8_t mode = press.modifiers.command ? 2 : press.modifiers.shift ? 1 : 0;
    e.box_select = BoxSelect3{.from = {x, y}, .to = {x, y}, .mode = mode, .dragged = false};
    return;
  }
  const Selection& c = under.front();
  if (press.modifiers.command) {
    toggle3(e.selection, c);
  } else if (press.modifiers.shift) {
    e.selection.insert(c);
  } else {
    e.selection = {c};
    // The contains test is needed because points_near also offers id 0 for the model origin.
    // Linked points are selected but not dragged.
    if (c.is_point() && e.sketch.points.contains(c.id) && !e.sketch.is_linked(c.id))
      e.drag = PointDrag3{.before = e.sketch, .point = c.id, .moved = false};
  }
}

void hover3(Editor3& e, double x, double y) {
  // Cleared first, so a pointer over nothing leaves no old highlight behind.
  e.hover.reset();
  switch (e.tool) {
    case Tool3::Select: {
      const std::vector<Selection> under = e.candidates_at(x, y);
      if (!under.empty()) e.hover = under.front();
      return;
    }
    case Tool3::Trim:
    case Tool3::Extend:
    case Tool3::Split: {
      const std::vector<std::uint64_t> near = e.curves_near(x, y);
      if (!near.empty()) e.hover = Selection::entity(near.front());
      return;
    }
    case Tool3::Fillet: {
      const std::vector<std::uint64_t> near = e.points_near(x, y);
      if (!near.empty()) e.hover = Selection::point(near.front());
      return;
    }
    // The other tools highlight only a sketch point they would snap to; a free position has no id
    // to show.
    default: {
      const std::optional<Target3> at = e.target(x, y);
      if (at)
        if (const auto* p = std::get_if<Target3::Point>(&at->kind)) e.hover = Selection::point(p->id);
      return;
    }
  }
}

// Needs e.drag to be set. The point moves in the plane through its current position, parallel to
// the active plane, not in the active plane itself.
void drag_step3(Editor3& e, double x, double y) {
  PointDrag3& drag = *e.drag;
  const std::optional<Vec3> P = e.sketch.point(drag.point);
  if (!P || !e.view) return;
  const Vec3 n = e.active_plane().normal;
  const auto ray = e.view->ray(x, y);
  if (!ray) return;
  const auto& [o, d] = *ray;
  const double denominator = n.dot(d);
  // A ray nearly parallel to the plane has no usable crossing. Written as a negated test, it turns
  // away NaN too.
  if (!(std::abs(denominator) > DIRECTION_FLOOR)) return;
  // With n = (0, 0, 1), P at height 2, o = (0, 0, 10) and d = (0, 0, -1), t = -8 / -1 = 8, which
  // lands at height 2 again.
  const double t = n.dot(*P - o) / denominator;
  Sketch3 copy = e.sketch;
  Vec3* moved = copy.points.get_mut(drag.point);
  if (moved == nullptr) return;
  *moved = o + t * d;
  const std::array<std::uint64_t, 1> ids{drag.point};
  solver::SolveReport next =
      solve::solve3_moved_with(copy, ids, lent_faces3(e), DRAG3_ITERATIONS, e.report, EDIT3_TOLERANCE);
  // Sketch and report are replaced together or not at all, so a move that cannot be solved leaves
  // the point where it last solved.
  if (!next.solved()) return;
  e.sketch = std::move(copy);
  e.report = std::move(next);
  drag.moved = true;
}

// Collects what the box holds, in point, curve, plane order.
std::vector<Selection> boxed3(const Editor3& e, const BoxSelect3& box) {
  std::vector<Selection> out;
  if (!e.view) return out;
  const View3& view = *e.view;
  const PixelBox3 rect{std::min(box.from.first, box.to.first), std::max(box.from.first, box.to.first),
                       std::min(box.from.second, box.to.second), std::max(box.from.second, box.to.second)};
  // Drawn left to right the box selects what it holds entirely, right to left also what it
  // crosses. From x = 10 to 50 is a window, from 50 to 10 a crossing; equal x counts as a window.
  const bool window = box.to.first >= box.from.first;
  for (const auto& [id, p] : e.sketch.points) {
    const auto at = view.project(p);
    if (at && rect.contains(*at)) out.push_back(Selection::point(id));
  }
  for (const std::uint64_t id : e.sketch.entities.ids) {
    const auto curve = e.sketch.curve(id);
    if (!curve) continue;
    const std::vector<Vec3> flat = curve->flatten(FLATTEN3_MM);
    if (polyline_in_box3(view, flat, rect, window)) out.push_back(Selection::entity(id));
  }
  for (const auto& [id, plane] : e.sketch.planes) {
    const std::vector<Vec3> outline = sketch_plane_outline3(plane);
    if (polyline_in_box3(view, outline, rect, window)) out.push_back(Selection::entity(id));
  }
  return out;
}

// Each gesture is exchanged for nothing before it is handled, so a second release finds none to
// apply.
void release3(Editor3& e) {
  if (const std::optional<BoxSelect3> box = std::exchange(e.box_select, std::nullopt)) {
    if (box->dragged) {
      const std::vector<Selection> found = boxed3(e, *box);
      if (box->mode == 0) e.selection.clear();
      for (const Selection& s : found) {
        if (box->mode == 2)
          toggle3(e.selection, s);
        else
          e.selection.insert(s);
      }
    } else if (box->mode == 0) {
      // A click on empty space clears the selection, but one with shift or command leaves it as it
      // was.
      e.selection.clear();
    }
  }
  // The moved flag is set only by an accepted drag step, so a mere click on a point files no
  // checkpoint. The solve comes first, then the sketch from before the drag is handed to the
  // checkpoint.
  if (std::optional<PointDrag3> drag = std::exchange(e.drag, std::nullopt); drag && drag->moved) {
    e.solve();
    e.checkpoint(std::move(drag->before));
  }
}

}  // namespace

void Editor3::input(InputEvent event) {
  std::visit(
      [&](auto& k) {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, InputEvent::Press>) {
          pointer = std::pair{k.at.x, k.at.y};
          message.reset();
          if (tool == Tool3::Select)
            select_press3(*this, k);
          else
            tool_press3(*this, k.at.x, k.at.y);
        } else if constexpr (std::is_same_v<K, InputEvent::Move>) {
          pointer = std::pair{k.at.x, k.at.y};
          if (drag) {
            drag_step3(*this, k.at.x, k.at.y);
          } else if (box_select) {
            box_select->to = {k.at.x, k.at.y};
            const double dx = k.at.x - box_select->from.first, dy = k.at.y - box_select->from.second;
            // Once set, dragged stays set, so bringing the pointer back to the start does not turn
            // the box into a click.
            if (std::hypot(dx, dy) > BOX_START_PX) box_select->dragged = true;
          } else {
            hover3(*this, k.at.x, k.at.y);
          }
        } else if constexpr (std::is_same_v<K, InputEvent::Release>) {
          release3(*this);
        } else if constexpr (std::is_same_v<K, InputEvent::Abandon>) {
          // An abandoned box changes no selection. An abandoned drag restores the saved sketch and
          // solves again, since the report in place belongs to the moved one.
          box_select.reset();
          if (std::optional<PointDrag3> taken = std::exchange(drag, std::nullopt)) {
            sketch = std::move(taken->before);
            solve();
          }
          start.reset();
        } else if constexpr (std::is_same_v<K, InputEvent::Text>) {
          const std::string text = std::move(k.text);
          // A byte that does not decode is typed as U+FFFD and skipped alone, so the loop moves
          // on: 'a', 0xFF, 'b' gives three characters.
          for (std::size_t at = 0; at < text.size();) {
            const std::optional<base::Utf8Char> c = base::utf8_decode(text, at);
            type_char(c ? c->cp : U'\uFFFD');
            at += c ? c->length : 1;
          }
        } else if constexpr (std::is_same_v<K, InputEvent::Leave>) {
          // A gesture under way keeps the highlight when the pointer leaves the view.
          if (!drag && !box_select) hover.reset();
        } else if constexpr (std::is_same_v<K, InputEvent::Key>) {
          key_press3(*this, k);
        }
      },
      event.kind);
  refresh();
}

}  // namespace ombric_sketch::sketch3d::editor
