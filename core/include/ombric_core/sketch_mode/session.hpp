// A 2D sketch edited in place in the 3D view of its design: the editor with the working copy, where the
// sketch lies, the links it made to the model, the snap geometry around it and the parameter values it
// follows. The session never writes the part; the sketch mode joins its sketch, placement, links and
// parameter edits into the part when it finishes, and drops it on cancel.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_part/feature/placement.hpp"
#include "ombric_part/feature/values.hpp"
#include "ombric_part/params.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/plane.hpp"
#include "ombric_sketch/profile.hpp"

namespace ombric_part::part {
struct Part;
}
namespace ombric_core::camera {
struct Camera;
}
namespace ombric_core::scene {
struct Scene;
}
namespace cadkernel::topo {
struct Solid;
}

namespace ombric_core::sketch_mode {

using PlanePoint = ombric_sketch::model::Vec2;

// A curve of another shown sketch carried into this sketch's plane.
struct OtherCurve {
  ombric_sketch::profile::Curve2 curve;
  std::uint64_t sketch = 0;  // the sketch feature it comes from
  std::uint64_t entity = 0;  // its entity there
  bool in_plane = false;     // it lies in this sketch's plane

  friend bool operator==(const OtherCurve&, const OtherCurve&) = default;
};

// (umin, vmin, umax, vmax) of the plane seen in a view.
struct PlaneBounds {
  double umin = 0.0;
  double vmin = 0.0;
  double umax = 0.0;
  double vmax = 0.0;

  friend bool operator==(const PlaneBounds&, const PlaneBounds&) = default;
};

// A sphere around the sketch for framing the view.
struct SketchFrame {
  ombric_sketch::plane::Vec3 centre;
  double radius = 0.0;

  friend bool operator==(const SketchFrame&, const SketchFrame&) = default;
};

// The text waiting to be placed while the Text tool is armed: what it says, its height in the design's
// unit, and how often the text card was told to start over.
struct PendingText {
  std::string content;
  double height = 5.0;
  std::uint32_t counter = 0;

  friend bool operator==(const PendingText&, const PendingText&) = default;
};

// Low byte of a canvas pointer kind: 0 or 1 a press, 2 a move, 3 or more a release. A press's low three
// bytes are the editor's three modifier bytes.
inline constexpr std::uint32_t POINTER_MOVE = 2;
inline constexpr std::uint32_t POINTER_RELEASE = 3;

// Solve limits of every edit the session makes.
inline constexpr std::size_t SESSION_ITERATIONS = 100;
inline constexpr double SESSION_TOLERANCE = 1e-7;

struct SketchSession {
  std::optional<std::uint64_t> feature;  // none for a new sketch
  ombric_sketch::editor::Editor editor;  // its sketch is the working copy
  ombric_part::feature::Placement placement;
  ombric_sketch::plane::SketchPlane plane;
  // Links to model geometry made in this session.
  std::vector<ombric_part::feature::Link> links;
  // Per host snap curve of the editor, in order: the model edge it came from.
  std::vector<std::optional<ombric_part::feature::EdgeRef>> host_sources;
  std::vector<OtherCurve> others;
  // Where curves of other shown sketches pass through this plane.
  std::vector<PlanePoint> crossings;
  // Parameter edits made in the session: name to expression text.
  ombric_part::params::Params params;
  // The merged parameter expressions at the last follow.
  std::optional<ombric_part::params::Params> followed;
  // Why the last follow failed; none after a success.
  std::optional<std::string> follow_note;
  // The editor's change counter at the last follow.
  std::uint64_t followed_revision = 0;
  // The dimension whose reopened value was last typed into its entry.
  std::optional<std::uint64_t> reopened;
  // Plane point of the press that opened a dimension entry.
  std::optional<PlanePoint> entry_point;
  // A length step in the design's unit.
  double step = 5.0;
  // The editor's change counter when the session opened.
  std::uint64_t opened_revision = 0;
  // The plane seen in the view, stored by the canvas each frame; none until it has drawn.
  std::optional<PlaneBounds> visible;
  // Opens empty, 5 mm high in the design's unit (rounded: 0.5 cm, 0.005 m, 0.2 in).
  PendingText pending_text;
  // The clicks placed so far by the front end's curve tools (Conic, Parabola, Midpoint line), and the rho
  // the next conic gets.
  std::vector<PlanePoint> curve_clicks;
  double conic_rho = 0.5;

  // Opening: on a stored 2D sketch feature, on a new placement with an empty sketch, and the step both
  // share.
  static std::expected<SketchSession, std::string> begin(const ombric_part::part::Part& part, std::uint64_t id);
  static std::expected<SketchSession, std::string> start(const ombric_part::part::Part& part,
                                                         const ombric_part::feature::Placement& placement);
  static std::expected<SketchSession, std::string> open(const ombric_part::part::Part& part,
                                                        std::optional<std::uint64_t> feature,
                                                        ombric_part::feature::Placement placement,
                                                        const ombric_sketch::plane::SketchPlane& plane,
                                                        ombric_sketch::model::Sketch sketch);

