// The part design document: the current State, the built result of each feature, undo and redo of whole
// States, the shared memo store and the report of the last rebuild. Every edit ends in `commit` with a
// complete new State; the document never rebuilds by itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "ombric_part/derived.hpp"
#include "ombric_part/label.hpp"
#include "ombric_part/params.hpp"
#include "ombric_part/part/bindings.hpp"
#include "ombric_part/part/inputs.hpp"
#include "ombric_part/part/naming.hpp"
#include "ombric_part/part/pattern.hpp"
#include "ombric_part/part/rebuild.hpp"
#include "ombric_part/part/report.hpp"
#include "ombric_part/part/result.hpp"
#include "ombric_part/part/state.hpp"
#include "ombric_part/part/sweep.hpp"
#include "ombric_part/refs.hpp"
#include "ombric_part/review.hpp"

namespace ombric_sketch::model {
struct Sketch;
}
namespace ombric_sketch::sketch3d::model {
struct Sketch3;
}

namespace cadkernel::control {
struct Control;
}

namespace ombric_part::link3 {
struct Solved3;
}
namespace ombric_part::edit_refs {
struct PickState;
struct PickStatus;
}  // namespace ombric_part::edit_refs
namespace ombric_part::receipts {
struct RepairItem;
}
namespace ombric_part::diff {
struct PartDiff;
}
namespace ombric_part::display {
struct DisplayMesh;
struct Shown;
}  // namespace ombric_part::display
namespace ombric_part::query {
struct EdgeInfo;
}
namespace ombric_part::measure {
struct MeasurePick;
struct Measurement;
}  // namespace ombric_part::measure
namespace cadkernel {
class Error;
}
// Part analyses.
namespace ombric_part::draft_analysis {
struct FaceDraft;
}
namespace ombric_part::print_check {
struct PrintOptions;
struct PrintIssue;
}  // namespace ombric_part::print_check
namespace ombric_part::measure {
struct Interference;
}
namespace ombric_part::change {
struct ChangeVolumes;
}
namespace ombric_part::hole_place {
struct HolePosition;
}
namespace ombric_part::import {
struct StepRead;
}

namespace ombric_part::part {

struct MemoStore;
struct Eval;

using Done = std::expected<void, std::string>;
// Solids brought in from another program, in millimetres, each with the name the file gives it.
using NamedBodies = std::vector<std::pair<cadkernel::topo::Solid, std::optional<std::string>>>;

// One undo or redo entry; the two labels are carried, never set here.
struct Step {
  State state;
  std::optional<std::string> label;
  std::optional<std::string> detail;

  friend bool operator==(const Step&, const Step&) = default;
};

// The unit of a numeric slot against the dimension of an expression: nothing when they agree or the
// expression is a free number, else "this needs …, but the expression gives …; check its units".
std::optional<std::string> fits(feature::Unit unit, std::optional<params::Dim> dim);

struct Part {
  State state;
  std::vector<FeatureResult> results;  // element i belongs to feature i; may be shorter
  std::vector<Step> undo;              // oldest first
  std::vector<Step> redo;              // most recently undone last
  std::shared_ptr<MemoStore> memos;    // shared with every detached copy
  RebuildReport report;
  std::uint64_t next_id = 1;      // the id of the next added feature; only grows
  std::size_t first_changed = 0;  // first feature whose stored result may be stale
  std::uint64_t revision = 0;     // effective commits, undos and redos
  std::uint64_t evaluated = 0;    // features evaluated by rebuilds of this object

  // Made, copied and destroyed in the library: every includer would emit them again.
  Part() noexcept;
  Part(const Part&);
  Part(Part&&) noexcept;
  Part& operator=(const Part&);
  Part& operator=(Part&&) noexcept;
  ~Part();

  // An empty part in millimetres with a fresh id.
  static Part new_();
  // Nothing built, no history, a new memo store.
  static Part from_state(State state, std::uint64_t next_id);
  // A copy with the results and memo store, no history, a fresh part id and the source's id as origin.
  Part duplicate() const;

  // Makes the State current: kinds in canonical form, generated names settled; an equal State is
  // dropped, else one undo step, redo cleared, `first_changed` lowered.
  void commit(State next);
  // Undo (false) or redo (true) one step; false when there is none.
  bool step(bool redo_flag);

  // Runs the body, which may edit the part any number of times, as one undo step; a failing or throwing
  // body leaves State, `next_id`, `redo`, `revision` and the undo length as they were.
  template <class F>
  std::invoke_result_t<F&, Part&> transaction(F&& body) {
    Snapshot snapshot = take_snapshot();
    try {
      auto out = body(*this);
      if (out) {
        keep(std::move(snapshot));
      } else {
        roll_back(std::move(snapshot));
      }
      return out;
    } catch (...) {
      roll_back(std::move(snapshot));
      throw;
    }
  }
  // The edit on a copy of the State, committed when the copy's metadata passes its check.
  template <class F>
  Done transact(F&& edit) {
    State next = state;
    edit(next);
    return commit_checked(std::move(next));
  }
  // The edit on the feature with the id in a copy of the State, committed; an edit that changes the id is
  // refused and nothing changes.
  template <class F>
  Done modify(std::uint64_t id, F&& edit) {
    auto at = index(id);
    if (!at) return std::unexpected(std::move(at.error()));
    State next = state;
    feature::Feature& edited = next.features.edit(*at);
    edit(edited);
    if (edited.id != id) return std::unexpected(kept_id(id));
    commit(std::move(next));
    return {};
  }

