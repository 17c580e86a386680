// The preview of a feature being edited: the feature its form would make, and the job of the "preview"
// worker that builds it on a detached copy of the part and answers what it adds, takes away or moves, or
// why it cannot be built.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/math.hpp"
#include "ombric_core/form.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/parts.hpp"

namespace ombric_core::preview {

// What the worker owns while it runs: a detached copy of the part, the feature (new, or an edited copy
// carrying the edited feature's id) and where the scenes are placed.
struct Job {
  ombric_part::part::Part part;
  ombric_part::feature::Feature feature;
  cadkernel::math::Vec3 at;
};

// What the feature would do. `exact` is false when the part could only show its tool bodies.
struct Change {
  scene::Scene added;    // the volumes it adds, or the moved bodies at their new place
  scene::Scene removed;  // the volumes it takes away, or the moved bodies at their old place
  std::optional<cadkernel::math::Frame> plane;
  std::optional<cadkernel::math::Frame> axis;
  ombric_part::parts::Targets targets;
  std::optional<cadkernel::geom::nurbs::curve::NurbsCurve> path;
  std::string_view kind_key;  // the kind's schema key; empty for a sketch
  std::size_t made = 0;       // bodies the result lists as made by the feature
  bool exact = true;
};

// Why the feature cannot be shown: the sentence (with the hint on a second line) and the faces it names.
struct Failure {
  std::optional<std::string_view> code;
  std::string message;
  std::vector<ombric_part::feature::FaceRef> refs;
  friend bool operator==(const Failure&, const Failure&) = default;
};

struct Preview {
  std::uint64_t id = 0;
  std::variant<std::shared_ptr<const Change>, Failure> value;
};

// The feature the form would make, built by applying the form to a detached copy; the form's prompt while
// it still asks for a pick, else the form's refusal.
std::expected<ombric_part::feature::Feature, std::string> feature(const form::Form& form,
                                                                  const ombric_part::part::Part& part,
                                                                  const form::HoleSketches& holes = {});

// The "preview" worker's job: nothing when the stop flag rises, before the start or in the middle.
std::optional<Preview> run(std::uint64_t id, Job job, std::atomic<bool>& stop);

// The steps of `run`. The result with its changed bodies completed, when it lists no tools, made or changed
// bodies: the bodies under keys the previous result lists that differ from their body there.
ombric_part::part::FeatureResult with_changes(const ombric_part::part::Part& part,
                                              ombric_part::part::FeatureResult result);
// For a move-body or body-pattern result without tools: (its made and changed bodies, the changed bodies
// as they stood before); none when nothing moved.
std::optional<std::pair<std::vector<cadkernel::topo::Solid>, std::vector<cadkernel::topo::Solid>>> moved_whole(
    const ombric_part::part::Part& part, const ombric_part::feature::FeatureKind& kind,
    const ombric_part::part::FeatureResult& result);
// The existing bodies the result's tools join and cut, and whether one makes a new body.
ombric_part::parts::Targets targets(const ombric_part::part::Part& part, const ombric_part::part::FeatureResult& result);

}  // namespace ombric_core::preview
