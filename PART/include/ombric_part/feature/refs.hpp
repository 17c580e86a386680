// Persistent names of model geometry: a face by the feature that stamped it and the tag it stamped, an edge
// by its two faces, a vertex by its three, and a body by the feature that made it and its index.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cadkernel/math.hpp"

namespace ombric_part::feature {

using cadkernel::math::Vec3;

struct FaceRef {
  std::uint64_t feature = 0;
  std::uint64_t tag = 0;
  std::optional<Vec3> hint;  // a point on the face, to choose among faces of one name

  friend bool operator==(const FaceRef&, const FaceRef&) = default;

  // "face (feature #3, tag 7)"
  std::string display() const;
};

struct EdgeRef {
  std::array<FaceRef, 2> faces;
  std::optional<Vec3> hint;

  friend bool operator==(const EdgeRef&, const EdgeRef&) = default;

  // "edge between face (feature #3, tag 7) and face (feature #3, tag 8)"
  std::string display() const;
};

struct VertexRef {
  std::array<FaceRef, 3> faces;
  std::optional<Vec3> hint;

  friend bool operator==(const VertexRef&, const VertexRef&) = default;

  // "vertex of {face}, {face} and {face}"
  std::string display() const;
};

// The index-th body made by a feature; ordered by feature, then index.
struct BodyKey {
  std::uint64_t feature = 0;
  std::uint32_t index = 0;

  friend auto operator<=>(const BodyKey&, const BodyKey&) = default;

  // "2.0"
  std::string display() const;
  // Feature id, a full stop and the index, each plain decimal digits with an optional leading "+"; the id
  // within 64 bits, the index within 32. Nothing for any other text.
  static std::optional<BodyKey> parse(std::string_view text);
};

}  // namespace ombric_part::feature
