// The measure call of the inspect overlay: picks handed to the part library, rows worded in the part's unit.
#include "ombric_core/measure.hpp"

#include <type_traits>
#include <utility>
#include <variant>

#include "ombric_part/feature/named.hpp"
#include "ombric_part/measure.hpp"
#include "ombric_part/part.hpp"

namespace ombric_core::measure {

// Turns each pick into a face, edge or vertex item in the same order, lets the part measure them
// together, and words the result in the part's own unit; a measuring error is passed on as it is.
std::expected<Readout, std::string> part(const ombric_part::part::Part& part, std::span<const selection::Pick> picks) {
  std::vector<ombric_part::measure::MeasurePick> items;
  items.reserve(picks.size());
  for (const auto& pick : picks)
    std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          // The last branch takes whatever is neither a Face nor an Edge and needs a vertex
          // member.
          if constexpr (std::is_same_v<V, selection::Pick::Face>)
            items.emplace_back(v.face);
          else if constexpr (std::is_same_v<V, selection::Pick::Edge>)
            items.emplace_back(v.edge);
          else
            items.emplace_back(v.vertex);
        },
        pick.value);
  auto measured = part.measure(items);
  if (!measured) return std::unexpected(std::move(measured.error()));
  const std::string_view unit = ombric_part::feature::name(part.state.meta.units);
  // Braced initialisers run left to right, so the text is made before the points are moved out.
  return Readout{measured->describe(unit), std::move(measured->points)};
}

}  // namespace ombric_core::measure
