// The palette entries of the viewport and its overlay marks: chips, the scrub card, manipulators, witnesses,
// the centre of gravity, the orbit pivot, the depth ruler, freedom plates and the plane offer cue.
#include <algorithm>
#include <cmath>

#include "base/order.hpp"
#include "ombric_core/sketch_mode.hpp"
#include "ombric_part/feature/named.hpp"
#include "tarnel_fe/props/expr.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/viewport/renderer.hpp"

namespace tarnel_fe::viewport::renderer {
namespace {

// Lower bound that keeps divisions by the pixel density and by a projected arrow length away from
// zero.
constexpr float MARK_EPS = 1.1920929e-7f;

// Entry and the theme palette slot it reads.
struct PaletteRow {
  // A pointer to member lets one loop in make_palette fill entries by table instead of by one
  // assignment per name.
  Colour Palette::*entry;
  std::size_t slot;
};

// Entries may share a slot, as overlay_card and pill do with 11. An entry missing here stays zero
// unless make_palette sets it separately.
constexpr PaletteRow PALETTE_ROWS[] = {
    {&Palette::ink, 17},
    {&Palette::ink_muted, 18},
    {&Palette::on_accent, 20},
    {&Palette::handle_accent, 24},
    {&Palette::accent_ink, 38},
    {&Palette::accent_wash, 39},
    {&Palette::chip_fill, 45},
    {&Palette::overlay_card, 11},
    {&Palette::pivot_ring, 54},
    {&Palette::pivot_shadow, 55},
    {&Palette::mark_ink, 56},
    {&Palette::mark_halo, 57},
    {&Palette::hot_rim, 74},
    {&Palette::hot, 75},
    {&Palette::picked_tint, 77},
    {&Palette::lit_tint, 78},
    {&Palette::canvas, 40},
    {&Palette::grid_minor, 41},
    {&Palette::grid_major, 42},
    {&Palette::sketch_backdrop, 43},
    {&Palette::plane_edge, 70},
    {&Palette::plane_fill, 71},
    {&Palette::plane_label, 72},
    {&Palette::sample_fill, 92},
    {&Palette::sample_line, 93},
    {&Palette::axis_x, 46},
    {&Palette::axis_y, 47},
    {&Palette::axis_z, 48},
    {&Palette::paper, 109},
    {&Palette::paper_ink, 110},
    {&Palette::view_fill, 53},
    {&Palette::pill, 11},
    {&Palette::chip_hover, 5},
    {&Palette::divider, 7},
    {&Palette::ink_faint, 19},
    {&Palette::popup_fill, 4},
    {&Palette::field_tint, 5},
    {&Palette::quiet_edge, 7},
    {&Palette::frame_line, 18},
    {&Palette::hover_wash, 121},
    {&Palette::accent_fill, 22},
    {&Palette::field_halo, 2},
    {&Palette::field_fill, 3},
    {&Palette::control_edge, 8},
    {&Palette::accent, 21},
    {&Palette::accent_tint, 23},
    {&Palette::focus_ring, 25},
    {&Palette::error, 28},
    {&Palette::error_edge, 29},
    {&Palette::error_tint, 31},
    {&Palette::warning, 32},
    {&Palette::warning_line, 33},
    {&Palette::warning_tint, 35},
    {&Palette::ok, 36},
    {&Palette::sheen_tint, 122},
    {&Palette::field_active, 10},
};

Palette make_palette(bool dark) {
  const theme::Palette& theme = dark ? theme::DARK : theme::LIGHT;
  Palette p{};
  p.theme = &theme;
  // Theme slots are premultiplied, while palette entries are kept straight so they can be mixed
  // and lit; drawing code premultiplies them again.
  for (const auto& row : PALETTE_ROWS) p.*row.entry = straight(theme.slot(row.slot));
  // Face and edge colours of part kinds 1 to 6: slots 58 to 69 in pairs.
  for (std::size_t i = 0; i < 6; ++i)
    p.feature_colours[i] = {straight(theme.slot(58 + 2 * i)), straight(theme.slot(59 + 2 * i))};
  // The cube's colours skip straight() and stay premultiplied as the theme stores them.
  p.cube = {theme.slot(40), theme.slot(49), theme.slot(50), theme.slot(51),
            theme.slot(52), theme.slot(53), theme.slot(70), theme.slot(45)};
  for (const theme::Shadow& s : theme.elevation(2)) p.cube_shadow.push_back({s.dx, s.dy, s.blur, s.spread, s.colour});
  return p;
}

layout::Rect inset(const layout::Rect& r, float by) { return {r.x0 + by, r.y0 + by, r.x1 - by, r.y1 - by}; }

// Strokes centred on these rectangles cover 0 to 1 and 1 to 2.5 inside the edge, so the two rings
// touch without overlapping. Changing a width means changing the insets too.
void two_rings(Painter& painter, const layout::Rect& r, float radius, const Palette& palette) {
  painter.stroke_rect(inset(r, 0.5f), radius, 1.0f, premultiplied(palette.hot_rim));
  painter.stroke_rect(inset(r, 1.75f), radius, 1.5f, premultiplied(palette.hot));
}

void stroke(Painter& painter, V2 a, V2 b, float width, Colour c) {
  const V2 pts[2] = {a, b};
  painter.polyline(pts, false, width, premultiplied(c));
}

}  // namespace

// Adding a / 2 rounds to nearest, so 64 at alpha 128 gives 128. Zero alpha returns early because
// it would divide by zero, and the cap at 255 covers a channel larger than its alpha.
Colour straight(Rgba8 c) {
  if (c.a == 0) return {0, 0, 0, 0};
  const auto un = [a = c.a](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::min(255u, (static_cast<unsigned>(v) * 255u + a / 2u) / a));
  };
  return {un(c.r), un(c.g), un(c.b), c.a};
}

