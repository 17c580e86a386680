// Pick equality: what was hit, by the (feature, tag) names of the faces involved.
#include "ombric_core/selection.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace ombric_core::selection {
namespace {

using FaceName = std::pair<std::uint64_t, std::uint64_t>;

FaceName face_name(const ombric_part::feature::FaceRef& face) { return {face.feature, face.tag}; }

template <std::size_t N>
std::array<FaceName, N> sorted_names(const std::array<ombric_part::feature::FaceRef, N>& faces) {
  std::array<FaceName, N> names;
  for (std::size_t i = 0; i < N; ++i) names[i] = face_name(faces[i]);
  std::ranges::sort(names);
  return names;
}

}  // namespace

bool operator==(const Pick& a, const Pick& b) {
  if (a.value.index() != b.value.index()) return false;
  if (const auto* fa = std::get_if<Pick::Face>(&a.value))
    return face_name(fa->face) == face_name(std::get<Pick::Face>(b.value).face);
  if (const auto* ea = std::get_if<Pick::Edge>(&a.value))
    return sorted_names(ea->edge.faces) == sorted_names(std::get<Pick::Edge>(b.value).edge.faces);
  return sorted_names(std::get<Pick::Vertex>(a.value).vertex.faces) ==
         sorted_names(std::get<Pick::Vertex>(b.value).vertex.faces);
}

}  // namespace ombric_core::selection
