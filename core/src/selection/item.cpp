// The kind of a selected item.
#include "ombric_core/selection/item.hpp"

#include <variant>

namespace ombric_core::selection::item {

ItemKind Item::kind() const {
  using K = ItemKind;
  switch (value.index()) {
    case 0:
      switch (std::get<Pick>(value).pick.value.index()) {
        case 0:
          return K::Face;
        case 1:
          return K::Edge;
        default:
          return K::Vertex;
      }
    case 1:
      return K::Plane;
    case 2:
      return K::Feature;
    case 3:
      return K::Sketch;
    case 4:
      return K::Region;
    case 5:
      return K::Body;
    case 6:
      return K::Part;
    case 7:
      switch (std::get<OccurrencePick>(value).connector.kind.index()) {
        case 0:
          return K::Face;
        case 1:
          return K::Edge;
        case 2:
          return K::Vertex;
        default:
          return K::Plane;
      }
    case 8:
      return K::Mate;
    case 9:
      return K::View;
    case 10:
      return K::Dimension;
    case 11:
      return std::holds_alternative<SketchWhat::Point>(std::get<SketchEntity>(value).entity.what.value) ? K::Point
                                                                                                        : K::Entity;
    case 12:
      return K::Parameter;
    default:
      return K::Axis;
  }
}

}  // namespace ombric_core::selection::item
