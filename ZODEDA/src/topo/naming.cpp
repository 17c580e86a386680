// Face tag derivation, tag lookup and vertex names.
#include "cadkernel/topo/naming.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <map>

#include "base/convert.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"

namespace cadkernel::topo::naming {

namespace {

// Derives face tags by reversible 64-bit mixing and names vertices by the tags of the faces around
// them. Salting and inside marking rewrite the tag on each face of a body, and vertex names are
// then built from whatever tags the faces carry at that moment, so retagging a body changes its
// names.
constexpr std::uint64_t SALT_OFFSET = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t INSIDE_KEY = 0xB88957B97F4A7C16ull;
constexpr int TAG_ROTATION = 29;

}  // namespace

// Each xor-shift and each odd multiplication is invertible mod 2^64, so different inputs never
// share an output.
std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Rotating the salt keeps tag and salt from playing interchangeable parts in the xor. For one
// salt, distinct tags stay distinct.
std::uint64_t salted_tag(std::uint64_t tag, std::uint64_t salt) {
  return mix(std::rotl(salt, TAG_ROTATION) ^ (tag + SALT_OFFSET));
}

// Gives back the original tag only with the salt that was used in salted_tag; constants and
// rotation must match there.
std::uint64_t unsalted_tag(std::uint64_t tag, std::uint64_t salt) {
  // The finaliser undone step by step: each xor-shift by its inverse, each multiplier by its inverse mod 2^64.
  std::uint64_t z = tag;
  // Two terms suffice: a third would shift by 93, past the 64 bits.
  z ^= (z >> 31) ^ (z >> 62);
  z *= 0x319642B2D24D8EC3ull;
  z ^= (z >> 27) ^ (z >> 54);
  z *= 0x96DE1B173F119089ull;
  z ^= (z >> 30) ^ (z >> 60);
  return (z ^ std::rotl(salt, TAG_ROTATION)) - SALT_OFFSET;
}

std::uint64_t inside_tag(std::uint64_t tag) { return mix(std::rotl(tag, TAG_ROTATION) ^ INSIDE_KEY); }

Solid tag_solid(const Solid& body, std::uint64_t salt) {
  Solid out = body;
  for (auto& f : out.faces) f.tag = salted_tag(f.tag, salt);
  return out;
}

Solid inside_of(Solid body) {
  for (auto& f : body.faces) f.tag = inside_tag(f.tag);
  return body;
}

}  // namespace cadkernel::topo::naming

namespace cadkernel::topo {

namespace {

// Position on the vertex-naming grid, rounded half away from zero and saturated.
std::array<std::int64_t, 3> grid_key(math::Vec3 p) {
  // For example, 2.5 grid steps round to 3 and -2.5 to -3.
  const auto q = [](double x) { return base::saturating_cast<std::int64_t>(std::round(x / tol::SECOND)); };
  return {q(p.x), q(p.y), q(p.z)};
}

}  // namespace

// Indices come out ascending; several faces may share a tag, and no match gives an empty list.
std::vector<std::size_t> Solid::faces_with_tag(std::uint64_t tag) const {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    if (faces[i].tag == tag) out.push_back(i);
  }
  return out;
}

std::vector<naming::VertexName> Solid::vertex_names() const {
  std::vector<std::vector<std::uint64_t>> tags(vertices.size());
  for (const auto& f : faces) {
    for (const auto& loop : f.loops) {
      for (const auto& ce : loop) {
        const Edge& e = edge(ce.edge);
        for (const std::size_t v : {e.v0, e.v1}) {
          (void)vertex(v);  // checked: a broken body raises the internal error
          tags[v].push_back(f.tag);
        }
      }
    }
  }
  // An ordered map keeps the result independent of hashing.
  std::map<std::vector<std::uint64_t>, std::vector<std::size_t>> groups;
  for (std::size_t v = 0; v < vertices.size(); ++v) {
    auto& t = tags[v];
    // unique drops only neighbouring repeats, hence the sort: {7, 3, 7} becomes {3, 7}. A vertex
    // on no loop keeps an empty list.
    std::sort(t.begin(), t.end());
    t.erase(std::unique(t.begin(), t.end()), t.end());
    groups[t].push_back(v);
  }
  std::vector<std::array<std::int64_t, 3>> keys(vertices.size());
  for (std::size_t v = 0; v < vertices.size(); ++v) keys[v] = grid_key(vertices[v]);
  std::vector<naming::VertexName> names(vertices.size());
  for (auto& [list, members] : groups) {
    // Ranks vertices with the same faces by position; those on one grid point keep index order.
    std::stable_sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    for (std::size_t k = 0; k < members.size(); ++k) names[members[k]] = {list, k};
  }
  return names;
}

}  // namespace cadkernel::topo
