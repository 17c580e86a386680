// Features that act on whole bodies: combining, deleting, moving or copying, patterning, scaling and
// splitting them by a plane. Each returns the complete new body list.
#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "base/numtext.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/features.hpp"
#include "cadkernel/ops/transform.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo/naming.hpp"
#include "ombric_part/bridge.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/refs.hpp"
#include "ombric_part/schema.hpp"
#include "part/arms.hpp"

namespace ombric_part::part {

namespace {

using cadkernel::topo::Solid;
using BodyKind = feature::FeatureKind;

// The bodies the face picks lie on, ascending without repeats; the first failing pick's sentence.
std::expected<std::vector<std::size_t>, std::string> picked_bodies(std::span<const Solid> bodies,
                                                                   std::span<const feature::FaceRef> picks) {
  std::set<std::size_t> out;
  for (const auto& pick : picks) {
    const auto at = refs::resolve_face(bodies, pick);
    if (!at) return std::unexpected(at.error());
    out.insert(at->body);
  }
  return std::vector<std::size_t>(out.begin(), out.end());
}

ArmResult combine_bodies(std::span<const Solid> bodies, const BodyKind::Combine& c) {
  const auto target = refs::resolve_face(bodies, c.target);
  if (!target) return std::unexpected(target.error());
  const auto tools = picked_bodies(bodies, c.tools);
  if (!tools) return std::unexpected(tools.error());
  const std::size_t t = target->body;
  if (tools->empty() || std::ranges::find(*tools, t) != tools->end())
    return std::unexpected(std::string("combine needs a target body and at least one other body"));
  if (c.mode == feature::Mode::NewBody) return std::unexpected(std::string("combine adds, cuts or intersects bodies"));
  if (auto ok = require_solid(bodies[t], "combine"); !ok) return std::unexpected(ok.error());
  for (const std::size_t i : *tools)
    if (auto ok = require_solid(bodies[i], "combine"); !ok) return std::unexpected(ok.error());
  Solid result = bodies[t];
  for (const std::size_t i : *tools) {
    auto next = c.mode == feature::Mode::Add   ? cadkernel::ops::boolean::union_(result, bodies[i])
                : c.mode == feature::Mode::Cut ? cadkernel::ops::boolean::subtract(result, bodies[i])
                                               : cadkernel::ops::boolean::intersect(result, bodies[i]);
    if (!next) return std::unexpected(next.error().display());
    result = std::move(*next);
  }
  if (result.faces.empty()) return std::unexpected(std::string("combine leaves nothing of the target body"));
  Eval out;
  std::vector<Solid> list;
  std::vector<std::optional<std::size_t>> sources;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    if (std::ranges::find(*tools, i) != tools->end()) continue;
    list.push_back(i == t ? std::move(result) : bodies[i]);
    sources.emplace_back(i);
  }
  out.bodies = std::move(list);
  out.body_sources = std::move(sources);
  return out;
}

ArmResult delete_bodies(std::span<const Solid> bodies, const BodyKind::DeleteBody& d) {
  const auto picked = picked_bodies(bodies, d.bodies);
  if (!picked) return std::unexpected(picked.error());
  if (picked->empty()) return std::unexpected(std::string("no body selected"));
  Eval out;
  std::vector<Solid> list;
  std::vector<std::optional<std::size_t>> sources;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    if ((std::ranges::find(*picked, i) != picked->end()) != d.keep) continue;
    list.push_back(bodies[i]);
    sources.emplace_back(i);
  }
  if (list.empty()) return std::unexpected(std::string("that would delete every body; keep at least one"));
  out.bodies = std::move(list);
  out.body_sources = std::move(sources);
  return out;
}

