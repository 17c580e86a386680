// STEP import: the one entry point, the declared units, and the product structure (assemblies, occurrences
// and their placements) over the instance table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cadkernel/error.hpp"
#include "cadkernel/io/step.hpp"
#include "cadkernel/math.hpp"

namespace cadkernel::control {
struct Control;
}
namespace cadkernel::io::step_read {
struct Reader;
}

namespace cadkernel::io::step_structure {

// The reference in argument index of the instance's first part.
Result<std::uint64_t> ref_arg(const step_read::Reader& r, std::uint64_t id, std::size_t index);

// The products, solids (millimetres, radians), occurrences, root and declared length unit of a STEP file.
Result<step::StepAssembly> read_assembly_with(std::string_view text, const control::Control& control);

// The name of a PRODUCT instance: its product name, else its id, else empty.
std::string product_name(const step_read::Reader& r, std::uint64_t id);

// The units a file declares: the code of the length unit (as StepAssembly::unit), millimetres per file length
// unit and radians per file angle unit. The highest-numbered declaration wins.
struct DeclaredUnits {
  std::uint8_t code = 6;
  double length = 1.0;
  double angle = 1.0;
};
// ids: every instance number of the table, ascending.
DeclaredUnits declared_units(const step_read::Reader& r, std::span<const std::uint64_t> ids);

// The product-structure index: instance numbers only, from the simple instances of the table.
struct Graph {
  const step_read::Reader* reader = nullptr;
  // Product definition or occurrence -> its PRODUCT_DEFINITION_SHAPEs, ascending.
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> shapes;
  // PRODUCT_DEFINITION_SHAPE -> its representations.
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> reps;
  // Representation -> the representations related to it, both ways.
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> links;
  // PRODUCT_DEFINITION_SHAPE of an occurrence -> its placing relationship (the last one given).
  std::unordered_map<std::uint64_t, std::uint64_t> contexts;

  // ids: every instance number of the table, ascending.
  static Graph new_(const step_read::Reader& r, std::span<const std::uint64_t> ids);
  // The representations of a product definition and those linked to them, ascending.
  std::vector<std::uint64_t> geometry_reps(std::uint64_t definition) const;
  // The item references of a representation, in list order.
  std::vector<std::uint64_t> items(std::uint64_t rep) const;
  // The transform from the child's coordinates into the parent's of an occurrence.
  Result<math::Transform> placement(std::span<const std::uint64_t> child_reps, std::uint64_t occurrence,
                                    double factor) const;
};

}  // namespace cadkernel::io::step_structure
