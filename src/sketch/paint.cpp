// The open sketch painted over the 3D view: the 19 layers in order, the polyline and drafting helpers, the
// value chip texts, the plate and the drawing tool's value fields.
#include "tarnel_fe/sketch/paint.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <set>
#include <variant>

#include "tarnel_fe/app/pace.hpp"
#include "tarnel_fe/chrome/memory.hpp"
#include "ombric_core/camera.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_part/params.hpp"
#include "ombric_sketch/editor.hpp"
#include "tarnel_fe/icons.hpp"
#include "tarnel_fe/sketch/readings.hpp"
#include "tarnel_fe/sketch/subject.hpp"
#include "tarnel_fe/sketch/summary.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/viewport/renderer.hpp"
#include "tarnel_fe/widgets.hpp"

namespace tarnel_fe::sketch::draw {

namespace {

namespace vr = viewport::renderer;
using ombric_sketch::editor::Anchor;
using ombric_sketch::editor::Editor;
using ombric_sketch::editor::Tool;
using ombric_sketch::model::Vec2;
using ombric_sketch::profile::Curve2;

constexpr vr::TypeStyle MARK_TEXT = vr::SMALL_MEDIUM;  // 11 pt, 500, sans
constexpr vr::TypeStyle PLAIN_TEXT = vr::SMALL;        // 11 pt, 400, sans
// One dash and one gap make a pattern of 10 points, the period that `curve` reduces skipped
// lengths by.
constexpr float DASH = 6, GAP = 4;

// The gate the layers use before drawing a mapped point, since a projection can yield an infinity
// or a NaN.
bool finite(V2 p) { return std::isfinite(p[0]) && std::isfinite(p[1]); }
// Full transparency counts as "do not draw": `curve` and `drafting` return at once for such a
// colour.
bool clear(Rgba8 c) { return c.a == 0; }
V2 add(V2 a, V2 b) { return {a[0] + b[0], a[1] + b[1]}; }
V2 sub(V2 a, V2 b) { return {a[0] - b[0], a[1] - b[1]}; }
V2 mul(V2 a, float k) { return {a[0] * k, a[1] * k}; }
float length(V2 a) { return std::hypot(a[0], a[1]); }
// A unit vector, or the vector as it is when it has no length.
V2 unit(V2 a) {
  // The reciprocal is taken just for a positive finite length. Callers that need a real direction
  // therefore test the result for zero length and finiteness afterwards.
  const float l = length(a);
  return l > 0 && std::isfinite(l) ? mul(a, 1.0f / l) : a;
}
layout::Rect grown(const layout::Rect& r, float by) { return {r.x0 - by, r.y0 - by, r.x1 + by, r.y1 + by}; }

// How far past the bounds dashes are still drawn, in points.
constexpr float DASH_MARGIN = 64;



Rgba8 pm(vr::Colour c) { return vr::premultiplied(c); }

// A viewport palette may carry no theme; the light one then stands in, so callers get a valid
// reference either way.
const theme::Palette& theme_of(const vr::Palette& palette) {
  return palette.theme != nullptr ? *palette.theme : theme::LIGHT;
}

// The samples of a curve on the screen.
std::vector<V2> on_screen(const Mapping& mapping, const Curve2& c) {
  // Points that are not finite are kept in the list, because `curve` breaks the line at them
  // instead of bridging the hole.
  const auto samples = ombric_core::sketch_mode::sample_curve(c);
  std::vector<V2> out;
  out.reserve(samples.size());
  for (const auto& p : samples) out.push_back(mapping.at(p));
  return out;
}

// A filled triangle with its tip at `tip`, pointing along `d` (unit), its base `back` behind, half-width `half`.
void arrowhead(Painter& painter, V2 tip, V2 d, float back, float half, Rgba8 colour) {
  // `n` is `d` turned by a quarter. With the tip at (24, 0), `d` (1, 0), `back` 4 and `half` 2,
  // the base centre is (20, 0) and the corners are (20, 2) and (20, -2).
  const V2 n{-d[1], d[0]};
  const V2 base = sub(tip, mul(d, back));
  const std::array<V2, 3> tri{tip, add(base, mul(n, half)), sub(base, mul(n, half))};
  painter.convex(tri, colour);
}

void text_centred(Painter& painter, V2 centre, std::string_view text, const vr::TypeStyle& style, Rgba8 colour) {
  const V2 size = painter.text_size(text, style);
  painter.text(centre[0] - size[0] / 2, centre[1] - size[1] / 2, text, style, colour);
}

// Where a curve's receipt stands: the middle of a line, of an arc's sweep, of a spline's domain.
Vec2 middle(const Curve2& c) {
  if (const auto* line = c.as<Curve2::Line>()) return (line->start + line->end) * 0.5;
  if (const auto* arc = c.as<Curve2::Arc>()) {
    // Half the signed sweep works in both directions: a start of 0 with a sweep of -90 degrees
    // gives -45 degrees, which lies on the arc.
    const double a = arc->start_angle + arc->sweep / 2;
    return {arc->centre.x + arc->radius * std::cos(a), arc->centre.y + arc->radius * std::sin(a)};
  }
  const auto& s = c.as<Curve2::Spline>()->spline;
  if (s.knots.empty()) return {};
  // The usable domain starts at the knot numbered by the degree and ends as far from the back. For
  // degree 3 with knots 0 0 0 0 1 1 1 1 these are knots 3 and 4, so the middle is 0.5. Both
  // indices are clamped, so a short knot list is not read out of range.
  const double lo = s.knots[s.degree < s.knots.size() ? s.degree : 0];
  const double hi = s.knots[s.knots.size() - 1 - std::min(s.degree, s.knots.size() - 1)];
  return s.point((lo + hi) / 2);
}

// The number has to use up the whole text: "12.5" passes, while "12.5 mm", "2*3" and an empty
// string do not. `typed` uses this to tell a formula from a bare value.
bool plain_number(std::string_view text) {
  double v = 0;
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, v);
  return ec == std::errc() && ptr == end;
}

// Strips spaces and tabs and returns a view into the argument, so the text passed in must outlive
// the result. Blank text gives an empty view.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// The kind a badge or receipt is drawn as: "to the origin" (19) reads as coincident.
std::size_t marker_kind(ombric_sketch::editor::host::RelationSymbol symbol) {
  const auto k = static_cast<std::size_t>(symbol);
  return k == 19 ? 0 : k;
}

// One receipt already shown: its key and when it first showed.
struct ShownReceipt {
  std::optional<std::uint64_t> entity;
  std::uint64_t revision = 0;
  std::uint8_t symbol = 0;
  double first = 0;