ArmResult move_bodies(const Part& part, std::size_t index, const feature::Feature& feature,
                      std::span<const Solid> bodies, const BodyKind::MoveBody& m) {
  const auto picked = picked_bodies(bodies, m.bodies);
  if (!picked) return std::unexpected(picked.error());
  if (picked->empty()) return std::unexpected(std::string("pick the bodies to move"));
  const auto motion = part.motion(index, bodies, m.motion);
  if (!motion) return std::unexpected(motion.error());
  std::vector<Solid> list(bodies.begin(), bodies.end());
  std::vector<std::uint64_t> tags;
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t n = 0; n < picked->size(); ++n) {
    const std::size_t i = (*picked)[n];
    Solid moved;
    if (const auto* rigid = std::get_if<MotionResult::Rigid>(&motion->value)) {
      moved = bodies[i].transformed(rigid->transform);
    } else {
      const auto frame = bridge::frame_of(std::get<MotionResult::Mirror>(motion->value).plane);
      auto image = cadkernel::ops::transform::mirror(bodies[i], frame.o, frame.z);
      if (!image) return std::unexpected(image.error().display());
      moved = std::move(*image);
    }
    if (m.copy) {
      pairs.emplace_back(list.size(), i);
      list.push_back(stamp_new(feature.id, {}, std::move(moved), n, tags));
    } else {
      list[i] = std::move(moved);
    }
  }
  auto out = Eval::modified(std::move(list), std::move(tags));
  if (out) out->copy_pairs = std::move(pairs);
  return out;
}

ArmResult scale_bodies(std::span<const Solid> bodies, const BodyKind::Scale& s) {
  if (!(std::isfinite(s.factor) && s.factor > 0.0)) {
    return std::unexpected("the scale factor must be positive, e.g. 1.02 for 2% larger, not " +
                           base::display(s.factor));
  }
  auto picked = picked_bodies(bodies, s.bodies);
  if (!picked) return std::unexpected(picked.error());
  if (s.bodies.empty()) {
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      const auto& b = bodies[i];
      if (b.faces.empty()) continue;
      const auto uses = b.edge_faces();
      const bool closed = std::ranges::none_of(uses, [](const auto& u) { return u.size() == 1; });
      if (closed) picked->push_back(i);
    }
  }
  std::vector<Solid> list(bodies.begin(), bodies.end());
  for (const std::size_t i : *picked) {
    const auto centre = s.about == feature::ScaleCentre::Origin ? cadkernel::math::Vec3{}
                                                                : cadkernel::query::mass_props(bodies[i]).centroid;
    auto scaled = cadkernel::ops::transform::scale(bodies[i], centre, s.factor);
    if (!scaled) return std::unexpected(scaled.error().display());
    list[i] = std::move(*scaled);
  }
  return Eval::modified(std::move(list), {});
}

ArmResult split_bodies(const Part& part, std::size_t index, const feature::Feature& feature,
                       std::span<const Solid> bodies, const BodyKind::Split& s) {
  const auto plane = part.plane(index, bodies, s.plane);
  if (!plane) return std::unexpected(plane.error());
  const auto frame = bridge::frame_of(*plane);
  std::vector<Solid> list;
  std::vector<std::uint64_t> tags;
  std::vector<std::string> left_out;
  bool cut = false;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    auto halves = cadkernel::ops::features::split(bodies[i], frame);
    if (!halves) return std::unexpected(halves.error().display());
    const bool below = !halves->first.faces.empty();
    const bool above = !halves->second.faces.empty();
    if (below && above) {
      cut = true;
      if (s.keep != feature::Keep::Above) list.push_back(stamp_new(feature.id, bodies[i].faces, std::move(halves->first), 0, tags));
      if (s.keep != feature::Keep::Below) list.push_back(stamp_new(feature.id, bodies[i].faces, std::move(halves->second), 1, tags));
      continue;
    }
    const bool kept = s.keep == feature::Keep::Both || (below && s.keep == feature::Keep::Below) ||
                      (above && s.keep == feature::Keep::Above);
    if (kept) {
      list.push_back(bodies[i]);
    } else {
      const auto& keys = index > 0 && index - 1 < part.results.size() ? part.results[index - 1].body_keys
                                                                      : std::vector<feature::BodyKey>{};
      left_out.push_back(i < keys.size() ? part.body_label(keys[i]) : fmt::format("body {}", i + 1));
    }
  }
  if (cut) return Eval::modified(std::move(list), std::move(tags));
  if (list.empty()) {
    return std::unexpected(std::string("its plane misses the part, which lies wholly on the side it doesn't keep; "
                                       "keep the other side or both, or move the plane"));
  }
  Eval out;
  out.bodies = std::move(list);
  std::string note = part.subject(feature) + " splits nothing: its plane misses ";
  if (left_out.empty()) {
    note += "the part";
  } else {
    note += "every part, and the side it keeps leaves out ";
    for (std::size_t k = 0; k < left_out.size(); ++k) note += (k == 0 ? "" : ", ") + left_out[k];
  }
  out.notes.push_back(std::move(note));
  return out;
}

}  // namespace

