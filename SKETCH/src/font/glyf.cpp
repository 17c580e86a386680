// TrueType glyph outlines: simple glyphs (flags, coordinates, implied on-curve points) and composites
// (components placed by an offset and a 2x2 transform), decoded on every request.
#include <vector>

#include "base/try.hpp"
#include "font/outline.hpp"

namespace ombric_sketch::font {

namespace outline {
namespace {

using model::Vec2;
using read::fail;
using read::Result;

// The outer glyph is at depth 0, so eight levels of components may lie below it. This also stops
// composites that include themselves.
constexpr unsigned MAX_DEPTH = 8;

Vec2 mid(Vec2 a, Vec2 b) { return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5}; }

// An `on` point lies on the outline; any other is a quadratic control point.
struct Point {
  Vec2 at;
  bool on = false;
};

// Appends one contour of points in the closed 2k + 1 form; m >= 2 points.
void contour(const Point* pts, std::size_t m, Outline& out) {
  Contour& c = out.emplace_back();
  c.reserve(2 * m + 1);
  std::size_t j = 0;
  while (j < m && !pts[j].on) ++j;
  const bool any_on = j < m;
  // Without any on-curve point, the contour starts at the implied one between the first two
  // points, which is why m must be at least 2.
  const Vec2 s = any_on ? pts[j].at : mid(pts[0].at, pts[1].at);
  c.push_back(s);
  Vec2 prev = s;
  Vec2 pending{};
  bool has_pending = false;
  // Keeps the output alternating between on-curve and control points. An on-curve point after
  // another gets their midpoint as control. Two controls in a row imply an on-curve point halfway:
  // (0, 10) followed by (10, 10) adds (5, 10).
  auto visit = [&](const Point& p) {
    if (p.on) {
      if (has_pending) {
        c.push_back(pending);
        has_pending = false;
      } else {
        c.push_back(mid(prev, p.at));
      }
      c.push_back(p.at);
      prev = p.at;
    } else if (!has_pending) {
      pending = p.at;
      has_pending = true;
    } else {
      c.push_back(pending);
      prev = mid(pending, p.at);
      c.push_back(prev);
      pending = p.at;
    }
  };
  if (any_on) {
    // Starts after the first on-curve point and wraps around, so the last visit, k = m, returns to
    // it and closes the contour.
    for (std::size_t k = 1; k <= m; ++k) visit(pts[(j + k) % m]);
  } else {
    // Visits pts[1] onward and pts[0] last, so the implied start between those two closes the
    // contour.
    for (std::size_t k = 1; k <= m; ++k) visit(pts[k % m]);
    visit(Point{s, true});
  }
  if (has_pending) {
    c.push_back(pending);
    c.push_back(s);
  }
}

// One cursor, `at`, runs through flags, x deltas and y deltas, which lie back to back. Each part
// can only be located by having read the whole of the one before it.
Result<void> simple(const Font& font, std::size_t g, std::size_t contours, double s, Outline& out, Budget& budget) {
  const Bytes d(font.data);
  std::vector<std::uint16_t> ends(contours);
  for (std::size_t i = 0; i < contours; ++i) {
    BASE_ASSIGN_OR_RETURN(ends[i], read::u16(d, g + 10 + 2 * i));
  }
  const std::size_t count = contours == 0 ? 0 : std::size_t{ends.back()} + 1;
  BASE_ASSIGN_OR_RETURN(const std::uint16_t instructions, read::u16(d, g + 10 + 2 * contours));
  std::size_t at = g + 12 + 2 * contours + instructions;

  std::vector<std::uint8_t> flags;
  flags.reserve(count);
  while (flags.size() < count) {
    BASE_ASSIGN_OR_RETURN(const std::uint8_t f, read::u8(d, at++));
    flags.push_back(f);
    // The next byte says how many more times this flag applies. A repeat may run past `count`, so
    // everything below is sized by flags.size().
    if (f & 0x08) {
      BASE_ASSIGN_OR_RETURN(const std::uint8_t repeat, read::u8(d, at++));
      flags.insert(flags.end(), repeat, f);
    }
  }

  std::vector<Point> pts(flags.size());
  // One axis of coordinates: short flag, same-or-positive flag.
  auto axis = [&](std::uint8_t short_bit, std::uint8_t same_bit, double Vec2::*field) -> Result<void> {
    std::int64_t v = 0;  // a repeat may overshoot to 65,791 deltas of 32,767
    for (std::size_t i = 0; i < flags.size(); ++i) {
      const std::uint8_t f = flags[i];
      // A short delta is one unsigned byte with its sign in same_bit: byte 5 with the bit clear
      // moves by -5. For a long delta, same_bit set means the coordinate is unchanged and no bytes
      // are stored.
      if (f & short_bit) {
        BASE_ASSIGN_OR_RETURN(const std::uint8_t delta, read::u8(d, at++));
        v += (f & same_bit) ? delta : -std::int64_t{delta};
      } else if (!(f & same_bit)) {
        BASE_ASSIGN_OR_RETURN(const std::int16_t delta, read::i16(d, at));
        at += 2;
        v += delta;
      }
      pts[i].at.*field = v * s;
    }
    return {};
  };
  BASE_TRY(axis(0x02, 0x10, &Vec2::x));
  BASE_TRY(axis(0x04, 0x20, &Vec2::y));
  for (std::size_t i = 0; i < flags.size(); ++i) pts[i].on = flags[i] & 0x01;

  std::size_t first = 0;
  for (std::size_t k = 0; k < contours; ++k) {
    const std::size_t end = ends[k];
    // End points must rise strictly and stay below count, which also keeps surplus points from
    // repeated flags out of the contours.
    if (end < first || end >= count) return fail("contour end points");
    const std::size_t m = end - first + 1;
    if (m >= 2) {
      // 2m + 1 is the most points contour() can produce for m points. It is charged beforehand, to
      // a budget shared by all components of the glyph.
      budget.points += 2 * m + 1;
      if (budget.points > read::MAX_OUTLINE_POINTS) return fail("glyph too complex");
      contour(pts.data() + first, m, out);
    }
    first = end + 1;
  }
  return {};
}

Result<void> composite(const Font& font, std::size_t g, unsigned depth, Outline& out, Budget& budget) {
  const Bytes d(font.data);
  std::size_t at = g + 10;
  for (;;) {
    // The count covers the whole component tree, since a depth limit alone would let wide nesting
    // grow exponentially.
    if (++budget.components > read::MAX_COMPONENTS) return fail("glyph too complex");
    BASE_ASSIGN_OR_RETURN(const std::uint16_t flags, read::u16(d, at));
    BASE_ASSIGN_OR_RETURN(const std::uint16_t glyph, read::u16(d, at + 2));
    at += 4;
    double arg1 = 0.0;
    double arg2 = 0.0;
    if (flags & 0x0001) {
      BASE_ASSIGN_OR_RETURN(arg1, read::i16(d, at));
      BASE_ASSIGN_OR_RETURN(arg2, read::i16(d, at + 2));
      at += 4;
    } else {
      BASE_ASSIGN_OR_RETURN(arg1, read::i8(d, at));
      BASE_ASSIGN_OR_RETURN(arg2, read::i8(d, at + 1));
      at += 2;
    }
    // A signed 2.14 number, so 0x2000 is 0.5 and 0x4000 is 1. Each call moves `at`, so the calls
    // below must follow the order of the stored matrix.
    auto f2dot14 = [&]() -> Result<double> {
      BASE_ASSIGN_OR_RETURN(const std::int16_t v, read::i16(d, at));
      at += 2;
      return v / 16384.0;
    };
    double a = 1.0, b = 0.0, c = 0.0, dd = 1.0;
    // One scale for both axes, a scale per axis, or a full 2x2 matrix. The first flag found
    // decides; with none, the identity stays.
    if (flags & 0x0008) {
      BASE_ASSIGN_OR_RETURN(a, f2dot14());
      dd = a;
    } else if (flags & 0x0040) {
      BASE_ASSIGN_OR_RETURN(a, f2dot14());
      BASE_ASSIGN_OR_RETURN(dd, f2dot14());
    } else if (flags & 0x0080) {
      BASE_ASSIGN_OR_RETURN(a, f2dot14());
      BASE_ASSIGN_OR_RETURN(b, f2dot14());
      BASE_ASSIGN_OR_RETURN(c, f2dot14());
      BASE_ASSIGN_OR_RETURN(dd, f2dot14());
    }
    if (!(flags & 0x0002)) return fail("point-matched composite glyphs");

    // Marks where this component's contours begin, so the transform leaves earlier components
    // alone. Nested components have already been placed by the recursive call.
    const std::size_t first = out.size();
    BASE_TRY(append(font, glyph, depth + 1, out, budget));
    // Component points are already in em, so the offset is divided too: 500 at 1000 units per em
    // moves by 0.5. The 2x2 matrix does not affect the offset.
    const double dx = arg1 / font.units_per_em;
    const double dy = arg2 / font.units_per_em;
    for (std::size_t k = first; k < out.size(); ++k)
      for (Vec2& p : out[k]) p = {dx + a * p.x + c * p.y, dy + b * p.x + dd * p.y};
    if (!(flags & 0x0020)) return {};
  }
}

}  // namespace

Result<void> append(const Font& font, std::uint16_t glyph, unsigned depth, Outline& out, Budget& budget) {
  if (depth > MAX_DEPTH || glyph >= font.glyph_count) return fail("glyph index or composite depth");
  if (font.cff) return append_cff(font, glyph, out);
  const Bytes d(font.data);
  std::size_t start = 0;
  std::size_t end = 0;
  if (font.long_loca) {
    BASE_ASSIGN_OR_RETURN(start, read::u32(d, font.loca + 4 * std::size_t{glyph}));
    BASE_ASSIGN_OR_RETURN(end, read::u32(d, font.loca + 4 * std::size_t{glyph} + 4));
  } else {
    BASE_ASSIGN_OR_RETURN(const std::uint16_t s, read::u16(d, font.loca + 2 * std::size_t{glyph}));
    BASE_ASSIGN_OR_RETURN(const std::uint16_t e, read::u16(d, font.loca + 2 * std::size_t{glyph} + 2));
    // Short offsets are stored halved, so 100 means byte 200. The entry after the glyph's own
    // gives its end.
    start = 2 * std::size_t{s};
    end = 2 * std::size_t{e};
  }
  // A glyph without data, such as a space, succeeds and adds no contours.
  if (start >= end) return {};
  const std::size_t g = font.glyf + start;
  BASE_ASSIGN_OR_RETURN(const std::int16_t contours, read::i16(d, g));
  // A negative contour count marks a composite glyph.
  if (contours < 0) return composite(font, g, depth, out, budget);
  return simple(font, g, static_cast<std::size_t>(contours), 1.0 / font.units_per_em, out, budget);
}

}  // namespace outline

std::expected<Outline, std::string> Font::outline_at(std::uint16_t glyph, unsigned depth) const {
  Outline out;
  // Each request starts with a fresh budget, which append() then passes through all nested
  // components.
  outline::Budget budget;
  BASE_TRY(outline::append(*this, glyph, depth, out, budget));
  return out;
}

}  // namespace ombric_sketch::font
