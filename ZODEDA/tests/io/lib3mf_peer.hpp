// lib3mf 1.8 as an independent reader and writer of 3MF packages, through its C interface. Positions and
// transforms pass through its 32-bit floats.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/io/threemf.hpp"

namespace cadkernel::lib3mf_peer {

using threemf_rgb = cadkernel::io::threemf::Rgb;

struct Object {
  std::uint32_t id = 0;  // resource id; ignored when writing
  std::string name;
  std::vector<std::array<float, 3>> positions;
  std::vector<std::array<std::uint32_t, 3>> triangles;
  // Per triangle: the colour of its first corner, when it has a colour property.
  std::vector<std::optional<threemf_rgb>> triangle_colours;
  // The default property: a colour, or a base material's display colour.
  std::optional<threemf_rgb> colour;
  bool colour_as_base = false;  // writing: give the colour as a base material rather than a colour
};

struct Item {
  std::uint32_t object = 0;  // resource id when read, index into the objects (then assemblies) when written
  std::array<std::array<float, 4>, 3> transform{};  // rows of the 3 × 4 matrix acting on column vectors
  std::string partnumber;
};

// An object made of components only; writing only.
struct Assembly {
  std::string name;
  // Per component: the index of what it places (into the objects, then on into the assemblies before this
  // one) and the rows of its 3 × 4 matrix.
  std::vector<std::pair<std::size_t, std::array<std::array<float, 4>, 3>>> components;
};

struct Model {
  std::vector<Object> objects;
  std::vector<Assembly> assemblies;  // items index past the objects to place them
  std::vector<Item> items;
  std::vector<std::pair<std::string, std::string>> metadata;
  std::uint32_t unit = 1;  // 0 micron ... 5 meter
};

// The model lib3mf reads from the package, or its error text.
std::optional<Model> read(const std::vector<std::uint8_t>& package, std::string* error = nullptr);
// The package lib3mf writes for the model.
std::vector<std::uint8_t> write(const Model& model);

}  // namespace cadkernel::lib3mf_peer
