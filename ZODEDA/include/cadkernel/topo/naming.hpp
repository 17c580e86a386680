// Persistent names: reproducible face tags for copied and inside-offset bodies, and vertex names made
// from the tags of the faces around each vertex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cadkernel::topo {
struct Solid;
}

namespace cadkernel::topo::naming {

// The tags of the faces around a vertex (ascending, distinct) and the vertex's position among the
// vertices with the same tags, ordered by quantised position.
struct VertexName {
  std::vector<std::uint64_t> tags;
  std::size_t ordinal = 0;
  friend bool operator==(const VertexName&, const VertexName&) = default;
};

// The splitmix64 finaliser.
std::uint64_t mix(std::uint64_t z);

// The tag a salt gives tag t: mix(rotl(salt, 29) ^ (t + 0x9E3779B97F4A7C15)).
std::uint64_t salted_tag(std::uint64_t tag, std::uint64_t salt);
// The tag t whose salted_tag with the salt is `tag`: salting is one-to-one.
std::uint64_t unsalted_tag(std::uint64_t tag, std::uint64_t salt);
// The tag of the inward offset copy of a face tagged t: mix(rotl(t, 29) ^ 0xB88957B97F4A7C16), one-to-one.
std::uint64_t inside_tag(std::uint64_t tag);

// A copy of body with every face tag replaced by its salted_tag.
Solid tag_solid(const Solid& body, std::uint64_t salt);
// The body with every face tag replaced by its inside_tag.
Solid inside_of(Solid body);

}  // namespace cadkernel::topo::naming
