// Names of many curves and points of one sketch, each equal to `Sketch::entity_name_in` or
// `Sketch::point_name_in`: the chains of lines and arcs that side words need, and the curve owning each
// point, are found once for the whole sketch instead of once per name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ombric_sketch/model.hpp"

namespace ombric_sketch::model {

class CurveNames {
 public:
  CurveNames(const Sketch& sketch, double unit) : sketch_(sketch), unit_(unit) {}

  std::string of(std::uint64_t id);
  // Equal to `Sketch::point_name_in`; the owning curves are found once.
  std::string point(std::uint64_t id);

 private:
  struct Chains {
    std::vector<std::uint64_t> entities;              // lines and arcs, ascending
    std::vector<std::size_t> component;               // per entity
    std::vector<std::vector<std::uint64_t>> members;  // per component, ascending
  };
  const Chains& chains();

  const Sketch& sketch_;
  double unit_;
  std::optional<Chains> chains_;
  using Owners = std::vector<std::pair<std::uint64_t, std::uint64_t>>;  // point, owning curve; by point
  std::optional<Owners> owners_;
  // Per chain: not yet computed, or its box (none for a chain of one curve).
  std::vector<std::optional<std::optional<std::pair<Vec2, Vec2>>>> boxes_;
};

}  // namespace ombric_sketch::model
