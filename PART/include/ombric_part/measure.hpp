// Measuring one or two picked things of a built part: sizes of one item, distances, angles and flags
// between two, and the readout lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cadkernel/math.hpp"
#include "ombric_part/feature/named.hpp"
#include "ombric_part/feature/refs.hpp"

namespace cadkernel::topo {
struct Solid;
}

namespace ombric_part::measure {

// One pick on the part.
struct MeasurePick {
  std::variant<feature::FaceRef, feature::EdgeRef, feature::VertexRef, feature::BodyKey> value;

  MeasurePick(feature::FaceRef v) : value(std::move(v)) {}    // NOLINT: a pick is one of its kinds
  MeasurePick(feature::EdgeRef v) : value(std::move(v)) {}    // NOLINT
  MeasurePick(feature::VertexRef v) : value(std::move(v)) {}  // NOLINT
  MeasurePick(feature::BodyKey v) : value(v) {}               // NOLINT
};

// A body with its density in grams per cubic centimetre.
using Weighed = std::pair<const cadkernel::topo::Solid*, double>;

// One resolved item; it points into bodies that outlive the measurement call.
struct SolidItem {
  struct Face {
    std::size_t index = 0;
    const cadkernel::topo::Solid* body = nullptr;
  };
  struct Edge {
    std::size_t index = 0;
    const cadkernel::topo::Solid* body = nullptr;
  };
  struct Vertex {
    cadkernel::math::Vec3 position;
  };
  struct Body {
    std::vector<Weighed> bodies;
  };
  std::variant<Face, Edge, Vertex, Body> value;
};

enum class RowKind : std::uint8_t { Length, Area, Volume, Mass, Angle };

struct Row {
  std::string label;
  double value = 0.0;  // lengths in the part's unit, angles in radians, mass in grams
  RowKind kind = RowKind::Length;
  friend bool operator==(const Row&, const Row&) = default;
};

struct Measurement {
  std::vector<Row> rows;
  std::vector<cadkernel::math::Vec3> points;  // to mark in the view
  // Set only for two items that both have a direction.
  std::optional<bool> parallel;
  std::optional<bool> perpendicular;

  // One line per row, values to six significant digits, then "Parallel" and "Perpendicular" when true.
  std::vector<std::string> describe(std::string_view unit) const;
  friend bool operator==(const Measurement&, const Measurement&) = default;
};

struct BodyTotals {
  double volume = 0.0;
  double area = 0.0;
  double mass = 0.0;  // grams
  std::optional<cadkernel::math::Vec3> centroid;  // mass-weighted, when there is mass
  friend bool operator==(const BodyTotals&, const BodyTotals&) = default;
};

// Open bodies add their area only; bodies without faces nothing.
BodyTotals solids_props(std::span<const Weighed> bodies, feature::LengthUnit unit);
// One or two items, in the unit of the bodies.
std::expected<Measurement, std::string> measure_solids(std::span<const SolidItem> items, feature::LengthUnit unit);
// v rounded to six significant digits, in the shortest plain decimal that reads back.
std::string six_digits(double v);

}  // namespace ombric_part::measure
