// Persistent names: reproducible face tags for copied and inside-offset bodies.
#pragma once

#include <cstdint>

namespace cadkernel::topo::naming {

// The splitmix64 finaliser.
std::uint64_t mix(std::uint64_t z);

// The tag a salt gives tag t: mix(rotl(salt, 29) ^ (t + 0x9E3779B97F4A7C15)).
std::uint64_t salted_tag(std::uint64_t tag, std::uint64_t salt);
// The tag of the inward offset copy of a face tagged t: mix(rotl(t, 29) ^ 0xB88957B97F4A7C16), one-to-one.
std::uint64_t inside_tag(std::uint64_t tag);

}  // namespace cadkernel::topo::naming
