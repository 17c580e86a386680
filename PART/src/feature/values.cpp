// Text form of a sketch link's source.
#include "ombric_part/feature/values.hpp"

namespace ombric_part::feature {

std::string LinkSource::display() const {
  if (const auto* face = std::get_if<Face>(&kind)) return face->face.display();
  return std::get<Edge>(kind).edge.display();
}

}  // namespace ombric_part::feature
