// Fuzz driver of the font reader (see driver.hpp).
#include "font/fuzz/driver.hpp"

#include <cmath>
#include <string_view>

#include "ombric_sketch/font.hpp"

namespace fuzz {

namespace {

using ombric_sketch::font::Font;
using ombric_sketch::font::Outline;

// The two accepted shapes are the bare text "overflow" and anything with the font prefix; every
// other error text is reported as a finding.
bool font_error(const std::string& e) { return e == "overflow" || e.starts_with("Unsupported or corrupt font: "); }

std::string check_outline(const Outline& o, std::string_view what) {
  for (const auto& c : o) {
    // A closed quadratic contour is a start point plus a control and an end point per segment, so
    // its size is odd: a triangle has 1 + 3 * 2 = 7 points. Passing this first also means front()
    // and back() below never see an empty contour.
    if (c.size() < 3 || c.size() % 2 == 0) return std::string(what) + ": contour of " + std::to_string(c.size());
    if (c.front() != c.back()) return std::string(what) + ": open contour";
    for (const auto& p : c)
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::string(what) + ": point not finite";
  }
  return "";
}

}  // namespace

std::string font_entry(std::span<const std::uint8_t> data) {
  // back() needs at least one byte, hence the test for empty input; a last byte of 5 picks face 2.
  auto font = Font::parse(data, data.empty() ? 0 : data.back() % 3);
  if (!font) return font_error(font.error()) ? "" : "parse: unexpected error " + font.error();
  const unsigned glyphs = std::min<unsigned>(font->glyph_count, 256);
  for (unsigned g = 0; g < glyphs; ++g) {
    auto o = font->outline_at(static_cast<std::uint16_t>(g), 0);
    if (!o) {
      if (!font_error(o.error())) return "glyph " + std::to_string(g) + ": unexpected error " + o.error();
      // A glyph may fail on its own with a known text, and the glyphs after it are still checked.
      continue;
    }
    if (auto problem = check_outline(*o, "glyph " + std::to_string(g)); !problem.empty()) return problem;
  }
  // Whatever the map says, a code point names a glyph the font has, or none.
  for (std::uint32_t c = 0; c < 0x300; ++c)
    if (font->glyph_index(c) >= font->glyph_count) return "code point " + std::to_string(c) + " maps past the glyphs";
  for (const std::uint32_t c : {0xC5u, 0x416u, 0x1F600u, 0xFFFDu})
    if (font->glyph_index(c) >= font->glyph_count) return "code point " + std::to_string(c) + " maps past the glyphs";
  // ASCII, then two- and four-byte sequences, a byte that is never valid UTF-8, and a three-byte
  // sequence cut off by the end of the text.
  auto line = font->layout("AVTo 019 \xC3\x85\xD0\x96\xF0\x9F\x98\x80\xFF\xE2\x82");
  if (line) {
    if (auto problem = check_outline(*line, "layout"); !problem.empty()) return problem;
  } else if (!font_error(line.error()) && line.error() != "Text outline too large to lay out") {
    return "layout: unexpected error " + line.error();
  }
  // At most 16 * 16 pairs, and none when the font has no glyphs.
  for (unsigned l = 0; l < std::min(glyphs, 16u); ++l)
    for (unsigned r = 0; r < std::min(glyphs, 16u); ++r)
      if (!std::isfinite(font->kerning(static_cast<std::uint16_t>(l), static_cast<std::uint16_t>(r))))
        return "kerning not finite";
  return "";
}

}  // namespace fuzz
