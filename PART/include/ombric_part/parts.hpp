// The per-body record that makes a closed body a part: name, material, how it is made, print face and
// slot, properties, or the mark of a reference body.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ombric_part/feature/refs.hpp"

namespace ombric_part::parts {

// A material name with its density in grams per cubic centimetre.
struct Material {
  std::string name;
  double density = 0.0;
  friend bool operator==(const Material&, const Material&) = default;
};

enum class Make : std::uint8_t { Print = 0, Machine = 1, Buy = 2 };

// A record equal to the default one is never stored.
struct PartRecord {
  std::optional<std::string> name;
  std::optional<Material> material;
  std::optional<Make> make;
  std::optional<feature::FaceRef> down;  // the face the body lies on when printed
  std::optional<std::uint8_t> slot;      // filament slot
  std::map<std::string, std::string> props;
  bool reference = false;  // a reference body is not a part

  friend bool operator==(const PartRecord&, const PartRecord&) = default;
};

// The bodies a feature acts on: the existing bodies it adds material to, those it cuts or intersects, and
// whether one of its tools makes a new body.
struct Targets {
  std::vector<feature::BodyKey> joined;
  std::vector<feature::BodyKey> cut;
  bool new_body = false;
  friend bool operator==(const Targets&, const Targets&) = default;
};

// One closed body of the last rebuild listed as a part.
struct PartInfo {
  std::string name;
  std::optional<Material> material;
  feature::BodyKey key;
  Make make = Make::Print;

  friend bool operator==(const PartInfo&, const PartInfo&) = default;
};

}  // namespace ombric_part::parts