  // The time is left out of the comparison: a mark seen again in a later frame is matched to its
  // entry and keeps its first showing.
  bool same(const ombric_sketch::editor::view::RelationMark& mark) const {
    return entity == mark.entity && revision == mark.revision && symbol == static_cast<std::uint8_t>(mark.symbol);
  }
};

// "tn-sketch-receipts".
struct ReceiptsKept {
  // Survives from frame to frame in the interface memory; `receipts` replaces the whole list each
  // time it runs.
  std::vector<ShownReceipt> shown;
};

// The context of a single paint call, with one method per layer. Most members are references to
// objects owned by the caller or by `paint`, so a `Painting` must not outlive that call. The
// methods are const and draw from the same view of the sketch, which keeps the layers consistent
// with each other.
struct Painting {
  Painter& painter;
  const layout::Rect& canvas;
  const Mapping& mapping;
  const Pointer& pointer;
  const Card* card;
  const vr::Palette& palette;
  Gui gui;
  double now;
  bool split_armed;
  const Editor& editor;
  const ombric_sketch::editor::view::SketchView& view;
  Colours colours;
  // Set while a dimension value is being typed. `preview`, `chips`, `typed` and `motions` all
  // change what they draw on it.
  std::optional<ombric_sketch::editor::host::DimensionEntry> entry;
  std::optional<std::uint64_t> pointed;

  // 0 is the ink colour, 1 the accent and 2 the error colour; a larger state is drawn as 2 rather
  // than read past the array.
  Rgba8 state(std::uint8_t k) const { return colours.state[std::min<std::uint8_t>(k, 2)]; }

  // The sketch as it was before the gesture now running: a drag, an extend, a power trim or a
  // label drag, tested in that order. Null means that nothing is being changed, and `changed` then
  // draws no ghosts.
  const ombric_sketch::model::Sketch* reference() const {
    if (editor.drag && editor.drag->before) return &*editor.drag->before;
    if (editor.extend_drag) return &editor.extend_drag->before;
    if (editor.power_trim) return &editor.power_trim->before;
    if (editor.label_drag) return &editor.label_drag->before;
    return nullptr;
  }

  void curves() const {
    for (const auto& row : view.curves) {
      const auto pts = on_screen(mapping, row.curve);
      // The wide halo goes down first so that the curve's own stroke lies on top of it. A
      // transparent halo colour gives width 0, which `curve` skips.
      if (row.selected) curve(painter, pts, {clear(colours.halo) ? 0.0f : 6.0f, colours.halo}, false, &canvas);
      // Selection wins over hovering: a selected curve keeps its state colour and shows the halo
      // instead.
      const Rgba8 colour = row.hovered && !row.selected ? colours.hover : state(row.state);
      curve(painter, pts, {row.state == 2 ? 2.0f : 1.5f, colour}, row.construction, &canvas);
    }
  }

  // Ghosts the old shape of each curve that differs from the one held before the gesture. Curves
  // that did not exist then, or that have not moved, are passed over, so just the effect of the
  // gesture stands out.
  void changed() const {
    const auto* before = reference();
    if (before == nullptr) return;
    for (const auto& row : view.curves) {
      const auto old = before->curve(row.entity);
      if (!old || *old == row.curve) continue;
      curve(painter, on_screen(mapping, *old), {1.0f, colours.ghost}, true, &canvas);
    }
  }

  void origin() const {
    const V2 o = mapping.at(0, 0);
    if (!finite(o)) return;
    // Each axis direction is found by mapping the point one unit along it. Just the direction is
    // used, so the arrows stay 24 points long at any zoom; an axis seen end-on maps to zero length
    // and is left out.
    for (const V2 towards : {mapping.at(1, 0), mapping.at(0, 1)}) {
      const V2 d = unit(sub(towards, o));
      if (!finite(d) || length(d) == 0) continue;
      const V2 tip = add(o, mul(d, 24));
      const std::array<V2, 2> shaft{o, tip};
      painter.polyline(shaft, false, 1.0f, colours.dimension);
      arrowhead(painter, tip, d, 4, 2, colours.dimension);
    }
    painter.disc(o[0], o[1], 2.5f, colours.dimension);
  }

  void gesture() const {
    const auto g = editor.gesture();
    if (!g) return;
    for (const auto& guide : g->guides)
      curve(painter, on_screen(mapping, guide), {clear(colours.ghost) ? 0.0f : 1.0f, colours.ghost}, false, &canvas);
    for (const auto& c : g->curves) curve(painter, on_screen(mapping, c), {1.5f, state(1)}, false, &canvas);
    for (const Vec2 p : g->points) {
      const V2 s = mapping.at(p);
      if (finite(s)) painter.disc(s[0], s[1], 2.5f, state(1));
    }
  }

  void previews() const {
    // While a split is armed, neither the trim and extend previews nor the caption appear.
    if (split_armed) return;
    if (view.trim_preview) {
      curve(painter, on_screen(mapping, view.trim_preview->piece), {2.0f, state(2)}, true, &canvas);
      const V2 m = mapping.at(view.trim_preview->middle);
      if (finite(m)) {
        const std::array<V2, 2> a{V2{m[0] - 4, m[1] - 4}, V2{m[0] + 4, m[1] + 4}};
        const std::array<V2, 2> b{V2{m[0] - 4, m[1] + 4}, V2{m[0] + 4, m[1] - 4}};
        painter.polyline(a, false, 1.0f, state(2));
        painter.polyline(b, false, 1.0f, state(2));
      }
    }
    if (view.extend_preview)
      curve(painter, on_screen(mapping, *view.extend_preview), {1.5f, colours.accent}, true, &canvas);
    if (view.trim_caption && pointer.hover)
      vr::named_chip(painter, {theme::HAlign::Left, theme::VAlign::Top}, std::nullopt, *view.trim_caption, false, palette, (*pointer.hover)[0] + 16,
                     (*pointer.hover)[1] + 16);
  }

