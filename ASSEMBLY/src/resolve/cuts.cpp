// Assembly cuts: the tool of each cut built once on a scratch part and kept by its key, then subtracted from
// the bodies of every leaf below the cut's targets, each chain of cuts on a part kept by its own key.
#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "base/numtext.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/freeform/section.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/plane.hpp"
#include "steps.hpp"

namespace ombric_assembly::resolve {

using cadkernel::math::BBox;
using cadkernel::math::Transform;
using cadkernel::topo::Solid;

namespace {

// The comma after each number keeps neighbours apart, so that 1, 23 and 12, 3 cannot give the same
// cache key text.
void add_vec_text(std::string& out, cadkernel::math::Vec3 v) {
  for (const double c : {v.x, v.y, v.z}) {
    out += base::debug(c);
    out += ',';
  }
}

std::string frame_text(const cadkernel::math::Frame& f) {
  std::string out;
  for (const auto v : {f.o, f.x, f.y, f.z}) add_vec_text(out, v);
  return out;
}

std::string transform_text(const Transform& t) {
  std::string out;
  for (const auto& row : t.r)
    for (const double c : row) {
      out += base::debug(c);
      out += ',';
    }
  add_vec_text(out, t.t);
  return out;
}

std::string failure_text(const ombric_part::part::FeatureError& e) {
  return e.detail ? fmt::format("{} ({})", e.message, *e.detail) : e.message;
}

// The pointer refers into part.results, which is why build_tool looks results up again after its
// second rebuild.
const ombric_part::part::FeatureResult* result_of(const Part& part, std::uint64_t feature) {
  const auto at = std::ranges::find(part.results, feature, &ombric_part::part::FeatureResult::feature_id);
  return at == part.results.end() ? nullptr : &*at;
}

// The cut's sketch extruded by its depth, from a scratch part.
std::expected<Solids, std::string> build_tool(const model::AsmCut& cut) {
  const auto sketch_vec = [](cadkernel::math::Vec3 v) { return ombric_sketch::plane::Vec3{v.x, v.y, v.z}; };
  const auto plane =
      ombric_sketch::plane::SketchPlane::new_(sketch_vec(cut.plane.o), sketch_vec(cut.plane.z), sketch_vec(cut.plane.x));
  if (!plane) return std::unexpected(plane.error());
  auto part = Part::new_();
  const auto sketch = part.add_sketch("Cut sketch", cut.profile(), ombric_part::feature::Placement::Plane{*plane});
  (void)part.rebuild_with({});
  const auto* drawn = result_of(part, sketch);
  // The extrude names regions by key, and those keys come from a rebuilt sketch, hence one rebuild
  // before the extrude is added and another after it.
  if (drawn == nullptr || drawn->regions.empty()) return std::unexpected(std::string("its sketch has no closed region"));
  ombric_part::feature::FeatureKind::Extrude extrude;
  extrude.sketch = sketch;
  for (const auto& region : drawn->regions) extrude.regions.push_back(region.key);
  extrude.distance = cut.distance;
  const auto made = part.add("Cut", std::move(extrude));
  (void)part.rebuild_with({});
  const auto* result = result_of(part, made);
  if (result == nullptr) return std::unexpected(std::string("the cutter did not build: no result"));
  if (result->error) return std::unexpected("the cutter did not build: " + failure_text(*result->error));
  // An extrude that builds without error yet leaves no bodies is a valid, empty tool, which
  // subtracts nothing.
  if (part.results.empty() || !part.results.back().bodies) return Solids{};
  return Solids(part.results.back().bodies->begin(), part.results.back().bodies->end());
}

// The box of the solid's faces, its maximum corner raised a little so that touching boxes overlap.
BBox faces_box(const Solid& solid) {
  BBox box;
  for (std::size_t f = 0; f < solid.faces.size(); ++f) box.grow(cadkernel::topo::facepoly::face_bbox(solid, f));
  box.max += {1e-6, 1e-6, 1e-6};
  return box;
}

bool overlapping(const BBox& a, const BBox& b) {
  if (a.is_empty() || b.is_empty()) return false;
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
         a.min.z <= b.max.z && b.min.z <= a.max.z;
}

// An edge used by a single face is a boundary, so the body is a sheet rather than a closed volume.
// cut_inputs passes such bodies through uncut.
bool is_open(const Solid& solid) {
  if (solid.faces.empty()) return true;
  const auto uses = solid.edge_faces();
  return std::ranges::any_of(uses, [](const auto& u) { return u.size() == 1; });
}

// The result holds one body per input, in the same order. The transform carries the tools into the
// coordinates of the inputs, and the first failed subtraction discards the whole set.
std::expected<Solids, std::string> cut_inputs(std::span<const Solid> inputs, const Solids& tools, const Transform& t) {
  std::vector<Solid> carried;
  std::vector<BBox> tool_boxes;
  carried.reserve(tools.size());
  for (const auto& tool : tools) {
    carried.push_back(tool.transformed(t));
    tool_boxes.push_back(faces_box(carried.back()));
  }
  Solids out;
  out.reserve(inputs.size());
  for (const auto& input : inputs) {
    Solid body = input;
    if (!is_open(body)) {
      for (std::size_t i = 0; i < carried.size(); ++i) {
        // The body's box is measured again for each tool, because an earlier subtraction may have
        // shrunk it. Disjoint boxes skip the costly boolean.
        if (!overlapping(faces_box(body), tool_boxes[i])) continue;
        auto cut = cadkernel::ops::boolean::boolean_with(body, carried[i], cadkernel::ops::boolean::BoolOp::Subtract, {});
        if (!cut) return std::unexpected(cut.error().display());
        body = std::move(*cut);
      }
    }
    out.push_back(std::move(body));
  }
  return out;
}

bool below_targets(const Path& path, const Path& prefix, std::span<const std::uint64_t> targets) {
  // The length test guards the index path[prefix.size()] below. With prefix {4} and target 7, the
  // path {4, 7, 2} matches, while {4, 9} and {4} do not.
  if (targets.empty() || path.size() <= prefix.size()) return false;
  if (!std::equal(prefix.begin(), prefix.end(), path.begin())) return false;
  return std::ranges::find(targets, path[prefix.size()]) != targets.end();
}

}  // namespace

void apply_cuts(Library& library, const assembly::State& state, const Scope& scope, Resolved& resolved) {
  // Nothing is built while keys are only collected; that tree is thrown away.
  if (library.collecting) return;
  // Cuts are given in the coordinates of their own assembly; a scope without a placement uses the
  // identity.
  const Transform level = scope.placement ? cadkernel::ops::freeform::frame_transform(*scope.placement) : Transform{};
  for (const auto& cut : state.cuts) {
    if (cut.suppressed) continue;
    // The key holds what shapes the tool, not the cut's id or targets, so cuts with equal content
    // share one tool.
    const std::string cut_key =
        fmt::format("{}|{}|{}", cut.profile().to_text(), frame_text(cut.plane), base::debug(cut.distance));
    auto tool = library.cutters.find(cut_key);
    // A failed build is stored as well, so it is not retried, but each cut that uses it still
    // reports its own problem.
    if (tool == library.cutters.end()) tool = library.cutters.emplace(cut_key, build_tool(cut)).first;
    if (!tool->second) {
      Path where = scope.prefix;
      where.push_back(cut.id);
      resolved.problems.emplace_back(std::move(where), fmt::format("cut {}: {}", cut.id, tool->second.error()));
      continue;
    }
    for (const auto& leaf : resolved.leaves) {
      if (!below_targets(leaf.path, scope.prefix, cut.targets)) continue;
      // Takes the tool from the assembly level into the part. With pure shifts, a level at x 10
      // and a leaf at x 30, a tool point at x 5 lands at 5 + 10 - 30 = -15.
      const Transform into_part =
          cadkernel::ops::freeform::frame_transform(leaf.placement).inverse().then_after(level);
      const auto previous = resolved.leaf_cuts.find(leaf.path);
      (void)library.ensure(leaf.key);
      // The chain records the earlier cuts in order, then this cut and its placement relative to
      // the part. Occurrences of one part that are cut alike share bodies, while one that sits
      // differently to the tool gets its own.
      std::string chain = previous == resolved.leaf_cuts.end() ? std::string() : previous->second.first;
      chain += '|';
      chain += cut_key;
      chain += '|';
      chain += transform_text(into_part);
      PartText key{leaf.key, chain};
      auto bodies = library.cut_bodies.find(key);
      if (bodies == library.cut_bodies.end()) {
        // This stays empty when the part has no built bodies or the named body is gone; cut_inputs
        // then returns an empty list, not an error.
        std::span<const Solid> inputs;
        // A later cut starts from the bodies the earlier ones left, so cuts on a leaf add up.
        if (previous != resolved.leaf_cuts.end()) {
          inputs = previous->second.second;
        } else if (const Part* built = library.part(leaf.key); built != nullptr && !built->results.empty() &&
                                                              built->results.back().bodies) {
          const auto& all = *built->results.back().bodies;
          if (!leaf.key.body) {
            inputs = all;
          } else if (const auto at = built->body_index(*leaf.key.body); at && *at < all.size()) {
            inputs = std::span<const Solid>(all).subspan(*at, 1);
          }
        }
        bodies = library.cut_bodies.emplace(std::move(key), cut_inputs(inputs, *tool->second, into_part)).first;
      }
      // A failure leaves the leaf's earlier chain and bodies in place, and the next cut goes on
      // from them.
      if (!bodies->second) {
        resolved.problems.emplace_back(leaf.path, fmt::format("cut {}: {}", cut.id, bodies->second.error()));
        continue;
      }
      // The entry is replaced after cut_inputs has finished, since inputs may be a view of the
      // previous bodies held in it. The new bodies are copied, which keeps the cached ones for
      // other leaves.
      resolved.leaf_cuts.insert_or_assign(leaf.path, std::pair{std::move(chain), *bodies->second});
      for (auto& node : resolved.nodes)
        if (node.path == leaf.path) node.cut = true;
    }
  }
}

}  // namespace ombric_assembly::resolve