  // Turns one feature into its result: (part, index, feature, parameter quantities, context).
  using Evaluate = std::function<FeatureResult(const Part&, std::size_t, const feature::Feature&,
                                               const params::Quantities&, const cadkernel::control::Control&)>;
  using Cut = std::function<std::expected<cadkernel::topo::Solid, std::string>()>;

  // Builds the features from the first stale result up to the active count; stops between features when
  // the stop flag rises, keeping the results before.
  RebuildOutcome rebuild_with(const RebuildOptions& options, const Evaluate& evaluate);
  // The same with the part's own evaluation.
  RebuildOutcome rebuild_with(const RebuildOptions& options);
  // A rebuild with no options; the results of the features up to the active count.
  const std::vector<FeatureResult>& rebuild();
  // One feature's result against the results before `index`; a failure is a result too.
  FeatureResult evaluate(std::size_t index, const feature::Feature& feature, const params::Quantities& params,
                         const cadkernel::control::Control& context) const;
  // The failure of the feature at `index` in plain words: the largest blend that fits, a sentence for a
  // kernel failure with the original kept as detail, ids replaced by names, and the dependents.
  FeatureError plain_failure(std::size_t index, const feature::Feature& feature, const params::Quantities& params,
                             FeatureError error, const cadkernel::control::Control& context) const;
  // A warning for a sweep whose path misses its profile.
  std::optional<std::string> sweep_off_path(std::size_t index, const feature::Feature& feature) const;
  // The feature evaluated at `index` on the built results, remembered in the memo store when it is free;
  // nothing when the stop flag rose, "rebuild before previewing" when the part is not built that far.
  std::expected<std::optional<FeatureResult>, std::string> preview_at(std::size_t index,
                                                                      const feature::Feature& feature,
                                                                      const cadkernel::control::Control& context) const;
  // (body, face) of every face of the current bodies the feature made, in body and face order.
  std::vector<std::pair<std::size_t, std::size_t>> feature_faces(std::uint64_t id) const;
  // The regions of a built sketch meshed for picking.
  std::expected<std::vector<region::RegionMesh>, std::string> region_meshes(std::uint64_t id, double tolerance) const;
  // A copy for a worker: State and results (sharing bodies), same memo store, no history, empty report.
  Part detached() const;
  // Takes the worker's results for the features both States agree on; true when fully built now.
  bool adopt(Part worker);
  // "Rebuilt N features" with the newly failed, working again and re-found features named.
  std::string rebuild_summary() const;
  // The result of the feature with the id when it is built before the position and built well.
  std::expected<const FeatureResult*, FeatureError> upstream_detail(std::size_t position, std::uint64_t id) const;
  // The cut under the key from the memo store, else computed and remembered; a busy store is passed by.
  std::expected<cadkernel::topo::Solid, std::string> memoised(std::uint64_t key, const Cut& cut) const;

  // Feature list editing; each change is one commit.
  std::uint64_t add(std::string name, feature::FeatureKind kind);
  // Bindings are (slot name, expression text); each is checked before anything changes.
  std::expected<std::uint64_t, std::string> add_bound(std::string name, feature::FeatureKind kind,
                                                      const std::vector<std::pair<std::string, std::string>>& bindings);
  std::uint64_t add_sketch(std::string name, ombric_sketch::model::Sketch sketch, feature::Placement placement);
  Done remove(std::uint64_t id);
  // The target counts positions in the list without the feature.
  Done move_feature(std::uint64_t id, std::size_t target);
  Done can_move(std::uint64_t id, std::size_t target) const;
  // At or past the end (or none) clears the bar; stored results past the active count are dropped.
  void set_rollback(std::optional<std::size_t> at);
  Done set_suppressed(std::uint64_t id, bool flag);
  std::expected<std::size_t, std::string> index(std::uint64_t id) const;
  // Ids the feature refers to that are in the part, in feature order.
  std::vector<std::uint64_t> parents(std::uint64_t id) const;
  // Features referring to the id, in feature order.
  std::vector<std::uint64_t> children(std::uint64_t id) const;
  // Direct and indirect dependents, in feature order.
  std::vector<std::uint64_t> dependents(std::uint64_t id) const;
  // 2D sketches nothing refers to.
  std::vector<std::uint64_t> unconsumed_sketches() const;

  // The feature's name, else its kind's label; "deleted …" or "a deleted feature" for a removed id.
  std::string feature_label(std::uint64_t id) const;
  // The feature's name, else its kind's label numbered by occurrence of the kind.
  std::string row_name(std::uint64_t id) const;

  // The effective parameters evaluated in the part's unit.
  params::Quantities param_quantities() const;

