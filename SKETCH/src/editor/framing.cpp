// The canvas paint list converted into the spaces its marks give it, and the box and pixel margins that
// fitting the view needs to show all of it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "ombric_sketch/editor.hpp"

namespace ombric_sketch::editor {

namespace {

using model::Vec2;

// Characters of a text: Unicode scalar values, each byte that starts no well-formed sequence counting
// as one.
std::size_t framing_characters(std::string_view text) {
  // framing_of turns this count into a text width, so a two-byte letter such as é has to count
  // once, not twice.
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) {
    const std::optional<base::Utf8Char> c = base::utf8_decode(text, at);
    at += c ? c->length : 1;
  }
  return count;
}


}  // namespace

std::vector<std::pair<Space, Paint>> Editor::paint_layers() const {
  Layers layers;
  paint_canvas(layers);
  return convert_layers(std::move(layers));
}

// Each mark pairs a paint index with the space that holds from that paint until the next mark.
// Marks must be in ascending index order, since the scan only moves forward. With marks at 0 and
// 3, paints 0 to 2 take the first space and later ones the second. If two marks share an index,
// the last one wins.
std::vector<std::pair<Space, Paint>> Editor::convert_layers(Layers layers) const {
  std::vector<std::pair<Space, Paint>> out;
  out.reserve(layers.paints.size());
  std::size_t mark = 0;
  Space space;
  for (std::size_t i = 0; i < layers.paints.size(); ++i) {
    while (mark < layers.marks.size() && layers.marks[mark].first <= i) space = layers.marks[mark++].second;
    const auto* screen = std::get_if<Space::Screen>(&space.kind);
    const Vec2 anchor = screen != nullptr ? to_screen(screen->anchor) : Vec2{};
    // In screen space a point becomes a pixel offset from its anchor, so it keeps its size at any
    // zoom; otherwise it becomes a model position.
    const auto point = [&](Vec2 p) { return screen != nullptr ? p - anchor : to_model(p); };
    const auto length = [&](double d) { return screen != nullptr ? d : d / scale; };
    Paint item = std::move(layers.paints[i]);
    std::visit(
        [&]<class K>(K& k) {
          if constexpr (std::is_same_v<K, Paint::Rect>) {
            k.min = point(k.min);
            k.size = {length(k.size.x), length(k.size.y)};
          } else if constexpr (std::is_same_v<K, Paint::Line>) {
            k.from = point(k.from);
            k.to = point(k.to);
          } else if constexpr (std::is_same_v<K, Paint::Circle>) {
            k.centre = point(k.centre);
            k.radius = length(k.radius);
          } else {
            k.pos = point(k.pos);
          }
        },
        item.kind);
    // The space is copied, not moved, because the paints up to the next mark still need it.
    out.emplace_back(space, std::move(item));
  }
  return out;
}

Framing Editor::framing() const { return framing_of(paint_layers()); }

Framing framing_of(std::span<const std::pair<Space, Paint>> items) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // The box starts inside out, so the first finite point sets both corners.
  Vec2 lo{inf, inf};
  Vec2 hi{-inf, -inf};
  Framing f;
  // Coordinates that are not finite add nothing, so a fit never takes NaN.
  const auto grow = [&](Vec2 a, Vec2 b) {
    if (!a.is_finite() || !b.is_finite()) return;
    lo = {std::min({lo.x, a.x, b.x}), std::min({lo.y, a.y, b.y})};
    hi = {std::max({hi.x, a.x, b.x}), std::max({hi.y, a.y, b.y})};
  };
  for (const auto& [space, item] : items) {
    Vec2 a;
    Vec2 b;
    if (const auto* r = item.as<Paint::Rect>()) {
      a = r->min;
      b = r->min + r->size;
    } else if (const auto* l = item.as<Paint::Line>()) {
      a = l->from;
      b = l->to;
    } else if (const auto* c = item.as<Paint::Circle>()) {
      a = c->centre - Vec2{c->radius, c->radius};
      b = c->centre + Vec2{c->radius, c->radius};
    } else if (const auto* t = item.as<Paint::Text>()) {
      a = t->pos;
      // The width is an estimate from the character count, without font metrics: five characters
      // at size 10 give a box 31 wide and 10 high.
      b = t->pos + Vec2{0.62 * t->size * static_cast<double>(framing_characters(t->text)), t->size};
    }
    // A line may run in any direction, so its ends are sorted into true corners before they are
    // used.
    const Vec2 min{std::min(a.x, b.x), std::min(a.y, b.y)};
    const Vec2 max{std::max(a.x, b.x), std::max(a.y, b.y)};
    if (const auto* screen = std::get_if<Space::Screen>(&space.kind)) {
      // A screen item adds only its anchor to the model box. Its extent goes into the margins
      // instead, because pixels do not shrink or grow with the zoom as model lengths do.
      grow(screen->anchor, screen->anchor);
      if (!screen->anchor.is_finite() || !min.is_finite() || !max.is_finite()) continue;
      // Offsets count y downward, so negative y feeds the top margin. A label from (-8, -14) to
      // (23, -4) asks for 8 on the left, 23 on the right and 14 on top, and adds nothing to a
      // bottom margin of zero or more.
      f.left = std::max(f.left, -min.x);
      f.right = std::max(f.right, max.x);
      f.bottom = std::max(f.bottom, max.y);
      f.top = std::max(f.top, -min.y);
    } else {
      grow(min, max);
    }
  }
  // Testing one coordinate is enough, as grow sets all four together. If nothing was added, the
  // box keeps the defaults of Framing.
  if (std::isfinite(lo.x)) {
    f.min_x = lo.x;
    f.min_y = lo.y;
    f.max_x = hi.x;
    f.max_y = hi.y;
  }
  return f;
}

}  // namespace ombric_sketch::editor
