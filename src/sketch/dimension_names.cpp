// Display names of sketch dimensions: kept user names, and names counted by what each dimension measures.
#include "tarnel_fe/sketch/dimension_names.hpp"

#include <array>
#include <map>
#include <string_view>

#include "ombric_core/sketch_mode.hpp"
#include "ombric_sketch/model.hpp"

namespace tarnel_fe::sketch::props {

namespace {

// A name the program made: one of the automatic words followed by nothing or by ASCII digits only.
bool automatic(std::string_view name) {
  constexpr std::array<std::string_view, 9> WORDS{"Width",  "Height", "Thickness", "Gap",     "Diameter",
                                                  "Radius", "Angle",  "Length",    "Distance"};
  // A matching word whose tail holds another character doesn't end the search; the remaining words
  // are still tried. "Width" passes with an empty tail and "Width12" with digits, while "Widths"
  // fails on the "s".
  for (const std::string_view word : WORDS) {
    if (!name.starts_with(word)) continue;
    bool digits = true;
    for (const char c : name.substr(word.size())) digits = digits && c >= '0' && c <= '9';
    if (digits) return true;
  }
  return false;
}

}  // namespace

std::vector<std::pair<std::optional<std::uint64_t>, std::string>> names_in(
    const ombric_sketch::model::Sketch& sketch, std::span<const std::uint64_t> ids,
    const ombric_sketch::model::Constraint* placed) {
  std::map<std::string_view, std::size_t, std::less<>> used;
  const auto counted = [&used](std::string_view word) {
    // The first use of a word gets no number and later ones count from 2, so three widths in a row
    // read "Width", "Width 2", "Width 3".
    const std::size_t n = ++used[word];
    std::string out(word);
    if (n > 1) out += ' ' + std::to_string(n);
    return out;
  };
  std::vector<std::pair<std::optional<std::uint64_t>, std::string>> out;
  out.reserve(ids.size() + (placed != nullptr ? 1 : 0));
  for (const std::uint64_t id : ids) {
    // A kept user name takes no number, so the automatic names around it count on as if it weren't
    // there.
    if (const std::string* stored = sketch.dimension_names.get(id); stored != nullptr && !automatic(*stored)) {
      out.emplace_back(id, *stored);
      continue;
    }
    const auto* constraint = sketch.constraints.get(id);
    // Ids without a constraint are left out, so the result can be shorter than ids; callers match
    // entries by the id in each pair, not by position.
    if (constraint == nullptr) continue;
    out.emplace_back(id, counted(ombric_core::sketch_mode::quantity(sketch, *constraint)));
  }
  // The dimension being placed has no id yet and is counted last, after those of its word in ids.
  if (placed != nullptr) out.emplace_back(std::nullopt, counted(ombric_core::sketch_mode::quantity(sketch, *placed)));
  return out;
}

}  // namespace tarnel_fe::sketch::props
