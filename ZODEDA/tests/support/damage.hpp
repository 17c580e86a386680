// Seeded damage of a text for the tests of text readers: one to three edits, each a flipped bit, a piece
// put in, or the word after a space replaced by a piece.
#pragma once

#include <cstddef>
#include <random>
#include <span>
#include <string>
#include <string_view>

namespace cadkernel::support {

inline std::string damaged_text(std::string text, std::mt19937_64& rng, std::span<const std::string_view> pieces) {
  for (int e = 0, edits = 1 + static_cast<int>(rng() % 3); e < edits && !text.empty(); ++e) {
    const std::size_t at = rng() % text.size();
    switch (rng() % 3) {
      case 0:
        text[at] = static_cast<char>(text[at] ^ static_cast<char>(1u << (rng() % 8)));
        break;
      case 1:
        text.insert(at, pieces[rng() % pieces.size()]);
        break;
      default: {
        const auto space = text.find(' ', at);
        if (space == std::string::npos) break;
        const auto next = text.find_first_of(" \n", space + 1);
        text.replace(space + 1, (next == std::string::npos ? text.size() : next) - space - 1,
                     pieces[rng() % pieces.size()]);
      }
    }
  }
  return text;
}

}  // namespace cadkernel::support
