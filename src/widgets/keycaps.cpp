// Keycaps: sizes, bodies by kind, labels with and without a word, corner caps, and dashed rounded outlines.
#include <algorithm>
#include <array>
#include <cmath>

#include "tarnel_fe/viewport/renderer.hpp"
#include "tarnel_fe/widgets.hpp"

namespace tarnel_fe::widgets {
namespace {

using theme::Role;
using theme::TypeStyle;
using theme::V2;

constexpr TypeStyle KEY_SMALL = theme::NUM_10_12_600;
constexpr TypeStyle KEY_NORMAL = theme::NUM_11_14_600;
constexpr TypeStyle KEY_UNDER_WORD = theme::SANS_8_5_8_500;
constexpr TypeStyle KEY_CORNER = theme::NUM_9_11_600;

float text_width(Painter& painter, std::string_view text, const TypeStyle& style) {
  return text.empty() ? 0.0f : painter.text_size(text, style)[0];
}

// Rounds to whole physical pixels: at 2 pixels per point, 10.3 becomes 21 / 2 = 10.5. A scale of
// zero or less leaves the value as it is.
float snapped(float v, float ppp) { return ppp > 0.0f ? std::round(v * ppp) / ppp : v; }

layout::Rect snapped(const layout::Rect& r, float ppp) {
  const float x0 = snapped(r.x0, ppp), y0 = snapped(r.y0, ppp);
  // The size is rounded apart from the origin, so equal caps stay equally large wherever they
  // stand.
  return {x0, y0, x0 + snapped(r.width(), ppp), y0 + snapped(r.height(), ppp)};
}

// The text centred on (cx, cy), `lift` points higher.
void centred(Painter& painter, std::string_view text, const TypeStyle& style, Rgba8 colour, float cx, float cy,
             float lift) {
  if (text.empty()) return;
  const V2 size = painter.text_size(text, style);
  painter.text(cx - size[0] / 2, cy - size[1] / 2 - lift, text, style, colour);
}

}  // namespace

// Expects premultiplied colours, since the top is added unscaled. A top channel of 100 with alpha
// 128 over 200 gives 100 + 200 * 0.498, rounded to 200.
Rgba8 over(Rgba8 top, Rgba8 under) {
  const float k = 1.0f - float(top.a) / 255.0f;
  const auto ch = [&](std::uint8_t t, std::uint8_t u) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(float(t) + float(u) * k), 0L, 255L));
  };
  return {ch(top.r, under.r), ch(top.g, under.g), ch(top.b, under.b), ch(top.a, under.a)};
}

std::vector<V2> round_rect_outline(const layout::Rect& r, float radius) {
  // Limits the radius to half the shorter side so that opposite corners can't cross. The rectangle
  // must not have a negative side.
  const float rad = std::clamp(radius, 0.0f, std::min(r.width() / 2, r.height() / 2));
  const std::array<V2, 4> centres{V2{r.x1 - rad, r.y0 + rad}, V2{r.x1 - rad, r.y1 - rad}, V2{r.x0 + rad, r.y1 - rad},
                                  V2{r.x0 + rad, r.y0 + rad}};
  std::vector<V2> out;
  out.reserve(21);
  for (int corner = 0; corner < 4; ++corner) {
    // Starts each corner a quarter turn after the last, from straight up at the top right. With y
    // downwards this runs clockwise, in the order of `centres`.
    const double a0 = -M_PI / 2 + corner * M_PI / 2;
    for (int i = 0; i <= 4; ++i) {
      const double a = a0 + (M_PI / 8) * i;
      out.push_back({centres[corner][0] + rad * float(std::cos(a)), centres[corner][1] + rad * float(std::sin(a))});
    }
  }
  // Closes the loop, which makes 4 * 5 + 1 = 21 points. The straight sides are simply the steps
  // from one corner's last point to the next corner's first.
  out.push_back(out.front());
  return out;
}

void dashed_round_rect(Painter& painter, const layout::Rect& rect, Stroke stroke, float dash, float gap, float radius) {
  const std::vector<V2> loop = round_rect_outline(rect, radius);
  viewport::renderer::dashed(painter, loop, dash, gap, stroke.width, stroke.colour);
}

