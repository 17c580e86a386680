// The drawing sheet painted in the manner of an engineering drawing.
#include "tarnel_fe/viewport/sheet.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>

#include "ombric_core/selection/item.hpp"
#include "ombric_core/selection/readout.hpp"
#include "tarnel_fe/state/document.hpp"

namespace tarnel_fe::viewport::sheet {
namespace {

using renderer::Painter;
using renderer::premultiplied;
using renderer::Rgba8;
using renderer::TypeStyle;

// An absolute tolerance, used on paper millimetres in dashed and horizontal and on unscaled radii
// in callouts. It equals the float spacing just above 1, so with the strict comparisons, values of
// 1 or more match only when they are exactly equal.
constexpr float SHEET_EPS = 1.1920929e-7f;
// Cap height to font size.
constexpr float CAP_RATIO = 0.7275f;
// Paper millimetres per symbol unit. lay_out reserves width with SYMBOL_UNIT * map.scale, and the
// paint calls must pass that same product, or the marks drift out of the space kept for them.
constexpr float SYMBOL_UNIT = 3.5f;
// Cap heights are in paper millimetres; drafting_style turns them into pixel font sizes.
constexpr float LABEL_CAP = 2.5f;
constexpr float VALUE_CAP = 3.5f;
constexpr float TITLE_CAP = 7.0f;
// The x and y share of a unit step at 45°. A leader of 8 mm therefore moves about 5.66 mm along
// each axis.
constexpr float HALF_SQRT2 = 0.70710677f;
// Whole dash patterns one visible line may take; a zoomed-out long line past this is drawn solid.
constexpr double MAX_DASH_PERIODS = 2048;

// Even entries are ink and odd entries are gaps, in paper millimetres. A pattern needs an even
// number of entries, because dashed tests the parity of a running counter that wraps through the
// array; this one repeats every 4.5 mm.
constexpr float HIDDEN_DASH[] = {3.0f, 1.5f};
constexpr float CHAIN_DASH[] = {6.0f, 1.0f, 1.0f, 1.0f};
constexpr float SYMBOL_CHAIN_DASH[] = {2.0f, 0.5f, 0.5f, 0.5f};

// Line weights are 0.5 mm and 0.25 mm on paper, but never below one pixel. At 4 px/mm they come to
// 2 and 1 px; at 2 px/mm or less both are 1 px and the two weights look the same.
float thick(const PaperMap& map) { return std::max(0.5f * map.scale, 1.0f); }
float thin(const PaperMap& map) { return std::max(0.25f * map.scale, 1.0f); }

// Pixels per paper mm of a cap height's font.
TypeStyle drafting_style(const PaperMap& map, float cap) {
  // Dividing by CAP_RATIO gives the font size whose capitals are cap mm tall: 3.5 mm needs about
  // 4.81 mm of font size, or 19.2 px at 4 px/mm.
  const float size = cap / CAP_RATIO * map.scale;
  return {size, size, 320, theme::Face::Numeric};
}

void stroke(Painter& painter, V2 a, V2 b, float width, Rgba8 colour) {
  const V2 pts[2] = {a, b};
  painter.polyline(pts, false, width, colour);
}

// The end points are paper millimetres, but width is already in pixels, as thick and thin return
// it.
void paper_line(Painter& painter, const PaperMap& map, V2 a, V2 b, float width, Rgba8 colour) {
  stroke(painter, map.screen(a), map.screen(b), width, colour);
}

bool finite2(V2 p) { return std::isfinite(p[0]) && std::isfinite(p[1]); }

// The parameter range of a → b inside the rectangle (Liang–Barsky); none when the segment misses it.
std::optional<std::pair<double, double>> clipped(V2 a, V2 b, const layout::Rect& r) {
  // Starts with the whole segment and lets each of the four edges narrow the range. From (-10, 5)
  // to (30, 5) in a box 0..20 by 0..10, the left edge raises t0 to 0.25 and the right edge lowers
  // t1 to 0.75.
  double t0 = 0, t1 = 1;
  const double dx = double(b[0]) - a[0], dy = double(b[1]) - a[1];
  // For each edge, p is negative when the segment heads inward across it and positive when it
  // heads outward; q is how far the start lies inside that edge, negative when outside.
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {double(a[0]) - r.x0, double(r.x1) - a[0], double(a[1]) - r.y0, double(r.y1) - a[1]};
  for (int i = 0; i < 4; ++i) {
    // Parallel to this edge, so dividing by p is impossible. A start outside the edge means the
    // whole segment misses; a start exactly on it counts as inside.
    if (p[i] == 0) {
      if (q[i] < 0) return std::nullopt;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    // The segment would leave before it enters. Touching a single point gives t0 == t1 and still
    // returns a range.
    if (t0 > t1) return std::nullopt;
  }
  return std::pair{t0, t1};
}

// A dashed paper line; the pattern (paper mm, dash and gap alternating) repeats from the line's start. Only
// the part inside the canvas is dashed, so the dash count stays bounded at any zoom.
void dashed(Painter& painter, const PaperMap& map, V2 from, V2 to, std::span<const float> pattern, float width,
            Rgba8 colour) {
  const double plen = std::hypot(double(to[0]) - from[0], double(to[1]) - from[1]);
  // Written as a negation so that a NaN length is refused along with a degenerate line; this also
  // keeps the division by plen below from being by zero.
  if (!(plen >= SHEET_EPS)) return;
  const V2 a = map.screen(from), b = map.screen(to);
  // NaN coordinates fail every comparison in clipped and would come back as the full range, so
  // they are stopped here.
  if (!finite2(a) || !finite2(b)) return;
  // Widening the box by the stroke width keeps a line whose centre is just off the canvas but
  // whose ink still reaches into it.
  const float grow = width;
  const layout::Rect box{map.rect.x0 - grow, map.rect.y0 - grow, map.rect.x1 + grow, map.rect.y1 + grow};
  const auto range = clipped(a, b, box);
  if (!range) return;
  double period = 0;
  for (float p : pattern) period += p;
  // Also returns for an empty pattern, before the modulo by pattern.size() below.
  if (!(period > 0)) return;
  // Along the line in paper mm.
  const double s0 = range->first * plen, s1 = range->second * plen;
  // map.screen is a uniform scale with a flip and a shift, so a fraction of the paper length is
  // the same fraction of the screen segment. Distances can stay in paper mm and only the points
  // are converted.
  const auto at = [&](double d) {
    const double t = d / plen;
    return V2{float(a[0] + t * (double(b[0]) - a[0])), float(a[1] + t * (double(b[1]) - a[1]))};
  };
  // Dashes too fine to tell apart from a line are drawn as one.
  if ((s1 - s0) / period > MAX_DASH_PERIODS) {
    stroke(painter, at(s0), at(s1), width, colour);
    return;
  }
  // Backs up to a whole period so that dashes stay tied to the line's start while the view pans.
  // With s0 = 20, s1 = 30 and dashes of 3 and 1.5, s starts at 18 and the strokes are 20–21,
  // 22.5–25.5 and 27–30.
  double s = std::floor(s0 / period) * period;
  std::size_t k = 0;
  while (s < s1) {
    const double len = pattern[k % pattern.size()];
    if (k % 2 == 0) {
      // Trims the first and last dash to the visible range; one that lies wholly before s0 gives
      // hi <= lo and is not drawn.
      const double lo = std::max(s, s0), hi = std::min(s + len, s1);
      if (hi > lo) stroke(painter, at(lo), at(hi), width, colour);
    }
    s += len;
    ++k;
  }
}

// Strict comparisons: boxes that merely share an edge do not overlap.
bool overlaps(const PaperBox& a, const PaperBox& b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

PaperBox grown(PaperBox b, float by) { return {b.x0 - by, b.y0 - by, b.x1 + by, b.y1 + by}; }

// The drafting marks drawn with strokes instead of glyphs, by code point; the advance in symbol units.
enum class Mark : std::uint8_t { Diameter, Counterbore, Countersink, Depth };

// Offsets count bytes, not characters, so they can be used directly with substr.
struct MarkAt {
  std::size_t pos = 0;  // byte offset
  std::size_t len = 0;
  Mark mark = Mark::Diameter;
};

// Each advance is slightly more than the right-hand extent of the strokes in paint_mark, for
// example 1.05 for the diameter slash against 1.1 here. A change to a mark's shape has to keep the
// two in step.
float advance_of(Mark m) {
  switch (m) {
    case Mark::Diameter: return 1.1f;
    case Mark::Depth: return 0.8f;
    default: return 1.0f;
  }
}

// The marks of a text in order (all four are three UTF-8 bytes).
std::vector<MarkAt> marks_of(std::string_view text) {
  std::vector<MarkAt> out;
  // Adding to i rather than subtracting from size() avoids unsigned wrap-around for texts shorter
  // than three bytes. Scanning by byte cannot match in the middle of another character, since 0xE2
  // is never a UTF-8 continuation byte.
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    // Plain char may be signed, in which case 0xE2 would compare as a negative number and no mark
    // would be found.
    const auto b0 = static_cast<unsigned char>(text[i]), b1 = static_cast<unsigned char>(text[i + 1]),
               b2 = static_cast<unsigned char>(text[i + 2]);
    std::optional<Mark> m;
    if (b0 == 0xE2 && b1 == 0x8C && b2 == 0x80) m = Mark::Diameter;         // U+2300
    else if (b0 == 0xE2 && b1 == 0x8C && b2 == 0xB4) m = Mark::Counterbore;  // U+2334
    else if (b0 == 0xE2 && b1 == 0x8C && b2 == 0xB5) m = Mark::Countersink;  // U+2335
    else if (b0 == 0xE2 && b1 == 0x86 && b2 == 0xA7) m = Mark::Depth;        // U+21A7
    if (m) {
      out.push_back({i, 3, *m});
      // Together with the loop's own increment this steps over all three bytes of the mark.
      i += 2;
    }
  }
  return out;
}

// One mark at left edge x and baseline y (screen), u in pixels.
void paint_mark(Painter& painter, Mark m, float x, float y, float u, Rgba8 colour) {
  // The pen is a tenth of a symbol unit, held at half a pixel or more so small marks stay visible.
  const float w = std::max(0.1f * u, 0.5f);
  // Symbol units run right from x and up from the baseline, while screen y runs down, hence the
  // minus. fy = 1 is one full unit above the baseline.
  const auto p = [&](float fx, float fy) { return V2{x + fx * u, y - fy * u}; };
  switch (m) {
    case Mark::Diameter: {
      const V2 c = p(0.55f, 0.5f);
      painter.ring(c[0], c[1], 0.38f * u, w, colour);
      stroke(painter, p(0.05f, 0), p(1.05f, 1), w, colour);
      break;
    }
    case Mark::Counterbore: {
      const V2 pts[4] = {p(0.15f, 0.7f), p(0.15f, 0), p(0.85f, 0), p(0.85f, 0.7f)};
      painter.polyline(pts, false, w, colour);
      break;
    }
    case Mark::Countersink: {
      const V2 pts[3] = {p(0.15f, 0.7f), p(0.5f, 0), p(0.85f, 0.7f)};
      painter.polyline(pts, false, w, colour);
      break;
    }
    case Mark::Depth: {
      stroke(painter, p(0.12f, 1), p(0.68f, 1), w, colour);
      stroke(painter, p(0.4f, 1), p(0.4f, 0), w, colour);
      const V2 pts[3] = {p(0.22f, 0.3f), p(0.4f, 0), p(0.58f, 0.3f)};
      painter.polyline(pts, false, w, colour);
      break;
    }
  }
}

// The runs and marks of a text with their widths (pixels), laid out left to right.
struct Piece {
  // A view into the text given to lay_out, so a Laid must not outlive that text.
  std::string_view run;  // empty for a mark
  std::optional<Mark> mark;
  float width = 0;
};

// All sizes are pixels. width is the sum of the pieces' widths, and height comes from the text
// runs alone.
struct Laid {
  std::vector<Piece> pieces;
  float width = 0;
  float height = 0;
};

// Cuts the text at each mark, measures the runs between with the painter and gives marks their
// fixed advance. At 4 px/mm a unit is 14 px, so a leading diameter sign takes 15.4 px before the
// digits start.
Laid lay_out(Painter& painter, const PaperMap& map, std::string_view text, const TypeStyle& style) {
  Laid out;
  const float u = SYMBOL_UNIT * map.scale;
  std::size_t from = 0;
  const auto add_run = [&](std::string_view run) {
    if (run.empty()) return;
    const V2 s = painter.text_size(run, style);
    out.pieces.push_back({run, std::nullopt, s[0]});
    out.width += s[0];
    out.height = std::max(out.height, s[1]);
  };
  // from trails behind as the first byte not yet placed; adjacent marks give an empty run, which
  // add_run drops.
  for (const MarkAt& m : marks_of(text)) {
    add_run(text.substr(from, m.pos - from));
    out.pieces.push_back({{}, m.mark, advance_of(m.mark) * u});
    out.width += advance_of(m.mark) * u;
    from = m.pos + m.len;
  }
  add_run(text.substr(from));
  // Text that is empty or made only of marks measures no run; the line height stands in so that
  // vertical alignment still works.
  if (out.height == 0) out.height = style.line;
  return out;
}

// Paints laid-out text with its top-left corner at (x, y).
void paint_laid(Painter& painter, const Laid& laid, float x, float y, const TypeStyle& style, float u,
                Rgba8 colour) {
  // Runs are placed by their top edge and marks by their baseline, so the font's ascent is what
  // lines the two up.
  const float baseline = y + painter.metrics(style).ascent;
  for (const Piece& p : laid.pieces) {
    if (p.mark) paint_mark(painter, *p.mark, x, baseline, u, colour);
    else painter.text(x, y, p.run, style, colour);
    x += p.width;
  }
}

// Paints text at a paper point with its baseline on the point's y and its left edge at its x.
void text_on_baseline(Painter& painter, const PaperMap& map, V2 at, std::string_view text, float cap, Rgba8 colour) {
  const TypeStyle style = drafting_style(map, cap);
  const Laid laid = lay_out(painter, map, text, style);
  const V2 p = map.screen(at);
  // paint_laid wants the top edge and adds the ascent back, so taking it off here puts the
  // baseline exactly on the point.
  paint_laid(painter, laid, p[0], p[1] - painter.metrics(style).ascent, style, SYMBOL_UNIT * map.scale, colour);
}

// Paper millimetres of a cap height's descent below the baseline.
float descent_mm(Painter& painter, const PaperMap& map, float cap) {
  return map.scale > 0 ? painter.metrics(drafting_style(map, cap)).descent / map.scale : 0.0f;
}

// Returns the index of the first View feature with this name. names_feature compares that index
// with the id held by a selection item, so it must refer to the same model's feature list.
std::optional<std::size_t> view_feature(const model::Model& model, std::string_view name) {
  for (std::size_t i = 0; i < model.features.size(); ++i)
    if (model.features[i].kind == model::FeatureKind::View && model.features[i].name == name) return i;
  return std::nullopt;
}

bool names_feature(const ombric_core::selection::item::Item& item, std::size_t index) {
  const auto* f = std::get_if<ombric_core::selection::item::Item::Feature>(&item.value);
  return f != nullptr && f->id == index;
}

// Paper y points up and screen y down, so the paper box's top-left corner (x0, y1) becomes the
// rectangle's smaller corner.
layout::Rect screen_box(const PaperMap& map, const PaperBox& b) {
  const V2 lo = map.screen({b.x0, b.y1}), hi = map.screen({b.x1, b.y0});
  return {lo[0], lo[1], hi[0], hi[1]};
}

// The frame sits 10 mm inside the paper edge and is split into six columns and four rows of
// reference zones, labelled in the margin on both opposite sides.
void paint_frame(Painter& painter, const PaperMap& map, float w, float h, Rgba8 ink) {
  const float tk = thick(map), tn = thin(map);
  painter.stroke_rect(screen_box(map, {10, 10, w - 10, h - 10}), 0, tk, ink);
  const float zw = (w - 20) / 6, zh = (h - 20) / 4;
  // Low byte 1 centres across and high byte 0 centres vertically, as paper_text decodes it.
  const std::uint16_t centred = 0x0001;
  for (int i = 0; i < 6; ++i) {
    const std::string digit(1, char('1' + i));
    const float x = 10 + (float(i) + 0.5f) * zw;
    paper_text(painter, map, {x, 5}, centred, digit, LABEL_CAP, ink);
    paper_text(painter, map, {x, h - 5}, centred, digit, LABEL_CAP, ink);
    // Ticks separate neighbouring zones; at i = 0 the tick would fall on the frame line itself.
    if (i > 0) {
      const float tx = 10 + float(i) * zw;
      paper_line(painter, map, {tx, 0}, {tx, 10}, tn, ink);
      paper_line(painter, map, {tx, h - 10}, {tx, h}, tn, ink);
    }
  }
  for (int i = 0; i < 4; ++i) {
    const std::string letter(1, char('A' + i));
    // Letters count down from the top edge, so A is the highest row although paper y grows upward.
    const float y = h - 10 - (float(i) + 0.5f) * zh;
    paper_text(painter, map, {5, y}, centred, letter, LABEL_CAP, ink);
    paper_text(painter, map, {w - 5, y}, centred, letter, LABEL_CAP, ink);
    if (i > 0) {
      const float ty = h - 10 - float(i) * zh;
      paper_line(painter, map, {0, ty}, {10, ty}, tn, ink);
      paper_line(painter, map, {w - 10, ty}, {w, ty}, tn, ink);
    }
  }
  // Centring marks run from the paper edge 15 mm inward, which is 5 mm past the frame.
  paper_line(painter, map, {w / 2, 0}, {w / 2, 15}, tk, ink);
  paper_line(painter, map, {w / 2, h}, {w / 2, h - 15}, tk, ink);
  paper_line(painter, map, {0, h / 2}, {15, h / 2}, tk, ink);
  paper_line(painter, map, {w, h / 2}, {w - 15, h / 2}, tk, ink);
}

void paint_views(Painter& painter, const PaperMap& map, const model::Sheet& sheet,
                 const state::document::Document& document, const renderer::Palette& palette, Rgba8 ink) {
  // Highlights are painted in a pass of their own before any linework, so one view's fill cannot
  // cover another view's lines.
  if (document.model.sheet) {
    for (const model::View2d& v : sheet.views) {
      const auto f = view_feature(document.model, v.name);
      // A view without a feature of the same name has nothing to be selected or hovered by.
      if (!f) continue;
      const bool selected =
          std::any_of(document.selection.begin(), document.selection.end(), [&](const auto& it) { return names_feature(it, *f); });
      const bool hovered = document.hovered && names_feature(*document.hovered, *f);
      if (!selected && !hovered) continue;
      const layout::Rect r = screen_box(map, view_bounds(v));
      // Only selection fills the box; hovering alone draws just the outline. The wider halo goes
      // down before the accent so that it shows as a rim around it.
      if (selected) painter.fill_rect(r, 4, premultiplied(palette.view_fill));
      painter.stroke_rect(r, 4, 3.5f, premultiplied(palette.mark_halo));
      painter.stroke_rect(r, 4, 1.5f, premultiplied(palette.handle_accent));
    }
  }
  const float tk = thick(map), tn = thin(map);
  for (const model::View2d& v : sheet.views) {
    // From view coordinates to paper mm. With at = (100, 80) and scale 0.5, the point (20, 10)
    // lands on (110, 85).
    const auto on = [&](float x, float y) { return V2{v.at[0] + v.scale * x, v.at[1] + v.scale * y}; };
    // Hidden edges go first, so a visible edge along the same path is drawn over them.
    for (const auto& s : v.hidden) dashed(painter, map, on(s[0], s[1]), on(s[2], s[3]), HIDDEN_DASH, tn, ink);
    for (const auto& s : v.lines) paper_line(painter, map, on(s[0], s[1]), on(s[2], s[3]), tk, ink);
    for (const auto& c : v.circles) {
      const V2 centre = on(c[0], c[1]);
      // The radius is scaled twice: here from view units to paper mm, then by map.scale to pixels
      // for the ring.
      const float r = v.scale * c[2];
      const V2 sc = map.screen(centre);
      painter.ring(sc[0], sc[1], r * map.scale, tk, ink);
      // Centre lines run 2 mm of paper past the circle, whatever the view's scale.
      const float reach = r + 2;
      dashed(painter, map, {centre[0] - reach, centre[1]}, {centre[0] + reach, centre[1]}, CHAIN_DASH, tn, ink);
      dashed(painter, map, {centre[0], centre[1] - reach}, {centre[0], centre[1] + reach}, CHAIN_DASH, tn, ink);
    }
  }
}

bool horizontal(const model::Dim2d& d) { return std::abs(d.from[1] - d.to[1]) < SHEET_EPS; }

// The two ends of a dimension line.
std::pair<V2, V2> dim_ends(const model::Dim2d& d) {
  // With no offset the dimension line joins the measured points directly, at any angle. Otherwise
  // it moves in y for a horizontal pair and in x for every other pair.
  if (d.offset == 0) return {d.from, d.to};
  if (horizontal(d)) return {V2{d.from[0], d.from[1] + d.offset}, V2{d.to[0], d.to[1] + d.offset}};
  return {V2{d.from[0] + d.offset, d.from[1]}, V2{d.to[0] + d.offset, d.to[1]}};
}

V2 unit(V2 from, V2 to) {
  const float dx = to[0] - from[0], dy = to[1] - from[1];
  const float len = std::hypot(dx, dy);
  // Coincident points have no direction; a fixed one avoids dividing by zero and still gives
  // arrowhead a unit vector.
  if (!(len > 0)) return {1, 0};
  return {dx / len, dy / len};
}

void paint_dims(Painter& painter, const PaperMap& map, const model::Sheet& sheet, Rgba8 ink) {
  const float tn = thin(map);
  for (const model::Dim2d& d : sheet.dims) {
    const auto [a, b] = dim_ends(d);
    if (d.offset != 0) {
      // Extension lines: from 1 mm off the point toward the dimension line to 2 mm past it.
      const float sign = d.offset > 0 ? 1.0f : -1.0f;
      // Each pair is a measured point and its end of the dimension line. For a horizontal
      // dimension at y = 50 with offset -10, the extension line runs from 49 to 38, past the
      // dimension line at 40.
      const std::pair<V2, V2> points[2] = {{d.from, a}, {d.to, b}};
      for (const auto& [p, e] : points) {
        if (horizontal(d))
          paper_line(painter, map, {p[0], p[1] + sign}, {e[0], e[1] + 2 * sign}, tn, ink);
        else
          paper_line(painter, map, {p[0] + sign, p[1]}, {e[0] + 2 * sign, e[1]}, tn, ink);
      }
    }
    paper_line(painter, map, a, b, tn, ink);
    // u runs from a to b, so the arrow at b uses it as it is and the one at a uses its reverse;
    // both tips touch the ends and point outward.
    const V2 u = unit(a, b);
    arrowhead(painter, map, b, u, ink);
    arrowhead(painter, map, a, {-u[0], -u[1]}, ink);
    const V2 mid{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2};
    if (d.offset == 0 || horizontal(d)) {
      // 0x0201 centres the text across and sets its bottom edge on the point, 1 mm above the line.
      paper_text(painter, map, {mid[0], mid[1] + 1}, 0x0201, d.text, VALUE_CAP, ink);
    } else {
      // Turned to read upward, beside the line on the side away from the measured points, centred on it.
      const TypeStyle style = drafting_style(map, VALUE_CAP);
      const V2 size = painter.text_size(d.text, style);
      const V2 m = map.screen(mid);
      const float gap = 1.0f * map.scale;
      // Turned text is size[1] wide across the screen, so on the left of the line that width is
      // subtracted as well as the gap. It starts half its length below the midpoint because it
      // runs upward.
      const float x = d.offset < 0 ? m[0] - gap - size[1] : m[0] + gap;
      painter.text_up(x, m[1] + size[0] / 2, d.text, style, ink);
    }
  }
}

}  // namespace

// The paper point centre lands in the middle of rect, and y is flipped. For a canvas 800 by 600 at
// scale 2, a point 10 mm right of and 10 mm above centre maps to (420, 280).
V2 PaperMap::screen(V2 p) const {
  const float cx = (rect.x0 + rect.x1) / 2, cy = (rect.y0 + rect.y1) / 2;
  return {cx + scale * (p[0] - centre[0]), cy - scale * (p[1] - centre[1])};
}

// An 87 by 59 mm block in the bottom right corner of the frame. Both sizes are repeated in the
// title block's layout: 87 as the right end of a row's last cell and 59 as the end of the last
// row.
PaperBox title_block_box(float w, float) { return {w - 97, 10, w - 10, 69}; }

PaperBox view_bounds(const model::View2d& v) {
  // Starts inside out so that the first point sets all four sides; if nothing is taken, x0 stays
  // above x1, which is the test for an empty view below.
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  const auto take = [&](float x, float y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  };
  for (const auto* list : {&v.lines, &v.hidden})
    for (const auto& s : *list) {
      take(s[0], s[1]);
      take(s[2], s[3]);
    }
  for (const auto& c : v.circles) {
    take(c[0] - c[2], c[1] - c[2]);
    take(c[0] + c[2], c[1] + c[2]);
  }
  // An empty view collapses to its origin, giving an 8 mm square around v.at instead of infinite
  // bounds.
  if (x0 > x1) x0 = x1 = y0 = y1 = 0;
  const float s = v.scale;
  // The 4 mm margin is added after scaling, so it is the same on paper for every view. A positive
  // view scale is needed for the corners to stay in order.
  return {v.at[0] + s * x0 - 4, v.at[1] + s * y0 - 4, v.at[0] + s * x1 + 4, v.at[1] + s * y1 + 4};
}

// The result is in pixels although cap is in paper mm; callers divide by the map scale to get
// millimetres.
V2 paper_text_size(Painter& painter, const PaperMap& map, std::string_view text, float cap) {
  const Laid laid = lay_out(painter, map, text, drafting_style(map, cap));
  return {laid.width, laid.height};
}

void paper_text(Painter& painter, const PaperMap& map, V2 at, std::uint16_t alignment, std::string_view text, float cap,
                Rgba8 colour) {
  const TypeStyle style = drafting_style(map, cap);
  const Laid laid = lay_out(painter, map, text, style);
  V2 p = map.screen(at);
  // The low byte is horizontal: 0 left, 1 centre, 2 right. The high byte is vertical: 2 puts the
  // text's bottom edge on the point, and other values centre it.
  const std::uint8_t h = alignment & 0xFF, v = alignment >> 8;
  if (h == 1) p[0] -= laid.width / 2;
  else if (h == 2) p[0] -= laid.width;
  if (v == 2) p[1] -= laid.height;
  else p[1] -= laid.height / 2;
  paint_laid(painter, laid, p[0], p[1], style, SYMBOL_UNIT * map.scale, colour);
}

// d must have unit length, since the 3 mm length and 1 mm width are scaled from it. A tip at (0,
// 0) with d = (1, 0) has its rear corners at (-3, 0.5) and (-3, -0.5).
void arrowhead(Painter& painter, const PaperMap& map, V2 tip, V2 d, Rgba8 colour) {
  const V2 base{tip[0] - 3 * d[0], tip[1] - 3 * d[1]};
  const V2 n{-d[1] * 0.5f, d[0] * 0.5f};
  const V2 pts[3] = {map.screen(tip), map.screen({base[0] + n[0], base[1] + n[1]}),
                     map.screen({base[0] - n[0], base[1] - n[1]})};
  painter.convex(pts, colour);
}

std::string callout_text(std::size_t count, float diameter) {
  // The diameter sign here is one of the characters marks_of picks out, so it is drawn with
  // strokes and not as a glyph.
  return std::to_string(count) + "× ⌀" + ombric_core::selection::readout::length(double(diameter)) + " THRU";
}

// A box touching the frame line is rejected.
bool inside_frame(const PaperBox& b, float w, float h) {
  return b.x0 > 10 && b.x1 < w - 10 && b.y0 > 10 && b.y1 < h - 10;
}

// Groups each view's smaller circles by radius and looks for a free spot for one label per group.
// The painter is used only to measure text, so the placement depends on the current font metrics
// and map.
std::vector<Callout> callouts(Painter& painter, const PaperMap& map, const model::Sheet& sheet) {
  std::vector<Callout> out;
  const float w = sheet.paper[0], h = sheet.paper[1];
  std::vector<PaperBox> obstacles;
  // A circle's own view is an obstacle too, margin included, so a short leader succeeds only for
  // holes near the outline.
  for (const auto& v : sheet.views) obstacles.push_back(view_bounds(v));
  for (const auto& d : sheet.dims) {
    const auto [a, b] = dim_ends(d);
    const float xs[4] = {d.from[0], d.to[0], a[0], b[0]}, ys[4] = {d.from[1], d.to[1], a[1], b[1]};
    // Covers the measured points and both ends of the dimension line; taking minima and maxima
    // makes the order of the points and the sign of the offset irrelevant.
    obstacles.push_back(grown({*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4),
                               *std::max_element(xs, xs + 4), *std::max_element(ys, ys + 4)},
                              5.8109965f));
  }
  // Avoids dividing by zero when text sizes are turned back into millimetres.
  const float scale = map.scale > 0 ? map.scale : 1.0f;
  for (const auto& v : sheet.views) {
    // A single circle is itself the largest, so no group could form.
    if (v.circles.size() < 2) continue;
    float largest = 0;
    for (const auto& c : v.circles) largest = std::max(largest, c[2]);
    // Groups of equal radius below the largest, in order of first appearance.
    std::vector<std::pair<float, std::vector<std::size_t>>> groups;
    for (std::size_t i = 0; i < v.circles.size(); ++i) {
      const float r = v.circles[i][2];
      // Circles of the largest radius get no callout. Radii 30, 4, 4, 6 give a group of two at 4
      // and a group of one at 6; if all are equal there are none.
      if (!(r < largest) || std::abs(r - largest) < SHEET_EPS) continue;
      auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& e) { return std::abs(e.first - r) < SHEET_EPS; });
      if (g == groups.end()) groups.push_back({r, {i}});
      else g->second.push_back(i);
    }
    for (const auto& [r, members] : groups) {
      Callout c;
      c.text = callout_text(members.size(), 2 * r);
      const V2 size = paper_text_size(painter, map, c.text, VALUE_CAP);
      const float tw = size[0] / scale, th = size[1] / scale;
      std::optional<Callout> first, chosen;
      // The loop order is the preference: a shorter leader beats everything, then up-right,
      // up-left, down-right, down-left, then the earlier circle. The search stops at the first
      // spot that fits.
      for (const float leader : {8.0f, 14.0f, 22.0f}) {
        for (const V2 d : {V2{1, 1}, V2{-1, 1}, V2{1, -1}, V2{-1, -1}}) {
          for (const std::size_t i : members) {
            const auto& circle = v.circles[i];
            const V2 centre{v.at[0] + v.scale * circle[0], v.at[1] + v.scale * circle[1]};
            const float pr = v.scale * circle[2];
            Callout k;
            k.text = c.text;
            // The leader starts on the rim at 45°. For a centre at (100, 100), radius 5, leader 8
            // and d = (1, 1), start is about 103.5 on both axes, the elbow about 109.2, and end is
            // 3 mm further right at about 112.2.
            k.start = {centre[0] + HALF_SQRT2 * pr * d[0], centre[1] + HALF_SQRT2 * pr * d[1]};
            k.elbow = {k.start[0] + HALF_SQRT2 * leader * d[0], k.start[1] + HALF_SQRT2 * leader * d[1]};
            k.end = {k.elbow[0] + 3 * d[0], k.elbow[1]};
            // The text stands 1 mm beyond the landing. On the left side its full width is
            // subtracted, so that its right edge is the one next to the line.
            const float left = d[0] > 0 ? k.end[0] + 1 : k.end[0] - 1 - tw;
            k.box = {left, k.elbow[1] - th / 2, left + tw, k.elbow[1] + th / 2};
            // Remembered before any test, so a group still gets its callout in the most preferred
            // position when no candidate fits.
            if (!first) first = k;
            if (!inside_frame(k.box, w, h)) continue;
            if (std::any_of(obstacles.begin(), obstacles.end(), [&](const PaperBox& o) { return overlaps(k.box, o); }))
              continue;
            chosen = k;
            break;
          }
          if (chosen) break;
        }
        if (chosen) break;
      }
      // Every group has at least one member, so first is set by the time it is dereferenced.
      out.push_back(chosen ? *chosen : *first);
    }
  }
  return out;
}

