// Hollowed bodies: one wall thickness with openings, or walls of their own thickness per face, hollowed
// inward or grown outward.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/control.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/offset.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/naming.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/modify.hpp"
#include "ombric_part/part/naming.hpp"
#include "ombric_part/refs.hpp"
#include "part/arms.hpp"

namespace ombric_part::part {

namespace {

using cadkernel::topo::Solid;

// One body's picks: open faces, and faces with their own wall thickness, each in pick order.
struct ShellPicks {
  std::vector<std::size_t> open;
  // Pairs of face index and wall thickness. A face that is listed twice gets the thickness of its
  // first entry, and a face that is also open is treated as open.
  std::vector<std::pair<std::size_t, double>> own;
};

// The finite test is needed because infinity would pass the comparison with zero; NaN fails both.
bool shell_wall_ok(double t) { return std::isfinite(t) && t > 0.0; }

// Makes both bodies of the subtraction by offsetting the faces of the same input, each face by its
// own amount. Positive offsets move a face outward and negative ones inward.
std::expected<Solid, std::string> shell_multi_one(const Solid& body, const ShellPicks& picks, double thickness,
                                                  bool outward) {
  // The largest wall serves as the overshoot for open faces, so the void sticks out beyond the
  // body there and the cut goes right through. With a general wall of 2 and one face at 5, open
  // faces are pushed out by 5.
  double thickest = thickness;
  for (const auto& [face, t] : picks.own) thickest = std::max(thickest, t);
  const auto is_open = [&](std::size_t f) {
    return std::find(picks.open.begin(), picks.open.end(), f) != picks.open.end();
  };
  const auto wall = [&](std::size_t f) {
    for (const auto& [face, t] : picks.own) {
      if (face == f) return t;
    }
    return thickness;
  };
  const cadkernel::control::Control plain;
  using cadkernel::ops::boolean::BoolOp;
  if (!outward) {
    // Inward, the body keeps its outside and the void is the body shrunk by each wall. With walls
    // of 2 and an open top, the void's sides sit 2 inside while its top rises 2 above the body,
    // which leaves the top open.
    auto inner = kernel(cadkernel::ops::offset::offset_faces(
        body, [&](std::size_t f) { return is_open(f) ? thickest : -wall(f); }));
    if (!inner) return std::unexpected(inner.error());
    const Solid void_ = cadkernel::topo::naming::inside_of(std::move(*inner));
    return kernel(cadkernel::ops::boolean::boolean_with(body, void_, BoolOp::Subtract, plain));
  }
  // Outward, two offsets are needed. The outer body grows by each wall except at open faces, and
  // the core keeps the original faces except that open ones are pushed out. Outer minus core
  // leaves the walls around the original shape, which becomes the cavity.
  auto outer = kernel(
      cadkernel::ops::offset::offset_faces(body, [&](std::size_t f) { return is_open(f) ? 0.0 : wall(f); }));
  if (!outer) return std::unexpected(outer.error());
  auto core =
      kernel(cadkernel::ops::offset::offset_faces(body, [&](std::size_t f) { return is_open(f) ? thickest : 0.0; }));
  if (!core) return std::unexpected(core.error());
  const Solid void_ = cadkernel::topo::naming::inside_of(std::move(*core));
  return kernel(cadkernel::ops::boolean::boolean_with(*outer, void_, BoolOp::Subtract, plain));
}

}  // namespace

// The single-thickness case: the kernel's own shell operation runs on each body, and modify_bodies
// supplies the open faces and limits the work to the scope.
ArmResult shell_arm(const Part& part, std::size_t index, const feature::Feature& feature,
                    std::span<const Solid> bodies, const feature::FeatureKind::Shell& kind) {
  const auto scope = Part::scoped_bodies(part.results, index, feature.scope, bodies.size());
  if (!scope) return std::unexpected(scope.error());
  const double thickness = kind.thickness;
  return modify_bodies(feature.id, bodies, kind.open, *scope,
                       [thickness](const Solid& body, std::span<const std::size_t> open) {
                         return kernel(cadkernel::ops::offset::shell(body, open, thickness));
                       });
}

// Groups the picked faces by body, hollows each of those bodies with shell_multi_one, and returns
// the full body list with the results in their old positions.
ArmResult shell_multi_arm(const Part& part, std::size_t index, const feature::Feature& feature,
                          std::span<const Solid> bodies, const feature::FeatureKind::ShellMulti& kind) {
  // The general thickness is checked even if every face has its own, since it is the fallback for
  // faces without an entry.
  const bool walls_ok = shell_wall_ok(kind.thickness) &&
                        std::ranges::all_of(kind.faces, [](const auto& f) { return shell_wall_ok(f.second); });
  if (!walls_ok) return std::unexpected(std::string("shell walls must be thicker than zero"));
  // Keyed by body index and sorted, so bodies are processed, and their tags collected, in body
  // order whatever the order of picking.
  std::map<std::size_t, ShellPicks> picks;
  for (const auto& ref : kind.open) {
    const auto found = refs::resolve_face(bodies, ref);
    if (!found) return std::unexpected(found.error());
    picks[found->body].open.push_back(found->index);
  }
  for (const auto& [ref, t] : kind.faces) {
    const auto found = refs::resolve_face(bodies, ref);
    if (!found) return std::unexpected(found.error());
    picks[found->body].own.emplace_back(found->index, t);
  }
  // The feature's scope is read just when no face was picked. Bodies that are not solid are
  // skipped quietly here, while a picked face on such a body makes the feature fail further down.
  if (picks.empty()) {
    const auto scope = Part::scoped_bodies(part.results, index, feature.scope, bodies.size());
    if (!scope) return std::unexpected(scope.error());
    for (const std::size_t i : *scope) {
      // An entry without picks means no openings: the body gets a closed cavity with the general
      // thickness on every side.
      if (i < bodies.size() && bodies[i].kind() == cadkernel::topo::BodyKind::Solid) picks.try_emplace(i);
    }
  }
  // Results go into a copy while the loop keeps reading the input bodies. If one body fails, the
  // whole feature returns an error and no partly shelled list gets out.
  std::vector<Solid> out(bodies.begin(), bodies.end());
  std::vector<std::uint64_t> tags;
  for (const auto& [at, body_picks] : picks) {
    if (auto ok = require_solid(bodies[at], "a shell"); !ok) return std::unexpected(ok.error());
    auto made = shell_multi_one(bodies[at], body_picks, kind.thickness, kind.outward);
    if (!made) return std::unexpected(made.error());
    // Stamping is given the faces from before the shell to compare with, so it must use the input
    // body, not the entry being replaced. The same tag list is passed for all bodies and collects
    // across them.
    out[at] = stamp_new(feature.id, bodies[at].faces, std::move(*made), 0, tags);
  }
  return Eval::modified(std::move(out), std::move(tags));
}

}  // namespace ombric_part::part
