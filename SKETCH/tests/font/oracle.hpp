// Answers of fontTools (through oracle.py) for installed fonts, and reading font files.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace font_oracle {

// One fontTools segment of a CFF glyph: 'M', 'L', 'C' or 'Z' with its points in font units.
struct Segment {
  char op = 'Z';
  std::vector<double> xy;
};

struct Answers {
  double units_per_em = 0.0;
  std::vector<std::pair<std::uint32_t, unsigned>> cmap;             // code point, glyph
  std::vector<unsigned> advances;                                   // by glyph
  std::map<unsigned, std::vector<std::vector<double>>> quadratic;   // glyph -> contours (x, y, x, y, ...)
  std::map<unsigned, std::vector<Segment>> cubic;                   // glyph -> segments
  std::vector<std::pair<std::pair<unsigned, unsigned>, int>> kern;  // (left, right) -> font units
  std::string error;                                                // why there are no answers
};

// Runs the oracle on a font file; letters, when given, ask for the kerning of every pair of them.
Answers ask(const std::string& font_path, const std::string& letters = "");

std::vector<std::uint8_t> file_bytes(const std::string& path);

}  // namespace font_oracle
