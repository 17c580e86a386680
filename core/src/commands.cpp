// Lookups in the command table.
#include "ombric_core/commands.hpp"

namespace ombric_core::commands {
namespace {

using ombric_part::schema::PickType;
using T = NeedKind::Tag;

constexpr Need MIRROR_FEATURES[] = {{{T::Pick, PickType::Feature}, {1, std::nullopt}},
                                    {{T::Pick, PickType::Plane}, {1, 1}}};
constexpr Need MIRROR_BODIES[] = {{{T::Pick, PickType::Body}, {1, std::nullopt}}, {{T::Pick, PickType::Plane}, {1, 1}}};
constexpr Alternative MIRROR_NEEDS[] = {Alternative(MIRROR_FEATURES), Alternative(MIRROR_BODIES)};

}  // namespace

const Command* command(std::string_view id) {
  // A fixed number of halvings: the same comparisons for every id, nothing allocated.
  const auto rows = table();
  std::size_t base = 0;
  std::size_t size = rows.size();
  while (size > 1) {
    const std::size_t half = size / 2;
    const std::size_t mid = base + half;
    if (rows[mid].id <= id) base = mid;  // string_view compares bytes as unsigned char
    size -= half;
  }
  return !rows.empty() && rows[base].id == id ? &rows[base] : nullptr;
}

std::optional<Takes> takes(std::string_view id) {
  if (id == "part.pattern.mirror") return Takes{"features | bodies, then a plane", MIRROR_NEEDS};
  const Command* row = command(id);
  if (row == nullptr || !row->takes_text) return std::nullopt;
  return Takes{*row->takes_text, row->needs};
}

}  // namespace ombric_core::commands
