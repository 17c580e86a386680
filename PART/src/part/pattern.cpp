// Feature patterns: the seeds' tool bodies copied by a rigid motion (or rebuilt with other values on a
// detached copy of the part), renamed per copy number and handed on as the pattern's own tools.
#include "ombric_part/part/pattern.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include <fmt/format.h>

#include "cadkernel/control.hpp"
#include "cadkernel/ops/transform.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo/naming.hpp"
#include "ombric_part/bridge.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/region.hpp"
#include "ombric_part/schema.hpp"
#include "part/arms.hpp"

namespace ombric_part::part {

namespace {

using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using PatternKind = feature::FeatureKind;

// Directions no longer than this count as zero and are refused before they are divided by their
// length.
constexpr double PATTERN_ZERO_LENGTH = 1e-300;
constexpr double GRID_PARALLEL = 1e-9;
constexpr double CURVE_CLOSED = 1e-6;
constexpr int CURVE_BISECTIONS = 60;

std::string no_seed() { return "no seed feature selected"; }

// Copies are numbered from 1, with the seed itself as the original, so a 0 in the list matches no
// copy.
bool skipped(std::span<const std::uint64_t> skip, std::uint64_t copy) {
  return std::find(skip.begin(), skip.end(), copy) != skip.end();
}

// Appends the seed's tools renamed for copy `copy`.
void append_copies(Eval& out, std::uint64_t seed, std::span<const std::pair<Solid, feature::Mode>> tools,
                   std::uint64_t copy) {
  // Every tool is copied before its faces get new tags, because the list belongs to a result that
  // must keep its own. A tool and its copy number are added together, so the two lists stay in
  // step.
  for (std::size_t i = 0; i < tools.size(); ++i) {
    Solid renamed = tools[i].first;
    for (auto& f : renamed.faces) f.tag = copy_tag(f.tag, seed, i, copy);
    out.tools.emplace_back(std::move(renamed), tools[i].second);
    out.copy_numbers.push_back(copy);
  }
}

}  // namespace

// The count includes the original, so callers that hold only the copies add one before asking. The
// limit itself is still allowed.
std::optional<std::string> too_many_instances(std::uint64_t instances) {
  if (instances <= MAX_PATTERN_INSTANCES) return std::nullopt;
  return fmt::format("a pattern places at most {} instances, not {}; lower the count", MAX_PATTERN_INSTANCES,
                     instances);
}

// The tag depends just on the face's old tag, the seed, the tool's place and the copy number, so
// rebuilding the same pattern gives the same tags. Leaving one of them out would let faces of
// different copies or tools share a tag, and another nesting order would give the copied faces
// other tags.
std::uint64_t copy_tag(std::uint64_t tag, std::uint64_t seed, std::size_t tool, std::uint64_t copy) {
  using cadkernel::topo::naming::salted_tag;
  return salted_tag(tag, salted_tag(copy, salted_tag(static_cast<std::uint64_t>(tool), seed)));
}

// The first point marks the original and gives no offset. Points (1, 1), (4, 1), (1, 5) give 3
// along the plane's x axis and 4 along its y axis. No points at all gives nothing, which callers
// report, while a single point gives an empty list and so no copies.
std::optional<std::vector<Vec3>> offsets_from_first(std::span<const ombric_sketch::profile::Vec2> points,
                                                    const ombric_sketch::plane::SketchPlane& plane) {
  if (points.empty()) return std::nullopt;
  const auto frame = bridge::frame_of(plane);
  const auto at = [&](const ombric_sketch::profile::Vec2& p) { return frame.o + frame.x * p.x + frame.y * p.y; };
  const Vec3 first = at(points.front());
  std::vector<Vec3> out;
  out.reserve(points.size() - 1);
  for (std::size_t k = 1; k < points.size(); ++k) out.push_back(at(points[k]) - first);
  return out;
}

std::expected<std::vector<Vec3>, std::string> curve_offsets(const cadkernel::geom::nurbs::curve::NurbsCurve& curve,
                                                            std::uint64_t count) {
  // Has to come before the arithmetic below: a count of 1 on an open curve would divide by zero,
  // and a count of 0 would wrap around in `count - 1`.
  if (count < 2) return std::unexpected(std::string("a curve pattern needs at least 2 instances"));
  if (auto many = too_many_instances(count)) return std::unexpected(std::move(*many));
  const double t0 = curve.t0();
  const double t1 = curve.t1();
  const Vec3 p0 = curve.point(t0);
  const Vec3 p1 = curve.point(t1);
  const double length = curve.length(t0, t1);
  const bool closed = p0.distance(p1) <= CURVE_CLOSED;
  // On a closed curve the last step leads back to the original, so there are as many steps as
  // instances; on an open one the last copy sits at the end. With length 12 and count 4 the copies
  // lie at 3, 6, 9 when closed and at 4, 8, 12 when open.
  const double step = length / static_cast<double>(closed ? count : count - 1);
  std::vector<Vec3> out;
  out.reserve(count - 1);
  for (std::uint64_t k = 1; k < count; ++k) {
    const double want = static_cast<double>(k) * step;
    double lo = t0;
    double hi = t1;
    // Equal steps in the parameter are not equal lengths, so the parameter for each length is
    // found by halving the range. This works because the length from t0 never falls as the
    // parameter grows.
    for (int i = 0; i < CURVE_BISECTIONS; ++i) {
      const double mid = (lo + hi) / 2.0;
      if (curve.length(t0, mid) < want) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    // Only the displacement from the curve's start is kept, so copies are shifted and not turned
    // to follow the curve.
    out.push_back(curve.point((lo + hi) / 2.0) - p0);
  }
  return out;
}

std::expected<std::vector<Vec3>, std::string> grid_offsets(const feature::PatternRun& first,
                                                           const feature::PatternRun& second) {
  const auto usable = [](const feature::PatternRun& r) {
    // A negative spacing is accepted and runs the row the other way.
    return r.direction.length() > PATTERN_ZERO_LENGTH && std::isfinite(r.spacing) && r.spacing != 0.0 && r.count >= 1;
  };
  if (!usable(first) || !usable(second)) {
    return std::unexpected(std::string(
        "each direction of a grid pattern needs a direction, a non-zero spacing and at least 1 instance"));
  }
  const Vec3 u1 = first.direction / first.direction.length();
  const Vec3 u2 = second.direction / second.direction.length();
  // Both vectors have length 1, so this is the sine of the angle between them. It is also near
  // zero for opposite directions, which are refused too.
  if (u1.cross(u2).length() <= GRID_PARALLEL) {
    return std::unexpected(
        std::string("the grid pattern's two directions are parallel; pick a second direction across the first"));
  }
  // The counts are checked one by one first so that their product cannot overflow.
  if (auto many = too_many_instances(std::max(first.count, second.count))) return std::unexpected(std::move(*many));
  const std::uint64_t instances = first.count * second.count;
  if (instances < 2) return std::unexpected(std::string("a grid pattern needs at least 2 instances; raise a count"));
  if (auto many = too_many_instances(instances)) return std::unexpected(std::move(*many));
  std::vector<Vec3> out;
  out.reserve(instances - 1);
  // The first direction runs fastest, and this order sets the copy numbers that a skip list refers
  // to. In a 3 by 2 grid, copies 1 and 2 finish the first row and copies 3, 4, 5 make up the
  // second; copy number = j * first.count + i.
  for (std::uint64_t j = 0; j < second.count; ++j) {
    for (std::uint64_t i = 0; i < first.count; ++i) {
      // The corner at 0, 0 is the original, so it is left out.
      if (i == 0 && j == 0) continue;
      out.push_back(u1 * (static_cast<double>(i) * first.spacing) + u2 * (static_cast<double>(j) * second.spacing));
    }
  }
  return out;
}

// The common end of the patterns that move their seeds. It takes each tool of each seed, has the
// copier make the copies, gives their faces tags of their own and collects them in the order seed,
// tool, copy. A seed without tools refuses the whole pattern instead of being left out.
std::expected<Eval, std::string> Part::copy_seeds(std::size_t index, std::span<const std::uint64_t> seeds,
                                                  const Copier& copier, std::span<const std::uint64_t> skip,
                                                  const cadkernel::control::Control& control) const {
  if (seeds.empty()) return std::unexpected(no_seed());
  Eval out;
  for (const std::uint64_t seed : seeds) {
    const auto r = upstream(index, seed);
    if (!r) return std::unexpected(r.error());
    if (!(*r)->tools || (*r)->tools->empty()) return std::unexpected(cannot_pattern(seed));
    const auto& tools = *(*r)->tools;
    for (std::size_t i = 0; i < tools.size(); ++i) {
      auto copies = copier(tools[i].first);
      if (!copies) return std::unexpected(std::move(copies.error()));
      for (std::size_t c = 0; c < copies->size(); ++c) {
        // The copier's list does not hold the original, so entry 0 is copy 1. The number comes
        // from the place in the list, so skipping one copy leaves the numbers and tags of the
        // others as they were.
        const std::uint64_t k = c + 1;
        if (skipped(skip, k)) continue;
        // Checked before the copy is used: a copier that broke off early on cancelling leaves
        // empty solids behind, and these must not become tools.
        if (control.cancelled()) return std::unexpected(std::string("stopped"));
        Solid renamed = std::move((*copies)[c]);
        for (auto& f : renamed.faces) f.tag = copy_tag(f.tag, seed, i, k);
        out.tools.emplace_back(std::move(renamed), tools[i].second);
        out.copy_numbers.push_back(k);
      }
    }
  }
  return out;
}

std::expected<Eval, std::string> Part::translated_seeds(std::size_t index, std::span<const std::uint64_t> seeds,
                                                        std::span<const Vec3> displacements,
                                                        std::span<const std::uint64_t> skip,
                                                        const cadkernel::control::Control& control) const {
  // Skipped copies are never moved: the copier leaves them empty and copy_seeds passes them by.
  const Copier move = [&](const Solid& tool) -> std::expected<std::vector<Solid>, std::string> {
    // Has one slot per displacement, including the skipped ones, since copy_seeds reads the copy
    // number from the slot's place.
    std::vector<Solid> out(displacements.size());
    for (std::size_t k = 0; k < displacements.size(); ++k) {
      if (skipped(skip, k + 1)) continue;
      // Breaking off here returns a partly filled list without an error; copy_seeds then sees the
      // cancelled control and answers "stopped".
      if (control.cancelled()) break;
      cadkernel::math::Transform t;
      t.t = displacements[k];
      out[k] = tool.transformed(t);
    }
    return out;
  };
  return copy_seeds(index, seeds, move, skip, control);
}

// Checks the pattern's values once and returns a function that can be applied to tool after tool.
// Each function holds its values by copy, so it does not depend on `pattern` or `bodies` after
// this returns.
std::expected<Copier, std::string> Part::copier(std::size_t index, std::span<const Solid> bodies,
                                                const feature::Pattern& pattern) const {
  using Pt = feature::Pattern;
  if (const auto* linear = std::get_if<Pt::Linear>(&pattern.kind)) {
    const double length = linear->direction.length();
    // Written as a negation so that a length that is not a number is refused as well.
    if (!(length > PATTERN_ZERO_LENGTH) || !std::isfinite(linear->spacing) || linear->spacing == 0.0 ||
        linear->count < 2) {
      return std::unexpected(
          std::string("linear pattern needs a non-zero direction and spacing and at least 2 copies"));
    }
    if (auto many = too_many_instances(linear->count)) return std::unexpected(std::move(*many));
    // The direction gives only the way and the spacing the distance: direction (0, 0, 2) with
    // spacing 5 steps by (0, 0, 5).
    const Vec3 step = linear->direction / length * linear->spacing;
    const std::size_t count = linear->count;
    return Copier([step, count](const Solid& s) -> std::expected<std::vector<Solid>, std::string> {
      auto all = cadkernel::ops::transform::linear_pattern(s, step, count);
      // Dropping the first entry makes what remains line up with copy numbers from 1: a list of
      // four leaves copies 1, 2 and 3. The count of at least 2 is checked above.
      all.erase(all.begin());
      return all;
    });
  }
  if (const auto* circular = std::get_if<Pt::Circular>(&pattern.kind)) {
    const double length = circular->axis.length();
    if (!(length > PATTERN_ZERO_LENGTH) || circular->count < 2 || !std::isfinite(circular->angle) ||
        circular->angle == 0.0) {
      return std::unexpected(std::string("circular pattern needs a non-zero axis and angle and at least 2 copies"));
    }
    if (auto many = too_many_instances(circular->count)) return std::unexpected(std::move(*many));
    const Vec3 origin = circular->origin;
    const Vec3 axis = circular->axis / length;
    const std::size_t count = circular->count;
    const double angle = circular->angle;
    return Copier([origin, axis, count, angle](const Solid& s) -> std::expected<std::vector<Solid>, std::string> {
      auto all = cadkernel::ops::transform::circular_pattern(s, origin, axis, count, angle);
      // The first entry is dropped here for the same reason as in the linear pattern.
      all.erase(all.begin());
      return all;
    });
  }
  // What is neither linear nor circular is taken as a mirror, and `std::get` throws for anything
  // else, so a new kind needs its own branch above this line. The bodies are needed because the
  // mirror plane is resolved among them.
  const auto mirror = plane(index, bodies, std::get<Pt::Mirror>(pattern.kind).plane);
  if (!mirror) return std::unexpected(mirror.error());
  const auto frame = bridge::frame_of(*mirror);
  const Vec3 point = frame.o;
  const Vec3 normal = frame.z;
  // A mirror makes a single copy, number 1; a skip list holding 1 leaves the pattern without
  // tools.
  return Copier([point, normal](const Solid& s) -> std::expected<std::vector<Solid>, std::string> {
    auto image = cadkernel::ops::transform::mirror(s, point, normal);
    if (!image) return std::unexpected(image.error().display());
    std::vector<Solid> out;
    out.push_back(std::move(*image));
    return out;
  });
}

std::expected<Eval, std::string> Part::pattern(std::size_t index, std::span<const Solid> bodies,
                                               std::span<const std::uint64_t> seeds, const feature::Pattern& pattern,
                                               std::span<const std::uint64_t> skip,
                                               const cadkernel::control::Control& control) const {
  const auto copies = copier(index, bodies, pattern);
  if (!copies) return std::unexpected(copies.error());
  return copy_seeds(index, seeds, *copies, skip, control);
}

// Builds each copy by running the part again with that row's values in place, then takes the
// seeds' tools from the new results. The copies are not moved by this code: where they differ from
// the seed, the changed values are the cause. Each row that is not skipped costs a rebuild.
std::expected<Eval, std::string> Part::variable_pattern(std::size_t index, std::span<const std::uint64_t> seeds,
                                                        std::span<const std::vector<feature::Override>> rows,
                                                        std::span<const std::uint64_t> skip,
                                                        const cadkernel::control::Control& control) const {
  if (seeds.empty()) return std::unexpected(no_seed());
  // The rows hold only the copies, so one is added for the original.
  if (auto many = too_many_instances(rows.size() + 1)) return std::unexpected(std::move(*many));
  Eval out;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    const std::uint64_t r = row + 1;
    if (skipped(skip, r)) continue;
    if (control.cancelled()) return std::unexpected(std::string("stopped"));
    // Comes after the skip test, so an empty row is refused only when its copy is wanted.
    if (rows[row].empty()) return std::unexpected(fmt::format("copy {} changes no value; give it at least one", r));
    // Each row starts from a new copy of the part, so values set for one row do not carry over
    // into the next.
    Part copy = detached();
    State next = copy.state;
    for (const auto& o : rows[row]) {
      const auto at = next.find(o.feature);
      // Only features before the pattern may be changed, as later ones, and the pattern itself,
      // are not built in the copy.
      if (!at || *at >= index) {
        return std::unexpected(fmt::format("copy {}: {} is not before the pattern", r, feature_label(o.feature)));
      }
      feature::Feature& edited = next.features.edit(*at);
      // A formula bound to the field is removed first, so that the row's value is the one that
      // stands.
      edited.bindings.erase(o.field);
      if (auto refused = edited.kind.set_field(o.field, o.value))
        return std::unexpected(fmt::format("copy {}: {}", r, *refused));
    }
    // The copy builds only the features before the pattern: building the pattern itself would start
    // this same loop again without end.
    next.rollback = index;
    copy.commit(std::move(next));
    RebuildOptions options;
    // The rebuild is given the same stop signal, so cancelling also ends a row that is halfway
    // through.
    options.stop = control.cancel;
    const auto outcome = copy.rebuild_with(options);
    if (std::holds_alternative<RebuildOutcome::Stopped>(outcome.value))
      return std::unexpected(std::string("stopped"));
    for (const std::uint64_t seed : seeds) {
      const auto at = copy.state.find(seed);
      // The last condition guards the read below, as the copy may hold fewer results than it has
      // features.
      if (!at || *at >= index || *at >= copy.results.size())
        return std::unexpected(fmt::format("{} is not before the pattern", feature_label(seed)));
      const FeatureResult& built = copy.results[*at];
      // Asked before the tools are looked at, so that a seed that fails with these values is
      // reported with its own message and the copy's number.
      if (built.error) {
        return std::unexpected(
            fmt::format("copy {}: {} fails with these values: {}", r, feature_label(seed), built.error->message));
      }
      if (!built.tools || built.tools->empty()) return std::unexpected(cannot_pattern(seed));
      append_copies(out, seed, *built.tools, r);
    }
  }
  return out;
}

// Only words the refusal; the callers have already found that the feature has no tools. The
// general reason stays when the id is unknown or its kind is in none of the lists, so a kind that
// is not listed still gets a whole sentence.
std::string Part::cannot_pattern(std::uint64_t id) const {
  std::string_view reason = "changes the part's faces";
  if (const auto at = state.find(id)) {
    const std::string_view key = state.features[*at].kind.info().key;
    const auto among = [&](std::initializer_list<std::string_view> keys) {
      return std::find(keys.begin(), keys.end(), key) != keys.end();
    };
    if (among({"sketch", "sketch3d"})) {
      reason = "is a sketch";
    } else if (among({"plane_through", "helix", "plane_angled", "plane_mid", "plane_tangent", "coordinate_system",
                      "path_plane", "plane_normal", "plane_parallel", "axis", "point", "datum"})) {
      reason = "is reference geometry";
    } else if (among({"chamfer", "vertex_chamfer", "blend.fillet", "blend.chamfer", "full_round", "face_fillet",
                      "variable_fillet"})) {
      reason = "rounds or bevels the part's edges";
    } else if (among({"shell", "shell_multi"})) {
      reason = "hollows the part";
    }
  }
  return fmt::format(
      "{} {} rather than adding or cutting a shape of its own, so a pattern can't repeat it; pick a feature that "
      "adds or cuts material, such as an extrude, a cut or a hole",
      feature_label(id), reason);
}

// Returns the reason a feature cannot be a seed, or nothing when it can. The tests go from no
// usable result, through a failed one, to one without tools, so the message names the first thing
// that stands in the way.
std::optional<std::string> Part::can_pattern(std::uint64_t id) const {
  const auto at = state.find(id);
  // Being in the feature list is not enough: the feature must also have a result and lie among the
  // active ones, so one that is rolled back is refused even if an old result is still there.
  if (!at || *at >= results.size() || *at >= state.active_count())
    return std::string("rebuild first, or roll forward to the feature");
  const FeatureResult& r = results[*at];
  if (r.error) return fmt::format("{} fails, so a pattern can't repeat it: {}", feature_label(id), r.error->message);
  if (!r.tools || r.tools->empty()) return cannot_pattern(id);
  return std::nullopt;
}

// Chooses the builder by the feature's kind. Grid, point, table, curve and fill patterns are each
// reduced to a list of displacements and share translated_seeds, so skipping, tagging and
// cancelling work alike for them.
ArmResult pattern_arm(const Part& part, std::size_t index, const feature::Feature& feature,
                      std::span<const Solid> bodies, const cadkernel::control::Control& control) {
  const auto& kind = feature.kind.value;
  if (const auto* k = std::get_if<PatternKind::Pattern>(&kind))
    return part.pattern(index, bodies, k->seeds, k->pattern, k->skip, control);
  if (const auto* k = std::get_if<PatternKind::GridPattern>(&kind)) {
    const auto offsets = grid_offsets(k->first, k->second);
    if (!offsets) return std::unexpected(offsets.error());
    return part.translated_seeds(index, k->seeds, *offsets, k->skip, control);
  }
  if (const auto* k = std::get_if<PatternKind::PointPattern>(&kind)) {
    const auto sketch = part.sketch(index, k->sketch);
    if (!sketch) return std::unexpected(sketch.error());
    // The sketch's free points, in their stored order, give the copies their places and numbers.
    const auto offsets = offsets_from_first(sketch->result->free_points, sketch->plane);
    if (!offsets)
      return std::unexpected(std::string("put sketch points where the copies go; the first point marks the original"));
    return part.translated_seeds(index, k->seeds, *offsets, k->skip, control);
  }
  if (const auto* k = std::get_if<PatternKind::TablePattern>(&kind)) {
    const auto on = part.plane(index, bodies, k->plane);
    if (!on) return std::unexpected(on.error());
    // The rows include the one that marks the original, so their number is the count of instances
    // as it stands.
    if (auto many = too_many_instances(k->points.size())) return std::unexpected(std::move(*many));
    const auto offsets = offsets_from_first(k->points, *on);
    if (!offsets) {
      return std::unexpected(
          std::string("add rows to the table: the first marks the original, each other row a copy"));
    }
    return part.translated_seeds(index, k->seeds, *offsets, k->skip, control);
  }
  if (const auto* k = std::get_if<PatternKind::CurvePattern>(&kind)) {
    // Asked before the path is looked up, so a bad count is reported ahead of a missing path.
    if (k->count < 2) return std::unexpected(std::string("a curve pattern needs at least 2 instances"));
    const auto path = part.upstream(index, k->path);
    if (!path) return std::unexpected(path.error());
    // Only a curve stored in the earlier result will do here; unlike Part::path, this does not
    // fall back to chaining a sketch's curves.
    if (!(*path)->path) return std::unexpected(part.feature_label(k->path) + " gives no curve to follow");
    const auto offsets = curve_offsets(*(*path)->path, k->count);
    if (!offsets) return std::unexpected(offsets.error());
    return part.translated_seeds(index, k->seeds, *offsets, k->skip, control);
  }
  if (const auto* k = std::get_if<PatternKind::FillPattern>(&kind)) {
    const auto sketch = part.sketch_result(index, k->sketch);
    if (!sketch) return std::unexpected(sketch.error());
    const auto area = region::select(sketch->regions(), k->region);
    if (!area) return std::unexpected(area.error());
    // translated_seeds makes this check too, but the first seed is read before that call.
    if (k->seeds.empty()) return std::unexpected(no_seed());
    const auto seed = part.upstream(index, k->seeds.front());
    if (!seed) return std::unexpected(seed.error());
    if (!(*seed)->tools || (*seed)->tools->empty()) return std::unexpected(part.cannot_pattern(k->seeds.front()));
    const auto& plane = sketch->plane();
    // The centroid of the first seed's first tool stands for the place of the original. Further
    // tools and seeds are moved by the same offsets, whatever their own position.
    const Vec3 c = cadkernel::query::mass_props((*seed)->tools->front().first).centroid;
    // The layout is worked out in the sketch's plane, so the centroid is brought into its
    // coordinates first.
    const auto place = plane.project({c.x, c.y, c.z}).position;
    const auto flat = region::fill_offsets(**area, k->layout, place.x, place.y, k->spacing, k->angle, k->margin);
    if (!flat) return std::unexpected(flat.error());
    const auto frame = bridge::frame_of(plane);
    std::vector<Vec3> offsets;
    offsets.reserve(flat->size());
    // These are displacements, so the plane's origin is left out: (2, 3) becomes twice the x axis
    // plus three times the y axis.
    for (const auto& d : *flat) offsets.push_back(frame.x * d.x + frame.y * d.y);
    return part.translated_seeds(index, k->seeds, offsets, k->skip, control);
  }
  if (const auto* k = std::get_if<PatternKind::VariablePattern>(&kind))
    return part.variable_pattern(index, k->seeds, k->rows, k->skip, control);
  // Reached when the feature's kind matches none of the branches above, so it ends in an error and
  // not in an empty result.
  return std::unexpected(
      fmt::format("{} features cannot be built by this version yet", feature.kind.info().label));
}

}  // namespace ombric_part::part