  // One feature's outcome against the bodies before it (index: its position in the feature list), or one
  // sentence; kinds whose builders are not in this library yet say so by the kind's title.
  std::expected<Eval, std::string> compute(std::size_t index, const feature::Feature& feature,
                                           std::span<const cadkernel::topo::Solid> bodies,
                                           const params::Quantities& parameters,
                                           const cadkernel::control::Control& control) const;

  // The tool solid of an extrusion with full end conditions (an `ExtrudeEnds` or `ThinExtrude` kind) of the
  // feature at `index`, before any thin wall; or the sentence it fails with.
  std::expected<cadkernel::topo::Solid, std::string> extrude_ends(std::size_t index, const feature::FeatureKind& kind,
                                                                  std::span<const cadkernel::topo::Solid> bodies,
                                                                  const cadkernel::control::Control& control) const;

  // Names of the faces the results stamped, rebuilt on every call.
  static NameMap tag_names(std::span<const FeatureResult> results);
  // Names of elements of the current model (the last result's bodies); none when they cannot be named.
  std::optional<feature::FaceRef> face_ref(std::size_t body, std::size_t face) const;
  std::optional<feature::EdgeRef> edge_ref(std::size_t body, std::size_t edge) const;
  std::optional<feature::VertexRef> vertex_ref(std::size_t body, std::size_t vertex) const;
  // The same on the bodies as they stood just before the feature.
  std::optional<feature::FaceRef> face_ref_before(std::uint64_t id, std::size_t body, std::size_t face) const;
  std::optional<feature::EdgeRef> edge_ref_before(std::uint64_t id, std::size_t body, std::size_t edge) const;

  // References found again in the current model; with nothing built they are lost.
  std::expected<refs::Found, std::string> resolve(const feature::FaceRef& ref) const;
  std::expected<refs::Found, std::string> resolve_edge(const feature::EdgeRef& ref) const;
  std::expected<refs::Found, std::string> resolve_vertex(const feature::VertexRef& ref) const;
  // The bodies just before the feature: empty for the first; "rebuild first, or roll forward to the
  // feature" when they are not built.
  std::expected<Bodies, std::string> bodies_before(std::uint64_t id) const;

