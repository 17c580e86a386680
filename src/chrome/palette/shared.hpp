// What the palette's sources share: the menu titles of the base modes, icon look-up and ASCII case folding.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "tarnel_fe/icons.hpp"
#include "tarnel_fe/state/mode.hpp"

namespace tarnel_fe::chrome::palette::shared {

// The menu titles of the base modes, in their order, with the mode of each.
inline constexpr std::array<std::pair<std::string_view, state::document::Mode>, 4> ROOTS = {{
    {"Sketch", state::document::Mode::Sketch},
    {"Model", state::document::Mode::Part},
    {"Assembly", state::document::Mode::Assembly},
    {"Drawing", state::document::Mode::Drawing},
}};

// The icon set's name for an icon name or alias.
inline std::optional<std::string_view> icon_of(std::string_view name) {
  if (const auto row = icons::glyph(name)) return row->name;
  return std::nullopt;
}

// Equal when ASCII letters are compared without regard to case.
inline bool ascii_same(std::string_view a, std::string_view b) {
  const auto lo = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::ranges::equal(a, b, {}, lo, lo);
}

}  // namespace tarnel_fe::chrome::palette::shared
