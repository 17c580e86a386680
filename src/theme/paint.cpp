// Text laid out in type styles (with a per-thread layout cache), capitals and shadows.
#include "tarnel_fe/theme/paint.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <utility>

#include "base/casemap.hpp"
#include "base/hash.hpp"
#include "base/utf8.hpp"

namespace tarnel_fe::theme {
namespace {

using Lines = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Layouts kept per thread, one slot per key's low bits; a slot holds the text it was made for.
constexpr std::size_t GALLEY_SLOTS = 1024;
// lay_out takes a negative width as no wrapping. Zero is a real width and puts each word on a line
// of its own.
constexpr float NO_WRAP = -1.0f;

// Holds all the inputs a layout depends on, next to its result. Colour is left out because it
// changes neither the breaks nor the size, so the same text in two colours shares a slot.
struct GalleyEntry {
  std::uint64_t key = 0;
  bool used = false;
  std::string text;
  TypeStyle style;
  float width = NO_WRAP;
  std::uintptr_t fonts = 0;
  Lines lines;
  V2 size{0, 0};
};

// Floats are hashed by their bits. The key picks the slot and rules out most mismatches cheaply;
// laid still compares the real fields, so two texts with equal keys can't be mixed up.
std::uint64_t galley_key(std::string_view text, const TypeStyle& style, float width, std::uintptr_t fonts) {
  base::Hasher h;
  h.str(text);
  h.u64(std::bit_cast<std::uint32_t>(style.size));
  h.u64(std::bit_cast<std::uint32_t>(style.line));
  h.u64(style.weight);
  h.u64(std::to_underlying(style.face));
  h.u64(std::bit_cast<std::uint32_t>(width));
  h.u64(fonts);
  return h.finish();
}

float width_of(Painter& painter, std::string_view text, const TypeStyle& style) {
  return text.empty() ? 0.0f : painter.text_size(text, style)[0];
}

// Lines broken at newlines and, with a width, greedily between words.
void lay_out(Painter& painter, std::string_view text, const TypeStyle& style, float width, Lines& lines, V2& size) {
  lines.clear();
  float widest = 0.0f;
  const float space = width >= 0.0f ? width_of(painter, " ", style) : 0.0f;
  std::size_t at = 0;
  // Runs at least once, so empty text gives one empty line, and a newline at the end gives a
  // further empty line: "a\n" has two.
  while (true) {
    const std::size_t nl = std::min(text.find('\n', at), text.size());
    const std::string_view para = text.substr(at, nl - at);
    if (width < 0.0f) {
      lines.emplace_back(std::uint32_t(at), std::uint32_t(nl));
      widest = std::max(widest, width_of(painter, para, style));
    } else {
      // Words of the paragraph, each measured once.
      std::size_t line_begin = 0, line_end = 0;
      float line_width = 0.0f;
      bool open = false;
      std::size_t i = 0;
      while (i < para.size()) {
        while (i < para.size() && para[i] == ' ') ++i;
        if (i >= para.size()) break;
        std::size_t j = i;
        while (j < para.size() && para[j] != ' ') ++j;
        const float w = width_of(painter, para.substr(i, j - i), style);
        // With a width of 50, a space of 5 and words of 20, two words take 45 and fit; a third
        // would make 70 and starts a new line. A word wider than the limit is not split: it is
        // placed on a fresh line without this test.
        if (open && line_width + space + w > width) {
          lines.emplace_back(std::uint32_t(at + line_begin), std::uint32_t(at + line_end));
          widest = std::max(widest, line_width);
          open = false;
        }
        if (!open) {
          line_begin = i;
          line_width = w;
          open = true;
        } else {
          line_width += space + w;
        }
        line_end = j;
        i = j;
      }
      if (open) {
        lines.emplace_back(std::uint32_t(at + line_begin), std::uint32_t(at + line_end));
        widest = std::max(widest, line_width);
      } else {
        // A paragraph that is empty or all spaces still takes up a line.
        lines.emplace_back(std::uint32_t(at), std::uint32_t(at));
      }
    }
    if (nl >= text.size()) break;
    at = nl + 1;
  }
  size = {widest, style.line * float(lines.size())};
}

// Looks up or makes the layout, then returns a galley with its own copies, which stays valid after
// the slot is reused. The face is resolved first so that measuring, caching and painting use the
// same one.
Galley laid(Painter& painter, std::string_view text, const TypeStyle& style, Rgba8 colour, float width) {
  TypeStyle s = style;
  s.face = style.laid_face();
  // One cache per thread needs no lock. Two texts that land on the same slot simply replace each
  // other, which costs a new layout and nothing else.
  thread_local std::array<GalleyEntry, GALLEY_SLOTS> cache;
  // As part of the key, this makes layouts from an earlier set of fonts miss instead of being
  // reused with outdated widths.
  const std::uintptr_t fonts = painter.font_key();
  const std::uint64_t key = galley_key(text, s, width, fonts);
  GalleyEntry& e = cache[key % GALLEY_SLOTS];
  if (!(e.used && e.key == key && e.text == text && e.style == s && e.width == width && e.fonts == fonts)) {
    e.used = true;
    e.key = key;
    e.text.assign(text);
    e.style = s;
    e.width = width;
    e.fonts = fonts;
    lay_out(painter, text, s, width, e.lines, e.size);
  }
  Galley g;
  g.text.assign(text);
  g.style = s;
  g.colour = colour;
  g.size = e.size;
  // One line over the whole text is the common case and keeps the list empty.
  if (!(e.lines.size() == 1 && e.lines[0].first == 0 && e.lines[0].second == text.size())) g.lines = e.lines;
  return g;
}

// The rounded rectangle grown by d (shrunk for d < 0), as 4 × (ARC + 1) points clockwise from the top-left arc.
constexpr int ARC = 6;
constexpr std::size_t CONTOUR = 4 * (ARC + 1);

// Half sizes stop at 0, which also keeps the upper bound of the clamp below valid. A 100 by 40
// rectangle of radius 8 shrunk by 10 has half sizes 40 and 10 and radius 0: each arc collapses to
// its corner, but the count stays 28, and blurred_rect relies on that to join contours point by
// point.
void contour(const layout::Rect& r, float radius, float d, std::array<V2, CONTOUR>& out) {
  const float cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
  const float hx = std::max(0.0f, r.width() / 2 + d), hy = std::max(0.0f, r.height() / 2 + d);
  const float rad = std::clamp(radius + d, 0.0f, std::min(hx, hy));
  const std::array<V2, 4> centres{V2{cx - hx + rad, cy - hy + rad}, V2{cx + hx - rad, cy - hy + rad},
                                  V2{cx + hx - rad, cy + hy - rad}, V2{cx - hx + rad, cy + hy - rad}};
  std::size_t k = 0;
  for (int corner = 0; corner < 4; ++corner) {
    // With y pointing down, an angle of pi is the left side and growing angles turn clockwise, so
    // the first arc runs from left to top.
    const double a0 = M_PI + corner * M_PI / 2;
    for (int i = 0; i <= ARC; ++i) {
      const double a = a0 + (M_PI / 2) * i / ARC;
      out[k++] = {centres[corner][0] + rad * float(std::cos(a)), centres[corner][1] + rad * float(std::sin(a))};
    }
  }
}

}  // namespace

void Galley::paint(Painter& painter, V2 at) const {
  const auto one = [&](std::string_view line, float y) {
    if (line.empty()) return;
    // The text is centred in the line height: a height of 16 in a line of 20 starts 2 lower.
    const float h = painter.text_size(line, style)[1];
    painter.text(at[0], y + (style.line - h) / 2, line, style, colour);
  };
  // An empty list stands for one line over the whole text, as laid leaves it.
  if (lines.empty()) {
    one(text, at[1]);
    return;
  }
  for (std::size_t i = 0; i < lines.size(); ++i)
    one(std::string_view(text).substr(lines[i].first, lines[i].second - lines[i].first),
        at[1] + style.line * float(i));
}

Galley galley(Painter& painter, std::string_view text, const TypeStyle& style, Rgba8 colour) {
  return laid(painter, text, style, colour, NO_WRAP);
}

Galley galley_wrapped(Painter& painter, std::string_view text, const TypeStyle& style, Rgba8 colour, float width) {
  // A negative width is raised to 0 because below zero it would mean no wrapping; a width that is
  // not finite does turn wrapping off.
  return laid(painter, text, style, colour, std::isfinite(width) ? std::max(width, 0.0f) : NO_WRAP);
}

// Measures all letters before painting, since centring and right alignment need the full width.
// Returns the rectangle covered, of zero size for empty text.
layout::Rect caps(Painter& painter, Anchor anchor, std::string_view text, const TypeStyle& style, Rgba8 colour,
                  V2 at) {
  TypeStyle s = style;
  s.face = style.laid_face();
  const float spacing = 0.06f * style.size;
  // Each character upper-cased and measured on its own.
  thread_local std::vector<std::pair<std::string, float>> letters;
  letters.clear();
  float width = 0.0f;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::optional<base::Utf8Char> c = base::utf8_decode(text, i);
    // A byte that does not decode is taken alone, so the loop still moves forward.
    const std::size_t n = c ? c->length : 1;
    std::string upper = base::upper_first(text.substr(i, n));
    const float w = width_of(painter, upper, s);
    // Spacing goes between letters and not after the last: three letters of 6 at size 10 make 18 +
    // 2 * 0.6 = 19.2.
    width += (letters.empty() ? 0.0f : spacing) + w;
    letters.emplace_back(std::move(upper), w);
    i += n;
  }
  const float height = letters.empty() ? 0.0f : style.line;
  const float x0 = anchor.h == HAlign::Left ? at[0] : anchor.h == HAlign::Centre ? at[0] - width / 2 : at[0] - width;
  const float y0 = anchor.v == VAlign::Top ? at[1] : anchor.v == VAlign::Middle ? at[1] - height / 2 : at[1] - height;
  float x = x0;
  for (const auto& [letter, w] : letters) {
    const float h = painter.text_size(letter, s)[1];
    painter.text(x, y0 + (style.line - h) / 2, letter, s, colour);
    x += w + spacing;
  }
  return {x0, y0, x0 + width, y0 + height};
}