  // Feature inputs, read against the part just before the feature at `index`; each answers its value or the
  // sentence the feature fails with. The stored result of an earlier feature; why it is missing otherwise.
  std::expected<const FeatureResult*, std::string> upstream(std::size_t index, std::uint64_t id) const;
  // An earlier 2D sketch feature's plane and result; "feature #N is not a sketch" for any other feature.
  std::expected<SketchInput, std::string> sketch(std::size_t index, std::uint64_t id) const;
  // The sketch's stored regions followed by the ones rebound for the feature at `index`; the sketch's
  // recorded problem when it has no regions.
  std::expected<SketchRegions, std::string> sketch_result(std::size_t index, std::uint64_t id) const;
  std::expected<ombric_sketch::plane::SketchPlane, std::string> plane(std::size_t index,
                                                                      std::span<const cadkernel::topo::Solid> bodies,
                                                                      const feature::Placement& placement) const;
  // The placement's plane moved to pass through the vertex.
  std::expected<ombric_sketch::plane::SketchPlane, std::string> plane_through(
      std::size_t index, std::span<const cadkernel::topo::Solid> bodies, const feature::Placement& placement,
      const feature::VertexRef& vertex) const;
  // The axis as a frame (origin and Z); earlier features are those with stored results.
  std::expected<cadkernel::math::Frame, std::string> axis_frame(std::span<const cadkernel::topo::Solid> bodies,
                                                                const feature::AxisRef& axis) const;
  std::expected<MotionResult, std::string> motion(std::size_t index, std::span<const cadkernel::topo::Solid> bodies,
                                                  const feature::Motion& motion) const;
  // Indices of the bodies before the feature whose keys the scope names (all for an empty scope).
  static std::expected<std::vector<std::size_t>, std::string> scoped_bodies(std::span<const FeatureResult> results,
                                                                            std::size_t index,
                                                                            std::span<const feature::BodyKey> scope,
                                                                            std::size_t body_count);
  // The edges rounded (chamfer false) or bevelled by size, one kernel call per body holding picked edges, each
  // body kept at its position with its new faces stamped by the feature. A kernel text naming raw elements
  // becomes "the fillet (2) is too big for the faces beside these edges; try a smaller size" and the text.
  static std::expected<Eval, std::string> blend(std::uint64_t feature, std::span<const cadkernel::topo::Solid> bodies,
                                                bool chamfer, std::span<const feature::EdgeRef> edges, double size);
  // A wall `thickness` thick from the sketch's open chain out to the part (tried on the flipped side first when
  // `flip`), its broad faces tilted by `draft` (0 to 44°), as one tool that adds.
  std::expected<Eval, std::string> rib(std::size_t index, double thickness, double draft,
                                       std::span<const cadkernel::topo::Solid> bodies, std::uint64_t sketch,
                                       bool flip, const cadkernel::control::Control& control) const;
  // An edge flange or hem on a straight edge of the sheet (or of an earlier flange's free end): a bend of the
  // sheet's radius (or `own_radius` when `use_own_radius`) and a plate of `length`, inset from both ends, with
  // reliefs when asked; the flanged body replaces the edge's body and the result carries its flange record. A
  // raised stop flag ends it with "stopped".
  std::expected<Eval, std::string> flange(std::size_t position, std::uint64_t feature_id,
                                          std::span<const cadkernel::topo::Solid> bodies, const feature::EdgeRef& edge,
                                          double own_radius, double angle, double length, double inset,
                                          bool use_own_radius, feature::FlangeMeasure measure, bool relief,
                                          const cadkernel::control::Control& control) const;
  // The last body folded along the sketch's one line: one bend, or for a jog two opposite bends `offset`
  // apart; the result carries its bend or jog record. A raised stop flag ends it with "stopped".
  struct BendFields {
    double angle = 0.0;
    double offset = 0.0;
    bool up = false;
    bool flip = false;
    bool jog = false;
  };
  std::expected<Eval, std::string> bend_sheet(std::size_t position, std::uint64_t feature_id,
                                              std::span<const cadkernel::topo::Solid> bodies, std::uint64_t sketch_id,
                                              const BendFields& fields,
                                              const cadkernel::control::Control& control) const;
  // The sketch's regions rolled onto the picked cylindrical face: embossed or debossed by `depth` into the face's
  // body, or scribed as one wire body each.
  std::expected<Eval, std::string> wrap(std::size_t index, std::uint64_t feature_id, double depth,
                                        std::span<const cadkernel::topo::Solid> bodies, std::uint64_t sketch,
                                        std::span<const region::RegionKey> regions, const feature::FaceRef& face,
                                        feature::WrapKind mode) const;
  // The path a feature follows: an earlier result's stored path curve, turned to start at its end nearer
  // `near`, or the sketch's curves chained from the end nearest `near`.
  std::expected<cadkernel::geom::nurbs::curve::NurbsCurve, std::string> path(std::size_t index, std::uint64_t id,
                                                                               const cadkernel::math::Vec3& near) const;
  // A copy of the 3D sketch with its links followed in the bodies and solved, with the links' warnings; "the 3D
  // sketch does not solve; …" when the solve fails.
  std::expected<link3::Solved3, std::string> solved_sketch3d(const ombric_sketch::sketch3d::model::Sketch3& sketch,
                                                             std::span<const feature::Link3> links,
                                                             std::span<const cadkernel::topo::Solid> bodies) const;
  // The sketch's curves as one tagged kernel chain in path order.
  std::expected<cadkernel::profile::Chain, std::string> chain(std::size_t index, std::uint64_t id) const;
  // A stored path curve as it runs, else the sketch's path from the start of its first curve.
  std::expected<cadkernel::geom::nurbs::curve::NurbsCurve, std::string> path_curve(std::size_t index,
                                                                                     std::uint64_t id) const;
  // The sweep's profile region, its sketch plane and the paths from it, checked for folds and met with the
  // profile's plane: one path from an end, two when the profile sits part way along.
  std::expected<SweepSetup, std::string> sweep_setup(std::size_t index, std::uint64_t sketch,
                                                     const region::RegionKey& key, std::uint64_t path_id) const;
  // The region swept along its path (both ways and united when it sits part way along), holes swept and
  // taken out; the room checks run first.
  std::expected<cadkernel::topo::Solid, std::string> sweep(std::size_t index, std::uint64_t sketch,
                                                           const region::RegionKey& key,
                                                           std::uint64_t path_id) const;
  // The region, its plane and the path from the end nearer the profile, unchecked, for the axis sweep.
  std::expected<SweepParts, std::string> sweep_parts(std::size_t index, std::uint64_t sketch,
                                                     const region::RegionKey& key, std::uint64_t path_id) const;
  // Every curve of the sketch swept along the path into one sheet.
  std::expected<cadkernel::topo::Solid, std::string> surface_sweep(std::size_t index, std::uint64_t sketch,
                                                                   std::uint64_t path_id) const;
  // The loft's sections as profiles, their outer wires started at matching points and cut to equal edge counts.
  std::expected<std::vector<cadkernel::profile::Profile>, std::string> loft_profiles(
      std::size_t index, std::span<const feature::Section> sections) const;
  // Copies of the seed features laid out by the pattern, skipping the listed copy numbers.
  std::expected<Eval, std::string> pattern(std::size_t index, std::span<const cadkernel::topo::Solid> bodies,
                                           std::span<const std::uint64_t> seeds, const feature::Pattern& pattern,
                                           std::span<const std::uint64_t> skip,
                                           const cadkernel::control::Control& control) const;
  // Feature patterns. The seeds' stored tools before `index`, each copied by the copier and renamed per
  // copy number, with their modes; `skip` leaves copy numbers out. A raised stop flag reads "stopped".
  std::expected<Eval, std::string> copy_seeds(std::size_t index, std::span<const std::uint64_t> seeds,
                                              const Copier& copier,
                                              std::span<const std::uint64_t> skip,
                                              const cadkernel::control::Control& control) const;
  // The same with copy k moved by displacement k (from 1); no displacements make no copies.
  std::expected<Eval, std::string> translated_seeds(std::size_t index, std::span<const std::uint64_t> seeds,
                                                    std::span<const cadkernel::math::Vec3> displacements,
                                                    std::span<const std::uint64_t> skip,
                                                    const cadkernel::control::Control& control) const;
  // The copies a linear, circular or mirror pattern makes of one solid; or why the pattern is refused.
  std::expected<Copier, std::string> copier(std::size_t index, std::span<const cadkernel::topo::Solid> bodies, const feature::Pattern& pattern) const;
  // Each row rebuilds the seeds on a detached copy of the part built up to the pattern, with the row's values.
  std::expected<Eval, std::string> variable_pattern(std::size_t index, std::span<const std::uint64_t> seeds,
                                                    std::span<const std::vector<feature::Override>> rows,
                                                    std::span<const std::uint64_t> skip,
                                                    const cadkernel::control::Control& control) const;
  // Copies of the picked whole bodies, each a new body appended after all bodies, with `copy_pairs`.
  std::expected<Eval, std::string> body_pattern(std::size_t index, std::uint64_t feature_id,
                                                std::span<const cadkernel::topo::Solid> bodies,
                                                std::span<const feature::FaceRef> picks,
                                                const feature::Pattern& pattern, std::span<const std::uint64_t> skip,
                                                const cadkernel::control::Control& control) const;
  // The spacing a linear pattern of the seeds proposes along the direction (their material's extent plus a
  // fifth, from the last rebuild), or why there is none.
  std::expected<double, std::string> pattern_spacing_or_why(std::span<const std::uint64_t> seeds,
                                                            cadkernel::math::Vec3 direction) const;
  std::optional<double> pattern_spacing(std::span<const std::uint64_t> seeds, cadkernel::math::Vec3 direction) const;
  // Nothing when the feature's stored result can seed a pattern, else the sentence refusing it.
  std::optional<std::string> can_pattern(std::uint64_t id) const;
  // The refusal for a seed that makes no tool bodies, by the feature's kind.
  std::string cannot_pattern(std::uint64_t id) const;
  // For a body copied by a Move/Copy Body feature (its key: the feature's id and the body's index): the source
  // body it still has the shape of, and whether it is a mirror image of opposite hand; none otherwise.
  std::optional<std::pair<feature::BodyKey, bool>> twin_of(std::uint64_t feature_id, std::uint32_t body) const;

