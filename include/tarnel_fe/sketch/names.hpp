// The nouns and reasons sketch mode speaks with: curve names ("the top", "Line 3"), ordinal labels, relation
// names, why a sketch does not solve in words about the design's parameters, and the relation a key means
// for the current picks. Pure reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ombric_sketch/editor/host.hpp"
#include "ombric_sketch/idmap.hpp"
#include "ombric_sketch/model/vec2.hpp"
#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::sketch {

// "{noun} {n}" of every entity of the editor's sketch, by id; splines numbered by their own noun (Spline,
// Conic, Parabola) in id order, other kinds as the sketch numbers them.
ombric_sketch::idmap::IdMap<std::string> ordinals(const ombric_sketch::editor::Editor& editor);

// Names curves of one sketch: the box of its points and its ordinals taken once, for callers naming many.
class CurveNames {
 public:
  explicit CurveNames(const ombric_sketch::editor::Editor& editor);
  // A line along an edge of the box of the sketch's points (within 1e-6 of its larger side) is "the top",
  // "the bottom", "the left side" or "the right side"; any other curve its ordinal, else "{noun} {id}".
  std::string operator()(std::uint64_t entity) const;

 private:
  const ombric_sketch::model::Sketch& sketch_;
  ombric_sketch::idmap::IdMap<std::string> labels_;
  ombric_sketch::model::Vec2 low_;
  ombric_sketch::model::Vec2 high_;
  double tolerance_ = 0.0;
  bool any_point_ = false;
};

// One curve named as `CurveNames` does.
std::string curve_name(const ombric_sketch::editor::Editor& editor, std::uint64_t entity);
// The kind name of a relation or dimension of the editor's sketch; none for an id that is not one.
std::optional<std::string> relation_name(const ombric_sketch::editor::Editor& editor, std::uint64_t constraint);

// "doesn't solve at width = 20 mm, ..." for the design parameters the sketch's dimension formulas name, in
// byte order; "doesn't solve as it is stored" when they name none the design has.
std::string unsolved_reason(const ombric_part::part::Part& part, const ombric_sketch::model::Sketch& sketch);
// "{sketch name} {reason}" for the open 2D sketch of the design in front; none without one.
std::optional<std::string> open_unsolved(const state::AppState& app);

// The relation a key letter means for the editor's picks: "I" Collinear for two lines, Coincident for a
// point and a line or curve; "M" Symmetric for a line and two points.
struct RelationReading {
  std::string label;
  ombric_sketch::editor::host::ConstraintKind relation = ombric_sketch::editor::host::ConstraintKind::Collinear;

  friend bool operator==(const RelationReading&, const RelationReading&) = default;
};
std::optional<RelationReading> relation_reading(const ombric_sketch::editor::Editor& editor, char key);

}  // namespace tarnel_fe::sketch
