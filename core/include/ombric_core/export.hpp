// A built part as the bytes of an exchange file (STEP solids, binary STL, OBJ text, a 3MF print package),
// always in millimetres, and the way up a body is printed. Nothing is kept between calls; everything runs on
// the caller's thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cadkernel/math.hpp"
#include "cadkernel/tess.hpp"
#include "ombric_part/feature/refs.hpp"

namespace cadkernel::topo {
struct Solid;
}
namespace ombric_part::part {
struct Part;
}

namespace ombric_core::export_ {

enum class Format : std::uint8_t { Stl = 0, ThreeMf = 1, Step = 2, Obj = 3 };

// Chord tolerance of a mesh as a fraction of each body's diagonal, by quality 0 to 2; a higher quality
// reads as 2.
double chord_factor(std::uint8_t quality);
// The chord tolerance of a body with this box diagonal: the factor times the diagonal, never below the
// floor just under 1e-5; the floor when the product is not a finite number.
double mesh_chord(double diagonal, std::uint8_t quality);

// The file's bytes, or the sentence saying why there is none. With keys, only those bodies of the last
// result; the name is the STEP assembly's.
std::expected<std::vector<std::uint8_t>, std::string> export_named(
    const ombric_part::part::Part& part, Format format, std::uint8_t quality,
    std::optional<std::span<const ombric_part::feature::BodyKey>> keys, std::optional<std::string_view> name);

// One joined mesh of the closed solids among them, positions multiplied by the factor.
cadkernel::tess::Mesh solids_mesh(std::span<const cadkernel::topo::Solid> solids, std::uint8_t quality,
                                  double mm_per_unit);

// Away from the face the body is laid on when printed; (0, 0, 1) without one or when it no longer resolves
// to a flat face.
cadkernel::math::Vec3 print_up(const ombric_part::part::Part& part, ombric_part::feature::BodyKey key);

}  // namespace ombric_core::export_