  // The design's parameter expressions with the session's own laid over them.
  ombric_part::params::Params merged(const ombric_part::part::Part& part) const;
  // Up to date with the design's parameters (and, after a failed follow, with the editor's edits).
  bool follows(const ombric_part::part::Part& part) const;
  // The links that still hold a linked entity of the working sketch.
  std::vector<ombric_part::feature::Link> live_links() const;

  // Screen positions and the plane. The plane point under a screen position; the screen position of a
  // plane point; the editor position of a plane point (setting the editor's scale at its depth); the
  // editor's scale at the plane's origin.
  std::optional<PlanePoint> hit(const camera::Camera& camera, double x, double y) const;
  std::pair<double, double> to_screen(const camera::Camera& camera, double u, double v) const;
  std::optional<PlanePoint> editor_position(const camera::Camera& camera, double u, double v);
  void follow_camera(const camera::Camera& camera);
  // The plane seen in a view of that size; none when a corner misses the plane.
  std::optional<PlaneBounds> visible_bounds(const camera::Camera& camera, double width, double height) const;
  std::optional<SketchFrame> bounds() const;

  // Pointer input to the editor.
  void pointer(const camera::Camera& camera, std::uint32_t kind, double x, double y);
  void dwell(const camera::Camera& camera, double x, double y);
  std::vector<ombric_sketch::editor::Selection> candidates_at(const camera::Camera& camera, double x, double y);
  bool near_label(const camera::Camera& camera, double x, double y);
  // The entity's curve as screen points; empty for points, text and unknown ids.
  std::vector<std::pair<double, double>> entity_on_screen(const camera::Camera& camera, std::uint64_t entity) const;

  // Typed dimensions: the typed value into the dimension being edited; the entry's current value typed
  // once into a freshly reopened entry (called every frame).
  std::expected<void, std::string> apply_dimension(std::string_view text);
  void keep_reopened_value();

  // Snap geometry: model edges lying in the plane (converted from the bodies when given, else as
  // polyline segments with their ends) replace the editor's host snaps; the other shown sketches' curves
  // in this plane and the points where theirs pass through it are appended after.
  void snaps_from(const scene::Scene& scene, std::span<const cadkernel::topo::Solid> bodies);
  void snap_to_sketches(const ombric_part::part::Part& part, std::span<const std::uint64_t> sketches);

  // Model links: a model face or edge projected in as linked curves (construction ones when asked); a
  // curve of another shown sketch copied in as fixed construction geometry; placed points tied to the
  // model geometry they landed on, with a sentence per tie. Each edit is one transaction: on a refusal
  // the sketch, the editor's history and `links` stay as they were.
  std::expected<std::vector<std::uint64_t>, std::string> project_as(const ombric_part::part::Part& part,
                                                                    const ombric_part::feature::LinkSource& source,
                                                                    bool construction);
  std::expected<std::vector<std::uint64_t>, std::string> project(const ombric_part::part::Part& part,
                                                                 const ombric_part::feature::LinkSource& source);
  std::expected<std::uint64_t, std::string> copy_other(std::size_t index);
  std::vector<std::string> hold_landings();

  // Parameters: bringing the working sketch up to date with the design's parameters (the reason when it
  // cannot); setting (or removing, with none) a parameter edit of the session and following it.
  std::optional<std::string> follow_params(const ombric_part::part::Part& part);
  std::expected<void, std::string> set_param(const ombric_part::part::Part& part, const std::string& name,
                                             std::optional<std::string> text);
};

// Points of a curve for drawing: a line's ends, an arc in steps of at most 2π/64, a spline in 64 steps.
std::vector<PlanePoint> sample_curve(const ombric_sketch::profile::Curve2& curve);
// The glyph outlines of a text entity as polylines in sketch coordinates; empty for any other id.
std::vector<std::vector<PlanePoint>> text_outlines(const ombric_sketch::model::Sketch& sketch, std::uint64_t entity);
// The typed text read by the editor's value reader as the dimension's value; the reader's sentence, or
// the refusal of a value the dimension cannot take.
std::expected<double, std::string> check_dimension(const ombric_sketch::editor::Editor& editor,
                                                   const ombric_sketch::model::Constraint& constraint,
                                                   std::string_view text);

// The curves added as linked entities, marked construction when asked; their ids.
std::expected<std::vector<std::uint64_t>, std::string> add_linked(ombric_sketch::model::Sketch& sketch,
                                                                  const std::vector<ombric_sketch::profile::Curve2>& curves,
                                                                  bool construction);
// Two curves within 0.001 of each other: full circles by centre and radius, others by their start, middle
// and end points, either way round.
bool same_curve(const ombric_sketch::profile::Curve2& a, const ombric_sketch::profile::Curve2& b);

// The design's parameters that evaluate, by name, in its length unit.
std::map<std::string, double, std::less<>> param_values(const ombric_part::part::Part& part);
// A copy of the stored sketch with every dimension formula evaluated against the design's parameters; not
// solved.
ombric_sketch::model::Sketch as_rebuilt(const ombric_part::part::Part& part, const ombric_sketch::model::Sketch& sketch);

}  // namespace ombric_core::sketch_mode