// Paints the body only and returns the colour in which the caller should draw the label, because
// that colour depends on the kind.
Rgba8 cap_face(Painter& painter, const layout::Rect& rect, CapKind kind, const theme::Palette& p, float radius,
               float depth) {
  if (kind == CapKind::Empty) {
    // Inset by half the one-point stroke width.
    dashed_round_rect(painter, {rect.x0 + 0.5f, rect.y0 + 0.5f, rect.x1 - 0.5f, rect.y1 - 0.5f},
                      {1.0f, p[Role::cap_edge]}, 2.0f, 2.0f, radius);
    return p[Role::text_faint];
  }
  Rgba8 rim = p[Role::cap_edge], face = p[Role::cap_face], label = p[Role::cap_text];
  if (kind == CapKind::OnAccent) {
    rim = theme::scaled(p[Role::on_accent], 0.35f);
    face = theme::scaled(p[Role::on_accent], 0.2f);
    label = p[Role::on_accent];
  } else if (kind == CapKind::Highlighted) {
    rim = theme::mix(p[Role::accent], p[Role::cap_edge], 0.45f);
  } else if (kind == CapKind::Selected) {
    rim = theme::mix(p[Role::accent], p[Role::cap_edge], 0.45f);
    face = over(p[Role::selection], p[Role::card]);
  } else if (kind == CapKind::Sunk) {
    // Replaces the caller's depth, so the bottom edge is as thin as the other sides; `keycap_rect`
    // and `corner_cap` also move a sunk cap down by one point.
    depth = 1.0f;
  }
  // The rim fills the whole rectangle and the face covers all but its border. What remains visible
  // at the bottom is `depth` high, which gives the cap its thicker lower edge.
  painter.fill_rect(rect, std::round(radius), rim);
  painter.fill_rect({rect.x0 + 1.0f, rect.y0 + 1.0f, rect.x1 - 1.0f, rect.y1 - depth}, std::max(radius - 1.0f, 0.0f),
                    face);
  return label;
}

// Measures without drawing, so layout code can ask for the size first. `keycap_min` uses the same
// rectangle.
layout::Rect keycap_rect(Painter& painter, const KeyLabel& label, CapKind kind, float left, float centre_y,
                         float min_width) {
  const bool small = kind == CapKind::Small;
  // A small cap ignores its word. `keycap_min` repeats this test, and the two must agree or the
  // text won't suit the cap's height.
  const bool word = !label.word.empty() && !small;
  float text = 0, height = 20, least = 20, pad = 10;
  if (small) {
    text = text_width(painter, label.key, KEY_SMALL);
    height = 16;
    least = 16;
    pad = 6;
  } else if (word) {
    text = std::max(text_width(painter, label.word, KEY_NORMAL), text_width(painter, label.key, KEY_UNDER_WORD));
    height = 24;
    least = 30;
    pad = 8;
  } else {
    text = text_width(painter, label.key, KEY_NORMAL);
  }
  // The widest of padded text, the kind's least width and the caller's minimum. Plain text 12 wide
  // gives 22, text 7 wide gives 20; a minimum that isn't finite counts as 0.
  const float width = std::max({text + pad, least, std::isfinite(min_width) ? min_width : 0.0f});
  const float y = centre_y - height / 2 + (kind == CapKind::Sunk ? 1.0f : 0.0f);
  return snapped(layout::Rect{left, y, left + width, y + height}, painter.pixels_per_point());
}

layout::Rect keycap_min(Painter& painter, const KeyLabel& label, CapKind kind, const theme::Palette& p, float left,
                        float centre_y, float min_width) {
  const layout::Rect r = keycap_rect(painter, label, kind, left, centre_y, min_width);
  const bool small = kind == CapKind::Small;
  const bool word = !label.word.empty() && !small;
  const Rgba8 ink = cap_face(painter, r, kind, p, small ? 4.0f : 5.0f, small ? 1.5f : 2.0f);
  const float cx = (r.x0 + r.x1) / 2;
  if (!word) {
    const TypeStyle& style = small ? KEY_SMALL : KEY_NORMAL;
    centred(painter, label.key, style, ink, cx, (r.y0 + r.y1) / 2, small ? 0.0f : 0.5f);
    return r;
  }
  // The word under the cap's top, the key text over its bottom.
  const float ww = text_width(painter, label.word, KEY_NORMAL);
  painter.text(cx - ww / 2, r.y0 + 2.0f, label.word, KEY_NORMAL, ink);
  const V2 ks = label.key.empty() ? V2{0, 0} : painter.text_size(label.key, KEY_UNDER_WORD);
  // The key line sits four points above the bottom edge in a quieter colour than the word, and is
  // left out when there is no key text.
  if (!label.key.empty())
    painter.text(cx - ks[0] / 2, r.y1 - 4.0f - ks[1], label.key, KEY_UNDER_WORD,
                 kind == CapKind::Empty ? p[Role::text_faint] : p[Role::text_muted]);
  return r;
}

// Hangs from its top right corner and grows to the left; only the label's key is shown, never its
// word.
layout::Rect corner_cap(Painter& painter, const KeyLabel& label, CapKind kind, const theme::Palette& p, float right,
                        float top) {
  // The minimum equals the height, so short keys get a square cap: text 6 wide gives 14, text 10
  // wide gives 16.
  const float width = std::max(text_width(painter, label.key, KEY_CORNER) + 6.0f, 14.0f);
  const float y = top + (kind == CapKind::Sunk ? 1.0f : 0.0f);
  // Snapping starts from the left edge, so the right edge can end a fraction of a pixel away from
  // `right`.
  const layout::Rect r = snapped(layout::Rect{right - width, y, right, y + 14.0f}, painter.pixels_per_point());
  const Rgba8 ink = cap_face(painter, r, kind, p, 3.5f, 1.5f);
  centred(painter, label.key, KEY_CORNER, ink, (r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2, 0.25f);
  return r;
}

}  // namespace tarnel_fe::widgets
