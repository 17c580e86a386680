// A line of running text for the text benchmarks.
#pragma once

#include <cstddef>
#include <string>

namespace ombric_sketch::bench {

// `n` characters of a pangram sentence and digits, repeated.
inline std::string sample_line(std::size_t n = 1000) {
  const std::string words =
      "The quick brown fox jumps over the lazy dog; PACK MY BOX WITH FIVE DOZEN LIQUOR JUGS 0123456789. ";
  std::string s;
  while (s.size() < n) s += words;
  s.resize(n);
  return s;
}

}  // namespace ombric_sketch::bench
