// Read-only facts about built bodies: what a picked edge is over all its pieces, what is wrong with a body
// and its mass properties.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cadkernel/math.hpp"
#include "ombric_part/feature/named.hpp"

namespace cadkernel::topo {
struct Solid;
}

namespace ombric_part::query {

// Words: "Line", "Arc", "Circle", "Ellipse", "Curve".
struct EdgeShape {
  struct Line {
    friend bool operator==(const Line&, const Line&) = default;
  };
  struct Arc {
    double radius = 0.0;
    cadkernel::math::Vec3 centre;
    double sweep = 0.0;  // radians, summed over the pieces
    friend bool operator==(const Arc&, const Arc&) = default;
  };
  struct Circle {
    double radius = 0.0;
    cadkernel::math::Vec3 centre;
    friend bool operator==(const Circle&, const Circle&) = default;
  };
  struct Ellipse {
    double major = 0.0;
    double minor = 0.0;
    cadkernel::math::Vec3 centre;
    friend bool operator==(const Ellipse&, const Ellipse&) = default;
  };
  // Splines and polylines.
  struct Curve {
    friend bool operator==(const Curve&, const Curve&) = default;
  };
  std::variant<Line, Arc, Circle, Ellipse, Curve> value;

  std::string_view word() const;
  friend bool operator==(const EdgeShape&, const EdgeShape&) = default;
};

struct EdgeInfo {
  EdgeShape shape;
  std::string label;
  double length = 0.0;  // all pieces, in the part's unit

  friend bool operator==(const EdgeInfo&, const EdgeInfo&) = default;
};

// The pieces of the model edge behind edge `edge`: edges on the same curve between faces of the same tags,
// joined through shared vertices; the edge itself first.
std::vector<std::size_t> edge_pieces(const cadkernel::topo::Solid& body, std::size_t edge);
// Shape and length over those pieces; no label.
EdgeInfo edge_facts(const cadkernel::topo::Solid& body, std::size_t edge);

// The kernel's problems with the body, open edges allowed when some edge has one face; none without faces.
std::vector<std::string> body_issues(const cadkernel::topo::Solid& body);

struct PartMass {
  double volume = 0.0;  // the unit cubed
  double mass = 0.0;    // grams
  double area = 0.0;    // the unit squared
  cadkernel::math::Vec3 centre;
  // About the centre, rows x, y, z, in grams times the unit squared.
  std::array<std::array<double, 3>, 3> inertia{};

  // Density in grams per cubic centimetre, lengths in the unit; a body that is open or has no faces has
  // only its area.
  static PartMass of(const cadkernel::topo::Solid& body, double density, feature::LengthUnit unit);
  friend bool operator==(const PartMass&, const PartMass&) = default;
};

// Grams per cubic unit of a density in grams per cubic centimetre.
double grams_per_cubic_unit(double density, feature::LengthUnit unit);
// True when the body has faces and no edge with exactly one face.
bool is_closed(const cadkernel::topo::Solid& body);

}  // namespace ombric_part::query
