// Text form of a sketch link's source; the size of a length unit.
#include "ombric_part/feature/values.hpp"

namespace ombric_part::feature {

std::string LinkSource::display() const {
  if (const auto* face = std::get_if<Face>(&kind)) return face->face.display();
  return std::get<Edge>(kind).edge.display();
}

}  // namespace ombric_part::feature

namespace ombric_part::feature {

double mm_per_unit(LengthUnit unit) {
  switch (unit) {
    case LengthUnit::Millimeter:
      return 1.0;
    case LengthUnit::Centimeter:
      return 10.0;
    case LengthUnit::Meter:
      return 1000.0;
    case LengthUnit::Inch:
      return 25.4;
  }
  return 1.0;
}

}  // namespace ombric_part::feature