  void control_polygons() const {
    // Splines with at least one handle among the view's points. The others show no control
    // polygon.
    std::set<std::uint64_t> splines;
    for (const auto& p : view.points)
      if (p.handle_of) splines.insert(*p.handle_of);
    if (splines.empty()) return;
    const float width = clear(colours.ghost) ? 0.0f : 1.0f;
    for (const auto& row : view.curves) {
      if (!splines.contains(row.entity)) continue;
      const auto* s = row.curve.as<Curve2::Spline>();
      if (s == nullptr) continue;
      std::vector<V2> pts;
      pts.reserve(s->spline.control_points.size());
      // The polygon joins the control points as they are, so it generally runs beside the curve
      // and not along it.
      for (const Vec2 p : s->spline.control_points) pts.push_back(mapping.at(p));
      curve(painter, pts, {width, colours.ghost}, false, &canvas);
    }
  }

  void handles() const {
    for (const auto& p : view.points) {
      const V2 s = mapping.at(p.at);
      if (!finite(s)) continue;
      // The colour tells whether the point is defined. Selection adds a halo and keeps that
      // colour, whereas hovering replaces it, and just when the point is not selected.
      Rgba8 colour = p.defined ? state(0) : state(1);
      if (p.selected) {
        painter.disc(s[0], s[1], 5.5f, colours.halo);
      } else if (p.hovered) {
        colour = colours.hover;
      }
      // The shape carries meaning too: a spline handle is a square, a defined point a solid disc,
      // and an undefined point a hollow ring whose centre is filled to cover the curves beneath.
      if (p.handle_of) {
        const layout::Rect square{s[0] - 2.5f, s[1] - 2.5f, s[0] + 2.5f, s[1] + 2.5f};
        painter.fill_rect(square, 0, colours.handle_fill);
        painter.stroke_rect(square, 0, 1.0f, colour);
      } else if (p.defined) {
        painter.disc(s[0], s[1], 2.5f, colour);
      } else {
        painter.disc(s[0], s[1], 2.5f, colours.handle_fill);
        painter.ring(s[0], s[1], 2.5f, 1.0f, colour);
      }
    }
  }

  // The dimension under the pointer while nothing is selected.
  std::optional<std::uint64_t> hovered_dimension() const {
    if (!pointed || !editor.selection.empty()) return std::nullopt;
    const auto* c = editor.sketch.constraints.get(*pointed);
    if (c == nullptr || !c->is_dimension()) return std::nullopt;
    return pointed;
  }

  void dimensions() const {
    const auto hovered = hovered_dimension();
    for (const auto& row : view.dimensions) {
      // `hovered` is an optional, and an empty one equals no constraint. The halo stroke comes
      // first so that the thin dimension lines stay readable over it.
      if (hovered == row.constraint) drafting(painter, mapping, row.graphic, {6.0f, colours.halo});
      drafting(painter, mapping, row.graphic, {1.0f, row.driven ? colours.driven : colours.dimension});
    }
  }

  void preview() const {
    const auto shown = editor.dimension_preview();
    if (!shown) return;
    drafting(painter, mapping, shown->graphic, {1.0f, colours.accent});
    // With an entry open, `typed` draws the value, so this layer stops after the graphic to avoid
    // two chips for one dimension.
    if (entry) return;
    std::optional<V2> at;
    if (shown->graphic.label) {
      // The value stands at the graphic's label if it has one, otherwise at the pointer. With
      // neither, or with a point that is not finite, no chip is drawn.
      at = mapping.at(shown->graphic.label->at);
    } else {
      at = pointer.hover;
    }
    if (!at || !finite(*at)) return;
    const auto tag = shown->constraint.tag();
    std::string text = tag == 14 ? "\u2300" : tag == 13 ? "R" : "";
    text += reading(shown->angle ? std::string_view("\u00b0") : unit_word(), shown->value);
    vr::named_chip(painter, {theme::HAlign::Centre, theme::VAlign::Middle}, std::nullopt, text, true, palette, (*at)[0], (*at)[1]);
  }

  void chips() const {
    const auto hovered = hovered_dimension();
    // The constraints picked by the open entry are framed in the error colour, just like rows
    // marked as conflicting.
    const std::vector<std::uint64_t> fighting = entry ? entry->picks : std::vector<std::uint64_t>{};
    for (const auto& row : view.dimensions) {
      // The dimension being retyped is left out here because `typed` draws its chip.
      if (entry && entry->existing == row.constraint) continue;
      const V2 at = mapping.at(row.label_at);
      if (!finite(at)) continue;
      const bool over = pointer.chip == row.constraint;
      std::optional<std::string> name;
      if (over) {
        const std::string* formula = editor.sketch.expressions.get(row.constraint);
        // A formula that is nothing but a name labels the chip with that name, so " width " shows
        // as "width". A longer expression such as "width * 2" falls back to the dimension's own
        // name.
        if (formula != nullptr && ombric_part::params::is_name(trimmed(*formula))) {
          name = std::string(trimmed(*formula));
        } else {
          name = props::dimension_name(editor, true, row.constraint);
        }
      }
      const std::string text = chip_text(editor, row);
      const auto rect = vr::named_chip(painter, {theme::HAlign::Centre, theme::VAlign::Middle}, name ? std::optional<std::string_view>(*name) : std::nullopt,
                                       text, over || hovered == row.constraint, palette, at[0], at[1]);
      // The frame is built from the rectangle the chip returned, 1 point larger on every side, so
      // it follows the width of the text.
      if (row.conflicting || std::ranges::find(fighting, row.constraint) != fighting.end())
        painter.stroke_rect(grown(rect, 1), 4, 2.0f, state(2));
    }
  }

