// Names of many curves of one sketch, each equal to `Sketch::entity_name_in`: the chains of lines and
// arcs that side words need are found once for the whole sketch instead of once per line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ombric_sketch/model.hpp"

namespace ombric_sketch::model {

class CurveNames {
 public:
  CurveNames(const Sketch& sketch, double unit) : sketch_(sketch), unit_(unit) {}

  std::string of(std::uint64_t id);

 private:
  struct Chains {
    std::vector<std::uint64_t> entities;   // lines and arcs, ascending
    std::vector<std::size_t> component;    // per entity
    std::vector<std::vector<std::uint64_t>> members;  // per component, ascending
  };
  const Chains& chains();

  const Sketch& sketch_;
  double unit_;
  std::optional<Chains> chains_;
};

}  // namespace ombric_sketch::model