// Builds the shadow as nine nested contours whose colour fades outwards. Written this way, the
// test also sends a NaN blur to the sharp rectangle.
void blurred_rect(Painter& painter, const layout::Rect& r, float radius, float blur, Rgba8 colour) {
  if (!(blur > 0.0f)) {
    painter.fill_rect(r, radius, colour);
    return;
  }
  // Contours from 2σ inside to 2σ outside the edge, each at the Gaussian's coverage there.
  constexpr int STEPS = 8;
  const float sigma = blur / 2;
  thread_local viewport::renderer::Mesh mesh;
  mesh.clear();
  mesh.begin_piece();
  std::array<V2, CONTOUR> pts{};
  for (int k = 0; k <= STEPS; ++k) {
    // A blur of 16 gives a sigma of 8 and contours from -16 to 16 in steps of 4. Coverage falls
    // from about 0.98 inside through 0.5 on the edge to about 0.02 outside.
    const float d = -2 * sigma + 4 * sigma * float(k) / STEPS;
    const float cover = 0.5f * std::erfc(d / (sigma * float(M_SQRT2)));
    const Rgba8 c = scaled(colour, cover);
    contour(r, radius, d, pts);
    for (const V2& p : pts) mesh.vertices.push_back({p[0], p[1], 0, 0, c});
  }
  // The inner contour as a fan, then a strip between each contour and the next.
  for (std::uint32_t i = 1; i + 1 < CONTOUR; ++i) mesh.indices.insert(mesh.indices.end(), {0, i, i + 1});
  for (std::uint32_t k = 0; k < STEPS; ++k) {
    // Contour k starts at vertex k * 28. Each pair of neighbouring points makes two triangles with
    // the pair on the next contour, and the modulo closes the ring from the last point back to the
    // first.
    const std::uint32_t a = k * CONTOUR, b = (k + 1) * CONTOUR;
    for (std::uint32_t i = 0; i < CONTOUR; ++i) {
      const std::uint32_t j = (i + 1) % CONTOUR;
      mesh.indices.insert(mesh.indices.end(), {a + i, b + i, b + j, a + i, b + j, a + j});
    }
  }
  painter.mesh(mesh);
}

