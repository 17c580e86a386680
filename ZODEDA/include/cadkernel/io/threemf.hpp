// 3MF packages: triangle meshes with names, colours and filament slots, build items with their placements,
// written as the core model with the materials extension and read back by a small tag scanner.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cadkernel/error.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/tess.hpp"

namespace cadkernel::io::threemf {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The colour of what has none of its own: #C0C0C0.
inline constexpr Rgb GREY{0xC0, 0xC0, 0xC0};

// Filament slots run from 1 to this.
inline constexpr std::uint64_t MAX_SLOT = 256;

// Length unit of the model's coordinates; the numbers are stable.
enum class Unit : std::uint8_t { Micron = 0, Millimeter = 1, Centimeter = 2, Inch = 3, Foot = 4, Meter = 5 };

struct Model3mf {
  std::optional<std::string> title{};
  std::optional<std::string> application{};
  Unit unit = Unit::Millimeter;
};

// One object to write; everything is borrowed from the caller.
struct Object3mf {
  std::optional<std::uint64_t> slot{};  // filament slot, 1 to MAX_SLOT
  std::string_view name{};
  const tess::Mesh& mesh;  // positions and triangles are written
  std::optional<std::span<const std::optional<Rgb>>> triangle_colours{};  // one per triangle
  std::optional<Rgb> colour{};
};

struct Item3mf {
  std::optional<std::string> partnumber{};
  std::size_t object = 0;  // index into the object list
  // Maps the object's coordinates onto the build plate; must be rigid.
  math::Transform transform{};
  friend bool operator==(const Item3mf&, const Item3mf&) = default;
};

struct ReadObject3mf {
  std::optional<std::uint64_t> slot;
  std::string name;  // empty when absent
  tess::Mesh mesh;   // positions and triangles as read, every face number 0
  std::optional<std::vector<std::optional<Rgb>>> triangle_colours;
  std::optional<Rgb> colour;
};

struct Read3mf {
  std::vector<ReadObject3mf> objects;
  std::vector<Item3mf> items;
  std::optional<std::string> title;
  std::optional<std::string> application;
  Unit unit = Unit::Millimeter;
};

// The text with "&", "<", ">", '"' and "'" as entities, and characters XML 1.0 forbids (controls other than
// tab, line feed and carriage return, U+FFFE, U+FFFF) and invalid UTF-8 as U+FFFD.
std::string escape(std::string_view text);
// The five named entities back to their characters, "&amp;" last; numeric references stay as they are.
std::string unescape(std::string_view text);

// The model part's XML, or InvalidInput naming the item or object whose data contradict each other.
Result<std::string> build_xml_with(std::span<const Object3mf> objects, std::span<const Item3mf> items,
                                   const Model3mf& model);
// The package bytes: content types, relationships and the model part.
Result<std::vector<std::uint8_t>> to_3mf_with(std::span<const Object3mf> objects, std::span<const Item3mf> items,
                                              const Model3mf& model);

// The objects, items, title, application and unit of a package, or InvalidInput naming the first problem.
// Neither scales nor moves the geometry.
Result<Read3mf> read_3mf(std::span<const std::uint8_t> package);

}  // namespace cadkernel::io::threemf
