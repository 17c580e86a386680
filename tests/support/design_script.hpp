// A scripted feature evaluation for design engine tests: feature i leaves i + 1 unit cubes; a gate can
// hold the evaluation of one feature until the test opens it, a feature named "boom" throws, and the mesh
// can be made to exceed the refine budget below a tolerance.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "cadkernel/ops/primitives.hpp"
#include "ombric_core/rebuild.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_part/display.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/design.hpp"

namespace tarnel_fe::testing {

// Opened once; every call of `pass` before that waits.
struct DesignGate {
  std::mutex lock;
  std::condition_variable changed;
  bool open = false;
  int reached = 0;

  void pass() {
    std::unique_lock guard(lock);
    ++reached;
    changed.notify_all();
    changed.wait(guard, [&] { return open; });
  }
  void release() {
    {
      const std::lock_guard guard(lock);
      open = true;
    }
    changed.notify_all();
  }
  bool await_reached(int n) {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(20), [&] { return reached >= n; });
  }
};

struct DesignScript {
  std::mutex lock;
  std::optional<std::string> held_name;  // the feature whose evaluation waits at the gate
  std::shared_ptr<DesignGate> gate = std::make_shared<DesignGate>();
  double over_budget_below = 0.0;  // meshes finer than this tolerance exceed the refine budget
  int evaluations = 0;

  int evaluated() {
    const std::lock_guard guard(lock);
    return evaluations;
  }
  void over_budget(double below) {
    const std::lock_guard guard(lock);
    over_budget_below = below;
  }
  // Holds the next evaluation of the named feature until `gate->release()`.
  std::shared_ptr<DesignGate> hold(std::string name) {
    const std::lock_guard guard(lock);
    held_name = std::move(name);
    gate = std::make_shared<DesignGate>();
    return gate;
  }
};

inline ombric_part::part::FeatureResult design_cubes(const ombric_part::feature::Feature& f, std::size_t i) {
  ombric_part::part::FeatureResult r;
  r.feature_id = f.id;
  std::vector<cadkernel::topo::Solid> bodies;
  for (std::size_t k = 0; k <= i; ++k) {
    const double x = 2.0 * static_cast<double>(k);
    bodies.push_back(cadkernel::ops::primitives::make_box({x, 0, 0}, {x + 1, 1, 1}).value());
    r.body_keys.push_back({f.id, static_cast<std::uint32_t>(k)});
  }
  r.bodies = std::make_shared<const std::vector<cadkernel::topo::Solid>>(std::move(bodies));
  return r;
}

inline ombric_core::rebuild::Services design_services(const std::shared_ptr<DesignScript>& script) {
  ombric_core::rebuild::Services services;
  services.evaluate = [script](const ombric_part::part::Part&, std::size_t i, const ombric_part::feature::Feature& f,
                               const auto&, const auto&) {
    std::shared_ptr<DesignGate> gate;
    {
      const std::lock_guard guard(script->lock);
      ++script->evaluations;
      if (script->held_name && *script->held_name == f.name) {
        gate = script->gate;
        script->held_name.reset();
      }
    }
    if (gate) gate->pass();
    if (f.name == "boom") throw std::runtime_error("boom");
    return design_cubes(f, i);
  };
  services.mesh = [script](const ombric_part::part::Part& part, double tolerance,
                           const std::atomic<bool>*) -> std::optional<ombric_part::display::DisplayMesh> {
    double below = 0.0;
    {
      const std::lock_guard guard(script->lock);
      below = script->over_budget_below;
    }
    if (tolerance < below) {
      ombric_part::display::DisplayMesh huge;
      huge.triangles.resize(ombric_core::rebuild::REFINE_BUDGET + 1);
      return huge;
    }
    if (part.results.empty()) return ombric_part::display::DisplayMesh{};
    return ombric_core::scene::Scene::from_solids(*part.results.back().bodies, {0, 0, 0}).mesh;
  };
  return services;
}

// Polls once a millisecond until the condition holds; false after 20 seconds.
template <class Cond>
bool poll_until(engine::design::DesignDoc& design, Cond cond) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    design.poll();
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

}  // namespace tarnel_fe::testing
