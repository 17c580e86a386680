// The canvas's tool previews and cues, painted after the sketch: what trim, extend, a corner, stretch,
// move, offset, a dimension or the drawing gesture would do at the pointer, the snap cue, the typed
// values, the clipboard or block being placed, and reference picture outlines. Each preview works on its
// own copy of the sketch; a preview whose operation refuses paints nothing.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "ombric_sketch/corner.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/editor/pictures.hpp"
#include "ombric_sketch/editor/view.hpp"
#include "ombric_sketch/offset.hpp"
#include "ombric_sketch/transform.hpp"

namespace ombric_sketch::editor {

namespace {

using model::Sketch;
using model::Vec2;

// Appends paints to one shared list in numbered steps, each with its own condition on the tool,
// gesture or editor state, so several can show at once. Steps that show an operation's outcome run
// that operation on a scratch sketch, then hand the result and the ids to draw to a local helper.
// The helper paints through a throwaway editor given this view's scale and origin, so the live
// sketch and selection stay untouched. layers.model() or layers.screen() is called before the
// paints it applies to, so a step that switches must switch back before it draws geometry again.
constexpr Colour PREVIEW_GHOST{0.34, 0.85, 0.7, 1.0};
constexpr Colour PREVIEW_OUTLINE{0.48, 0.55, 0.64, 1.0};
constexpr Colour PREVIEW_MISSING{1.0, 0.52, 0.39, 1.0};
// Reach of the corner pick in screen pixels. Dividing it by scale gives model units: at a scale of
// 3 it is 3 units, so it covers the same distance on screen at every zoom.
constexpr double PREVIEW_CORNER_PX = 9.0;

// The glyph the snap cue shows beside the ring; none for the grid and a free position.
std::string_view preview_glyph(const Anchor& a) {
  // The two alignments are separate optional reference points, so both, one or neither may be set;
  // with neither, the glyph is empty and the cue shows the ring alone.
  if (const auto* al = std::get_if<Anchor::Aligned>(&a.kind)) {
    if (al->horizontal && al->vertical) return "┼";
    return al->horizontal ? "H" : al->vertical ? "V" : "";
  }
  if (std::holds_alternative<Anchor::Origin>(a.kind) || std::holds_alternative<Anchor::Point>(a.kind)) return "●";
  if (std::holds_alternative<Anchor::Center>(a.kind)) return "◎";
  if (std::holds_alternative<Anchor::Midpoint>(a.kind)) return "½";
  if (std::holds_alternative<Anchor::OnCurve>(a.kind) || std::holds_alternative<Anchor::HostCurve>(a.kind)) return "∈";
  if (std::holds_alternative<Anchor::Intersection>(a.kind)) return "×";
  if (std::holds_alternative<Anchor::HostPoint>(a.kind)) return "◆";
  return "";
}

}  // namespace

void Editor::paint_previews(Layers& layers) const {
  std::vector<Paint>& paints = layers.paints;
  const Style& st = style;
  // Steps that need a pointer resting over the canvas test this. The power trim trail, stretch,
  // move and the drawing gesture don't, so they keep painting while the pointer is outside.
  const bool live = !drag && !pointer_away && in_canvas(pointer.x, pointer.y);
  const Vec2 at = to_model(pointer);
  // Result entities painted through a scratch editor holding the result sketch and this view.
  const auto paint_result = [&](Sketch result, const std::vector<std::uint64_t>& ids, const Colour& colour,
                                double width) {
    // Takes the sketch by value, and callers move their copy in, so they must not read that copy
    // afterwards. Ids the result doesn't hold are skipped.
    Editor scratch = Editor::new_();
    scratch.sketch = std::move(result);
    scratch.scale = scale;
    scratch.origin = origin;
    for (const std::uint64_t id : ids)
      if (const model::Entity* e = scratch.sketch.entities.get(id)) scratch.paint_entity(paints, *e, colour, width);
  };

  // 1. Trim and extend, or the power trim's trail.
  if (power_trim) {
    layers.model();
    // Starts at the second point, so n points give n - 1 segments and a trail of one point or none
    // paints nothing.
    for (std::size_t k = 1; k < power_trim->trail.size(); ++k) {
      paints.push_back(Paint::Line{st.removal_colour, to_screen(power_trim->trail[k - 1]), to_screen(power_trim->trail[k]),
                                   st.preview_width});
    }
  } else if ((tool == Tool::Trim || tool == Tool::Extend) && live) {
    if (const std::optional<std::uint64_t> curve = curve_at(pointer.x, pointer.y)) {
      Sketch work = sketch;
      if (auto done = trim_or_extend(tool, work, *curve, at)) {
        layers.model();
        // The whole original curve goes in first, taken from the live sketch, and the resulting
        // pieces follow at the same width. Drawn in list order, they cover what stays, and only
        // the part that disappears keeps the removal colour.
        paint_entity(paints, sketch.entities[*curve], st.removal_colour, st.selected_width);
        paint_result(std::move(work), done->entities, st.preview_colour, st.selected_width);
        // layers.screen() is given the model point the label belongs to, while the text itself is
        // positioned in pixels, here 12 right of and 12 below the pointer.
        layers.screen(at.x, at.y);
        text(paints,
             fmt::format("Click to {} · {} constraints removed", tool == Tool::Trim ? "trim" : "extend",
                         done->removed.size()),
             pointer.x + 12.0, pointer.y + 12.0);
      }
    }
  }

  // 2. The corner a fillet or chamfer would make.
  if ((tool == Tool::Fillet || tool == Tool::Chamfer) && live) {
    Sketch work = sketch;
    if (const auto corner = work.corner_near(at.x, at.y, PREVIEW_CORNER_PX / scale)) {
      // Equal distance is the starting choice, and stays for any chamfer_type other than 1 or 2. A
      // fillet ignores these sizes and uses corner_size alone.
      corner::ChamferSizes sizes{corner::ChamferSizes::EqualDistance{corner_size}};
      if (chamfer_type == 1) sizes.kind = corner::ChamferSizes::DistanceDistance{corner_size, chamfer_second};
      if (chamfer_type == 2) {
        // The angle is kept in degrees and passed in radians: 45 becomes about 0.785.
        sizes.kind = corner::ChamferSizes::AngleDistance{corner_size, chamfer_angle * std::numbers::pi / 180.0};
      }
      auto made = tool == Tool::Fillet ? work.fillet(corner->first, corner->second, corner_size)
                                       : work.chamfer_by(corner->first, corner->second, sizes);
      if (made) {
        layers.model();
        paint_result(std::move(work), {made->entity}, st.preview_colour, st.preview_width);
      }
    }
  }

  // 3. Stretch and move from the gesture's first point to the pointer's anchor.
  if (!clicks.empty() && (tool == Tool::Stretch || tool == Tool::Move)) {
    // Measured from the first click to the snapped pointer position, not the raw one: a first
    // click at (2, 1) and an anchor at (5, 3) give (3, 2).
    const Vec2 delta = anchor(pointer.x, pointer.y).at - clicks.front().at;
    Sketch work = sketch;
    if (tool == Tool::Stretch) {
      if (work.stretch(stretch_points(), delta.x, delta.y)) {
        layers.model();
        std::vector<std::uint64_t> changed;
        // The stretched entities are found by comparison: an entity is painted if it is new or its
        // curve differs from the live sketch. One that has no curve in either sketch compares
        // equal and is left out.
        for (const std::uint64_t id : work.entities.ids) {
          if (!sketch.entities.contains(id) || work.curve(id) != sketch.curve(id)) changed.push_back(id);
        }
        paint_result(std::move(work), changed, st.preview_colour, st.preview_width);
      }
    } else {
      transform::Transform2 by;
      by.translation = delta;
      // The move is previewed as a translated copy, so the ids returned are those of the copies
      // and the originals are not repainted here.
      if (auto moved = work.copy_transformed(selected_entities(selection), by)) {
        layers.model();
        paint_result(std::move(work), moved->entities, st.preview_colour, st.preview_width);
      }
    }
  }

  // 4. Offset of the selection to the pointer's side.
  if (tool == Tool::Offset && live) {
    const std::vector<std::uint64_t> chosen = selected_entities(selection);
    if (!chosen.empty() && !offset_repick(pointer.x, pointer.y)) {
      if (const std::optional<double> d = offset_distance(chosen, pointer.x, pointer.y)) {
        Sketch work = sketch;
        if (auto made = work.offset_by(chosen, false, *d, at)) {
          layers.model();
          paint_result(std::move(work), made->entities, st.preview_colour, st.preview_width);
          layers.screen(at.x, at.y);
          text(paints, fmt::format("Offset {} · click to place", value::length_text(*d, dimension_unit)),
               pointer.x + 12.0, pointer.y + 12.0);
        }
      }
    }
  }

  // 5. The dimension Smart Dimension or the open value entry would place.
  if (std::optional<view::DimensionPreview> preview = dimension_preview()) {
    const std::string name(preview->constraint.name());
    paint_graphic(layers, std::move(preview->graphic), st.dimension_colour);
    // The graphic also shows during a drag; only the click hint is held back then.
    if (!drag) {
      layers.screen(at.x, at.y);
      paints.push_back(Paint::Text{fmt::format("{} · click to place", name), pointer + Vec2{12.0, 12.0}, 12.0,
                                   st.dimension_colour});
    }
  }

  // 6. The drawing gesture: helper lines under the shape.
  if (!clicks.empty()) {
    layers.model();
    const auto [curves, guides] = gesture_curves();
    for (const profile::Curve2& g : guides) paint_curve(paints, g, st.handle_colour, 1.0);
    for (const profile::Curve2& c : curves) paint_curve(paints, c, st.preview_colour, st.preview_width);
  }

  // 7. Where the pointer snaps.
  if (const std::optional<Anchor> snapped = snap(); snapped && !hide_snap_cues) {
    layers.model();
    const Vec2 s = to_screen(snapped->at);
    if (const auto* al = std::get_if<Anchor::Aligned>(&snapped->kind)) {
      // One thin helper line for each alignment that is set, from its reference point to the
      // snapped position.
      for (const std::optional<Vec2>& r : {al->horizontal, al->vertical})
        if (r) paints.push_back(Paint::Line{st.handle_colour, to_screen(*r), s, 1.0});
    }
    paints.push_back(Paint::Circle{s, 6.0, st.snap_colour, 1.0, false});
    const std::string_view glyph = preview_glyph(*snapped);
    if (panels && !glyph.empty()) {
      layers.screen(snapped->at.x, snapped->at.y);
      paints.push_back(Paint::Text{std::string(glyph), s + Vec2{8.0, 2.0}, 10.0, st.snap_colour});
    }
  }

  // 8. The values typed for the drawing tool.
  if (panels) {
    if (const std::optional<draw_input::DrawInput> input = draw_input()) {
      std::string label;
      for (std::size_t k = 0; k < input->entries.size(); ++k) {
        const draw_input::DrawEntry& entry = input->entries[k];
        const bool active = k == input->active;
        std::string field = std::string(draw_input::label(entry.kind)) + (entry.locked ? "=" : " ");
        // The active entry shows the raw typed text with a caret once there is some, otherwise its
        // formatted value. With a label of Length, a locked active entry holding "25" reads
        // "[Length=25▏]", and an unlocked inactive 12.5 mm reads "Length 12.50 mm".
        field += active && !input->text.empty() ? input->text + "▏"
                                                : fmt::format("{:.2f} {}", entry.value, entry.unit);
        if (active) field = "[" + field + "]";
        if (!label.empty()) label += "  ";
        label += field;
      }
      const Vec2 target = draw_target(pointer.x, pointer.y).at;
      layers.screen(target.x, target.y);
      paints.push_back(Paint::Text{std::move(label), to_screen(target) + Vec2{12.0, 14.0}, 10.0, PREVIEW_GHOST});
    }
  }

  // 9. The clipboard being pasted, centred on the pointer's anchor.
  if (clipboard && pasting && !clipboard->points.empty()) {
    Vec2 lo = clipboard->points.values.front();
    Vec2 hi = lo;
    for (const Vec2& p : clipboard->points.values) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    // Moves the centre of the points' bounding box onto the anchor: a box from (0, 0) to (10, 4)
    // has its centre at (5, 2), so an anchor at (20, 20) gives an offset of (15, 18).
    const Vec2 offset = anchor(pointer.x, pointer.y).at - (lo + hi) * 0.5;
    Sketch ghost;
    if (auto pasted = ghost.paste(*clipboard, offset.x, offset.y)) {
      layers.model();
      paint_result(std::move(ghost), pasted->entities, PREVIEW_GHOST, 1.5);
    }
  }

  // 10. The block being inserted.
  if (block_insert) {
    const Vec2 target = anchor(pointer.x, pointer.y).at;
    if (std::optional<Sketch> ghost = sketch.block_ghost(*block_insert, target.x, target.y)) {
      layers.model();
      // Copied before the sketch is moved away; a reference into the ghost would point at a list
      // already emptied by the move.
      const std::vector<std::uint64_t> ids = ghost->entities.ids;
      paint_result(std::move(*ghost), ids, PREVIEW_GHOST, 1.5);
    }
  }

  // 11. Reference pictures: dashed outlines, crossed out when the image is missing.
  for (const pictures::PictureView& picture : pictures()) {
    // Set again for each picture, because a missing one leaves the layer switched to screen for
    // its label.
    layers.model();
    const auto& c = picture.corners;
    for (std::size_t k = 0; k < 4; ++k) {
      // The modulo closes the outline from corner 3 back to corner 0. The cross below relies on
      // the corners running round the picture, so that 0–2 and 1–3 are its diagonals.
      paint_construction(paints, Paint::Line{PREVIEW_OUTLINE, to_screen(c[k]), to_screen(c[(k + 1) % 4]), 1.0});
    }
    if (!picture.missing) continue;
    paint_construction(paints, Paint::Line{PREVIEW_MISSING, to_screen(c[0]), to_screen(c[2]), 1.0});
    paint_construction(paints, Paint::Line{PREVIEW_MISSING, to_screen(c[1]), to_screen(c[3]), 1.0});
    layers.screen(c[3].x, c[3].y);
    paints.push_back(Paint::Text{"Missing picture: " + picture.asset, to_screen(c[3]) + Vec2{4.0, 4.0}, 10.0,
                                 PREVIEW_MISSING});
  }
}

}  // namespace ombric_sketch::editor