  // Draws the value being typed in the card's place, then what belongs under or beside it. It
  // needs both a card and an open entry, and does nothing if either is absent.
  void typed() const {
    if (card == nullptr || !entry) return;
    using Failure = ombric_sketch::editor::host::DimensionFailure;
    if (card->whole_line) {
      if (const auto g = entry_graphic(editor); g && g->label && g->arrows.size() == 2) {
        const V2 a = mapping.at(g->arrows[0][0]), b = mapping.at(g->arrows[1][0]), p = mapping.at(g->label->at);
        const V2 ab = sub(b, a);
        const float l2 = ab[0] * ab[0] + ab[1] * ab[1];
        // Projects the label onto the line between the two arrow tips. With tips (0, 0) and (100,
        // 0) and a label at (50, 3), `t` is 0.5, the foot is (50, 0) and the distance is 3, so the
        // whole line is drawn; at (50, 10) it is not. Coinciding tips would divide by zero, hence
        // the test of `l2`.
        const float t = l2 > 0 ? std::clamp(((p[0] - a[0]) * ab[0] + (p[1] - a[1]) * ab[1]) / l2, 0.0f, 1.0f) : 0.0f;
        const V2 foot = add(a, mul(ab, t));
        if (finite(a) && finite(b) && finite(p) && length(sub(p, foot)) <= 4) {
          const std::array<V2, 2> line{a, b};
          painter.polyline(line, false, 1.0f, colours.accent);
        }
      }
    }
    const V2 centre{(card->rect.x0 + card->rect.x1) / 2, (card->rect.y0 + card->rect.y1) / 2};
    const auto rect = vr::named_chip(painter, {theme::HAlign::Centre, theme::VAlign::Middle}, card->name ? std::optional<std::string_view>(*card->name)
                                                                 : std::nullopt,
                                     card->value, true, palette, centre[0], centre[1]);
    const auto under = [&](std::string_view text, Rgba8 colour) {
      const V2 size = painter.text_size(text, PLAIN_TEXT);
      painter.text((rect.x0 + rect.x1) / 2 - size[0] / 2, rect.y1 + 2, text, PLAIN_TEXT, colour);
    };
    // Three outcomes: without a failure the "set" plate is shown; a rejected value gets the frame
    // and its message and ends here; any other failure shows neither and goes on to the result
    // line.
    if (!entry->failure) {
      // `set_plate` measures the same parts that are laid out below, so its paddings and the
      // offsets used here have to change together.
      const layout::Rect plate = set_plate(painter, rect);
      painter.elevation(plate, 1, 4);
      painter.fill_rect(plate, 4, colours.plate);
      const float cy = (plate.y0 + plate.y1) / 2;
      const auto cap =
          widgets::keycap_min(painter, {"\u23ce", ""}, widgets::CapKind::Small, theme_of(palette), plate.x0 + 2, cy, 0);
      const V2 size = painter.text_size("set", PLAIN_TEXT);
      painter.text(cap.x1 + 2, cy - size[1] / 2, "set", PLAIN_TEXT, colours.dimension);
    } else if (const auto* rejected = std::get_if<Failure::Rejected>(&entry->failure->kind)) {
      painter.stroke_rect(grown(rect, 1), 4, 2.0f, state(2));
      under(rejected->message, state(2));
      return;
    }
    const std::string_view text = trimmed(entry->text);
    // The result is shown just for text that is more than a number: "2*10" gets a line with its
    // value below, while "20" would merely be repeated.
    if (!text.empty() && !plain_number(text) && entry->value)
      under("= " + reading(entry->unit, *entry->value), colours.dimension);
  }

  void badges() const {
    const theme::Palette& tp = theme_of(palette);
    for (const auto& b : view.badges) {
      const V2 at = mapping.at(b.at);
      if (!finite(at)) continue;
      // Badges at one spot form a row by index, 16 points apart: index 0 starts at 12, 1 at 28 and
      // 2 at 44.
      const float x = at[0] + 12 + 16 * static_cast<float>(b.index), y = at[1] - 12;
      const layout::Rect box{x, y, x + 14, y + 14};
      // The halo is stroked around the box before the box is filled, so it remains visible just as
      // a border.
      if (pointed == b.constraint) painter.stroke_rect(grown(box, 6), 3, 6.0f, colours.halo);
      painter.fill_rect(box, 3, colours.badge);
      const std::size_t kind = marker_kind(b.symbol);
      const Rgba8 tint = b.conflicting ? state(2) : colours.dimension;
      const auto icon = badge_icon(kind);
      // When the icon is painted the badge is done. A kind with no icon, or an icon that reports
      // failure, gets its text glyph instead.
      if (icon && icons::Icon{*icon}.paint(painter, box, tint, colours.badge, tp)) continue;
      text_centred(painter, {x + 7, y + 7}, glyph(kind), MARK_TEXT, tint);
    }
    for (const auto& more : view.badge_overflow) {
      const V2 at = mapping.at(more.at);
      if (!finite(at)) continue;
      const std::string text = "+" + std::to_string(more.more);
      const V2 size = painter.text_size(text, MARK_TEXT);
      // 60 is 12 + 3 * 16, the left edge a badge of index 3 would have, so the count follows a row
      // of three.
      painter.text(at[0] + 60, at[1] - 5 - size[1] / 2, text, MARK_TEXT, colours.dimension);
    }
  }

