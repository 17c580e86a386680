// The sketch feature's evaluation: its plane, its projected and in-context curves brought up to date, its
// formulas evaluated with the part's parameters, then its curves, regions and free points published.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ombric_part/convert.hpp"
#include "ombric_part/interface/units.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/expression.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/profile.hpp"
#include "ombric_sketch/solver.hpp"
#include "ombric_sketch/value.hpp"
#include "part/arms.hpp"

namespace ombric_part::part {

namespace {

// Upper bound on the solver's iterations in one re-evaluation of the sketch; the tolerance below
// goes with it.
constexpr std::size_t SKETCH_ARM_ITERATIONS = 100;
constexpr double SKETCH_ARM_TOLERANCE = 1e-7;
// Shared by the curve export and the region search, so that both judge the same geometry equally
// closely. It is coarser than the solver's tolerance, which leaves room for what the solver lets
// through.
constexpr double SKETCH_ARM_REGION_TOLERANCE = 1e-6;

using ombric_sketch::model::Sketch;

// Joins all failed formulas into one message, for example "sketch dimension d3 = w/0: ...; d5 =
// h+: ...". A dimension without a stored formula shows a question mark in its place.
std::string formula_failures(const Sketch& sketch, const ombric_sketch::expression::ReevaluateError::Failures& failed) {
  std::string out = "sketch dimension ";
  bool first = true;
  for (const auto& [id, why] : failed) {
    if (!first) out += "; ";
    first = false;
    const auto* formula = sketch.expressions.get(id);
    fmt::format_to(std::back_inserter(out), "d{} = {}: {}", id, formula != nullptr ? *formula : "?", why);
  }
  return out;
}

// The conflicting dimensions and the names that could change them: the parameters their formulas read,
// or the dimension itself when it holds a plain number.
std::string unmet_dimensions(const Sketch& sketch, const ombric_sketch::solver::SolveReport& report,
                             const ombric_sketch::expression::ReevaluateError& error) {
  std::vector<std::uint64_t> unmet;
  // The report can also name constraints that are not dimensions, and ids that no longer resolve.
  // Both are dropped here because the message can only advise on dimensions.
  for (const std::uint64_t id : report.conflicting) {
    const auto* c = sketch.constraints.get(id);
    if (c != nullptr && c->is_dimension()) unmet.push_back(id);
  }
  // Without a conflicting dimension there is nothing to suggest changing, so the general error
  // text is used.
  if (unmet.empty()) return "sketch: " + error.text();
  // A set, so a parameter read by several formulas is named once and the names come out sorted. If
  // d4 reads w and d7 holds a plain number, the text lists "d4, d7" and suggests "d7 or w".
  std::set<std::string> names;
  std::string dims;
  for (const std::uint64_t id : unmet) {
    if (!dims.empty()) dims += ", ";
    fmt::format_to(std::back_inserter(dims), "d{}", id);
    const auto* formula = sketch.expressions.get(id);
    const auto read = formula != nullptr ? ombric_sketch::value::names(*formula) : std::vector<std::string>{};
    if (read.empty()) names.insert(fmt::format("d{}", id));
    names.insert(read.begin(), read.end());
  }
  std::string change;
  for (const auto& n : names) {
    if (!change.empty()) change += " or ";
    change += n;
  }
  return fmt::format(
      "sketch does not solve with {}: its other dimensions and relations can't all hold with {}; change {} or the "
      "sketch",
      dims, unmet.size() == 1 ? "it" : "them", change);
}

// Puts all profile problems on one line. The caller also uses it for a single error by wrapping it
// in an array of one, which keeps the wording the same.
std::string joined_problems(std::span<const ombric_sketch::profile::ProfileError> problems) {
  std::string out = "sketch profile: ";
  for (std::size_t i = 0; i < problems.size(); ++i) {
    if (i > 0) out += "; ";
    out += problems[i].display();
  }
  return out;
}

// Points no curve is built on, in id order.
std::vector<ombric_sketch::profile::Vec2> free_points(const Sketch& sketch) {
  std::vector<std::uint64_t> used;
  std::vector<std::uint64_t> scratch;
  for (const auto& [id, entity] : sketch.entities) {
    entity.points_into(scratch);
    used.insert(used.end(), scratch.begin(), scratch.end());
  }
  // The binary search below needs sorted ids. Repeats do no harm: with used ids 1, 2, 2, 3 and
  // points 1 to 4, just point 4 is free.
  std::ranges::sort(used);
  std::vector<ombric_sketch::profile::Vec2> out;
  for (const auto& [id, position] : sketch.points) {
    if (!std::ranges::binary_search(used, id)) out.push_back(position);
  }
  return out;
}

}  // namespace

// The steps depend on their order: linked geometry is refreshed first, then the dimensions are
// evaluated and solved against it, and the curves and regions are read from the solved sketch
// last.
ArmResult sketch_arm(const Part& part, std::size_t index, const feature::Feature& feature,
                     const feature::FeatureKind::Sketch& kind, std::span<const cadkernel::topo::Solid> bodies,
                     const params::Quantities& parameters) {
  auto plane = part.plane(index, bodies, kind.placement);
  if (!plane) return std::unexpected(std::move(plane.error()));
  // All later steps change this copy, so the sketch stored in the feature keeps its own geometry
  // and each evaluation starts from it again. A feature without a sketch is evaluated as an empty
  // one.
  Sketch sketch = kind.sketch ? *kind.sketch : Sketch{};
  Eval out;

  for (const auto& link : kind.links) {
    auto followed = convert::follow(sketch, link, bodies, *plane);
    // Two levels of failure: an outer error stops the feature, while a value inside a successful
    // result is a reason why the link could not be followed. The latter becomes a warning and
    // evaluation goes on.
    if (!followed) return std::unexpected(std::move(followed.error()));
    if (*followed) {
      out.warnings.push_back("projected geometry keeps its last shape: " +
                             part.readable_error(std::move(**followed), feature, bodies, index));
    }
  }

  // In-context links are stored for the whole part, so those of other sketches are skipped. Unlike
  // a projection that can't be followed, a failed refresh here stops the sketch.
  for (const auto& [id, external] : part.state.links) {
    if (external.sketch != feature.id) continue;
    if (auto failed = convert::refresh_in_order(sketch, external.entities, external.curves))
      return std::unexpected(fmt::format("in-context link {}: {}", id, *failed));
  }

  const auto unit = part.state.meta.units;
  // A parameter that is missing and one that has no value both come back as nothing, so a formula
  // reading either of them can't pick up a stale number.
  const ombric_sketch::value::ParameterLookup lookup = [&parameters](std::string_view name) -> std::optional<double> {
    const auto it = parameters.find(name);
    if (it == parameters.end() || !it->second) return std::nullopt;
    return it->second->value;
  };
  // Captures the unit and the lookup by reference, which is fine because it is used just for the
  // call below, while both are still alive.
  const ombric_sketch::value::Evaluator evaluator = [&](std::string_view text,
                                                        ombric_sketch::value::DimensionKind dimension) {
    return interface::Units::sketch_value(unit, text, dimension == ombric_sketch::value::DimensionKind::Angle,
                                          lookup);
  };
  if (auto solved = sketch.reevaluate_with(evaluator, SKETCH_ARM_ITERATIONS, SKETCH_ARM_TOLERANCE); !solved) {
    const auto& error = solved.error();
    // The error is a variant. Formula failures are handled first, and whatever remains is read as
    // a solve report with std::get, which throws on any other alternative. A new kind of error
    // therefore needs its own branch before that line.
    if (const auto* failed = std::get_if<ombric_sketch::expression::ReevaluateError::Failures>(&error.kind))
      return std::unexpected(formula_failures(sketch, *failed));
    return std::unexpected(unmet_dimensions(sketch, std::get<ombric_sketch::solver::SolveReport>(error.kind), error));
  }

  // Curves that can't be exported fail the feature, whereas region trouble is just recorded below.
  // A sketch with an open chain still has to succeed, since ribs and surface extrudes work from
  // its edges alone.
  auto edges = sketch.export_curves(false, SKETCH_ARM_REGION_TOLERANCE);
  if (!edges) return std::unexpected("sketch: " + edges.error().display());
  auto found = sketch.regions(false, SKETCH_ARM_REGION_TOLERANCE);
  if (found) {
    // Regions are published even when some problems were found, so the usable ones stay available
    // beside the recorded text.
    if (!found->problems.empty()) out.profile_problem = joined_problems(found->problems);
    out.regions = std::move(found->regions);
  } else {
    const ombric_sketch::profile::ProfileError problems[] = {std::move(found.error())};
    out.profile_problem = joined_problems(problems);
  }
  out.plane = *plane;
  out.profile_edges = std::move(*edges);
  out.points = free_points(sketch);
  return out;
}

}  // namespace ombric_part::part