std::expected<Eval, std::string> Part::body_pattern(std::size_t index, std::uint64_t feature_id,
                                                    std::span<const Solid> bodies,
                                                    std::span<const feature::FaceRef> picks,
                                                    const feature::Pattern& pattern,
                                                    std::span<const std::uint64_t> skip,
                                                    const cadkernel::control::Control& control) const {
  if (std::holds_alternative<feature::Pattern::Mirror>(pattern.kind))
    return std::unexpected(std::string("a body's mirror image is Move/Copy Body's Mirror, with Copy on"));
  const auto picked = picked_bodies(bodies, picks);
  if (!picked) return std::unexpected(picked.error());
  if (picked->empty()) return std::unexpected(std::string("pick the bodies to pattern"));
  const auto copies_of = copier(index, bodies, pattern);
  if (!copies_of) return std::unexpected(copies_of.error());
  std::vector<Solid> list(bodies.begin(), bodies.end());
  std::vector<std::uint64_t> tags;
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (const std::size_t i : *picked) {
    auto copies = (*copies_of)(bodies[i]);
    if (!copies) return std::unexpected(std::move(copies.error()));
    for (std::size_t c = 0; c < copies->size(); ++c) {
      const std::uint64_t k = c + 1;
      if (std::find(skip.begin(), skip.end(), k) != skip.end()) continue;
      if (control.cancelled()) return std::unexpected(std::string("stopped"));
      const std::uint64_t salt = cadkernel::topo::naming::salted_tag(k, i);
      pairs.emplace_back(list.size(), i);
      list.push_back(stamp_new(feature_id, {}, std::move((*copies)[c]), salt, tags));
    }
  }
  auto out = Eval::modified(std::move(list), std::move(tags));
  if (out) out->copy_pairs = std::move(pairs);
  return out;
}

ArmResult body_arm(const Part& part, std::size_t index, const feature::Feature& feature,
                   std::span<const Solid> bodies, const cadkernel::control::Control& control) {
  const auto& kind = feature.kind.value;
  if (const auto* k = std::get_if<BodyKind::Combine>(&kind)) return combine_bodies(bodies, *k);
  if (const auto* k = std::get_if<BodyKind::DeleteBody>(&kind)) return delete_bodies(bodies, *k);
  if (const auto* k = std::get_if<BodyKind::MoveBody>(&kind)) return move_bodies(part, index, feature, bodies, *k);
  if (const auto* k = std::get_if<BodyKind::Scale>(&kind)) return scale_bodies(bodies, *k);
  if (const auto* k = std::get_if<BodyKind::Split>(&kind)) return split_bodies(part, index, feature, bodies, *k);
  if (const auto* k = std::get_if<BodyKind::BodyPattern>(&kind))
    return part.body_pattern(index, feature.id, bodies, k->bodies, k->pattern, k->skip, control);
  return std::unexpected(fmt::format("{} features cannot be built by this version yet", feature.kind.info().label));
}

}  // namespace ombric_part::part
