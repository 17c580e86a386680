// Installed Debian fonts against fontTools: character maps, outlines, advances and kerning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "font/oracle.hpp"
#include "ombric_sketch/font.hpp"

namespace {

using ombric_sketch::font::Contour;
using ombric_sketch::font::Font;
using ombric_sketch::font::Outline;
using ombric_sketch::model::Vec2;

const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string noto = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
const std::string inter = "/usr/share/fonts/opentype/inter/Inter-Regular.otf";
const std::string ascii_letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// An empty font.data marks a font that was not parsed, and a non-empty answers.error an oracle
// that did not run; the tests look at both before using either half.
struct Loaded {
  Font font;
  font_oracle::Answers answers;
};

// Reports its own failures with ADD_FAILURE, so a test that gets an incomplete result can just
// return and still counts as failed.
Loaded load(const std::string& path, const std::string& letters = "") {
  Loaded l;
  l.answers = font_oracle::ask(path, letters);
  if (!l.answers.error.empty()) {
    ADD_FAILURE() << l.answers.error;
    return l;
  }
  auto font = Font::parse(font_oracle::file_bytes(path), 0);
  if (!font) {
    ADD_FAILURE() << path << ": " << font.error();
    return l;
  }
  l.font = std::move(*font);
  return l;
}

// Whether a contour equals fontTools' contour (font units, 2k + 1 points) up to the choice of its first
// on-curve point, within 1e-12 em.
bool same_contour(const Contour& ours, const std::vector<double>& theirs, double units) {
  const std::size_t n = theirs.size() / 2;
  // An even count cannot be a closed contour of alternating points. This also refuses zero points,
  // which would make n - 1 wrap around.
  if (ours.size() != n || n % 2 == 0) return false;
  // The last point repeats the first, so the cycle is one shorter: a square has 4 corners, 4
  // midpoints and the repeat, 9 points with a period of 8.
  const std::size_t period = n - 1;
  auto near = [&](Vec2 p, std::size_t k) {
    return std::abs(p.x - theirs[2 * k] / units) <= 1e-12 && std::abs(p.y - theirs[2 * k + 1] / units) <= 1e-12;
  };
  // On-curve points sit at even indexes, so a rotation by an odd number would pair them with
  // control points.
  for (std::size_t r = 0; r < period; r += 2) {
    bool all = true;
    for (std::size_t i = 0; i < period && all; ++i) all = near(ours[i], (r + i) % period);
    if (all) return true;
  }
  return false;
}

// Advances through layout: the glyph of each code point followed by "H" moves H by the glyph's advance
// plus the pair's kerning.
void check_advances(const Loaded& l) {
  const auto& a = l.answers;
  const std::uint16_t h = l.font.glyph_index('H');
  // H laid out alone gives the reference position that the shift of H in each line is measured
  // from.
  const Outline alone = *l.font.outline_at(h, 0);
  ASSERT_FALSE(alone.empty());
  int wrong = 0;
  for (const auto& [code, glyph] : a.cmap) {
    std::string text;
    // Spells the code point as UTF-8, the form layout reads. U+00E9 takes the two-byte branch:
    // 0xC0 | 3 is 0xC3 and 0x80 | 0x29 is 0xA9.
    if (code < 0x80) {
      text += static_cast<char>(code);
    } else if (code < 0x800) {
      text += {static_cast<char>(0xC0 | code >> 6), static_cast<char>(0x80 | (code & 0x3F))};
    } else if (code < 0x10000) {
      text += {static_cast<char>(0xE0 | code >> 12), static_cast<char>(0x80 | (code >> 6 & 0x3F)),
               static_cast<char>(0x80 | (code & 0x3F))};
    } else {
      text += {static_cast<char>(0xF0 | code >> 18), static_cast<char>(0x80 | (code >> 12 & 0x3F)),
               static_cast<char>(0x80 | (code >> 6 & 0x3F)), static_cast<char>(0x80 | (code & 0x3F))};
    }
    if (code >= 0xD800 && code < 0xE000) continue;  // not scalar values
    text += 'H';
    auto line = l.font.layout(text);
    ASSERT_TRUE(line) << code << ": " << line.error();
    // H comes last in the text, so its contours are the last alone.size() of the line, whatever
    // number the first glyph has. The x of its first point, less that of the lone H, is how far
    // the first glyph moved it.
    const double shift = (*line)[line->size() - alone.size()][0].x - alone[0][0].x;
    // The kerning term comes from the font itself, so this only proves that layout adds it;
    // check_kerning compares the values with the oracle.
    const double want = a.advances.at(glyph) / a.units_per_em + l.font.kerning(static_cast<std::uint16_t>(glyph), h);
    // Each mismatch is counted but only the first nine are printed, so a broken table does not
    // flood the log; the count is tested after the loop.
    if (std::abs(shift - want) > 1e-12 && ++wrong < 10) ADD_FAILURE() << "U+" << std::hex << code;
  }
  EXPECT_EQ(wrong, 0);
}

// Kerning of every pair of ASCII letters against the GPOS walk of the oracle.
void check_kerning(const Loaded& l) {
  const auto& a = l.answers;
  // 52 letters give 2704 ordered pairs. Pairs without kerning must be listed too, with value 0, or
  // the font could kern them unnoticed.
  ASSERT_EQ(a.kern.size(), ascii_letters.size() * ascii_letters.size());
  int kerned = 0;
  for (const auto& [pair, value] : a.kern) {
    EXPECT_DOUBLE_EQ(l.font.kerning(static_cast<std::uint16_t>(pair.first), static_cast<std::uint16_t>(pair.second)),
                     value / a.units_per_em)
        << pair.first << " " << pair.second;
    kerned += value != 0;
  }
  // Without a minimum of real kerning, a comparison of zeros with zeros would pass.
  EXPECT_GT(kerned, 100);
}

void check_cmap(const Loaded& l) {
  const auto& a = l.answers;
  ASSERT_EQ(l.font.units_per_em, a.units_per_em);
  // The loop below passes on an empty list, so a minimum size makes sure that something was
  // compared.
  ASSERT_GT(a.cmap.size(), 1000u);
  int wrong = 0;
  for (const auto& [code, glyph] : a.cmap)
    if (l.font.glyph_index(code) != glyph && ++wrong < 10) ADD_FAILURE() << "U+" << std::hex << code;
  EXPECT_EQ(wrong, 0);
}

void check_truetype_outlines(const Loaded& l) {
  const auto& a = l.answers;
  int wrong = 0;
  std::size_t contours_seen = 0;
  for (const auto& [glyph, contours] : a.quadratic) {
    auto o = l.font.outline_at(static_cast<std::uint16_t>(glyph), 0);
    ASSERT_TRUE(o) << glyph << ": " << o.error();
    // Contours are compared index by index below, so their number must agree first and their order
    // must be the same on both sides.
    ASSERT_EQ(o->size(), contours.size()) << "glyph " << glyph;
    for (std::size_t k = 0; k < contours.size(); ++k)
      if (!same_contour((*o)[k], contours[k], a.units_per_em) && ++wrong < 10)
        ADD_FAILURE() << "glyph " << glyph << " contour " << k;
    contours_seen += contours.size();
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(contours_seen, 1000u);
}

// Bernstein form of a cubic Bézier: the weights add up to 1, t = 0 gives p[0] and t = 1 gives
// p[3].
Vec2 cubic_at(const Vec2 (&p)[4], double t) {
  const double s = 1.0 - t;
  return s * s * s * p[0] + 3.0 * s * s * t * p[1] + 3.0 * s * t * t * p[2] + t * t * t * p[3];
}
Vec2 quad_at(Vec2 a, Vec2 c, Vec2 b, double t) {
  const double s = 1.0 - t;
  return s * s * a + 2.0 * s * t * c + t * t * b;
}

// Distance from q to a parametric curve on [0, 1]: the nearest of 64 samples, refined by golden section.
template <class F>
double distance_to(Vec2 q, F curve) {
  // Sampling first picks the right valley, because golden section alone could settle in a local
  // minimum of a curve that bends back.
  constexpr int n = 64;
  int best = 0;
  double best_d = 1e300;
  for (int k = 0; k <= n; ++k) {
    const double d = curve(static_cast<double>(k) / n).distance(q);
    if (d < best_d) best_d = d, best = k;
  }
  // The bracket runs between the neighbours of the best sample and is clamped to the curve: best =
  // 0 gives [0, 1/64], best = 10 gives [9/64, 11/64].
  double lo = std::max(0, best - 1) / static_cast<double>(n);
  double hi = std::min(n, best + 1) / static_cast<double>(n);
  // g is about 0.618 and g * g equals 1 - g, which is why an inner point of the old bracket falls
  // on an inner point of the new one.
  const double g = (std::sqrt(5.0) - 1.0) / 2.0;
  // Each step keeps one inner point and its distance, and measures only the new one.
  double a = hi - g * (hi - lo);
  double b = lo + g * (hi - lo);
  double da = curve(a).distance(q);
  double db = curve(b).distance(q);
  // Each step scales the bracket by 0.618, so 60 steps shrink it by a factor of about 3e-13.
  for (int i = 0; i < 60; ++i) {
    if (da < db) {
      // The order matters: b and db must take over the old a and da before those are computed
      // anew.
      hi = b, b = a, db = da;
      a = hi - g * (hi - lo);
      da = curve(a).distance(q);
    } else {
      lo = a, a = b, da = db;
      b = lo + g * (hi - lo);
      db = curve(b).distance(q);
    }
  }
  // Keeping best_d means that the refinement can never return a worse distance than the samples
  // did.
  return std::min(best_d, curve((lo + hi) / 2).distance(q));
}

// CFF outlines against fontTools' segments: same contours and on-curve ends; lines as midpoint spans;
// each cubic's quadratic pieces within 1e-4 em of it, sampled both ways.
void check_cff_outlines(const Loaded& l) {
  const auto& a = l.answers;
  const double u = a.units_per_em;
  constexpr double TOLERANCE = 1e-4;
  constexpr double SAME = 1e-12;
  int wrong = 0;
  std::size_t cubics = 0;
  double worst = 0.0;
  for (const auto& [glyph, segments] : a.cubic) {
    auto o = l.font.outline_at(static_cast<std::uint16_t>(glyph), 0);
    ASSERT_TRUE(o) << glyph << ": " << o.error();
    // fontTools' contours, without those that only move.
    std::vector<std::vector<font_oracle::Segment>> contours;
    for (const auto& seg : segments) {
      // Each M opens a new contour, so the first segment of every contour is an M and has a point
      // to start from.
      if (seg.op == 'M') contours.emplace_back();
      if (!contours.empty()) contours.back().push_back(seg);
    }
    // An M followed directly by Z makes two segments and draws nothing, so such contours are not
    // expected in the font's outline.
    std::erase_if(contours, [](const auto& c) { return c.size() <= 2; });
    ASSERT_EQ(o->size(), contours.size()) << "glyph " << glyph;
    for (std::size_t k = 0; k < contours.size(); ++k) {
      const Contour& c = (*o)[k];
      auto fail = [&](const char* what) {
        if (++wrong < 10) ADD_FAILURE() << "glyph " << glyph << " contour " << k << ": " << what;
      };
      if (c.size() % 2 == 0 || c.front() != c.back()) {
        fail("not closed");
        continue;
      }
      const Vec2 start{contours[k][0].xy[0] / u, contours[k][0].xy[1] / u};
      if (c[0].distance(start) > SAME) fail("start");
      // i is the index of the current on-curve point in our contour and cur its expected position.
      // Both advance together, two indexes for each quadratic span.
      std::size_t i = 0;
      Vec2 cur = start;
      for (const auto& seg : contours[k]) {
        if (seg.op == 'L' || seg.op == 'Z') {
          // Z carries no coordinates; it draws back to the start of the contour.
          const Vec2 to = seg.op == 'L' ? Vec2{seg.xy[0] / u, seg.xy[1] / u} : start;
          // If the last segment already ended at the start, closing adds no span. Otherwise Z is a
          // real line and needs one of its own.
          if (seg.op == 'Z' && cur.distance(start) <= SAME) break;
          // The bounds test stands first so that the points are read only if they exist. A line
          // from (0, 0) to (1, 0) must have its control point at (0.5, 0).
          if (i + 2 >= c.size() || c[i + 2].distance(to) > SAME || c[i + 1].distance((c[i] + c[i + 2]) * 0.5) > SAME)
            fail("line");
          i += 2;
          cur = to;
        } else if (seg.op == 'C') {
          const Vec2 p[4] = {
              cur, {seg.xy[0] / u, seg.xy[1] / u}, {seg.xy[2] / u, seg.xy[3] / u}, {seg.xy[4] / u, seg.xy[5] / u}};
          const std::size_t from = i;
          // The number of quadratic pieces is not known here, so this walks the on-curve points
          // until one lands on the cubic's end, giving up after 16 pieces (32 indexes).
          while (i + 2 < c.size() && i - from < 32) {
            i += 2;
            if (c[i].distance(p[3]) <= SAME) break;
          }
          if (c[i].distance(p[3]) > SAME) {
            fail("cubic end");
            break;
          }
          ++cubics;
          const auto cubic = [&](double t) { return cubic_at(p, t); };
          // First direction: three points inside each quadratic piece must lie close to the cubic.
          for (std::size_t j = from; j < i; j += 2)
            for (const double t : {0.25, 0.5, 0.75})
              worst = std::max(worst, distance_to(quad_at(c[j], c[j + 1], c[j + 2], t), cubic));
          // Second direction: 15 points of the cubic must each lie close to some piece. This
          // catches pieces that hug the cubic but leave out a part of it.
          for (int s = 1; s < 16; ++s) {
            const Vec2 q = cubic_at(p, s / 16.0);
            double d = 1e300;
            for (std::size_t j = from; j < i; j += 2)
              d = std::min(d, distance_to(q, [&](double t) { return quad_at(c[j], c[j + 1], c[j + 2], t); }));
            worst = std::max(worst, d);
          }
          cur = p[3];
        }
      }
      // The walk must end exactly on the closing point, so extra spans in our contour are an error
      // too.
      if (i != c.size() - 1) fail("spans left over");
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(cubics, 10000u);
  // worst is in em, so at 1000 units per em the limit is a tenth of a font unit.
  EXPECT_LE(worst, TOLERANCE);
}

TEST(FontOracle, InterCff) {
  const Loaded l = load(inter, ascii_letters);
  if (!l.answers.error.empty() || l.font.data.empty()) return;
  ASSERT_TRUE(l.font.cff.has_value());
  // A failed ASSERT inside a check function ends only that function, so the later checks still
  // run.
  check_cmap(l);
  check_cff_outlines(l);
  EXPECT_FALSE(l.font.gpos_lookups.empty());
  check_kerning(l);
  check_advances(l);
  const auto pair = [&](char left, char right) {
    // kerning returns a fraction of the em; multiplying by units_per_em brings it back to font
    // units.
    return l.font.kerning(l.font.glyph_index(left), l.font.glyph_index(right)) * l.font.units_per_em;
  };
  // These numbers do not come from the oracle. AV and VA differ, so exchanging the left and right
  // glyph would show.
  EXPECT_EQ(pair('A', 'V'), -192);
  EXPECT_EQ(pair('V', 'A'), -176);
  EXPECT_EQ(pair('T', 'o'), -224);
  EXPECT_EQ(pair('o', 'o'), 0);
}

void check_truetype(const std::string& path) {
  const Loaded l = load(path, ascii_letters);
  if (!l.answers.error.empty() || l.font.data.empty()) return;
  check_cmap(l);
  check_truetype_outlines(l);
  EXPECT_FALSE(l.font.gpos_lookups.empty());
  check_kerning(l);
  check_advances(l);
}

TEST(FontOracle, DejaVuSansTrueType) { check_truetype(dejavu); }
TEST(FontOracle, NotoSansTrueType) { check_truetype(noto); }

}  // namespace