  // Shows each mark for `RECEIPT_SECONDS` from its first appearance. The kept list is rebuilt from
  // the marks now in view, so entries whose mark is gone drop out, while an expired one stays as
  // long as its mark does. Without that, the mark would count as new in the next frame and show
  // again.
  void receipts() const {
    auto& kept = chrome::memory::kept<ReceiptsKept>(gui.context);
    std::vector<ShownReceipt> merged;
    merged.reserve(view.marks.size());
    for (const auto& mark : view.marks) {
      const auto old = std::ranges::find_if(kept.shown, [&](const ShownReceipt& s) { return s.same(mark); });
      if (old != kept.shown.end()) {
        merged.push_back(*old);
      } else {
        merged.push_back({mark.entity, mark.revision, static_cast<std::uint8_t>(mark.symbol), now});
      }
      // With a first showing at 10.0 and `now` at 10.4, what remains is `RECEIPT_SECONDS` less
      // 0.4.
      const double left = merged.back().first + RECEIPT_SECONDS - now;
      if (!(left > 0)) continue;
      // Hands on the time left, so a repaint can come when the receipt lapses even if there is no
      // input.
      app::sooner(gui.repaint_after, left);
      std::optional<V2> at;
      if (mark.entity)
        if (const auto c = editor.sketch.curve(*mark.entity)) at = mapping.at(middle(*c));
      // A curve that is gone or maps to no finite point sends the receipt to the pointer. With no
      // pointer either it is not drawn, but its time still runs because it has already been
      // merged.
      if (!at || !finite(*at)) at = pointer.hover;
      if (!at) continue;
      const std::string_view label = glyph(marker_kind(mark.symbol));
      const V2 size = painter.text_size(label, MARK_TEXT);
      const float x = (*at)[0] + 12, y = (*at)[1] - 12 - size[1] / 2;
      painter.text(x, y, label, MARK_TEXT, mark.refused ? colours.dimension : state(0));
      if (mark.refused) {
        // A refused mark is struck through at half the text's height, in addition to its muted
        // colour.
        const std::array<V2, 2> strike{V2{x, y + size[1] / 2}, V2{x + size[0], y + size[1] / 2}};
        painter.polyline(strike, false, 1.0f, colours.dimension);
      }
    }
    kept.shown = std::move(merged);
  }

  void box() const {
    // A selection box needs a press that began on no item and has since been dragged; a plain
    // click shows nothing.
    if (!editor.press || editor.press->item || !editor.press->dragged) return;
    const Vec2 a = editor.to_model(editor.press->start), b = editor.to_model(editor.press->current);
    // The corners are formed in sketch coordinates and then mapped, so the box follows the
    // sketch's axes and appears as a slanted quadrilateral in a tilted view.
    const std::array<V2, 4> quad{mapping.at(a), mapping.at(b.x, a.y), mapping.at(b), mapping.at(a.x, b.y)};
    if (!std::ranges::all_of(quad, finite)) return;
    painter.convex(quad, colours.box_fill);
    const std::array<V2, 5> loop{quad[0], quad[1], quad[2], quad[3], quad[0]};
    // Dragging to the right, or straight up or down, gives a solid outline; dragging to the left
    // gives a dashed one. The dashed call gets the first corner again at the end because it has no
    // flag for closing the loop.
    if (editor.press->current.x >= editor.press->start.x) {
      painter.polyline(quad, true, 1.0f, colours.hover);
    } else {
      vr::dashed(painter, loop, 4, 2, 1.0f, colours.hover);
    }
  }

  void open_ends() const {
    for (const Vec2 p : view.open_ends) {
      const V2 s = mapping.at(p);
      if (finite(s)) painter.ring(s[0], s[1], 5.5f, 2.0f, state(2));
    }
    for (const auto& problem : view.problems) {
      const V2 s = mapping.at(problem.position);
      if (finite(s)) painter.ring(s[0], s[1], 5.5f, 2.0f, state(2));
    }
    for (const auto& gap : view.gaps) {
      const auto a = editor.sketch.point(gap.a), b = editor.sketch.point(gap.b);
      // A gap names its two points by id; if either is no longer in the sketch, the gap is passed
      // over.
      if (!a || !b) continue;
      const std::array<V2, 2> line{mapping.at(*a), mapping.at(*b)};
      if (finite(line[0]) && finite(line[1])) vr::dashed(painter, line, 1, 3, 2.0f, state(2));
    }
  }

  void motions() const {
    // The arrows for possible motion belong to the select tool and give way to an open dimension
    // entry.
    if (editor.tool != Tool::Select || entry) return;
    std::set<std::uint64_t> ids;
    for (const auto& row : view.curves)
      if (row.selected || row.hovered) ids.insert(row.entity);
    for (const auto& m : view.motions) {
      if (m.kind != 0 || !ids.contains(m.entity)) continue;
      const V2 p = mapping.at(m.at);
      // The direction is mapped through a second point and then normalised, so it follows the view
      // while the double arrow stays 24 points long, 12 to each side.
      const V2 d = unit(sub(mapping.at(m.at + m.direction), p));
      if (!finite(p) || !finite(d) || length(d) == 0) continue;
      const V2 a = sub(p, mul(d, 12)), b = add(p, mul(d, 12));
      const std::array<V2, 2> line{a, b};
      painter.polyline(line, false, 1.0f, colours.motion);
      arrowhead(painter, b, d, 4, 2, colours.motion);
      arrowhead(painter, a, mul(d, -1), 4, 2, colours.motion);
    }
  }

  // Decides whether the editor's pointer lies over the drawing area. A hosted editor accepts every
  // finite position. Otherwise the area is the canvas, reduced when panels are shown: a canvas
  // 1000 wide leaves x from 0 up to but not including 716. The `max` calls keep a very small
  // canvas from giving a negative size.
  bool pointer_in_view() const {
    const Vec2 p = editor.pointer;
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    if (editor.hosted) return true;
    double w = editor.canvas.x, h = editor.canvas.y, top = 0;
    if (editor.panels) {
      w = std::max(0.0, w - 284);
      h = std::max(0.0, h - ombric_sketch::editor::VIEW_TOP - 34);
      top = ombric_sketch::editor::VIEW_TOP;
    }
    return p.x >= 0 && p.x < w && p.y >= top && p.y < top + h;
  }