// Decides from the layout alone: true only when a view named Top is placed above one named Front.
// If either is missing, or they are level, the answer is false.
bool third_angle(const model::Sheet& sheet) {
  const model::View2d* top = nullptr;
  const model::View2d* front = nullptr;
  for (const auto& v : sheet.views) {
    if (!top && v.name == "Top") top = &v;
    if (!front && v.name == "Front") front = &v;
  }
  return top != nullptr && front != nullptr && top->at[1] > front->at[1];
}

namespace {

// x is millimetres from the block's left edge; a cell's width follows from where the next one
// starts.
struct TitleCell {
  const char* label;
  float x;
};
// from and to are millimetres down from the block's top. Slots past count have a null label, so
// they must not be read.
struct TitleRow {
  float from, to;
  std::size_t count;
  TitleCell cells[4];
};

// The rows join without gaps from 0 to 59. The labels are also the lookup keys into
// sheet.title_block, so changing a caption here changes which value is found.
constexpr TitleRow TITLE_ROWS[] = {
    {0, 9, 1, {{"Material", 0}}},
    {9, 18, 1, {{"Finish", 0}}},
    {18, 27, 3, {{"Tolerance", 0}, {"Mass", 38}, {"Qty", 64}}},
    {27, 36, 4, {{"Units", 0}, {"Scale", 14}, {"Projection", 30}, {"Sheet", 62}}},
    {36, 49, 1, {{"Title", 0}}},
    {49, 59, 4, {{"No.", 0}, {"Rev", 26}, {"Drawn", 38}, {"Date", 52}}},
};

void projection_symbol(Painter& painter, const PaperMap& map, float cell_x, float y, bool third, Rgba8 ink) {
  const float tn = thin(map);
  // Swaps the two halves of the symbol while keeping the same span. In third angle the circles
  // cover 18.4–23.2 and the trapezoid 26–30.8 from the cell's edge; otherwise they trade places.
  const float tx = cell_x + (third ? 26.0f : 18.4f), cx = cell_x + (third ? 20.8f : 28.4f);
  const V2 trapezoid[4] = {map.screen({tx, y - 0.5f}), map.screen({tx + 4.8f, y - 2.5f}), map.screen({tx + 4.8f, y + 2.5f}),
                           map.screen({tx, y + 0.5f})};
  painter.convex(trapezoid, ink);
  dashed(painter, map, {tx - 1, y}, {tx + 5.8f, y}, SYMBOL_CHAIN_DASH, tn, ink);
  const V2 c = map.screen({cx, y});
  painter.ring(c[0], c[1], 1.2f * map.scale, tn, ink);
  painter.ring(c[0], c[1], 2.4f * map.scale, tn, ink);
  dashed(painter, map, {cx, y - 3}, {cx, y + 3}, SYMBOL_CHAIN_DASH, tn, ink);
}

void paint_title_block(Painter& painter, const PaperMap& map, const model::Sheet& sheet, Rgba8 ink) {
  const float w = sheet.paper[0], h = sheet.paper[1];
  const PaperBox block = title_block_box(w, h);
  const float tn = thin(map), left = block.x0, top = block.y1;
  const float scale = map.scale > 0 ? map.scale : 1.0f;
  const bool third = third_angle(sheet);
  bool first_row = true;
  for (const TitleRow& row : TITLE_ROWS) {
    const float row_top = top - row.from, row_bottom = top - row.to, row_h = row.to - row.from;
    // The first row's upper edge is the block's border, drawn at the end with the thick pen.
    if (!first_row) paper_line(painter, map, {left, row_top}, {block.x1, row_top}, tn, ink);
    first_row = false;
    const TitleCell* cells = row.cells;
    for (std::size_t i = 0; i < row.count; ++i) {
      const TitleCell& cell = cells[i];
      const float x = left + cell.x;
      // The last cell reaches the block's right edge. Scale starts at 14 and Projection at 30, so
      // the Scale cell is 16 mm wide.
      const float cell_w = (i + 1 < row.count ? cells[i + 1].x : 87.0f) - cell.x;
      if (i > 0) paper_line(painter, map, {x, row_top}, {x, row_bottom}, tn, ink);
      text_on_baseline(painter, map, {x + 1.3f, row_top - 3.1f}, cell.label, LABEL_CAP, ink);
      std::string_view value;
      // The first entry with a matching label wins; with no match, or an empty value, only the
      // caption is drawn.
      for (const auto& [label, text] : sheet.title_block)
        if (label == cell.label) {
          value = text;
          break;
        }
      if (!value.empty()) {
        const float nominal = std::string_view(cell.label) == "Title" ? TITLE_CAP : VALUE_CAP;
        const float width = paper_text_size(painter, map, value, nominal)[0] / scale;
        // Descent is treated as proportional to cap height, so this ratio measured at the nominal
        // size also serves the reduced one.
        const float k = descent_mm(painter, map, nominal) / nominal;  // descent per mm of cap height
        float cap = nominal;
        // Shrinks to the cell width less 1.3 mm on each side. A value 20 mm wide at 3.5 mm caps in
        // a 16 mm cell comes down to 3.5 * 13.4 / 20, about 2.35 mm.
        if (width > 0) cap = std::min(cap, nominal * (cell_w - 2.6f) / width);
        // Capitals plus descent must also fit in the row height less 4.3 mm, which leaves room for
        // the caption above.
        cap = std::min(cap, (row_h - 4.3f) / (1 + k));
        cap = std::max(cap, 0.0f);
        const float descent = k * cap;
        // The baseline is at least 1.45 mm above the row's bottom, and higher when the descent
        // plus 0.25 mm needs more.
        text_on_baseline(painter, map, {x + 1.3f, row_bottom + std::max(descent + 0.25f, 1.45f)}, value, cap, ink);
      }
      if (std::string_view(cell.label) == "Projection") projection_symbol(painter, map, x, row_top - 5.9f, third, ink);
    }
  }
  // Drawn last so the thick border covers the ends of the thin cell lines.
  painter.stroke_rect(screen_box(map, block), 0, thick(map), ink);
}

void paint_callouts(Painter& painter, const PaperMap& map, const model::Sheet& sheet, Rgba8 ink) {
  const float tn = thin(map);
  for (const Callout& c : callouts(painter, map, sheet)) {
    paper_line(painter, map, c.start, c.elbow, tn, ink);
    paper_line(painter, map, c.elbow, c.end, tn, ink);
    // The tip is on the circle's rim, with the direction taken from the elbow so that it points in
    // toward the centre.
    arrowhead(painter, map, c.start, unit(c.elbow, c.start), ink);
    // The text must use VALUE_CAP, the size callouts measured with, or it would not fill the box
    // that was tested for overlaps. Alignment 0 means left edge, centred vertically.
    paper_text(painter, map, {c.box.x0, (c.box.y0 + c.box.y1) / 2}, 0x0000, c.text, VALUE_CAP, ink);
  }
}

}  // namespace

