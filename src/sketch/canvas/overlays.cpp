// What the canvas draws of its own around the sketch: text outlines, the ghosts of suggested dimensions,
// the curve tools' points, the text ghost, the paste preview, the Split marker and the picked highlight.
#include <algorithm>
#include <cmath>

#include "ombric_core/sketch_mode/session.hpp"
#include "points.hpp"
#include "ombric_sketch/editor.hpp"
#include "tarnel_fe/sketch/paint.hpp"
#include "tarnel_fe/sketch/pointer.hpp"
#include "tarnel_fe/sketch/text.hpp"

namespace tarnel_fe::sketch::draw {

namespace {

namespace vr = viewport::renderer;
namespace sm = ombric_core::sketch_mode;
using ombric_sketch::editor::Tool;

// The halo is drawn beneath the outline along the same line, so a selected text shows (6 - 1.5) /
// 2 = 2.25 of halo on either side of its ink.
constexpr float HALO_WIDTH = 6.0f, OUTLINE_WIDTH = 1.5f, HIGHLIGHT_WIDTH = 6.0f;
constexpr float DOT = 2.5f, RING = 5.5f;
constexpr float GLYPH_RIGHT = 12.0f, GLYPH_UP = 16.0f;
constexpr vr::TypeStyle GLYPH_TEXT = vr::SMALL_MEDIUM;
using points::GHOST_TEXT;

using points::finite;

// to_screen answers relative to the canvas, so the canvas origin is added here to reach the
// painter's coordinates. The result can be non-finite; the disc drawing below tests for that
// before it paints.
V2 screen(const SketchSession& session, const Camera& camera, V2 origin, double x, double y) {
  const auto [sx, sy] = session.to_screen(camera, x, y);
  return {origin[0] + static_cast<float>(sx), origin[1] + static_cast<float>(sy)};
}

// Keeps the order and count of the points and filters nothing, so a non-finite point is passed on
// to the curve call.
std::vector<V2> screen_line(const SketchSession& session, const Camera& camera, V2 origin,
                            const std::vector<sm::PlanePoint>& points) {
  std::vector<V2> out;
  out.reserve(points.size());
  for (const auto& p : points) out.push_back(screen(session, camera, origin, p.x, p.y));
  return out;
}

// The way back from screen(): the origin comes off before the hit test, and the result is empty
// when the session finds no plane point there.
std::optional<sm::PlanePoint> plane_at(const SketchSession& session, const Camera& camera, V2 origin, V2 p) {
  return session.hit(camera, p[0] - origin[0], p[1] - origin[1]);
}

}  // namespace

void text_outlines(Painter& painter, const Camera& camera, V2 origin, SketchSession& session,
                   const viewport::renderer::Palette& palette, std::optional<V2> hover, std::string_view verb) {
  const auto& editor = session.editor;
  const auto& sketch = editor.sketch;
  using E = ombric_sketch::model::Entity;
  // Leaves before the candidate query and the sketch view are asked for, so a sketch without text
  // costs one scan.
  const bool any_text = std::ranges::any_of(sketch.entities.values, [](const E& e) { return e.as<E::Text>() != nullptr; });
  if (!any_text) return;
  const Colours colours = colours_of(palette);
  // The first candidate under the pointer, asked once.
  std::optional<Selection> under;
  // Without a hover, with another tool, or while the Text verb is placing something, `under` stays
  // empty. An empty optional equals no item, so no text takes the hover colour below.
  if (hover && editor.tool == Tool::Select && verb != "Text") {
    const auto candidates = session.candidates_at(camera, (*hover)[0] - origin[0], (*hover)[1] - origin[1]);
    if (!candidates.empty()) under = candidates.front();
  }
  const auto view = editor.sketch_view();
  for (const auto& [id, entity] : sketch.entities) {
    const auto* text = entity.as<E::Text>();
    if (text == nullptr) continue;
    // A text that yields no outlines is skipped entirely, halo included.
    const auto outlines = sm::text_outlines(sketch, id);
    if (outlines.empty()) continue;
    const Selection item = Selection::entity(id);
    const bool selected = std::ranges::find(editor.selection, item) != editor.selection.end();
    // Starts from the colour for a text whose anchor is not defined. An anchor missing from the
    // view's points keeps it as well; a row marked defined is needed to change it.
    vr::Rgba8 colour = colours.state[1];
    const auto row = std::ranges::find(view->points, text->anchor, &ombric_sketch::editor::view::PointView::point);
    if (row != view->points.end() && row->defined) colour = colours.state[0];
    // Hover overrides the defined state, but a selected text keeps its state colour and is told
    // apart by its halo.
    if (!selected && under == item) colour = colours.hover;
    const bool dashed = sketch.construction.contains(id);
    std::vector<V2> line;
    for (const auto& outline : outlines) {
      line = screen_line(session, camera, origin, outline);
      // The halo goes down first so that the ink lies on top. It stays solid even where a
      // construction text's outline is dashed.
      if (selected) curve(painter, line, {HALO_WIDTH, colours.halo}, false);
      curve(painter, line, {OUTLINE_WIDTH, colour}, dashed);
    }
  }
}

// Paints in a fixed order, so later parts cover earlier ones: ghosts, curve points, text, paste,
// Split marker, then the highlight. Sketch geometry is mapped through screen(), while the chips,
// the Split point and the highlight polylines are used as they come, already in the painter's
// coordinates.
void overlays(Painter& painter, const Camera& camera, V2 origin, const SketchSession& session,
              const viewport::renderer::Palette& palette, std::optional<V2> hover, std::string_view verb,
              const Previews& previews) {
  const Colours colours = colours_of(palette);
  const auto& editor = session.editor;
  // The suggested dimensions, lit under the pointer.
  if (!previews.ghosts.empty()) {
    const Mapping mapping(camera, origin, session);
    for (const Ghost& ghost : previews.ghosts) {
      // Where chips overlap, more than one can light up, though a click accepts the first in the
      // list that contains the pointer.
      const bool lit = hover && within(ghost.chip, *hover);
      const vr::Rgba8 ink = lit ? colours.hover : colours.ghost;
      drafting(painter, mapping, ghost.preview.graphic, {1.0f, ink});
      // The chip is filled after the drafting lines and before its text, so the lines cannot run
      // across the words.
      painter.fill_rect(ghost.chip, 4.0f, colours.badge);
      const V2 size = painter.text_size(ghost.text, GHOST_TEXT);
      // Centres the text by halving what the chip leaves over. For a chip from x 100 to 160 and a
      // text 40 wide, (100 + 160 - 40) / 2 = 110, which leaves 10 on both sides.
      painter.text((ghost.chip.x0 + ghost.chip.x1 - size[0]) / 2, (ghost.chip.y0 + ghost.chip.y1 - size[1]) / 2,
                   ghost.text, GHOST_TEXT, ink);
    }
  }
  // The curve tools' points so far, and the rubber line to the pointer's point on the plane.
  if (verb == "Conic" || verb == "Parabola" || verb == "Midpoint line") {
    for (const auto& p : session.curve_clicks) {
      const V2 s = screen(session, camera, origin, p.x, p.y);
      if (finite(s)) painter.disc(s[0], s[1], DOT, colours.state[1]);
    }
    if (!session.curve_clicks.empty() && hover) {
      // The pointer is taken to the plane and back, so the line ends where the plane point is
      // drawn; if the pointer misses the plane there is no line.
      if (const auto at = plane_at(session, camera, origin, *hover)) {
        const auto& last = session.curve_clicks.back();
        const std::array<V2, 2> rubber{screen(session, camera, origin, last.x, last.y),
                                       screen(session, camera, origin, at->x, at->y)};
        curve(painter, rubber, {1.0f, colours.ghost}, false);
      }
    }
  }
  // The text about to be placed, at the pointer.
  if (verb == "Text" && hover) {
    if (const auto at = plane_at(session, camera, origin, *hover)) {
      for (const auto& outline : text::ghost(session.pending_text, at->x, at->y))
        curve(painter, screen_line(session, camera, origin, outline), {OUTLINE_WIDTH, colours.state[1]}, false);
    }
  }
  // The paste under way.
  if (editor.pasting) {
    for (const auto& c : editor.paste_preview()) {
      const auto samples = sm::sample_curve(c);
      if (samples.empty()) continue;
      curve(painter, screen_line(session, camera, origin, samples), {OUTLINE_WIDTH, colours.state[1]}, false);
    }
  }
  // The Split marker.
  if (previews.split.kind != SplitKind::None) {
    const V2 p = previews.split.point;
    painter.ring(p[0], p[1], RING, 1.0f, colours.accent);
    painter.disc(p[0], p[1], DOT, colours.accent);
    // A marker of another kind has an empty glyph and shows as ring and dot alone.
    const std::string_view glyph = previews.split.kind == SplitKind::Midpoint   ? "\u00bd"
                                   : previews.split.kind == SplitKind::Crossing ? "\u00d7"
                                                                                : "";
    if (!glyph.empty()) {
      const V2 size = painter.text_size(glyph, GLYPH_TEXT);
      // Half the text height is taken off so that the glyph's middle sits 16 above the point. For
      // a point at (200, 100) and a glyph 14 high the text starts at (212, 77), with its middle at
      // 84.
      painter.text(p[0] + GLYPH_RIGHT, p[1] - GLYPH_UP - size[1] / 2, glyph, GLYPH_TEXT, colours.ghost);
    }
  }
  // The model edge or other sketch's curve a click would take.
  const std::vector<V2>* lit = previews.other ? &previews.other->polyline
                               : previews.model ? &previews.model->polyline
                                                : nullptr;
  if (lit != nullptr) curve(painter, *lit, {HIGHLIGHT_WIDTH, colours.hover}, false);
}

}  // namespace tarnel_fe::sketch::draw