// Adding 127 before dividing by 255 rounds to nearest: 255 at alpha 128 gives 128. Alpha itself
// passes through unchanged.
Rgba8 premultiplied(Colour c) {
  const auto m = [a = c.a](std::uint8_t v) { return static_cast<std::uint8_t>((v * a + 127) / 255); };
  return {m(c.r), m(c.g), m(c.b), c.a};
}

// The phase carries over from one segment to the next, so dashes run on around corners. With on 4,
// off 2 and two segments of length 5, the first has a dash from 0 to 4 and the second finishes the
// gap and has its dash from 1 to 5. The period on + off must be above zero for fmod to give a
// phase.
void dashed(Painter& painter, std::span<const V2> pts, float on, float off, float width, Rgba8 colour) {
  // Every dash a feathered line of one mesh, handed over once.
  thread_local Mesh dashes;
  // The mesh is kept between calls on a thread, so the last call's dashes have to go first; the
  // vectors keep their memory.
  dashes.clear();
  dashes.begin_piece();
  // The soft edge is one pixel wide, expressed in points.
  const float feather = 1.0f / std::max(painter.pixels_per_point(), MARK_EPS);
  float phase = 0.0f;  // distance into the current on-off period
  for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
    const V2 a = pts[k], b = pts[k + 1];
    const float l = std::hypot(b[0] - a[0], b[1] - a[1]);
    // Repeated points have no direction; the segment is skipped and the phase stays as it was. The
    // negated test also catches NaN.
    if (!(l > 0.0f)) continue;
    const V2 u{(b[0] - a[0]) / l, (b[1] - a[1]) / l};
    for (float at = 0.0f; at < l;) {
      const float in = std::fmod(phase, on + off);
      // A step ends at the end of the current dash or gap, or at the end of the segment, whichever
      // comes first.
      const float step = std::min(in < on ? on - in : on + off - in, l - at);
      if (in < on)
        line(dashes, colour, false, V2{a[0] + u[0] * at, a[1] + u[1] * at},
             V2{a[0] + u[0] * (at + step), a[1] + u[1] * (at + step)}, width, feather);
      at += step;
      phase += step;
    }
  }
  if (!dashes.vertices.empty()) painter.mesh(dashes);
}

// Fallback that maps just the centre of the line and sets the text upright around it, so a turn or
// skew in the map has no effect here. ImGuiPainter has its own version that maps glyph corners.
void Painter::text_mapped(std::string_view text, const TypeStyle& style, Rgba8 colour,
                          const std::function<V2(V2)>& map) {
  const V2 size = text_size(text, style);
  const V2 at = map(V2{0, 0});
  this->text(at[0] - size[0] / 2, at[1] - size[1] / 2, text, style, colour);
}

// Both palettes are built on the first call and live until the program ends, so callers may keep
// the reference.
const Palette& palette_of(bool dark) {
  static const Palette light = make_palette(false);
  static const Palette dark_palette = make_palette(true);
  return dark ? dark_palette : light;
}