  // Regions of the sketch that take the place of keys the feature at `index` uses and no current region
  // carries, under those keys; empty when nothing needs it or nothing clearly fits.
  std::vector<region::Region> rebound_regions(std::size_t index, std::uint64_t sketch) const;
  // The frame of a connector in the bodies, or why it cannot be found.
  std::expected<cadkernel::math::Frame, std::string> resolve_connector(std::span<const cadkernel::topo::Solid> bodies,
                                                                       const interface::Connector& connector) const;

  // Connectors and application records, each edit one commit. A connector is stored under a one-word name,
  // replacing one of that name, and resolved only when asked for, against the last built bodies.
  Done set_connector(std::string_view name, interface::Connector connector);
  std::expected<cadkernel::math::Frame, std::string> connector(std::string_view name) const;
  // Stores or replaces the record; no value removes it.
  Done set_app_record(std::string_view name, std::optional<std::string_view> value);

  // Part records of the bodies of the last rebuild. Each setter refuses a key of no body built last, and
  // commits the changed record as one undo step; a record back at the default is removed.
  // A blank name clears it; a name is one line and not another part's, whatever the case.
  Done set_part_name(feature::BodyKey key, std::optional<std::string_view> name);
  Done set_part_make(feature::BodyKey key, std::optional<parts::Make> make);
  // The name is one line and the density a finite number.
  Done set_part_material(feature::BodyKey key, std::optional<parts::Material> material);
  Done set_print_orientation(feature::BodyKey key, std::optional<feature::FaceRef> down);
  // Replaces the whole map: one-word names, one-line values.
  Done set_part_props(feature::BodyKey key, std::map<std::string, std::string> props);
  // The key's record (or the default one) changed by the edit and committed.
  Done edit_part(feature::BodyKey key, const std::function<void(parts::PartRecord&)>& change);
  // The record's name, else the body's label.
  std::string part_name(feature::BodyKey key) const;
  // The record's material, else the part's own.
  std::optional<parts::Material> part_material(feature::BodyKey key) const;
  // Grams per cubic centimetre; 1 without a material.
  double part_density(feature::BodyKey key) const;
  // The record's make, else buy for a body an import made and print for any other.
  parts::Make part_make(feature::BodyKey key) const;
  // The body of the last built result under the key; null when there is none.
  const cadkernel::topo::Solid* part_body(feature::BodyKey key) const;
  // The closed bodies of the last built result that are not marked as references, in body order.
  std::vector<parts::PartInfo> parts() const;
  // A readable name for the body: pieces of print and plane splits, its feature's name, or "Part N".
  std::string body_label(feature::BodyKey key) const;
  // The key's position among the last built result's bodies.
  std::optional<std::size_t> body_index(feature::BodyKey key) const;