  void snap() const {
    if (!pointer.hover || editor.tool == Tool::Select || editor.tool == Tool::Pan ||
        editor.tool == Tool::SmartDimension || editor.pointer_away || editor.hide_snap_cues || !pointer_in_view())
      return;
    // The anchor is computed from the editor's own pointer, not from `pointer.hover`, which here
    // just tells whether there is a pointer over the view.
    const Anchor anchor = editor.anchor(editor.pointer.x, editor.pointer.y);
    const V2 s = mapping.at(anchor.at);
    if (!finite(s)) return;
    // Stays empty for an anchor kind without a branch below, and then no cue is drawn at all.
    std::string_view mark;
    std::vector<Vec2> references;
    std::visit(
        [&](const auto& k) {
          using K = std::remove_cvref_t<decltype(k)>;
          if constexpr (std::is_same_v<K, Anchor::Origin> || std::is_same_v<K, Anchor::Point>) {
            mark = "\u25cf";
          } else if constexpr (std::is_same_v<K, Anchor::Center>) {
            mark = "\u25ce";
          } else if constexpr (std::is_same_v<K, Anchor::Midpoint>) {
            mark = "\u00bd";
          } else if constexpr (std::is_same_v<K, Anchor::OnCurve> || std::is_same_v<K, Anchor::HostCurve>) {
            mark = "\u2208";
          } else if constexpr (std::is_same_v<K, Anchor::Intersection>) {
            mark = "\u00d7";
          } else if constexpr (std::is_same_v<K, Anchor::HostPoint>) {
            mark = "\u25c6";
          } else if constexpr (std::is_same_v<K, Anchor::Aligned>) {
            // Alignment in both directions shows a cross, one direction its letter. Each reference
            // that is set also adds a guide line, so there can be two.
            mark = k.horizontal && k.vertical ? "\u253c" : k.horizontal ? "H" : "V";
            if (k.horizontal) references.push_back(*k.horizontal);
            if (k.vertical) references.push_back(*k.vertical);
          } else if constexpr (std::is_same_v<K, Anchor::Grid>) {
            mark = "#";
          }
        },
        anchor.kind);
    if (mark.empty()) return;
    // A grid snap has just its small square and returns before the ring and the text.
    if (mark == "#") {
      const layout::Rect square{s[0] - 3.3f, s[1] - 3.3f, s[0] + 3.3f, s[1] + 3.3f};
      painter.stroke_rect(square, 0, 1.0f, colours.accent);
      return;
    }
    // `references` is filled by the aligned kind alone, so this loop does nothing for the others.
    for (const Vec2 r : references) {
      const std::array<V2, 2> guide{mapping.at(r), s};
      if (finite(guide[0])) vr::dashed(painter, guide, 1, 3, 1.0f, colours.ghost);
    }
    painter.ring(s[0], s[1], 5.5f, 1.0f, colours.accent);
    const V2 size = painter.text_size(mark, MARK_TEXT);
    painter.text(s[0] + 12, s[1] - 16 - size[1] / 2, mark, MARK_TEXT, colours.ghost);
  }

  void fields() const {
    const auto input = editor.draw_input();
    if (!input) return;
    // Without a pointer the fields are placed from the middle of the canvas.
    const V2 at = pointer.hover.value_or(V2{(canvas.x0 + canvas.x1) / 2, (canvas.y0 + canvas.y1) / 2});
    entry_fields(painter, canvas, *input, palette, at);
  }
};

}  // namespace

// An orthographic view maps the sketch plane linearly, so three projected points, the origin and
// one unit along each axis, fix the whole mapping. If any of them is not finite, `affine_` is
// false and `at` asks the session for every point.
Mapping::Mapping(const ombric_core::camera::Camera& camera_, V2 origin_,
                 const ombric_core::sketch_mode::SketchSession& session_)
    : camera(camera_), origin(origin_), session(session_) {
  if (!camera.orthographic) return;
  const auto [ox, oy] = session.to_screen(camera, 0, 0);
  const auto [xx, xy] = session.to_screen(camera, 1, 0);
  const auto [yx, yy] = session.to_screen(camera, 0, 1);
  at0_[0] = ox, at0_[1] = oy;
  along_x_[0] = xx - ox, along_x_[1] = xy - oy;
  along_y_[0] = yx - ox, along_y_[1] = yy - oy;
  affine_ = std::isfinite(ox) && std::isfinite(oy) && std::isfinite(xx) && std::isfinite(xy) && std::isfinite(yx) &&
            std::isfinite(yy);
}

V2 Mapping::at(double x, double y) const {
  if (affine_) {
    // With the origin at (100, 200), x as (2, 0) and y as (0, -2), the point (10, 5) lands at
    // (120, 190) before the viewport's origin is added. The sum is done in double and narrowed
    // just at the end.
    const double sx = at0_[0] + x * along_x_[0] + y * along_y_[0];
    const double sy = at0_[1] + x * along_x_[1] + y * along_y_[1];
    return {static_cast<float>(sx + origin[0]), static_cast<float>(sy + origin[1])};
  }
  const auto [sx, sy] = session.to_screen(camera, x, y);
  return {static_cast<float>(sx + origin[0]), static_cast<float>(sy + origin[1])};
}

// The viewport palette has no sketch entries yet: each colour is its nearest mark's.
Colours colours_of(const vr::Palette& palette) {
  Colours c{};
  c.state[0] = pm(palette.ink);
  c.state[1] = pm(palette.accent);
  c.state[2] = pm(palette.error);
  c.dimension = pm(palette.ink_muted);
  c.driven = pm(palette.ink_faint);
  c.accent = pm(palette.accent);
  c.hover = pm(palette.hot);
  c.halo = pm(palette.mark_halo);
  c.ghost = pm(palette.ink_faint);
  c.box_fill = pm(palette.accent_wash);
  c.handle_fill = pm(palette.canvas);
  c.motion = pm(palette.accent);
  c.badge = pm(palette.chip_fill);
  c.plate = pm(palette.overlay_card);
  return c;
}