std::pair<Colour, Colour> part_colours(const Palette& palette, model::PartColour kind) {
  const auto k = static_cast<std::size_t>(kind);
  // Kinds 1 to 5 take entries 0 to 4 and anything else takes entry 5: kind 3 gives entry 2, kinds
  // 0 and 6 give entry 5. The index therefore stays inside the six entries.
  return palette.feature_colours[k >= 1 && k <= 5 ? k - 1 : 5];
}

// Must agree with the layout in named_chip: 5 of padding at both ends and 4 between name and
// value. A name 30 wide and a value 20 wide give 64 by 20. A name that is present but empty still
// adds the gap of 4.
V2 named_chip_size(Painter& painter, std::optional<std::string_view> name, std::string_view value) {
  const float m = name ? painter.text_size(*name, CHIP_NAME)[0] + 4 : 0;
  return {m + painter.text_size(value, CHIP_VALUE)[0] + 10, 20};
}

// The point (x, y) is the spot on the chip that align names, and the returned rectangle is where
// the chip ended up. Shadow, fill, rings and text go down in that order, because later calls cover
// earlier ones.
layout::Rect named_chip(Painter& painter, Align align, std::optional<std::string_view> name, std::string_view value,
                        bool outlined, const Palette& palette, float x, float y) {
  const V2 ns = name ? painter.text_size(*name, CHIP_NAME) : V2{0, 0};
  const V2 vs = painter.text_size(value, CHIP_VALUE);
  const float m = name ? ns[0] + 4 : 0;
  const float w = m + vs[0] + 10;
  // Left and top alignment need no shift. A chip 64 wide centred on x = 100 starts at 68.
  if (align.h == theme::HAlign::Centre) x -= w / 2;
  else if (align.h == theme::HAlign::Right) x -= w;
  if (align.v == theme::VAlign::Bottom) y -= 20;
  else if (align.v == theme::VAlign::Middle) y -= 10;
  const layout::Rect r{x, y, x + w, y + 20};
  painter.elevation(r, 1, 4);
  painter.fill_rect(r, 4, premultiplied(palette.chip_fill));
  if (outlined) two_rings(painter, r, 4, palette);
  if (name && !name->empty()) painter.text(x + 5, y + (20 - ns[1]) / 2, *name, CHIP_NAME, premultiplied(palette.ink_muted));
  if (!value.empty()) painter.text(x + 5 + m, y + (20 - vs[1]) / 2, value, CHIP_VALUE, premultiplied(palette.ink));
  return r;
}

layout::Rect chip_rect(const layout::Rect& bounds, float x, float y, float text_width) {
  const float w = text_width + 10, h = 16;
  const float lo_x = bounds.x0 + 4, lo_y = bounds.y0 + 4;
  // std::clamp needs its upper limit at or above the lower one. In bounds too small for the chip
  // both limits meet at the left or top margin, and the chip runs over the far side.
  const float hi_x = std::max(bounds.x1 - 4 - w, lo_x), hi_y = std::max(bounds.y1 - 4 - h, lo_y);
  // The chip sits 4 right of and below the point, then is pushed back inside: with bounds from 0
  // to 200 and text 50 wide, the chip is 60 wide and x = 180 gives 136.
  const float cx = std::clamp(x + 4, lo_x, hi_x), cy = std::clamp(y + 4, lo_y, hi_y);
  return {cx, cy, cx + w, cy + h};
}

layout::Rect scrub_card(Painter& painter, std::string_view title, std::string_view subtitle, const Palette& palette,
                        float x, float y) {
  const V2 ts = painter.text_size(title, CHIP_VALUE), ss = painter.text_size(subtitle, SMALL);
  // The 40 of height is 5 of margin, a title row of 16, a subtitle row of 14 and 5 of margin
  // again; the texts are centred in their rows. The width follows the wider text plus 8 at both
  // sides.
  const layout::Rect r{x, y, x + std::max(ts[0], ss[0]) + 16, y + 40};
  painter.elevation(r, 3, 6);
  painter.fill_rect(r, 6, premultiplied(palette.overlay_card));
  if (!title.empty()) painter.text(x + 8, y + 5 + (16 - ts[1]) / 2, title, CHIP_VALUE, premultiplied(palette.ink));
  if (!subtitle.empty())
    painter.text(x + 8, y + 21 + (14 - ss[1]) / 2, subtitle, SMALL, premultiplied(palette.ink_muted));
  return r;
}