  // The one-line summary beside a feature's name ("R2 · 4 edges", "through"), lengths with the part's unit
  // word; none for kinds without one and for an id not in the part.
  std::optional<std::string> feature_meta(std::uint64_t id) const;

  // What changed from this version (the earlier) to the later one: features added, removed, moved and
  // edited field by field, and parameters whose expression changed.
  diff::PartDiff diff(const Part& later) const;

  // Readable messages: "body #F.I" as the body's part name, "face (feature #N, tag T)" as the face's label,
  // "feature #N" as the feature's label.
  std::string readable_ids(std::string_view text) const;
  // The feature's label, or "This sweep" for a feature not in the part; "this sweep" inside a sentence.
  std::string subject(const feature::Feature& feature) const;
  std::string subject_within(const feature::Feature& feature) const;

  // Colours and visibility, each edit one commit. Body keys must be among the last built result's, faces
  // must resolve in its bodies; no colour removes the entry.
  Done set_body_color(feature::BodyKey key, std::optional<Rgb> colour);
  Done set_face_color(const feature::FaceRef& face, std::optional<Rgb> colour);
  Done set_feature_color(std::uint64_t id, std::optional<Rgb> colour);
  // Flags stored as passed, in list order; the whole list is checked before anything is written.
  Done set_visible_many(std::span<const std::pair<std::uint64_t, bool>> flags);
  Done set_bodies_visible(std::span<const std::pair<feature::BodyKey, bool>> flags);
  // The key's colour, else the colour of the body it was continued from, back through the results.
  std::optional<Rgb> body_color(feature::BodyKey key) const;
  // Shown unless set hidden.
  bool is_body_visible(feature::BodyKey key) const;

  // The display mesh of the last result's bodies, in body order; the first kernel error drops it all.
  // A tolerance that is not a positive finite number means 0.001; it is at least 1e-6.
  std::expected<display::DisplayMesh, cadkernel::Error> display_mesh_with(const cadkernel::control::Control& control,
                                                                          double tolerance) const;
  // One body of the last result; none when nothing is built or the index is past the bodies.
  std::expected<std::optional<display::DisplayMesh>, cadkernel::Error> display_mesh_for_with(
      std::size_t body, const cadkernel::control::Control& control, double tolerance) const;
  // Appends one body (its index and key in the last result); nothing of it stays on an error.
  std::expected<void, cadkernel::Error> append_mesh(display::DisplayMesh& mesh, std::size_t body,
                                                    std::optional<feature::BodyKey> key,
                                                    const cadkernel::topo::Solid& solid,
                                                    const cadkernel::control::Control& control,
                                                    double tolerance) const;
  // The mesh for a control without a stop flag: a body the kernel cannot mesh is left out with a sentence.
  display::Shown display_mesh_shown(double tolerance) const;

  // What the edge is over all the pieces the kernel split it into, or the resolver's sentence.
  std::expected<query::EdgeInfo, std::string> edge_info(const feature::EdgeRef& ref) const;
  // One or two picks on the last result measured, or the first sentence of refusal.
  std::expected<measure::Measurement, std::string> measure(std::span<const measure::MeasurePick> picks) const;

  // Labels of references in plain words, read against the current model; they never fail.
  // "Extrude 1: top face"; the fallback words when the face cannot be found.
  std::string face_label(const feature::FaceRef& ref) const;
  std::string face_detail(const feature::FaceRef& ref) const;
  // The words after the given feature label.
  std::string face_label_of(const feature::FaceRef& ref, std::string_view feature) const;
  std::string face_detail_of(std::uint64_t id, std::uint64_t tag, std::string_view feature) const;
  std::string edge_label(const feature::EdgeRef& ref) const;
  std::string vertex_label(const feature::VertexRef& ref) const;
  std::string placement_label(const feature::Placement& placement) const;
  std::string axis_label(const feature::AxisRef& axis) const;
  // The face label with the feature's row name and its region or copy, when it has one.
  std::string instance_face_label(const feature::FaceRef& ref) const;
  std::optional<label::Instance> face_instance(const feature::FaceRef& ref) const;

  // Pick status, readable errors and direction links. The state of one reference of the feature at
  // `position`, against the bodies before it: Ok, Lost or Ambiguous with a sentence.
  edit_refs::PickState ref_state(std::span<const cadkernel::topo::Solid> bodies, std::size_t position,
                                 const refs_mut::RefMut& reference) const;
  // "{what} of {feature label}" when every face name carries the same id and the part lacks that feature.
  std::optional<std::string> gone_from(std::span<const feature::FaceRef> faces, std::string_view what) const;
  // One status per pick value: slots in schema order, values in slot order.
  std::expected<std::vector<edit_refs::PickStatus>, std::string> pick_status(std::uint64_t id) const;
  // A "reference lost" or "reference ambiguous" message led by the sentence of the first failing pick,
  // the message kept on the next line; any other message unchanged.
  std::string readable_error(std::string message, const feature::Feature& feature,
                             std::span<const cadkernel::topo::Solid> bodies, std::size_t position) const;
  // The value a link to the axis frame gives the direction, free axis or sketch line in the slot.
  static std::expected<form::Ref, std::string> linked_ref(std::span<const FeatureResult> results,
                                                          const feature::FeatureKind& kind, std::string_view pick,
                                                          const cadkernel::math::Frame& frame);
  // Sets (axis given) or removes the link of a direction slot, storing the projected value, as one commit.
  Done link_direction(std::uint64_t id, std::string_view pick, std::optional<feature::AxisRef> axis);

