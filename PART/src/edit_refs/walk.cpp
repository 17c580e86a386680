// The references inside one pick value, in the fixed order of its shape.
#include <type_traits>
#include <variant>

#include "ombric_part/form.hpp"

namespace ombric_part::form {

std::vector<refs_mut::RefMut> Ref::refs_mut() {
  return std::visit(
      [](auto& k) -> std::vector<::ombric_part::refs_mut::RefMut> {
        using K = std::remove_cvref_t<decltype(k)>;
        if constexpr (std::is_same_v<K, Feature>) return {{&k.id}};
        if constexpr (std::is_same_v<K, Section>) return {{&k.sketch}};
        if constexpr (std::is_same_v<K, Face> || std::is_same_v<K, FaceThickness> || std::is_same_v<K, Body>)
          return {{&k.face}};
        if constexpr (std::is_same_v<K, Edge>) return {{&k.edge}};
        if constexpr (std::is_same_v<K, Vertex>) return {{&k.vertex}};
        if constexpr (std::is_same_v<K, Placement>) return k.placement.refs_mut();
        if constexpr (std::is_same_v<K, Axis>) return k.axis.refs_mut();
        if constexpr (std::is_same_v<K, Point>) return k.point.refs_mut();
        // Region keys, sketch lines, directions and free axes name no model geometry.
        return {};
      },
      kind);
}

}  // namespace ombric_part::form
