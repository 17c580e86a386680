// Mate solver: the damped least-squares iteration on a chain of 1,000 bodies joined by revolute mates,
// started 1 mm and 1° off; setting up the system of 1,000 instances and 2,000 mates.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "ombric_assembly/resolve.hpp"
#include "ombric_assembly/solver.hpp"

namespace {

namespace oa = ombric_assembly;
using cadkernel::math::Frame;
using cadkernel::math::Transform;
using cadkernel::math::Vec3;
using oa::model::MateKind;

// `poses` holds the starting guess, one for each variable in order; `vars` and `eqs` list the
// indices of all variables and equations, so that `lm` works on the whole chain.
struct Chain {
  oa::solver::System sys;
  std::vector<Frame> poses;
  std::vector<std::size_t> vars;
  std::vector<std::size_t> eqs;
};

// Body i sits at x = 10·i; its end a faces −x at its left, its end b +x at its right; body 0 hangs on the world.
Chain revolute_chain(std::size_t count) {
  Chain c;
  c.sys.scale = 10.0 * static_cast<double>(count);
  const double turn = std::numbers::pi / 180.0;
  for (std::size_t i = 0; i < count; ++i) {
    const Frame home{{10.0 * static_cast<double>(i), 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The point (5, 0, 0) lies halfway between the body's two ends, at 0 and 10.
    c.sys.vars.push_back(oa::solver::Var{{i + 1}, home, {5, 0, 0}});
    // The turn is about the body's own origin, so it tilts the body without moving it; the shift
    // below is then the whole offset.
    const Frame turned = home.transform(Transform::rotation(home.o, {0.3, 1, 0.2}, turn));
    // The shift is 0.577·√3 ≈ 1 long. The frame is rebuilt from the turned z and x axes.
    c.poses.push_back(Frame::new_(turned.o + Vec3{0.577, -0.577, 0.577}, turned.z, turned.x));
    c.vars.push_back(i);
    oa::solver::Eq eq;
    eq.kind = MateKind::Revolute;
    // The two end frames share y and have opposite z, so they face each other when joined. At home
    // the joint closes exactly: the right end of body i − 1 is at 10(i − 1) + 10 = 10i, the left
    // end of body i.
    const Frame left = Frame::new_({0, 0, 0}, {-1, 0, 0}, {0, 1, 0});
    const Frame right = Frame::new_({10, 0, 0}, {1, 0, 0}, {0, 1, 0});
    if (i == 0) {
      // The world stands in for a left neighbour: its frame faces +x at the origin, as a right end
      // would.
      eq.ends = {oa::solver::EqEnd{std::nullopt, std::nullopt, Frame::new_({0, 0, 0}, {1, 0, 0}, {0, 1, 0})},
                 oa::solver::EqEnd{0, std::nullopt, left}};
    } else {
      eq.ends = {oa::solver::EqEnd{i - 1, std::nullopt, right}, oa::solver::EqEnd{i, std::nullopt, left}};
    }
    eq.start = {Frame{}, Frame{}};
    c.sys.eqs.push_back(eq);
    c.eqs.push_back(i);
  }
  return c;
}

void BM_LmRevoluteChain1000(benchmark::State& state) {
  const Chain chain = revolute_chain(1000);
  bool held = false;
  for (auto _ : state) {
    // `lm` moves the poses in place, so each pass starts from a fresh copy; otherwise the second
    // pass would start from a solved chain.
    std::vector<Frame> poses = chain.poses;
    held = chain.sys.lm(chain.vars, chain.eqs, poses, nullptr);
    benchmark::DoNotOptimize(poses.data());
  }
  if (!held) state.SkipWithError("the chain did not settle");
}
BENCHMARK(BM_LmRevoluteChain1000)->Unit(benchmark::kMillisecond);

// `resolved` is the result of resolving `top` in `lib`, so the three belong together.
struct SetupScene {
  oa::resolve::Library lib = oa::resolve::Library::new_();
  oa::assembly::Assembly top = oa::assembly::Assembly::new_();
  oa::resolve::Resolved resolved;
};

// Built once, on the first call, before the timed loop starts.
SetupScene& setup_scene() {
  static SetupScene s = [] {
    SetupScene out;
    out.lib.folder = "/bench";
    auto part = ombric_part::part::Part::new_();
    Frame at;
    // The cylinder supplies the round face for the revolute mates, the box flat faces for the
    // distance mates.
    part.add("Body", ombric_part::feature::FeatureKind::import(
                         "b.step", {cadkernel::ops::primitives::make_cylinder(at, 2.0, 10).value(),
                                    cadkernel::ops::primitives::make_box({5, 0, 0}, {10, 5, 5}).value()}));
    const std::string path = "p.part";
    const std::string id = part.state.meta.id;
    out.lib.insert_part(path, part);
    for (std::uint64_t i = 0; i < 1000; ++i) {
      oa::model::Instance inst;
      inst.id = i + 1;
      inst.ordinal = static_cast<std::uint32_t>(i + 1);
      inst.source = oa::model::Source::Part{id, path, std::nullopt};
      inst.placement.o = {12.0 * static_cast<double>(i), 0, 0};
      inst.fixed = i == 0;
      out.top.state.instances.push_back(inst);
    }
    // Resolved before any mate exists, because the mates' faces are picked from the built part.
    out.resolved = out.lib.resolve(out.top);
    // All instances share one design, so the first leaf's part serves for every one.
    const auto* built = out.lib.part(out.resolved.leaves[0].key);
    const auto& bodies = *built->results.back().bodies;
    std::vector<ombric_part::interface::Connector> round;
    std::vector<ombric_part::interface::Connector> flat;
    for (std::size_t b = 0; b < bodies.size(); ++b) {
      for (std::size_t f = 0; f < bodies[b].faces.size(); ++f) {
        // Faces without a reference are passed over, as a mate end needs one to name its face.
        const auto ref = built->face_ref(b, f);
        if (!ref) continue;
        auto& list = bodies[b].faces[f].surface.as<cadkernel::geom::surface::Surface::Cylinder>() ? round : flat;
        list.push_back(ombric_part::interface::Connector::Face{*ref});
      }
    }
    // Mate ids run from 2000 to 3999, clear of the instance ids 1 to 1000.
    std::uint64_t next = 2000;
    const auto end = [](std::uint64_t inst, const ombric_part::interface::Connector& c) {
      return oa::model::ConnRef::adhoc({inst}, oa::model::Target::Adhoc{c});
    };
    for (std::uint64_t i = 1; i <= 1000; ++i) {
      oa::model::Mate rev;
      rev.id = next++;
      rev.kind = MateKind::Revolute;
      rev.a = end(i, round[0]);
      // The next instance, wrapping at the end: 1 joins 2, and 1000 joins 1, which closes a ring.
      rev.b = end(i % 1000 + 1, round[0]);
      out.top.state.mates.push_back(rev);
      oa::model::Mate flat_mate;
      flat_mate.id = next++;
      flat_mate.kind = MateKind::Distance;
      flat_mate.value = 1.0;
      // Goes round the flat faces in turn, so the mates do not all use the same one; the list must
      // not be empty.
      flat_mate.a = end(i, flat[i % flat.size()]);
      // Two instances on, wrapping: 1 goes to 3, 999 to 1 and 1000 to 2.
      flat_mate.b = end((i + 1) % 1000 + 1, flat[0]);
      out.top.state.mates.push_back(flat_mate);
    }
    return out;
  }();
  return s;
}

void BM_SystemNew1000Instances2000Mates(benchmark::State& state) {
  auto& s = setup_scene();
  std::size_t eqs = 0;
  for (auto _ : state) {
    // Only the setup is timed; nothing is solved here.
    const auto sys = oa::solver::System::new_(s.top, s.lib, s.resolved, std::nullopt);
    eqs = sys.eqs.size();
    benchmark::DoNotOptimize(sys.vars.data());
  }
  // Shows how many equations the 2,000 mates became.
  state.counters["eqs"] = static_cast<double>(eqs);
}
BENCHMARK(BM_SystemNew1000Instances2000Mates)->Unit(benchmark::kMillisecond);

}  // namespace