// Draws an arrow from b along t with a shaft of length s and a head 12 long and 10 wide; t must
// have unit length or these sizes scale with it. With b = (0, 0), t = (1, 0) and s = 40 the tip is
// at (52, 0), the head's other corners are at (40, 5) and (40, -5), and (64, 12) is returned.
V2 manipulator(Painter& painter, bool hot, Colour c, Colour h, V2 b, V2 t, float s) {
  const V2 shaft{b[0] + s * t[0], b[1] + s * t[1]};
  const V2 tip{b[0] + (s + 12) * t[0], b[1] + (s + 12) * t[1]};
  const V2 head[3] = {tip, {shaft[0] - 5 * t[1], shaft[1] + 5 * t[0]}, {shaft[0] + 5 * t[1], shaft[1] - 5 * t[0]}};
  // The wide stroke in h goes under the narrow one in c and stays visible as a rim of 1 on both
  // sides.
  stroke(painter, b, shaft, 4.0f, h);
  stroke(painter, b, shaft, 2.0f, c);
  painter.convex(head, premultiplied(h));
  painter.polyline(head, true, 3.0f, premultiplied(h));
  // The head is first enlarged by a thick outline in h, then filled with c when hot and with h
  // otherwise, so a cold head looks hollow.
  painter.convex(head, premultiplied(hot ? c : h));
  painter.polyline(head, true, 1.5f, premultiplied(c));
  painter.disc(b[0], b[1], 3, premultiplied(c));
  painter.ring(b[0], b[1], 3, 1.0f, premultiplied(h));
  return {tip[0] + 12, tip[1] + 12};
}

// Line and discs are drawn in the halo colour first, with larger sizes, so the ink stays readable
// on a background of similar colour.
void witness(Painter& painter, const Palette& palette, V2 a, V2 b) {
  stroke(painter, a, b, 3.5f, palette.mark_halo);
  stroke(painter, a, b, 1.0f, palette.mark_ink);
  for (const V2& p : {a, b}) {
    painter.disc(p[0], p[1], 4.25f, premultiplied(palette.mark_halo));
    painter.disc(p[0], p[1], 2.5f, premultiplied(palette.mark_ink));
  }
}

// Gives the screen position of p and the unit screen direction of v there, found by projecting
// both p and p + v.
std::optional<std::pair<V2, V2>> arrow_at(const layout::Rect& rect, const nav::Camera& camera, scene::F3 p,
                                          scene::F3 v) {
  const Projector view(camera, rect);
  const V2 a = view.at(p), b = view.at(scene::F3{p[0] + v[0], p[1] + v[1], p[2] + v[2]});
  const float ex = b[0] - a[0], ey = b[1] - a[1];
  const float len = std::sqrt(ex * ex + ey * ey);
  // A vector pointing along the line of sight projects to a point and has no screen direction.
  // Written as a negated comparison, the length test refuses NaN as well.
  if (!std::isfinite(len) || !std::isfinite(a[0]) || !std::isfinite(a[1]) || !(len > MARK_EPS)) return std::nullopt;
  return std::pair<V2, V2>{a, {ex / len, ey / len}};
}

void cg_disc(Painter& painter, std::string_view label, const Palette& palette, V2 c) {
  painter.disc(c[0], c[1], 10.5f, premultiplied(palette.mark_halo));
  // Above-right (screen angles −90° … 0°) and below-left (90° … 180°).
  for (const double start : {-90.0, 90.0}) {
    std::vector<V2> fan{c};
    // Nine points at steps of 11.25 degrees span 90 degrees, and with the centre as first point
    // they form a convex quarter disc.
    for (int k = 0; k <= 8; ++k) {
      const double a = (start + 11.25 * k) * M_PI / 180.0;
      fan.push_back({c[0] + 7 * static_cast<float>(std::cos(a)), c[1] + 7 * static_cast<float>(std::sin(a))});
    }
    painter.convex(fan, premultiplied(palette.mark_ink));
  }
  painter.ring(c[0], c[1], 7, 1.0f, premultiplied(palette.mark_ink));
  // Starting 13 from the centre leaves 2.5 between the halo's edge and the chip.
  named_chip(painter, {theme::HAlign::Left, theme::VAlign::Middle}, std::nullopt, label, false, palette, c[0] + 13, c[1]);
}

