// Hole positions of a form expanded by its row of holes.
#include <cmath>

#include "ombric_core/form.hpp"

namespace ombric_core::form {

std::vector<std::pair<double, double>> row_positions(const std::vector<std::pair<double, double>>& positions,
                                                     const std::optional<ombric_part::feature::HoleRow>& row) {
  if (!row || row->count < 2) return positions;
  const double dx = row->spacing * std::cos(row->angle);
  const double dy = row->spacing * std::sin(row->angle);
  const double middle = static_cast<double>(row->count - 1) / 2.0;
  std::vector<std::pair<double, double>> expanded;
  expanded.reserve(positions.size() * row->count);
  for (const auto& [x, y] : positions) {
    for (std::uint64_t j = 0; j < row->count; ++j) {
      const double k = static_cast<double>(j) - middle;
      expanded.emplace_back(x + k * dx, y + k * dy);
    }
  }
  return expanded;
}

}  // namespace ombric_core::form
