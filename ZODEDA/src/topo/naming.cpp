// Face tag derivation.
#include "cadkernel/topo/naming.hpp"

#include <bit>

namespace cadkernel::topo::naming {

namespace {

constexpr std::uint64_t SALT_OFFSET = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t INSIDE_KEY = 0xB88957B97F4A7C16ull;
constexpr int TAG_ROTATION = 29;

}  // namespace

std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::uint64_t salted_tag(std::uint64_t tag, std::uint64_t salt) {
  return mix(std::rotl(salt, TAG_ROTATION) ^ (tag + SALT_OFFSET));
}

std::uint64_t inside_tag(std::uint64_t tag) { return mix(std::rotl(tag, TAG_ROTATION) ^ INSIDE_KEY); }

}  // namespace cadkernel::topo::naming