// Returns the part of the segment inside the box as two fractions of its length. From (-50, 10) to
// (150, 10) with a box from 0 to 100 both ways, x allows 0.25 to 0.75 and y sets no limit, giving
// {0.25, 0.75}. A segment that misses the box gives nothing.
std::optional<std::pair<float, float>> clipped(V2 a, V2 b, const layout::Rect& box) {
  float t0 = 0, t1 = 1;
  const float d[2] = {b[0] - a[0], b[1] - a[1]};
  const float lo[2] = {box.x0, box.y0}, hi[2] = {box.x1, box.y1};
  for (std::size_t k = 0; k < 2; ++k) {
    // Parallel to this pair of sides: dividing by `d` is impossible, so the start alone decides
    // whether the segment is outside.
    if (d[k] == 0) {
      if (a[k] < lo[k] || a[k] > hi[k]) return std::nullopt;
      continue;
    }
    float e0 = (lo[k] - a[k]) / d[k], e1 = (hi[k] - a[k]) / d[k];
    // A segment running towards smaller coordinates meets the upper bound first, so the two are
    // put in order.
    if (e0 > e1) std::swap(e0, e1);
    t0 = std::max(t0, e0);
    t1 = std::min(t1, e1);
  }
  // Written as a negation so that a NaN also counts as not visible.
  if (!(t0 <= t1)) return std::nullopt;
  return std::pair{t0, t1};
}

// Splits the points into runs of finite ones and strokes each run by itself, so a point that
// cannot be mapped leaves a break. `within` matters to dashed curves alone; solid runs go to the
// painter whole.
void curve(Painter& painter, std::span<const V2> points, Stroke stroke, bool dashed, const layout::Rect* within) {
  if (!(stroke.width > 0) || clear(stroke.colour)) return;
  std::size_t k = 0;
  while (k < points.size()) {
    while (k < points.size() && !finite(points[k])) ++k;
    std::size_t end = k;
    while (end < points.size() && finite(points[end])) ++end;
    const auto run = points.subspan(k, end - k);
    // Moves on before any `continue`, so the outer loop advances past the run in every case.
    k = end;
    if (run.size() < 2) continue;
    if (!dashed) {
      painter.polyline(run, false, stroke.width, stroke.colour);
      continue;
    }
    // Dashes of 6 and gaps of 4 running on across corners, beginning with a dash; outside the bounds the
    // pattern only runs on, so a curve far past the view makes no dashes there.
    bool on = true;
    float left = DASH;
    // Advances the dash pattern without drawing. Whole periods change nothing, so the length is
    // first reduced modulo 10: skipping 23 from a fresh dash leaves 3, and the pattern is then
    // halfway through that dash. This keeps the loop short for very long segments.
    const auto skip = [&](float by) {
      by = std::fmod(by, DASH + GAP);
      while (by > 0) {
        const float step = std::min(left, by);
        left -= step;
        by -= step;
        if (left <= 0) {
          on = !on;
          left = on ? DASH : GAP;
        }
      }
    };
    for (std::size_t i = 0; i + 1 < run.size(); ++i) {
      V2 from = run[i];
      V2 to = run[i + 1];
      const float whole = length(sub(to, from));
      float after = 0;
      if (within != nullptr && whole > 0) {
        const auto seen = clipped(from, to, grown(*within, DASH_MARGIN));
        if (!seen) {
          skip(whole);
          continue;
        }
        const V2 a = add(from, mul(sub(to, from), seen->first)), b = add(from, mul(sub(to, from), seen->second));
        // The hidden lead-in is skipped before drawing and the hidden tail after it, so the dashes
        // fall where they would without clipping. Of a segment 1000 long seen from 0.4 to 0.6, 400
        // is skipped, 200 drawn and 400 skipped.
        skip(whole * seen->first);
        after = whole * (1 - seen->second);
        from = a;
        to = b;
      }
      float rest = length(sub(to, from));
      const V2 d = rest > 0 ? mul(sub(to, from), 1.0f / rest) : V2{0, 0};
      while (rest > 0) {
        // A step ends at the end of the dash or of the segment, whichever comes first. From a
        // fresh pattern a length of 20 gives a dash to 6, a gap to 10, a dash to 16 and a gap to
        // 20. What is left of a dash at a corner carries on in the next segment.
        const float step = std::min(left, rest);
        const V2 next = add(from, mul(d, step));
        if (on) {
          const std::array<V2, 2> dash{from, next};
          painter.polyline(dash, false, stroke.width, stroke.colour);
        }
        from = next;
        rest -= step;
        left -= step;
        if (left <= 0) {
          on = !on;
          left = on ? DASH : GAP;
        }
      }
      skip(after);
    }
  }
}

void drafting(Painter& painter, const Mapping& mapping, const ombric_sketch::drafting::Graphic& graphic, Stroke stroke) {
  if (!(stroke.width > 0) || clear(stroke.colour)) return;
  for (const auto& line : graphic.lines) {
    const std::array<V2, 2> pts{mapping.at(line[0]), mapping.at(line[1])};
    if (finite(pts[0]) && finite(pts[1])) painter.polyline(pts, false, stroke.width, stroke.colour);
  }
  for (const auto& arrow : graphic.arrows) {
    const std::array<V2, 3> tri{mapping.at(arrow[0]), mapping.at(arrow[1]), mapping.at(arrow[2])};
    if (!std::ranges::all_of(tri, finite)) continue;
    painter.convex(tri, stroke.colour);
    // The outline is added to the fill so that a wide stroke, such as the hover halo, also spreads
    // around the arrowheads.
    painter.polyline(tri, true, stroke.width, stroke.colour);
  }
}

std::string chip_text(const Editor& editor, const ombric_sketch::editor::view::DimensionView& row) {
  std::string text;
  if (const auto* c = editor.sketch.constraints.get(row.constraint)) {
    if (c->tag() == 14) text = "\u2300";
    if (c->tag() == 13) text = "R";
  }
  text += reading(row.angle ? std::string_view("\u00b0") : unit_word(), row.value);
  // Brackets mark a driven dimension and enclose the diameter or radius sign as well.
  return row.driven ? "(" + text + ")" : text;
}

layout::Rect set_plate(Painter& painter, const layout::Rect& chip) {
  const float set = painter.text_size("set", PLAIN_TEXT)[0];
  const float key = painter.text_size("\u23ce", theme::NUM_10_12_600)[0];
  // The key cap takes its text plus 6 but at least 16; the rest is 2 before the cap, 2 after it
  // and 4 at the right. With "set" 18 wide and the key 9, the cap is 16 and the plate 42.
  const float width = set + std::max(key + 6, 16.0f) + 2 + 2 + 4;
  return {chip.x1 + 2, chip.y0, chip.x1 + 2 + width, chip.y1};
}