// Paints from back to front: the paper, then frame, views, dimensions, callouts and title block,
// so later parts lie over earlier ones.
void paint(Painter& painter, const PaperMap& map, const model::Sheet& sheet, const state::document::Document& document,
           const renderer::Palette& palette) {
  const float w = sheet.paper[0], h = sheet.paper[1];
  const Rgba8 ink = premultiplied(palette.paper_ink);
  const layout::Rect paper = screen_box(map, {0, 0, w, h});
  painter.elevation(paper, 0, 0);
  painter.fill_rect(paper, 0, premultiplied(palette.paper));
  paint_frame(painter, map, w, h, ink);
  paint_views(painter, map, sheet, document, palette, ink);
  paint_dims(painter, map, sheet, ink);
  paint_callouts(painter, map, sheet, ink);
  paint_title_block(painter, map, sheet, ink);
}

std::string zoom_readout(float canvas_height, float visible_mm) {
  const double zoom = double(canvas_height) / double(visible_mm) / double(PX_PER_MM) * 100.0;
  // The negated test catches NaN from 0 / 0 as well as infinite, negative and huge values, so
  // llround receives only numbers it can represent.
  if (!(zoom >= 0 && zoom < 1e9)) return "— %";
  return std::to_string(static_cast<long long>(std::llround(zoom))) + " %";
}

}  // namespace tarnel_fe::viewport::sheet
