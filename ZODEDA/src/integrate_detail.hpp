// The integrals' pieces that mass properties and the tests reach beyond the public interface.
#pragma once

#include <cstddef>
#include <memory>

#include "cadkernel/integrate.hpp"

namespace cadkernel::integrate::detail {

// How many nodes of an inner line are taken at once: four when the processor has AVX and it is allowed, else two.
// Both give the same bits; tests pin the narrow path against the wide one.
bool wide_lanes();
// Allows (the default) or forbids the four-node path for later calls.
void allow_wide_lanes(bool allow);

class SolidWork;

// solid_integrals_about for a reference point found later: when `split`, the work that does not depend on it
// (surface parameters and outer weights of the boundary points) runs first as `items` independent items, which
// the caller puts on the workers beside work of its own; `about` then gives the integrals, the same bits as
// solid_integrals_about.
class DeferredIntegrals {
 public:
  explicit DeferredIntegrals(const topo::Solid& solid);
  ~DeferredIntegrals();
  DeferredIntegrals(const DeferredIntegrals&) = delete;
  DeferredIntegrals& operator=(const DeferredIntegrals&) = delete;

  bool split() const;
  std::size_t items() const;
  // Item i, on any thread; all items run before `about`, and only when split.
  void item(std::size_t i);
  FaceIntegrals about(math::Vec3 c);

 private:
  std::unique_ptr<SolidWork> work_;
};

}  // namespace cadkernel::integrate::detail
