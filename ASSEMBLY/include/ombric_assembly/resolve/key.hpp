// The key of one build of a design.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "ombric_part/feature/refs.hpp"

namespace ombric_assembly::resolve {

using ombric_part::feature::BodyKey;

// One build of a design: the normalised design file, the configuration as the source names it, and the
// body an occurrence shows. Builds are stored under keys without a body.
struct PartKey {
  std::string file;
  std::optional<std::string> configuration;
  std::optional<BodyKey> body;

  // The same key with the body left out.
  PartKey build_key() const { return {file, configuration, std::nullopt}; }
  friend bool operator==(const PartKey&, const PartKey&) = default;
};

struct PartKeyHash {
  std::size_t operator()(const PartKey& key) const;
};

}  // namespace ombric_assembly::resolve