void pivot(Painter& painter, const Palette& palette, V2 c, float fade) {
  if (!(fade > 0)) return;
  // The fade scales the premultiplied channels and alpha alike, which keeps the colour valid: at
  // 0.5, a channel of 200 becomes 100. A fade above 1 is capped at 255 per channel.
  const auto faded = [fade](Colour col) {
    const Rgba8 p = premultiplied(col);
    const auto m = [fade](std::uint8_t v) {
      return static_cast<std::uint8_t>(std::min(std::floor(v * double(fade) + 0.5), 255.0));
    };
    return Rgba8{m(p.r), m(p.g), m(p.b), m(p.a)};
  };
  // From the largest disc down, so each one leaves a ring of the one beneath it showing.
  painter.disc(c[0], c[1], 8, faded(palette.pivot_shadow));
  painter.disc(c[0], c[1], 7, faded(palette.pivot_ring));
  painter.disc(c[0], c[1], 5, faded(palette.on_accent));
}

// Picks the closest of 1, 2, 2.5, 5 and 10 times the power of ten below v, comparing by ratio
// through the logarithm: 3 gives 2.5, because 3 / 2.5 is nearer to 1 than 3 / 2 or 5 / 3. Zero,
// negative, infinite and NaN input comes back unchanged.
double nice(double v) {
  if (v == 0 || std::isinf(v) || !(v > 0)) return v;
  const double u = std::pow(10.0, std::floor(std::log10(v)));
  double choice = u;
  for (const double c : {2 * u, 2.5 * u, 5 * u, 10 * u}) {
    if (std::abs(std::log(v / c)) < std::abs(std::log(v / choice))) choice = c;
  }
  return choice;
}

RulerTicks ruler_ticks(double x) {
  using ombric_part::feature::LengthUnit;
  const LengthUnit unit = ombric_core::sketch_mode::LENGTH;
  const double L = ombric_part::feature::mm_per_unit(unit);
  // Tick step, major spacing and least length, all in the display unit; these values are for
  // millimetres. For other units the same lengths are converted and rounded by nice: at 10 mm per
  // unit they become 0.5, 2 and 2.5.
  double c = 5, M = 20, h = 30;
  std::uint32_t dec = 2;
  if (unit != LengthUnit::Millimeter) {
    c = nice(5 / L);
    M = nice(20 / L);
    h = nice(30 / L);
    dec = unit == LengthUnit::Centimeter ? 3 : unit == LengthUnit::Meter ? 5 : 4;
  }
  const double x0 = std::isfinite(x) ? std::max(x, 0.0) : 0.0;
  // The scale passes the value by at least a step and has a least length: in millimetres, 47 gives
  // ceil(52 / 5) = 11 steps, and 0 gives 6.
  const double n = std::max(std::ceil((x0 + c) / c), std::ceil(h / c));
  RulerTicks t;
  t.step = c;
  // The cap bounds the tick loops in ruler and keeps the conversion to an integer in range.
  t.count = static_cast<std::uint32_t>(std::clamp(n, 0.0, 100000.0));
  // At least 1, because ruler divides by this number and uses it as a loop increment.
  t.major = static_cast<std::uint32_t>(std::max(std::floor(M / c + 0.5), 1.0));
  t.decimals = dec;
  return t;
}

std::string ruler_label(double t, std::uint32_t decimals) {
  std::uint32_t d = decimals;
  // A value that would round to zero gets enough decimals for two significant digits: 0.0004 with
  // 2 decimals is raised to 5. Twelve is the limit.
  if (t != 0 && std::abs(t) * std::pow(10.0, decimals) < 0.5)
    d = static_cast<std::uint32_t>(std::min(1.0 - std::floor(std::log10(std::abs(t))), 12.0));
  return props::expr::trimmed(d, t);
}

