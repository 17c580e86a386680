// Steps of the DXF reader: group pairs, the drawing's sections, records and blocks, and the records turned
// into shapes. A drawing views the text it was read from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ombric_sketch/dxf.hpp"
#include "ombric_sketch/model/vec2.hpp"

namespace ombric_sketch::model {
class Sketch;
}

namespace ombric_sketch::dxf {

// Deepest block insert that is still expanded; inserts met deeper are skipped.
inline constexpr int MAX_INSERT_DEPTH = 7;
// Most shapes that block inserts may expand to.
inline constexpr std::uint64_t MAX_INSERT_SHAPES = 1000000;
// Highest spline degree the reader approximates; higher ones are skipped.
inline constexpr std::size_t MAX_READ_DEGREE = 25;

// An import of the format ("DXF" or "SVG") refused before building when its drawing has more shapes than
// a sketch may take in at once.
std::expected<void, std::string> check_shape_count(std::string_view format, std::size_t shapes);
// An import refused after building when the sketch's text would be more than storage reads.
std::expected<void, std::string> check_text_size(std::string_view format, const model::Sketch& sketch);

struct Pair {
  std::int32_t code = 0;
  std::string_view value;
};

// One entity: the value of its code-0 pair and the pairs after it.
struct Record {
  std::string_view name;
  std::span<const Pair> pairs;

  // The first value under the code that reads as a finite decimal number.
  std::optional<double> get(std::int32_t code) const;
  double or_(std::int32_t code, double fallback) const;
  // The first value under the code as written, or nothing.
  std::optional<std::string_view> text(std::int32_t code) const;
  // From the extrusion direction: nothing when the entity is not planar, else whether it faces -z.
  std::optional<bool> mirrored() const;
};

struct Block {
  std::vector<Record> records;
  model::Vec2 base;
};

struct Drawing {
  std::optional<std::int64_t> insunits;
  std::vector<Record> entities;
  std::map<std::string_view, Block, std::less<>> blocks;
  // What the records view.
  std::vector<Pair> pairs;

  Drawing() = default;
  Drawing(Drawing&&) = default;
  Drawing& operator=(Drawing&&) = default;
  Drawing(const Drawing&) = delete;
  Drawing& operator=(const Drawing&) = delete;
};

struct Vertex {
  double x = 0.0;
  double y = 0.0;
  double bulge = 0.0;
};

// The pairs, sections, records and blocks of the text, or the first format error.
std::expected<Drawing, std::string> read(std::string_view text);

// Millimetres per drawing unit for a `$INSUNITS` value.
std::expected<double, std::string> unit_scale(std::optional<std::int64_t> insunits);

// The shapes of the records, block inserts expanded, with the counts of what was read, approximated and
// skipped added to the report; `unit` (mm per drawing unit) only decides which ellipses are too small.
std::expected<std::vector<Shape>, std::string> collect(std::span<const Record> records, const Drawing& drawing,
                                                       double unit, DxfImport& report);

// Lines and arcs between consecutive vertices, each bulged by its first vertex's bulge.
std::vector<Shape> polyline(std::span<const Vertex> vertices, bool closed);

}  // namespace ombric_sketch::dxf