  // How each face the feature's picks name fared against the healthy document, with ranked replacements
  // for the broken ones; one item per face name, slots in schema order.
  std::expected<std::vector<receipts::RepairItem>, std::string> repair_plan(std::uint64_t id,
                                                                            const Part& healthy) const;

  // Folders.
  Done add_folder(std::string_view name, std::uint64_t first, std::uint64_t last);
  Done remove_folder(std::string_view name);
  Done rename_folder(std::string_view old_name, std::string_view new_name);
  // Every feature of the folder as one undo step; the first refusal undoes the others.
  Done set_folder_suppressed(std::string_view name, bool flag);
  std::expected<std::vector<std::uint64_t>, std::string> folder_features(std::string_view name) const;
  // The first folder holding the feature; folders that lost their features are passed over.
  std::optional<std::string> folder_of(std::uint64_t id) const;

  // Review.
  Done set_provenance(std::uint64_t id, std::string made_by, std::optional<std::string> accepted_by);
  // The feature's numeric fields with the expressions bound to them; none for an unknown id.
  std::vector<review::FieldValue> field_values(std::uint64_t id) const;
  // One per derived-part feature, in feature order.
  std::vector<derived::Source> derived_sources() const;

  // Parameters. Each edit is one commit, or a sentence with the part unchanged.
  Done set_param(std::string_view name, std::string_view text);
  // Renames the parameter and rewrites every text that reads it.
  Done rename_param(std::string_view old_name, std::string_view new_name);
  Done remove_param(std::string_view name);
  Done set_param_key(std::string_view name, bool key);
  std::vector<std::string_view> key_params() const;
  // The effective parameters evaluated in the part's unit.
  params::Values param_values() const;
  // The text evaluated in the part's unit after the last feature (parameters and "#id.field").
  params::QuantityResult eval_quantity(std::string_view text) const;
  ParamUsage param_usage(std::string_view name) const;
  // (feature id, use label) for every use by a feature, in feature order.
  std::vector<std::pair<std::uint64_t, std::string>> param_references(std::string_view name) const;
  // Parameters that no other parameter, configuration value or feature reads.
  std::vector<std::string> unused_params() const;

  // Bound values: a feature slot bound to a text, or a sketch dimension "d<id>" given a formula.
  Done bind(std::uint64_t id, std::string_view slot, std::string_view text);
  Done unbind(std::uint64_t id, std::string_view slot);
  // The feature at the index with its bound slots set from the quantities, or the first failing binding.
  std::expected<BoundFeature, FeatureError> bound(std::size_t index, const feature::Feature& feature,
                                                  const params::Quantities& quantities) const;
  // Writes every bound number of the current State again; names generated from numbers follow.
  void settle_bindings();
  // The number under the name, nothing when absent or failed: the lookup handed to sketch formulas.
  static std::optional<double> feature_value(const params::Values& values, std::string_view name);

  // Configurations and the design table.
  Done set_config(std::string_view name, std::span<const std::pair<std::string, std::string>> values);
  Done remove_config(std::string_view name);
  Done rename_config(std::string_view old_name, std::string_view new_name);
  Done activate_config(std::optional<std::string_view> name);
  // The stored name of a configuration by its name or by one former name.
  std::optional<std::string_view> config_named(std::string_view name) const;
  std::set<std::uint64_t> config_suppressed(std::string_view name) const;
  Done set_config_suppressed(std::string_view name, std::uint64_t id, bool suppressed);
  std::string design_table() const;
  // Replaces every configuration from a design table, as one undo step.
  Done set_design_table(std::string_view text);

  // Design text. The "PART 2" text of the saved State; `full` adds the local records (where derived sources
  // and link assemblies were last found, app records).
  std::string text(bool full) const;
  // The full text without its rollback line: equal for designs that differ only in the rollback bar.
  std::string design_text() const;
  // FNV-1a-64 of "17 0.1.0", a line feed and the text without local records.
  std::uint64_t content_key() const;

  // The part of a "PART 2" text, its bound numbers settled and nothing built; or the one sentence of the
  // first problem, most of them on "Line N: …".
  static std::expected<Part, std::string> from_text(std::string_view text);
  // The same, and whether the text was an older design ("PART 1", read by `from_text_v1`).
  static std::expected<std::pair<Part, bool>, std::string> from_text_converting(std::string_view text);
  // The part of a "PART 1" text: its feature lines in their older positional form, all else as above.
  static std::expected<Part, std::string> from_text_v1(std::string_view text);
  // The reader behind them: every line after the header; `older` reads feature lines in the "PART 1" form.
  static std::expected<Part, std::string> parse(std::string_view text, bool older = false);