void ruler(Painter& painter, const layout::Rect& rect, const nav::Camera& camera, std::span<const scene::F3> points,
           scene::F3 dir, const Palette& palette, double value) {
  if (points.empty()) return;
  const auto first = arrow_at(rect, camera, points[0], dir);
  // Seen end-on, the direction gives no line to draw a scale along.
  if (!first) return;
  const V2 e = first->second;
  V2 o{-e[1], e[0]};
  // Of the two perpendiculars the one pointing down the screen is taken, or the one pointing right
  // when the perpendicular is level, so the ticks keep their side when dir is reversed.
  if (std::abs(o[1]) <= MARK_EPS ? o[0] < 0 : o[1] < 0) o = {-o[0], -o[1]};
  const Projector view(camera, rect);
  std::size_t best = 0;
  float best_along = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const V2 s = view.at(points[i]);
    const float along = s[0] * o[0] + s[1] * o[1];
    // The point farthest along o wins, with ties going to the later one, so the scale starts
    // beyond the whole set of points.
    if (i == 0 || !(base::total_less(along, best_along))) {
      best = i;
      best_along = along;
    }
  }
  const scene::F3 b = points[best];
  // Maps a distance t along dir to the screen through the camera, then shifts it 12 away from the
  // geometry. Perspective therefore spaces the ticks unevenly, as it should for a scale lying in
  // the scene.
  const auto R = [&](double t) {
    const V2 s = view.at(scene::F3{static_cast<float>(b[0] + t * dir[0]), static_cast<float>(b[1] + t * dir[1]),
                                   static_cast<float>(b[2] + t * dir[2])});
    return V2{s[0] + 12 * o[0], s[1] + 12 * o[1]};
  };
  const RulerTicks ticks = ruler_ticks(value);
  const double c = ticks.step;
  const V2 vm = R(value);
  const V2 vm_end{vm[0] + 12 * o[0], vm[1] + 12 * o[1]};
  // The complete halo goes first and the ink second; drawn tick by tick, one tick's halo would
  // cover its neighbour's ink. The value's mark gets its halo here and its accent line after both
  // passes.
  for (int pass = 0; pass < 2; ++pass) {
    const float w = pass == 0 ? 3.5f : 1.0f;
    const Colour col = pass == 0 ? palette.mark_halo : palette.mark_ink;
    stroke(painter, R(0), R(c * ticks.count), w, col);
    for (std::uint32_t i = 0; i <= ticks.count; ++i) {
      const V2 p = R(c * i);
      const float len = i % ticks.major == 0 ? 7.0f : 4.0f;
      stroke(painter, p, {p[0] + len * o[0], p[1] + len * o[1]}, w, col);
    }
    if (pass == 0) stroke(painter, vm, vm_end, w, col);
  }
  stroke(painter, vm, vm_end, 2.0f, palette.handle_accent);
  for (std::uint32_t i = 0; i <= ticks.count; i += ticks.major) {
    const double t = c * i;
    const std::string text = ruler_label(t, ticks.decimals);
    const V2 ts = painter.text_size(text, SMALL);
    const V2 p = R(t);
    // Major ticks are 7 long, so a label's centre lies 12 beyond the end of its tick.
    const float cx = p[0] + 19 * o[0], cy = p[1] + 19 * o[1];
    const layout::Rect chip{cx - (ts[0] + 8) / 2, cy - 7, cx + (ts[0] + 8) / 2, cy + 7};
    painter.elevation(chip, 1, 4);
    painter.fill_rect(chip, 4, premultiplied(palette.chip_fill));
    painter.text(cx - ts[0] / 2, cy - ts[1] / 2, text, SMALL, premultiplied(palette.ink_muted));
  }
}

void dof_plate(Painter& painter, std::optional<std::string_view> words, const Palette& palette, float x, float y) {
  const V2 ts = words ? painter.text_size(*words, SMALL_MEDIUM) : V2{0, 0};
  // Half the plate's width: 10 of padding beside the words at both ends, or a square plate of 24
  // for the pin.
  const float q = words ? (ts[0] + 20) / 2 : 12;
  const layout::Rect plate{x - q, y - 30, x + q, y - 6};
  painter.elevation(plate, 1, 6);
  painter.fill_rect(plate, 6, premultiplied(palette.chip_fill));
  if (words) {
    // The pill is inset by 3 and 18 high, so a radius of 9 rounds its ends fully.
    const layout::Rect pill{x - q + 3, y - 27, x + q - 3, y - 9};
    painter.fill_rect(pill, 9, premultiplied(palette.accent_wash));
    if (!words->empty())
      painter.text(x - ts[0] / 2, y - 18 - ts[1] / 2, *words, SMALL_MEDIUM, premultiplied(palette.accent_ink));
  } else {
    painter.icon("s-pin", {x - 7, y - 25, x + 7, y - 11}, premultiplied(palette.ink_muted),
                 premultiplied(palette.chip_fill));
  }
}

void offer_cue(Painter& painter, std::string_view label, const Palette& palette, float x, float y) {
  const layout::Rect tile{x + 6, y + 6, x + 26, y + 26};
  painter.elevation(tile, 1, 3);
  painter.fill_rect(tile, 3, premultiplied(palette.chip_fill));
  painter.icon("i36-plane", {x + 8, y + 8, x + 24, y + 24}, premultiplied(palette.ink), premultiplied(palette.chip_fill));
  // The chip starts 4 right of the tile and shares its top; both are 20 high, so they line up.
  named_chip(painter, {theme::HAlign::Left, theme::VAlign::Top}, std::nullopt, label, false, palette, x + 30, y + 6);
}

}  // namespace tarnel_fe::viewport::renderer