// Shadows are painted in the order given, so later ones lie on top.
void paint_elevation(Painter& painter, const layout::Rect& r, std::span<const Shadow> shadows, float radius) {
  for (const Shadow& s : shadows) {
    if (s.dx == 0.0f && s.dy == 0.0f && s.blur == 0.0f) {
      // Without offset or blur the shadow is an outline as thick as its spread. A spread of 2
      // around a radius of 8 is stroked on a rectangle grown by 1 with a corner of 9; a spread of
      // 0 or less draws nothing.
      const float h = s.spread / 2;
      const float corner = std::min(255.0f, std::round(radius + h));
      if (s.spread > 0.0f) painter.stroke_rect({r.x0 - h, r.y0 - h, r.x1 + h, r.y1 + h}, corner, s.spread, s.colour);
      continue;
    }
    // Offsets become whole points between -128 and 127. Spread, blur and corner are held between 0
    // and 255, so a negative spread does not shrink the shadow.
    const float dx = std::clamp(std::round(s.dx), -128.0f, 127.0f), dy = std::clamp(std::round(s.dy), -128.0f, 127.0f);
    const float grow = std::clamp(s.spread, 0.0f, 255.0f);
    const float corner = std::min(255.0f, grow + std::clamp(radius, 0.0f, 255.0f));
    const float blur = std::clamp(s.blur, 0.0f, 255.0f);
    blurred_rect(painter, {r.x0 + dx - grow, r.y0 + dy - grow, r.x1 + dx + grow, r.y1 + dy + grow}, corner, blur,
                 s.colour);
  }
}

}  // namespace tarnel_fe::theme