std::optional<ombric_sketch::drafting::Graphic> entry_graphic(const Editor& editor) {
  const auto entry = editor.dimension_entry();
  if (!entry) return std::nullopt;
  // The live preview has priority. Without one, an entry that edits an existing dimension uses
  // that dimension's drawn graphic, and an entry for a new dimension has none.
  if (const auto preview = editor.dimension_preview()) return preview->graphic;
  if (!entry->existing) return std::nullopt;
  const auto view = editor.sketch_view();
  for (const auto& row : view->dimensions)
    if (row.constraint == *entry->existing) return row.graphic;
  return std::nullopt;
}

void entry_fields(Painter& painter, const layout::Rect& canvas, const ombric_sketch::editor::draw_input::DrawInput& input,
                  const vr::Palette& palette, V2 anchor) {
  // Indexed by the numeric value of the entry's kind, so the order must match that enumeration. A
  // kind beyond the table gets an empty name.
  constexpr std::array<std::string_view, 10> NAMES{"L", "\u2220", "\u2300", "W", "H", "R", "\u2220", "Distance", "X", "Y"};
  struct Field {
    std::string_view name;
    std::string text;
    bool emphasised = false;
    float width = 0;
  };
  std::vector<Field> row;
  row.reserve(input.entries.size());
  float total = 0;
  for (std::size_t k = 0; k < input.entries.size(); ++k) {
    const auto& e = input.entries[k];
    const auto kind = static_cast<std::size_t>(e.kind);
    Field f{kind < NAMES.size() ? NAMES[kind] : std::string_view{}, {}, false, 0};
    // The active field shows the typed text with a caret bar once there is any. Until then it
    // shows its current value like the others, emphasised just when it is locked.
    if (k == input.active && !input.text.empty()) {
      f.text = input.text + "\u258f";
      f.emphasised = true;
    } else {
      f.text = reading(e.unit, e.value);
      f.emphasised = k == input.active && e.locked;
    }
    f.width = vr::named_chip_size(painter, f.name, f.text)[0];
    // The gap of 4 counts between fields and not before the first: three fields of 50 make 158.
    total += f.width + (row.empty() ? 0 : 4);
    row.push_back(std::move(f));
  }
  if (row.empty()) return;
  const float x = anchor[0], y = anchor[1];
  // The row goes below the pointer unless it would pass the lower edge and there is room above.
  // With the canvas ending at 600 and `y` at 570, 606 exceeds 596, so the top becomes 534. If
  // neither side fits, it stays below.
  const float top = y + 36 > canvas.y1 - 4 && y - 36 >= canvas.y0 + 4 ? y - 36 : y + 16;
  // The same rule sideways: with `x` 900, a total of 158 and a right edge at 1000, the row would
  // end at 1074 and so starts at 726 instead.
  float left = x + 16 + total > canvas.x1 - 4 && x - 16 - total >= canvas.x0 + 4 ? x - 16 - total : x + 16;
  for (const Field& f : row) {
    vr::named_chip(painter, {theme::HAlign::Left, theme::VAlign::Top}, f.name, f.text, f.emphasised, palette, left, top);
    left += f.width + 4;
  }
}

// Indices 0 to 14 mean the same relations as in `badge_icon`, so the two tables must stay in step.
// From 19 on the entries are words; `marker_kind` turns 19 into 0 before looking up a badge or
// receipt. An index past the end gives an empty view.
std::string_view glyph(std::size_t label) {
  constexpr std::array<std::string_view, 32> GLYPHS{
      "\u25cf", "H",      "V",      "\u2693", "\u2225", "\u22a5", "=",      "\u25e0", "\u03ba", "\u22ef", "\u229a",
      "\u25ce", "\u2208", "\u00bd", "\u21f9", "\u21c9", "\u21bb", "\u25a3", "\u2194", "Copy",   "Cut",    "Paste",
      "Length", "Angle",  "Diameter", "Width", "Height", "Radius", "Sweep",  "Distance", "X",    "Y"};
  return label < GLYPHS.size() ? GLYPHS[label] : std::string_view{};
}

std::optional<std::string_view> badge_icon(std::size_t kind) {
  constexpr std::array<std::string_view, 15> ICONS{
      "rel-coincident", "rel-horizontal", "rel-vertical", "rel-fix", "rel-parallel", "rel-perpendicular",
      "rel-equal",      "rel-tangent",    "",             "",        "",             "rel-concentric",
      "",               "rel-midpoint",   "rel-symmetric"};
  // Empty names hold the places of kinds that have no icon, and `badges` then draws the glyph for
  // them.
  if (kind >= ICONS.size() || ICONS[kind].empty()) return std::nullopt;
  return ICONS[kind];
}

void paint(Painter& painter, const layout::Rect& canvas, const Mapping& mapping, const Pointer& pointer,
           const Card* card, const vr::Palette& palette, Gui gui, double now, bool split_armed) {
  const Editor& editor = mapping.session.editor;
  // Held in a local for the whole call because `Painting` keeps a reference to what it points to.
  const auto view = editor.sketch_view();
  Painting p{painter, canvas,  mapping, pointer, card, palette, gui, now, split_armed, editor, *view,
             colours_of(palette), editor.dimension_entry(), props::pointed_constraint(editor)};
  // The order is the stacking order, later layers covering earlier ones: handles lie over curves,
  // chips over dimension lines, and the value fields over everything else. Moving a call changes
  // what hides what.
  p.curves();
  p.changed();
  p.origin();
  p.gesture();
  p.previews();
  p.control_polygons();
  p.handles();
  p.dimensions();
  p.preview();
  p.chips();
  p.typed();
  p.badges();
  p.receipts();
  p.box();
  p.open_ends();
  p.motions();
  p.snap();
  p.fields();
}

}  // namespace tarnel_fe::sketch::draw