  // Part analyses on the last built result; each reads the part only.
  // Per face of every body, its smallest and largest draft against the pull and its class for the minimum
  // draft (radians, zero or more), body by body, faces in index order.
  std::expected<std::vector<draft_analysis::FaceDraft>, std::string> draft_analysis(cadkernel::math::Vec3 pull,
                                                                                    double minimum_draft) const;
  // What would print badly, sideways holes first, then thin walls, overhangs by feature and small details.
  std::expected<std::vector<print_check::PrintIssue>, std::string> check_for_printing(
      const print_check::PrintOptions& options) const;
  // The teardrop that would reshape every sideways round hole the feature cut; none when there is none.
  std::optional<feature::FeatureKind> teardrop_for_printing(std::uint64_t id,
                                                            const print_check::PrintOptions& options) const;
  // Hole positions. The model-space centres of a "hole" or "sketch_hole" kind, against the last build.
  std::expected<std::vector<cadkernel::math::Vec3>, std::string> hole_centres(const feature::FeatureKind& kind) const;
  // The standalone points of a built position sketch, in id order, with the axes each may move along.
  std::expected<std::vector<hole_place::HolePosition>, std::string> hole_positions(std::uint64_t sketch) const;
  // Moves a position along its free axes as one commit; a held axis must keep its coordinate within 1e-9.
  Done set_hole_position(std::uint64_t sketch, std::uint64_t point, double x, double y);
  Done remove_hole_position(std::uint64_t sketch, std::uint64_t point);
  // The click (u, v) on the sketch's plane snapped to the face's centre or a straight edge's middle within
  // 3% of the face's width, else unchanged.
  std::expected<ombric_sketch::model::Vec2, std::string> hole_snap(std::uint64_t sketch, const feature::FaceRef& face,
                                                                   double u, double v) const;
  // A clicked-position hole turned into a hole at the points of a new position sketch before it, as one
  // undo step; the new sketch's id.
  std::expected<std::uint64_t, std::string> hole_to_sketch(std::uint64_t hole);

  // Every pair of closed bodies whose overlap has volume, in body order; the first failing boolean fails all.
  std::expected<std::vector<measure::Interference>, std::string> interference() const;
  // What the previewed feature's result adds and takes away against the bodies before it; a raised stop
  // flag is the only error, any other failed boolean gives the tools with `exact` false.
  std::expected<change::ChangeVolumes, cadkernel::Error> change_volumes_with(
      const FeatureResult& result, const cadkernel::control::Control& options) const;

  // Exchange. The placed solids of a STEP file (possibly none) and of a 3MF package, or the sentence why not.
  static std::expected<NamedBodies, std::string> step_solids(std::string_view bytes);
  static std::expected<NamedBodies, std::string> threemf_solids(std::span<const std::uint8_t> bytes);
  // A new, rebuilt part named by the name's first line, holding the bodies in one import feature; named
  // bodies get part records with names made unique.
  static Part from_named_bodies(std::string_view name, NamedBodies bodies);
  static Part from_bodies(std::string_view name, std::vector<cadkernel::topo::Solid> solids);
  // Puts the checked solids of the read, rescaled to the unit code the design was made with, into the import
  // feature in place of the bodies they match, in every snapshot sharing them; no undo step, no rebuild.
  Done settle_import(std::uint64_t id, const import::StepRead& read, std::uint8_t unit);
  // A 3MF package of the closed bodies of the last result, in key order: meshed at the tolerance relative to
  // each body's size, laid on their down faces and set out on plates of the bed size in millimetres.
  std::expected<std::vector<std::uint8_t>, std::string> to_3mf_for_print(std::span<const feature::BodyKey> keys,
                                                                         double tolerance, double bed_width,
                                                                         double bed_depth) const;

 private:
  struct Snapshot {
    State state;
    std::uint64_t next_id = 0;
    std::size_t undo_length = 0;
    std::vector<Step> redo;
    std::uint64_t revision = 0;
  };
  Snapshot take_snapshot() const;
  // A failed body: the snapshot put back, `first_changed` lowered to where the States differ.
  void roll_back(Snapshot snapshot);
  // A successful body: its steps folded into one, none when the State is unchanged.
  void keep(Snapshot snapshot);
  Done commit_checked(State next);
  void lower_first_changed(const State& a, const State& b);
  std::uint64_t insert_new(feature::Feature feature);
  // The refusal of an edit that changes a feature's id.
  static std::string kept_id(std::uint64_t id);

  // The features of the State last made current by a commit, all in canonical form with settled names;
  // a commit passes over the ones it carries unchanged.
  std::shared_ptr<const void> settled_features;
  // Whether those features hold any bindings, and any that read another feature.
  bool settled_bound = true;
  bool settled_refs = true;
};

}  // namespace ombric_part::part
