// Handle drags of the 3D frame: the value arrow, the Revolve angle chip, holes, placed parts and markup strokes.
#include "tarnel_fe/viewport/drags.hpp"

#include <algorithm>
#include <cmath>

#include "ombric_core/preview.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_core/sketch_mode.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/props/expr.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/asm.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/viewport/asm.hpp"
#include "tarnel_fe/viewport/cap.hpp"
#include "tarnel_fe/viewport/datum.hpp"
#include "tarnel_fe/viewport/frame.hpp"
#include "tarnel_fe/viewport/gpu.hpp"
#include "tarnel_fe/viewport/markup.hpp"
#include "tarnel_fe/viewport/pick.hpp"
#include "tarnel_fe/viewport/renderer.hpp"

namespace tarnel_fe::viewport::drags {
namespace {

namespace ac = state::action;
using ChangePtr = std::shared_ptr<const ombric_core::preview::Change>;

// These names are both the keys looked up in the armed command's values and the fields named in
// SetValue and CommitValue, so the two uses must stay the same.
constexpr std::string_view DEPTH = "Depth";
constexpr std::string_view OFFSET = "Offset";
constexpr std::string_view ANGLE = "Angle";
// A new offset plane starts this far out, in millimetres.
constexpr double STARTING_OFFSET_MM = 20.0;
// The angle chip: its corner from the axis point, its padding and height.
constexpr float CHIP_GAP = 8.0f;
constexpr float CHIP_HEIGHT = 20.0f;
// A stroke counts once a point lies this far from its first; points closer than the step to the last are
// not kept.
constexpr float STROKE_REACH = 4.0f;
constexpr float STROKE_STEP = 2.0f;

// Index of the primary button in the input's pressed and down arrays.
constexpr std::size_t PRIMARY = static_cast<std::size_t>(Button::Primary);

scene::F3 f3(const std::array<double, 3>& v) {
  return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}
std::array<double, 3> d3(const cadkernel::math::Vec3& v) { return {v.x, v.y, v.z}; }

// Gives nothing when no command is armed or the field has no value yet, which lets callers fall
// back to the figure in the preview.
std::optional<double> armed_value(const state::document::Document& doc, std::string_view name) {
  if (!doc.armed) return std::nullopt;
  for (const auto& [field, v] : doc.armed->values)
    if (field == name) return v;
  return std::nullopt;
}

std::optional<nav::Box3f> box_of(const scene::Box& b) {
  return nav::Box3f{{b.min[0], b.min[1], b.min[2]}, {b.max[0], b.max[1], b.max[2]}};
}

// The camera knows only the size of the rect, so calls that take a screen point are also given the
// rect's corner.
ombric_core::camera::Camera core_of(const Frame& f) {
  return gpu::core_camera(f.camera, f.rect.width(), f.rect.height(), box_of(f.content));
}

// Half the box's diagonal: sides of 3, 4 and 12 give 6.5. A box with infinite or NaN bounds counts
// as 0, which still leaves back_ray() the eye distance to step back by.
double radius_of(const scene::Box& b) {
  const double dx = b.max[0] - b.min[0], dy = b.max[1] - b.min[1], dz = b.max[2] - b.min[2];
  const double r = std::sqrt(dx * dx + dy * dy + dz * dz) / 2;
  return std::isfinite(r) ? r : 0.0;
}

// The pointer's ray over the front assembly (its scene's radius), else over the design (the content's).
std::optional<PickRay> pointer_ray(const Frame& f, const std::array<float, 2>& at) {
  double radius = radius_of(f.content);
  if (const auto* engine = state::asm_::asm_(f.app); engine != nullptr && engine->scene && engine->scene->bounds) {
    const auto& b = *engine->scene->bounds;
    const double dx = b.max.x - b.min.x, dy = b.max.y - b.min.y, dz = b.max.z - b.min.z;
    radius = std::sqrt(dx * dx + dy * dy + dz * dz) / 2;
  }
  return back_ray(f.camera, f.rect, at[0], at[1], radius);
}

// The hook is optional, and without it Esc cancels no drag here.
bool esc_now(const Frame& f) { return f.region.esc_taken && f.region.esc_taken(); }

// The Revolve angle chip's place and text: while Revolve is armed with its preview shown and its axis known.
struct ChipSource {
  // Top left corner of the chip on screen, already moved off the axis point by CHIP_GAP.
  std::array<float, 2> at{};
  double angle = 0.0;
};
std::optional<ChipSource> chip_source(const Frame& f) {
  if (!f.doc.armed || f.doc.armed->command != "Revolve" || f.engine == nullptr || !f.engine->shown) return std::nullopt;
  const auto& shown = *f.engine->shown;
  // The preview's result may hold something other than a change, or a null one; either way there
  // is no chip.
  const auto* change = std::get_if<ChangePtr>(&shown.result);
  if (change == nullptr || *change == nullptr) return std::nullopt;
  const auto axis = engine::command::revolve_axis(f.engine->part(), shown.feature.kind);
  if (!axis) return std::nullopt;
  // The axis point nearest the centre of the preview's box.
  cadkernel::math::Vec3 point = axis->origin;
  std::optional<cadkernel::math::BBox> box;
  for (const ombric_core::scene::Scene* piece : {&(*change)->added, &(*change)->removed}) {
    if (const auto b = piece->bbox()) {
      // The first piece that has a box seeds the union, so an empty piece adds no false corner at
      // the origin.
      if (!box) box = *b;
      box->min = {std::min(box->min.x, b->min.x), std::min(box->min.y, b->min.y), std::min(box->min.z, b->min.z)};
      box->max = {std::max(box->max.x, b->max.x), std::max(box->max.y, b->max.y), std::max(box->max.z, b->max.z)};
    }
  }
  if (box) {
    const cadkernel::math::Vec3 centre = (box->min + box->max) * 0.5;
    // Projects the box's centre onto the axis, which holds for a direction of unit length: with
    // the origin at 0 and the axis along z, a centre of (5, 2, 30) gives (0, 0, 30).
    point = axis->origin + axis->direction * axis->direction.dot(centre - axis->origin);
  }
  const auto s = screen_at(f.camera, f.rect, f3(d3(point)));
  if (!std::isfinite(s[0]) || !std::isfinite(s[1])) return std::nullopt;
  // The armed value comes before the feature's own degrees, so the chip follows a value that was
  // set even if the preview still has the older one.
  return ChipSource{{s[0] + CHIP_GAP, s[1] + CHIP_GAP}, armed_value(f.doc, ANGLE).value_or(axis->degrees)};
}

void angle_chip(Frame& f) {
  CanvasInput& in = f.region.input;
  Memory& m = f.view.drags;
  const auto source = chip_source(f);
  if (!source) {
    // Losing the preview, the axis or the command ends the drag with no commit.
    m.angle_dragging = false;
    return;
  }
  const std::string text = angle_text(source->angle);
  const float width = renderer::named_chip_size(f.region.painter, std::nullopt, text)[0];
  const layout::Rect rect{source->at[0], source->at[1], source->at[0] + width, source->at[1] + CHIP_HEIGHT};
  const bool over = in.hovered && in.pointer && (*in.pointer)[0] >= rect.x0 && (*in.pointer)[0] <= rect.x1 &&
                    (*in.pointer)[1] >= rect.y0 && (*in.pointer)[1] <= rect.y1;
  // The angle drag is tracked by its own flag and leaves the gesture at None. It can start only
  // while no other gesture runs, which includes an arrow grabbed earlier in the same frame.
  if (!m.angle_dragging && f.view.gesture == Gesture::None && over && in.pressed[PRIMARY]) {
    m.angle_dragging = true;
    m.angle_before = source->angle;
    m.press = *in.pointer;
    // The press is the chip's: no orbit starts under it.
    in.pressed[PRIMARY] = false;
  }
  if (m.angle_dragging) {
    if (in.pointer && in.down[PRIMARY]) {
      // Counted from the angle at the press, not from the last frame, so rounding doesn't add up
      // over a slow drag.
      const double to = angle_value(m.angle_before, (*in.pointer)[0] - m.press[0], in.mods);
      // A pointer at rest queues nothing, since the rounded result equals the angle already set.
      if (to != source->angle) f.app.queue_action(ac::SetValue{std::string(ANGLE), to});
    }
    if (!in.down[PRIMARY]) {
      // Commits the angle already in effect, along with the one from before the press. Movement
      // that arrives only in the release frame isn't added.
      f.app.queue_action(ac::CommitValue{state::document::Target{state::document::target::Command{std::string(ANGLE)}},
                                         source->angle, std::nullopt, m.angle_before});
      m.angle_dragging = false;
      in.clicked = false;
    }
    f.region.repaint = true;
  }
  if (over || m.angle_dragging) {
    f.view.handle_hot = true;
    f.region.cursor = Cursor::ResizeLeftRight;
  }
  f.shown.chip = Shown::Chip{rect, text, m.angle_dragging};
}

// Runs in two modes. Idle, it asks value_source() for the arrow on each frame and watches for a
// press. Held, it works from what the press stored in Memory, so a preview rebuilt in mid-drag
// can't shift the arrow's base or direction under the pointer.
void value_arrow(Frame& f) {
  CanvasInput& in = f.region.input;
  Memory& m = f.view.drags;
  const bool held = f.view.gesture == Gesture::Value;
  // A command disarmed or changed ends its drag.
  if (held && (!f.doc.armed || f.doc.armed->command != m.command)) {
    f.view.gesture = Gesture::None;
    return;
  }
  std::optional<ValueSource> source;
  if (!held) {
    source = value_source(f.app, f.content);
    if (!source) return;
  }
  // If the armed command has no value for the field while held, the value from the press stands.
  const double current = held ? armed_value(f.doc, m.name).value_or(f.view.gesture_value) : source->value;
  // While dragged, the base is the press's moved by the change of the value.
  std::array<double, 3> base = held ? m.base : source->base;
  const std::array<double, 3> dir = held ? m.dir : source->dir;
  if (held) {
    const double moved = current - f.view.gesture_value;
    // With 10 at the press and 14 now, the base moves 4 times dir. It starts from the stored base
    // on each frame, so the shift isn't applied twice.
    for (std::size_t k = 0; k < 3; ++k) base[k] += dir[k] * moved;
  }
  const std::string name = held ? m.name : source->name;
  std::string value = props::expr::with_unit(props::expr::Kind::Length, current);
  const float chip_width = renderer::named_chip_size(f.region.painter, std::nullopt, value)[0];
  const auto arrow = handle_arrow(f.camera, f.rect, f3(base), f3(dir), chip_width);
  const bool over = arrow && in.hovered && in.pointer && (*in.pointer)[0] >= arrow->box.x0 &&
                    (*in.pointer)[0] <= arrow->box.x1 && (*in.pointer)[1] >= arrow->box.y0 &&
                    (*in.pointer)[1] <= arrow->box.y1;
  // Everything the drag needs later is copied here, since source isn't filled on held frames.
  if (!held && over && f.view.gesture == Gesture::None && in.pressed[PRIMARY]) {
    f.view.gesture = Gesture::Value;
    f.view.gesture_value = current;
    m.command = f.doc.armed->command;
    m.name = name;
    m.base = source->base;
    m.dir = source->dir;
    m.ruler = source->ruler;
    m.press = *in.pointer;
  }
  // Read again rather than taken from held, because a press accepted just above makes this frame
  // part of the drag.
  const bool dragging = f.view.gesture == Gesture::Value;
  if (dragging) {
    const bool down = in.down[PRIMARY];
    // When no arrow can be placed, the value rests for that frame, but the release below is still
    // handled.
    if (in.pointer && down && arrow) {
      const std::array<float, 2> drag{(*in.pointer)[0] - m.press[0], (*in.pointer)[1] - m.press[1]};
      // Measured at the base from the press, not the moved one, so the scale doesn't drift as the
      // value grows under an unchanged camera.
      const float unit = unit_on_screen(f.camera, f.rect, m.base, m.dir);
      // The step used with Alt alone is also the lowest value a drag can reach.
      const double least = props::expr::step(props::expr::Kind::Length, false, true);
      const double step = props::expr::step(props::expr::Kind::Length, in.mods.shift, in.mods.alt);
      const double to = arrow_value(f.view.gesture_value, drag, arrow->dir, unit, step, least);
      if (to != current) f.app.queue_action(ac::SetValue{m.name, to});
    }
    if (!down) {
      // The last value in effect is committed with the value from before the press, so the whole
      // drag is one change.
      f.app.queue_action(ac::CommitValue{state::document::Target{state::document::target::Command{m.name}}, current,
                                         std::nullopt, f.view.gesture_value});
      f.view.gesture = Gesture::None;
      // The release is no click on what lies under the arrow.
      in.clicked = false;
    }
    f.region.repaint = true;
  }
  if (over || dragging) {
    f.view.handle_hot = true;
    f.region.repaint = true;
    f.region.cursor = Cursor::Grab;
  }
  // This comes after the drag handling, so a drag can end on a frame where the arrow has no place
  // on screen.
  if (!arrow) return;
  Shown::Arrow shown{*arrow, name, std::move(value), over || dragging, dragging, {}, f3(dir), current};
  // The ruler stands on the base the press saw while the arrow is held.
  shown.ruler = held ? m.ruler : source->ruler;
  f.shown.arrow = std::move(shown);
}

// A markup stroke: a primary press without ⌥ starts it, dragged frames add points 2 points apart, the release
// lays its outline on the model when it reached 4 points from its start.
void stroke(Frame& f) {
  CanvasInput& in = f.region.input;
  const auto tool = f.doc.markup.tool;
  const bool possible = tool && f.picking && !f.sketching && !f.app.sketches.three_of(f.doc.id);
  // Losing one of these conditions in mid-stroke, such as the tool being put away, throws the
  // points away and lays no mark.
  if (f.view.gesture == Gesture::Markup && !possible) {
    f.view.gesture = Gesture::None;
    f.view.stroke.clear();
  }
  if (!possible) return;
  // A cursor already chosen in this frame is left as it is.
  if (in.hovered && !f.region.cursor) f.region.cursor = Cursor::Crosshair;
  if (f.view.gesture == Gesture::None && in.hovered && in.pressed[PRIMARY] && in.pointer && !in.mods.alt) {
    f.view.gesture = Gesture::Markup;
    // The stroke holds at least this one point for as long as the gesture is Markup, which the
    // back() and front() calls below rely on.
    f.view.stroke.assign(1, *in.pointer);
    f.region.repaint = true;
    return;
  }
  if (f.view.gesture != Gesture::Markup) return;
  if (in.pointer) {
    const auto& last = f.view.stroke.back();
    // Distance is taken from the last kept point, so slow movement adds up: from 0, a pointer at
    // 1.5 is passed over and one at 2.5 is kept.
    if (std::hypot((*in.pointer)[0] - last[0], (*in.pointer)[1] - last[1]) >= STROKE_STEP)
      f.view.stroke.push_back(*in.pointer);
  }
  f.region.repaint = true;
  if (in.down[PRIMARY]) return;
  const auto& first = f.view.stroke.front();
  // Tests all the points and not just the last, so a loop that closes on its start still counts.
  const bool reached = std::ranges::any_of(f.view.stroke, [&](const markup::Point& p) {
    return std::hypot(p[0] - first[0], p[1] - first[1]) >= STROKE_REACH;
  });
  if (reached) {
    const std::vector<markup::Point> outline = markup::outline(*tool, f.view.stroke);
    const auto cam = core_of(f);
    // The camera's target stands in when neither lookup below finds a place.
    cadkernel::math::Vec3 anchor = cam.target;
    if (!outline.empty()) {
      // The outline's centroid, the arrow's tip, lifted to the surface there, else to the pivot under it.
      markup::Point at = outline.back();
      if (*tool != state::markup::MarkTool::Arrow) {
        // This is the mean of the outline's points, summed in double and narrowed at the end.
        double x = 0, y = 0;
        for (const auto& p : outline) x += p[0], y += p[1];
        at = {static_cast<float>(x / outline.size()), static_cast<float>(y / outline.size())};
      }
      std::optional<cadkernel::math::Vec3> lifted;
      if (f.gpu_scene && f.core != nullptr)
        lifted = gpu::surface_at(*f.core, cam, {f.rect.x0, f.rect.y0}, {at[0], at[1]});
      if (!lifted && f.view.scene) {
        const scene::F3 p = pick::pivot(*f.view.scene, f.camera, f.rect, std::nullopt, at[0], at[1]);
        lifted = cadkernel::math::Vec3{p[0], p[1], p[2]};
      }
      if (lifted) anchor = *lifted;
    }
    auto points = markup::on_model(cam, f.rect, outline, {anchor.x, anchor.y, anchor.z});
    // An outline that gives no points on the model queues no mark.
    if (!points.empty()) f.app.queue_action(ac::Terminal{state::terminal::Mark{std::move(points), *tool}});
  }
  f.view.gesture = Gesture::None;
  f.view.stroke.clear();
  // Cleared for a short stroke too, so a plain click with the tool in hand doesn't go on as a
  // click.
  in.clicked = false;
}

// A primary press on a hole of the armed Hole command.
void hole_press(Frame& f) {
  CanvasInput& in = f.region.input;
  if (f.view.gesture != Gesture::None || !f.picking || !in.hovered || !in.pressed[PRIMARY] || !in.pointer) return;
  if (!f.doc.armed || f.doc.armed->command != "Hole" || f.doc.armed->centres.empty()) return;
  const HoleUnder hole = hole_under(f.app, core_of(f), {f.rect.x0, f.rect.y0}, {(*in.pointer)[0], (*in.pointer)[1]});
  if (!hole.found) return;
  f.view.gesture = Gesture::Hole;
  f.view.drags.hole = hole.index;
  f.view.drags.press = *in.pointer;
  // Starting sent at the press position keeps hole_drags() from sending a move until the pointer
  // leaves it.
  f.view.drags.sent = *in.pointer;
  f.region.repaint = true;
}

// A placed part: a plain primary press on one holds it; the drag starts in the engine once the pointer moves,
// so that a click on a part that can't move only picks it.
void part_press_and_drag(Frame& f) {
  CanvasInput& in = f.region.input;
  Memory& m = f.view.drags;
  if (f.view.gesture == Gesture::Placed) {
    const auto* engine = state::asm_::asm_(f.app);
    if (engine == nullptr) {
      // With the assembly gone there is no engine to tell, so the hold ends without a Drop.
      f.view.gesture = Gesture::None;
      return;
    }
    const bool down = in.down[PRIMARY];
    // Compared with the last position sent, so a resting pointer queues nothing.
    const bool moved = in.pointer && (!m.sent || *in.pointer != *m.sent);
    if (down && moved) {
      if (!m.part_started) {
        // The start carries the part, grab point and facing from the press, although the pointer
        // has moved since.
        f.app.queue_action(ac::PartDrag{ac::PartDragStep{ac::PartDragStep::Start{m.part, m.grab, m.facing}}});
        m.part_started = true;
      }
      // The start lands at the frame's end: its first move goes with it; later ones while the engine drags.
      if (const auto ray = pointer_ray(f, *in.pointer); ray && (engine->dragging || m.sent == m.press)) {
        f.app.queue_action(ac::PartDrag{ac::PartDragStep{ac::PartDragStep::To{ray->origin, ray->dir}}});
        // sent advances only when a To is queued. If the engine doesn't take up the drag, one To
        // goes out with the start and then no more, as sent no longer equals press.
        m.sent = *in.pointer;
      }
    }
    if (!down) {
      // A hold that never started leaves the click in place, so it can still pick the part.
      if (m.part_started) {
        f.app.queue_action(ac::PartDrag{ac::PartDragStep{ac::PartDragStep::Drop{}}});
        // A drag is no click.
        in.clicked = false;
      }
      f.view.gesture = Gesture::None;
    }
    f.region.repaint = true;
    return;
  }
  if (f.view.gesture != Gesture::None || !f.picking || !in.hovered || !in.pressed[PRIMARY] || !in.pointer) return;
  const auto& mods = in.mods;
  // A press with a modifier is left for other uses.
  if (mods.alt || mods.ctrl || mods.shift || mods.cmd || mods.command) return;
  // Parts aren't held while a command is armed or an overlay is open.
  if (f.doc.armed || f.app.overlay_open() || !f.view.scene) return;
  const auto view = asm_on(f.app, *f.view.scene, f.camera, f.rect);
  if (!view || !view->scene) return;
  const auto hit =
      asm_::part_under(*view->scene, view->camera, {f.rect.x0, f.rect.y0}, {(*in.pointer)[0], (*in.pointer)[1]});
  if (!hit || hit->first.empty()) return;
  // The ray gives the facing sent with the start, so without one the part isn't held.
  const auto ray = pointer_ray(f, *in.pointer);
  if (!ray) return;
  f.view.gesture = Gesture::Placed;
  m.part = hit->first.front();
  m.grab = d3(hit->second);
  m.facing = ray->dir;
  m.part_started = false;
  m.press = *in.pointer;
  m.sent = *in.pointer;
  f.region.repaint = true;
}

}  // namespace

// There are two sources: a preview with an arrow of its own gives Depth, and a Plane command
// previewing a datum gives Offset. Anything else gives no handle.
std::optional<ValueSource> value_source(const state::AppState& app, const scene::Box& content) {
  const auto* doc = app.front_doc();
  const auto* engine = state::design::design(app);
  if (doc == nullptr || engine == nullptr || !doc->armed || !engine->shown) return std::nullopt;
  const auto& shown = *engine->shown;
  const auto* change = std::get_if<ChangePtr>(&shown.result);
  if (const auto arrow = shown.arrow(engine->part())) {
    ValueSource s;
    s.base = d3(arrow->at);
    s.dir = d3(arrow->direction);
    // Both ends of a two-sided extrude are drawn: the arrow stands on the far cap.
    const auto* extrude = shown.feature.kind.as<ombric_part::feature::FeatureKind::ExtrudeEnds>();
    if (extrude != nullptr && (extrude->backward || extrude->symmetric) && change != nullptr && *change != nullptr) {
      // If no far cap is found, the arrow keeps its own base.
      if (const auto cap = cap::far_cap((*change)->added, (*change)->removed, arrow->direction)) s.base = d3(*cap);
    }
    s.name = std::string(DEPTH);
    // The armed value comes first; the preview's length serves until one is set.
    s.value = armed_value(*doc, DEPTH).value_or(arrow->length);
    for (const auto& c : shown.base(engine->part())) s.ruler.push_back(f3(d3(c)));
    return s;
  }
  // The armed command, the change and the previewed feature must all agree on a plane.
  if (doc->armed->command != "Plane" || change == nullptr || *change == nullptr || !(*change)->plane ||
      shown.feature.kind.as<ombric_part::feature::FeatureKind::Datum>() == nullptr) {
    return std::nullopt;
  }
  const auto& plane = *(*change)->plane;
  const double n = std::sqrt(plane.z.dot(plane.z));
  // The normal need not have unit length, but one of zero, NaN or infinite length gives no
  // direction to drag along.
  if (!(n > 0.0) || !std::isfinite(n)) return std::nullopt;
  ValueSource s;
  const datum::ModelBox box{content.min[0], content.min[1], content.min[2],
                            content.max[0], content.max[1], content.max[2]};
  // The base is the mean of the patch's four corners, hence the quarter of each.
  for (const auto& c : datum::patch(plane, box))
    for (std::size_t k = 0; k < 3; ++k) s.base[k] += c[k] / 4.0;
  // Scaled to unit length so that a value can be stepped off along it: for a plane facing z, a
  // base at z 50 and a value of 20 put the ruler's start at z 30.
  s.dir = {plane.z.x / n, plane.z.y / n, plane.z.z / n};
  s.name = std::string(OFFSET);
  s.value =
      armed_value(*doc, OFFSET)
          .value_or(ombric_core::sketch_mode::starting_length_in(ombric_core::sketch_mode::LENGTH, STARTING_OFFSET_MM));
  // The offset is ruled from the plane it is offset from.
  s.ruler.push_back(f3({s.base[0] - s.dir[0] * s.value, s.base[1] - s.dir[1] * s.value, s.base[2] - s.dir[2] * s.value}));
  return s;
}

double arrow_value(double before, std::array<float, 2> drag, std::array<float, 2> dir, float unit, double step,
                   double least) {
  // When the arrow points nearly at the viewer, a unit covers almost nothing on screen and a small
  // drag would become a huge change, so the value stays put. The negated test also catches NaN.
  if (!(unit >= LEAST_FOLLOWED_UNIT)) return before;
  const double v = dragged_value(before, drag, dir, unit, step);
  if (!std::isfinite(v)) return before;
  // Dragging back past the start stops at least: with 0.1 as least, a result of -2 becomes 0.1.
  return std::max(v, least);
}

// One point of sideways movement is one degree, rounded to the step. From 90, a drag of 12.4 gives
// 102, with Shift 105 and with Alt 102.4. Shift wins when both are held, and the limits apply
// after rounding.
double angle_value(double before, float dx, const keys::Mods& mods) {
  const double step = mods.shift ? 15.0 : mods.alt ? 0.1 : 1.0;
  const double v = before + static_cast<double>(dx);
  if (!std::isfinite(v)) return before;
  return std::clamp(std::round(v / step) * step, LEAST_ANGLE, MOST_ANGLE);
}

std::optional<PickRay> back_ray(const nav::Camera& camera, const layout::Rect& rect, float x, float y, double radius) {
  const nav::Ray r = camera.ray(x - rect.x0, y - rect.y0, rect.width(), rect.height(), 0.0f);
  // Moves the start back along the ray, so that geometry beside or behind the eye still lies ahead
  // of it. An eye distance of 100 and a radius of 25 step back 200.
  const double back = static_cast<double>(camera.eye_distance()) + 4 * radius;
  const std::array<double, 3> dir{r.dir.x, r.dir.y, r.dir.z};
  const std::array<double, 3> origin{r.origin.x - dir[0] * back, r.origin.y - dir[1] * back,
                                     r.origin.z - dir[2] * back};
  // Callers get no ray instead of a broken one. Those that track the last sent position don't
  // advance it then, so the same position is tried again on the next frame.
  for (std::size_t k = 0; k < 3; ++k)
    if (!std::isfinite(origin[k]) || !std::isfinite(dir[k])) return std::nullopt;
  return PickRay{origin, dir};
}

// Esc puts a running drag back to how it stood at the press. Values return through SetValue with
// no CommitValue, and a box just ends.
void escape(Frame& f) {
  const Gesture g = f.view.gesture;
  // A markup stroke isn't in this list, so it neither claims Esc nor ends by it here.
  const bool active = g == Gesture::Value || g == Gesture::Box || g == Gesture::Hole || g == Gesture::Placed ||
                      f.view.drags.angle_dragging;
  if (!active) return;
  if (esc_now(f)) {
    Memory& m = f.view.drags;
    switch (g) {
      case Gesture::Value:
        f.app.queue_action(ac::SetValue{m.name, f.view.gesture_value});
        break;
      case Gesture::Hole:
        f.app.queue_action(ac::PutHoleBack{});
        break;
      case Gesture::Placed:
        // Before the pointer has moved no start was queued, so there is nothing to cancel.
        if (m.part_started) f.app.queue_action(ac::PartDrag{ac::PartDragStep{ac::PartDragStep::Cancel{}}});
        break;
      default:
        break;
    }
    // Kept outside the switch because the angle drag has its own flag and no gesture.
    if (m.angle_dragging) f.app.queue_action(ac::SetValue{std::string(ANGLE), m.angle_before});
    m.angle_dragging = false;
    // With the gesture gone, the later release of the button commits and drops nothing.
    f.view.gesture = Gesture::None;
    f.region.repaint = true;
    return;
  }
  // Claimed on each frame of a drag that saw no Esc, so the key is asked for before it is pressed.
  if (f.region.claim_esc) f.region.claim_esc();
}

// A press on a dimension chip drawn last frame, and every frame of its scrub, is the chip's: no orbit, box or
// pick starts under it and its release is no click.
void dimension_chips(Frame& f) {
  CanvasInput& in = f.region.input;
  const bool over = in.pointer && std::ranges::any_of(f.view.dim_chips, [&](const layout::Rect& r) {
    return (*in.pointer)[0] >= r.x0 && (*in.pointer)[0] <= r.x1 && (*in.pointer)[1] >= r.y0 && (*in.pointer)[1] <= r.y1;
  });
  // A gesture already running keeps its input, so a drag that crosses a chip isn't cut off from
  // its release.
  if (f.view.gesture != Gesture::None || !(over || f.view.dims.field.scrub)) return;
  in.pressed[PRIMARY] = false;
  in.clicked = false;
}

// The order settles overlaps. A press on the arrow sets the gesture, which makes the other two
// stand back; a press on the angle chip is cleared before the dimension chips are tested.
void value_handles(Frame& f) {
  value_arrow(f);
  angle_chip(f);
  dimension_chips(f);
}

// Each of these starts only while the gesture is None, so the first to take a press keeps the
// others from it: stroke, then hole, then part.
void strokes_and_presses(Frame& f) {
  stroke(f);
  hole_press(f);
  part_press_and_drag(f);
}

void hole_drags(Frame& f) {
  if (f.view.gesture != Gesture::Hole) return;
  CanvasInput& in = f.region.input;
  Memory& m = f.view.drags;
  const auto& armed = f.doc.armed;
  // The armed command can change during the drag, so the stored index is tested against the
  // current centres on each frame before it is used. A mismatch ends the drag without a drop.
  if (!armed || armed->command != "Hole" || m.hole >= armed->centres.size()) {
    f.view.gesture = Gesture::None;
    return;
  }
  if (in.down[PRIMARY] && in.pointer && (!m.sent || *in.pointer != *m.sent)) {
    if (const auto ray = pointer_ray(f, *in.pointer)) {
      f.app.queue_action(ac::MoveHole{m.hole, ray->origin, ray->dir});
      m.sent = *in.pointer;
    }
  }
  if (!in.down[PRIMARY]) {
    // Queued even if the hole never moved, so each press that took a hole and is released normally
    // ends with a drop.
    f.app.queue_action(ac::DropHole{});
    f.view.gesture = Gesture::None;
    in.clicked = false;
  }
  f.region.repaint = true;
}

}  // namespace tarnel_fe::viewport::drags
