// Interference report: which parts of a resolved assembly share material, how much and where.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/tess.hpp"
#include "ombric_assembly/resolve/types.hpp"

namespace ombric_assembly::query {

// One clash, named, with its common volume meshed in world coordinates.
struct InterferenceEntry {
  resolve::Path first;
  resolve::Path second;
  std::string first_name;
  std::string second_name;
  cadkernel::tess::Mesh mesh;
  std::optional<std::string> message;
  double volume = 0.0;
};

struct InterferenceReport {
  std::vector<InterferenceEntry> entries;
  double total = 0.0;
};

// The clashes among the non-envelope parts whose world boxes meet, in pair order, each meshed at a chord
// of `chord_fraction` × the diagonal of its solid; never fails.
InterferenceReport interference_report(const resolve::Library& library, const resolve::Resolved& resolved,
                                       double chord_fraction);

}  // namespace ombric_assembly::query
