// The 2D sketch document: points, curves, relations, dimensions and their side tables under 64-bit ids.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_sketch/conic.hpp"
#include "ombric_sketch/group.hpp"
#include "ombric_sketch/idmap.hpp"
#include "ombric_sketch/model/constraint.hpp"
#include "ombric_sketch/model/entity.hpp"
#include "ombric_sketch/model/vec2.hpp"
#include "ombric_sketch/picture.hpp"
#include "ombric_sketch/spline.hpp"
#include "ombric_sketch/value.hpp"

namespace ombric_sketch::dimension_names {
struct Profile;
enum class Role : std::uint8_t;
}  // namespace ombric_sketch::dimension_names
namespace ombric_sketch::ellipse {
struct EllipseParams;
}
namespace ombric_sketch::dxf {
struct Shape;
struct DxfImport;
}  // namespace ombric_sketch::dxf
namespace ombric_sketch::font {
struct Font;
}
namespace ombric_sketch::profile {
struct Curve2;
struct ProfileEdge;
struct ProfileError;
struct RegionExtraction;
}
namespace ombric_sketch::check {
struct SketchCheck;
struct OpenEndPoint;
struct Gap;
}  // namespace ombric_sketch::check
namespace ombric_sketch::linked {
struct LinkedGeometry;
struct LinkedMismatch;
}  // namespace ombric_sketch::linked
namespace ombric_sketch::split {
struct SplitOutcome;
}
namespace ombric_sketch::offset {
struct Chain;
struct OffsetOutcome;
struct OffsetOptions;
}  // namespace ombric_sketch::offset
namespace ombric_sketch::corner {
struct Corner;
struct FilletFit;
struct CornerOutcome;
struct ChamferSizes;
struct ExistingFillet;
}  // namespace ombric_sketch::corner
namespace ombric_sketch::transform {
struct Transform2;
struct TransformOutcome;
struct Scope;
}  // namespace ombric_sketch::transform
namespace ombric_sketch::line_edit {
struct LineEditOutcome;
struct LineTarget;
struct Stretch;
struct Boundaries;
struct LinePlan;
enum class LineEnd : std::uint8_t;
}  // namespace ombric_sketch::line_edit
namespace ombric_sketch::curve_edit {
struct Shape;
struct Interval;
struct TrimPlan;
struct TrimPreview;
}  // namespace ombric_sketch::curve_edit
namespace ombric_sketch::shapes {
struct CenterRectangle;
struct CenterSlot;
struct Polygon;
}  // namespace ombric_sketch::shapes
namespace ombric_sketch::pattern {
struct Copies;
struct Instances;
struct PatternOutcome;
struct PointMapper;
}  // namespace ombric_sketch::pattern
namespace ombric_sketch::solver {
struct SolveReport;
}
namespace ombric_sketch::expression {
struct ReevaluateError;
}
namespace ombric_sketch::arc_condition {
struct DimensionEnd;
}
namespace ombric_sketch::fix {
struct Fix;
}
namespace ombric_sketch::fully_define {
struct DefineOptions;
struct DefineResult;
}  // namespace ombric_sketch::fully_define
namespace ombric_sketch::editor {
struct Selection;
}
namespace ombric_sketch::relation {
struct RelationInfo;
enum class Naming : std::uint8_t;
}  // namespace ombric_sketch::relation

namespace ombric_sketch::model {

// Longest formula text a dimension may hold, in bytes.
inline constexpr std::size_t MAX_EXPRESSION_BYTES = 128;

// A frozen display name of an entity: its noun and number.
struct KeptName {
  std::string noun;
  std::uint64_t number = 0;

  friend bool operator==(const KeptName&, const KeptName&) = default;
};

// A distance to dimension along one axis between two points.
struct Span {
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  double value = 0.0;

  friend bool operator==(const Span&, const Span&) = default;
};

// Where an edge distance with one round reaches from: the point, or the foot of the round's centre on
// the line; and that round with the side measured to.
struct RoundReach {
  Vec2 anchor;
  Vec2 center;
  double radius = 0.0;
  ArcCondition far = ArcCondition::Min;

  friend bool operator==(const RoundReach&, const RoundReach&) = default;
};

// Ids of points, entities, constraints, groups and pictures come from one counter and are never
// reused. Id 0 is the fixed origin at (0, 0): never stored, accepted wherever a point id is.
// Lengths are mm, constraint angles radians.
struct Sketch {
  idmap::IdMap<Vec2> points;
  idmap::IdMap<Entity> entities;
  idmap::IdMap<Constraint> constraints;
  idmap::IdMap<Vec2> dimension_positions;
  std::set<std::uint64_t> construction;
  std::set<std::uint64_t> linked;  // owned by the host; ordinary removal leaves them alone
  std::set<std::uint64_t> lost;    // linked entities whose source no longer resolves
  std::set<std::uint64_t> driven;  // reference dimensions
  idmap::IdMap<std::string> expressions;
  idmap::IdMap<std::string> dimension_names;
  idmap::IdMap<std::uint64_t> text_along;
  idmap::IdMap<picture::Picture> pictures;
  idmap::IdMap<group::Group> groups;
  std::set<std::uint64_t> ordinate;
  idmap::IdMap<conic::ConicKind> conic_kinds;
  idmap::IdMap<KeptName> kept_names;
  std::uint64_t next_id = 1;

  friend bool operator==(const Sketch&, const Sketch&) = default;

  // Allocates the next free id above the watermark; stops the program rather than hand out 2^63, which
  // the sketch text cannot hold.
  std::uint64_t id();

  // The whole sketch as "SKETCH 1" text; never fails, even when the text exceeds what the reader takes.
  std::string to_text() const;
  // The sketch a "SKETCH 1" text holds once it validates whole, or the first error's sentence.
  static std::expected<Sketch, std::string> from_text(std::string_view text);
  // The same without the reader's size bound, for a sketch held inside a document that is read whole.
  static std::expected<Sketch, std::string> from_embedded_text(std::string_view text);

  std::uint64_t add_point(double x, double y);
  std::uint64_t add_line(double x1, double y1, double x2, double y2);
  std::uint64_t add_arc(double cx, double cy, double sx, double sy, double ex, double ey);
  std::uint64_t add_circle(double cx, double cy, double radius);
  // One point per control position, then the spline entity; the curve's own message on refusal.
  std::expected<std::uint64_t, std::string> add_spline(std::size_t degree, std::vector<double> knots,
                                                       std::vector<Vec2> positions);
  // The knots count the first position once more at the end; that copy shares the first point.
  std::expected<std::uint64_t, std::string> add_closed_spline(std::size_t degree, std::vector<double> knots,
                                                              std::vector<Vec2> positions);
  // Checks knots, weights and control points before taking any id.
  std::expected<std::uint64_t, std::string> add_curve(const spline::BSplineN<Vec2>& curve);

  std::optional<Vec2> point(std::uint64_t id) const;
  // Start and end positions of a line entity.
  std::optional<std::pair<Vec2, Vec2>> line(std::uint64_t id) const;
  // Centre and radius of a circle or an arc.
  std::optional<std::pair<Vec2, double>> round(std::uint64_t id) const;
  std::optional<spline::BSplineN<Vec2>> spline(std::uint64_t id) const;
  // The entity's curve with its control positions looked up; unchecked beyond the lookups.
  std::optional<spline::BSplineN<Vec2>> spline_curve(const Entity& entity) const;
  // A line's length or a round's radius.
  std::optional<double> measure(std::uint64_t id) const;

  // Centre, axis vector and minor semi-axis of an ellipse entity whose points exist.
  std::optional<ellipse::EllipseParams> ellipse_of(const Entity& entity) const;
  std::optional<ellipse::EllipseParams> ellipse(std::uint64_t id) const;
  // Parametric angles (t0, t1) of an ellipse entity: (0, 2π) when full, t0 in [0, 2π) < t1 <= t0 + 2π.
  std::optional<std::pair<double, double>> ellipse_range(const Entity& entity) const;
  // A cubic spline within the ellipse fit tolerance of the ellipse over its range, or nothing.
  std::optional<spline::BSplineN<Vec2>> ellipse_spline(const Entity& entity) const;
  // A circle's or arc's radius, or an ellipse's minor semi-axis.
  std::optional<double> radius_of(std::uint64_t id) const;
  // Adds the centre point, the axis end point, then the ellipse.
  std::expected<std::uint64_t, std::string> add_ellipse(Vec2 center, Vec2 axis_end, double minor);
  // An ellipse running counter-clockwise between the parametric angles (radians), with its end points
  // added after the ellipse.
  std::expected<std::uint64_t, std::string> add_elliptical_arc(Vec2 center, Vec2 axis_end, double minor, double start,
                                                               double end);
  // Imported shapes (declared in "ombric_sketch/dxf.hpp"), scaled to mm, with end points within the join
  // distance of a point this call made sharing it; zero-length lines are counted, not added. Unchecked:
  // callers run it on a copy and validate.
  std::expected<void, std::string> add_shapes(std::vector<dxf::Shape> shapes, dxf::DxfImport& report, double scale);
  // The 2D geometry of an ASCII DXF text or of an SVG text added; the sketch changes only on success.
  std::expected<dxf::DxfImport, std::string> import_dxf(std::string_view text);
  std::expected<dxf::DxfImport, std::string> import_svg(std::string_view text);
  // The curves as a millimetre ASCII DXF text (text entities as the splines of their glyphs); construction
  // geometry only when asked.
  std::string export_dxf(bool include_construction) const;
  // The curves as a stand-alone SVG document in millimetres, y pointing down, outlines only; construction
  // geometry only when asked.
  std::string export_svg(bool include_construction) const;
  // The display name of a relation or dimension; an ellipse's axis dimensions read as its radii.
  std::string_view constraint_name(const Constraint& constraint) const;

  // Conic spans are quadratic splines from start through the apex's pull to end, with knots 0,0,0,1,1,1.
  // rho = w / (1 + w) with w the normalised middle weight; 0.5 is the parabola.
  std::expected<std::uint64_t, std::string> add_conic_span(conic::ConicKind kind, Vec2 start, Vec2 apex, Vec2 end,
                                                           double rho);
  std::optional<double> conic_rho(std::uint64_t id) const;
  // Keeps the other entities' numbered names when the span's noun changes.
  std::expected<void, std::string> set_conic_rho(std::uint64_t id, double rho);
  // A line from the mirror of the end through the middle to the end, its middle point held by a midpoint
  // relation: (line id, midpoint id).
  std::expected<std::pair<std::uint64_t, std::uint64_t>, std::string> add_midpoint_line(Vec2 middle, Vec2 end);

  // Text entities (defined in "src/text.cpp"). None solves; a refusal leaves the sketch as it was.
  // Lays the string out in the font and adds an anchor point at (x, y), then the text under the next id;
  // the font name is what set_text must be given again.
  std::expected<std::uint64_t, std::string> add_text(std::string_view text, std::string_view font_name,
                                                     const font::Font& font, double x, double y, double angle,
                                                     double height);
  // New string and height laid out again in the font the text was set in; anchor and angle stay.
  std::expected<void, std::string> set_text(std::uint64_t id, std::string_view text, std::string_view font_name,
                                            const font::Font& font, double height);
  // The text follows the line (its angle turns to the line's direction now and after every solve), or
  // with no line stops following, keeping its angle.
  std::expected<void, std::string> set_text_along(std::uint64_t id, std::optional<std::uint64_t> line);
  // Replaces the text by one closed quadratic spline per placed contour; answers their ids in order.
  std::expected<std::vector<std::uint64_t>, std::string> explode_text(std::uint64_t id);
  // A text entity's contours placed by its anchor, angle and height; nothing for other entities or a
  // missing anchor point.
  std::optional<std::vector<std::vector<Vec2>>> text_contours_of(const Entity& entity) const;
  // Run after every solve: driven dimensions take their measured values and texts that follow a line
  // turn to its direction.
  void after_solve();

  // The profile curve of an entity: circles are full arcs, arcs run counter-clockwise from their
  // start point, ellipses become splines; nothing for text or when a point or the curve is missing.
  std::optional<profile::Curve2> curve(std::uint64_t id) const;

  // The curves as profile edges in entity order, construction geometry only when asked; refused for a
  // tolerance that is not positive and finite, a sketch that breaks an invariant or is not solved, and
  // curves of no length.
  std::expected<std::vector<profile::ProfileEdge>, profile::ProfileError> export_curves(bool include_construction,
                                                                                       double tolerance) const;
  // The closed regions bounded by the exported curves, each an outer wire with its holes, ordered by key,
  // with the defects that spoiled only part of the sketch; refused as the export is, and for boundaries of
  // different regions that meet or loops without area.
  std::expected<profile::RegionExtraction, profile::ProfileError> regions(bool include_construction,
                                                                         double tolerance) const;
  // What would spoil the sketch's profiles (curves of no size, open ends, branching points, crossings and
  // overlaps that no region resolves), with a sentence per problem naming geometry in the display unit
  // (mm per unit), and the number of regions; never fails: a failed export is the one problem.
  check::SketchCheck check_for_feature_in(bool include_construction, double tolerance, double unit) const;
  // The open ends of the check (tolerance 1e-6, construction left out) as the curves' nearest points.
  std::vector<check::OpenEndPoint> open_ends() const;
  // Open ends of different curves at most half a millimetre over the unit's size apart, nearest first,
  // each point in one gap at most.
  std::vector<check::Gap> gaps_in(double unit) const;

  // Checks answer nothing, or the first broken rule's sentence; none changes the sketch.
  // The whole document, checks in a fixed order.
  std::expected<void, std::string> validate() const;
  // Whether the constraint (stored or not) may stand in this sketch.
  std::expected<void, std::string> validate_constraint(const Constraint& constraint) const;
  std::expected<void, std::string> validate_groups() const;
  // Stored dimension names: on dimensions, well formed, unique without regard to ASCII case.
  std::expected<void, std::string> validate_dimension_names() const;
  // Stores a checked constraint under a new id.
  std::expected<std::uint64_t, std::string> add_constraint(Constraint constraint);
  // Names a dimension; refused for a non-dimension, a malformed name or one another dimension holds.
  std::expected<void, std::string> set_dimension_name(std::uint64_t id, std::string name);

  // Default dimension names, from what each dimension measures in the sketch's shape.
  // The box of the non-construction curves and the regions, built now.
  dimension_names::Profile profile() const;
  dimension_names::Role role(const Constraint& constraint, const dimension_names::Profile& shape) const;
  // Every dimension's stored name, or else its default: the role's word, numbered past the names taken
  // by stored names and by the defaults of lower ids.
  idmap::IdMap<std::string> named_dimensions() const;
  // The entry of named_dimensions for the id; nothing when it is not a dimension.
  std::optional<std::string> default_dimension_name(std::uint64_t id) const;
  // Stores the default name of each listed dimension without a stored name; answers those ids, ascending.
  std::vector<std::uint64_t> name_dimensions(std::span<const std::uint64_t> ids);

  // What a dimension currently spans, in mm or degrees; nothing for relations and missing geometry.
  std::optional<double> measured_value(const Constraint& constraint) const;
  // The point's position and its foot on the infinite line through the line entity.
  std::optional<std::pair<Vec2, Vec2>> point_line_foot(std::uint64_t point, std::uint64_t line) const;
  // Distance from b's start to the line through a, or b's radius minus a's for two rounds.
  std::optional<double> offset_gap(std::uint64_t a, std::uint64_t b) const;
  // For a point-round or line-round distance.
  std::optional<RoundReach> round_reach(const Constraint& constraint) const;
  // The two ends of the span an edge distance measures.
  std::optional<std::pair<Vec2, Vec2>> round_span(const Constraint& constraint) const;

  // Ends of lines, arcs and splines, named by the point ids there. Directions are unnormalised and
  // follow the curve from start to end.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> curve_ends(std::uint64_t entity) const;
  std::optional<Vec2> end_direction(std::uint64_t entity, std::uint64_t point) const;
  // (whether the point is the curve's end rather than its start, signed curvature there).
  std::optional<std::pair<bool, double>> end_curvature(std::uint64_t entity, std::uint64_t point) const;
  // The first pair of ends (start-start, start-end, end-start, end-end) that share a point or are
  // joined by a coincident relation, when at least one of the two is a spline.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> spline_contact(std::uint64_t a, std::uint64_t b) const;
  // Signed distance from the spline's closest point, positive to the left of its running direction.
  std::optional<double> spline_distance(std::uint64_t spline, Vec2 position) const;
  // Scaled sine of the angle between the two curves' directions where they meet.
  std::optional<double> spline_tangency(std::uint64_t a, std::uint64_t b, double scale) const;
  // Scaled-squared difference of the two curvatures where they meet, both read along one direction.
  std::optional<double> spline_curvature(std::uint64_t a, std::uint64_t b, double scale) const;

  // Geometry held by the host (the linked set): the guard run after user edits, the host's refresh,
  // replace, lost and unlink operations, and queries.
  // Called on the edited sketch with the sketch as it was: refused when linked geometry or its linked
  // status changed.
  std::expected<void, std::string> validate_user_edit(const Sketch& before) const;
  std::expected<void, std::string> refresh_linked_entity(std::uint64_t id, const linked::LinkedGeometry& geometry);
  // One curve per id, in the same order; every entity is refreshed, then checked against its curve.
  std::expected<void, linked::LinkedMismatch> replace_linked(std::span<const std::uint64_t> ids,
                                                             const std::vector<profile::Curve2>& curves);
  std::expected<void, std::string> set_lost(std::uint64_t id, bool lost);
  // Unlinked geometry stays where it is under fixed relations (and radius dimensions for circles);
  // answers the added relations' ids in order.
  std::expected<std::vector<std::uint64_t>, std::string> unlink_in_place(std::span<const std::uint64_t> ids);
  // Ties the point to a nearby end of the entity, or onto its curve; answers the relation's id.
  std::expected<std::uint64_t, std::string> attach(std::uint64_t point, std::uint64_t entity);
  // The origin and every point of linked geometry.
  bool is_linked_point(std::uint64_t point) const;
  std::optional<Vec2> reattach_handle(std::uint64_t entity) const;
  // Ids of the relations whose entity participants include any of the entities.
  std::vector<std::uint64_t> linked_dependents(std::span<const std::uint64_t> entities) const;

  // Names for messages. The unit is mm per display unit (1 for mm, 25.4 for inches).
  // "Line", "Circle", "Arc", "Spline", "Parabola", "Conic", "Text", "Ellipse"; "Entity" when missing.
  std::string_view entity_noun(std::uint64_t id) const;
  // Every entity's noun and ordinal number per noun, honouring kept names.
  idmap::IdMap<KeptName> numbered() const;
  // "{noun} {number}" of every entity, e.g. "Line 3".
  idmap::IdMap<std::string> ordinal_labels() const;
  // "{noun} {id}", e.g. "Line 12".
  std::string entity_label(std::uint64_t id) const;
  // A pick chip: "Origin", "Point 9", "Arc 7 · R 5.00 mm", "Line 12 · 40.00 mm" (by id, not number).
  std::string chip_label_in(const editor::Selection& picked, double unit) const;
  // The constraint's description, or nothing when the id is not a constraint.
  std::optional<relation::RelationInfo> relation_in(std::uint64_t id, double unit) const;
  // Every constraint's description in id order, with unit 1.
  std::vector<relation::RelationInfo> relations() const;
  // The same rows with ids, symbols, references and participants only: no sentences or names.
  std::vector<relation::RelationInfo> relation_marks() const;
  // The sentence alone: not capitalised, no extension note.
  std::string describe(const Constraint& constraint, relation::Naming points, relation::Naming curves,
                       double unit) const;
  // (curve id, point) where the constraint puts a point on a curve beyond its drawn extent.
  std::vector<std::pair<std::uint64_t, Vec2>> beyond_extent(const Constraint& constraint) const;
  // Every constraint's extent items in constraint id order.
  struct Extension {
    Vec2 point;
    std::uint64_t constraint = 0;
    std::uint64_t curve = 0;
    friend bool operator==(const Extension&, const Extension&) = default;
  };
  std::vector<Extension> extensions() const;
  std::string entity_name_in(std::uint64_t id, double unit) const;
  std::string point_name_in(std::uint64_t id, double unit) const;
  // (points, entities) a constraint touches, ascending without repeats.
  std::pair<std::vector<std::uint64_t>, std::vector<std::uint64_t>> participants(const Constraint& constraint) const;
  // Constraints linked to the given one (stored or only proposed) through shared points, ring by ring
  // outwards and in id order within a ring; the origin links nothing.
  std::vector<std::uint64_t> connected_relations(const Constraint& constraint) const;

  // Point id -> smallest id of its class of coincident points (and, by position, of line and arc ends
  // within 1e-6); points alone or first in their class are not keys.
  idmap::IdMap<std::uint64_t> point_classes(bool by_position) const;
  // Lines and arcs joined end to end with the entity, branches followed, ascending; a circle is alone.
  std::vector<std::uint64_t> chain_from(std::uint64_t entity, bool by_position) const;
  // The selection split into unbranched chains (ends joined by relation or by position), ordered by
  // their smallest entity id; a circle is a closed chain of its own.
  std::expected<std::vector<offset::Chain>, std::string> chains(std::span<const std::uint64_t> ids) const;
  // Offsets at the distance on the pick's side (the other with `flip`): chains of lines and arcs re-joined
  // at their corners under one offset relation, a circle concentric, a spline or an ellipse as a spline.
  std::expected<offset::OffsetOutcome, std::string> offset_by(std::span<const std::uint64_t> ids, bool flip,
                                                              double distance, Vec2 pick);
  // The offset on one side or both, with end caps on open chains and the base made construction as asked.
  std::expected<offset::OffsetOutcome, std::string> offset_with(std::span<const std::uint64_t> ids,
                                                                const offset::OffsetOptions& options,
                                                                double distance, Vec2 pick);

  // Corners of two curves (lines, arcs, open splines), fillets and chamfers.
  // The two curves where they meet at an end, shared or joined by a coincident relation.
  std::expected<corner::Corner, std::string> corner(std::uint64_t first, std::uint64_t second) const;
  // The fillet of radius r touching both curves inside their pieces, centre nearest the corner.
  std::optional<corner::FilletFit> fillet_fit(const corner::Corner& corner, double radius) const;
  // The largest radius found to fit, by doubling from 1e-6 and bisecting; nothing when none fits.
  std::optional<double> max_fillet_radius(std::uint64_t first, std::uint64_t second) const;
  // The curves (first, second) of the corner or earlier fillet nearest (x, y), strictly within tolerance.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> corner_near(double x, double y, double tolerance) const;
  // The first arc tangent to both curves that shares an end with each, with the points held on both.
  std::optional<corner::ExistingFillet> existing_fillet(std::uint64_t first, std::uint64_t second) const;
  // Moves each curve's corner end to its new position (a spline is cut there) and holds the old corner
  // point on trimmed lines and arcs; answers the new end ids. In place, unvalidated.
  std::expected<std::pair<std::uint64_t, std::uint64_t>, std::string> cut_corner(const corner::Corner& corner,
                                                                              std::array<Vec2, 2> ends);
  // Rounds the corner with a tangent arc; on an earlier fillet, sets its radius instead.
  std::expected<corner::CornerOutcome, std::string> fillet(std::uint64_t first, std::uint64_t second,
                                                           double radius);
  std::expected<corner::CornerOutcome, std::string> chamfer_by(std::uint64_t first, std::uint64_t second,
                                                               const corner::ChamferSizes& sizes);

  // Removal. These keep the side tables consistent with what remains; none validates the sketch.
  // Removes the listed entities that are not linked, with the points no other entity uses, the
  // constraints on either, their marks and side-table entries, and every group that loses a member
  // or a referenced entity. Other ids are skipped.
  void remove_entities(std::span<const std::uint64_t> ids);
  // The user's delete: linked entities among the ids are released from `linked` and `lost` first.
  void delete_entities(std::span<const std::uint64_t> ids);
  // Removes a stored point no entity uses, with the constraints on it; false (no change) otherwise.
  bool remove_point(std::uint64_t id);
  // The removed constraint, if there was one; prunes the dimension side tables either way.
  std::optional<Constraint> remove_constraint(std::uint64_t id);
  // Makes a dimension a reference (driven) one, which drops its formula, or a driving one again.
  std::expected<void, std::string> set_driven(std::uint64_t id, bool make_driven);
  // Drops label positions, driven marks, formulas, names and ordinate marks of missing constraints.
  void prune_annotations();

  // Groups.
  // Stores the group under a new id, unchecked.
  void add_group(group::Group group);
  // The first group listing the entity as a member, as a linear pattern's direction or a polygon's guide.
  std::optional<std::uint64_t> group_of(std::uint64_t id) const;
  // Dissolves the group; its members stay as plain geometry with their constraints. A block is exploded.
  std::expected<void, std::string> explode_group(std::uint64_t id);
  // Rebuilds a pattern (2 to 64 instances) or a polygon (3 to 128 sides) with the new count under the
  // same group id: the old members go with their cascades, new ones are made from the group's sources,
  // direction, centre or guide.
  std::expected<void, std::string> set_group_count(std::uint64_t id, std::size_t count);

  // Shape builders: geometry from picked positions with the relations that hold its shape, added in a
  // fixed order (points, then each curve and its relations, then the group) so that ids are predictable.
  // Builders of several things work on a copy and change nothing on refusal; none solves.
  // A line on two existing points (0: the origin) at least 1e-9 apart.
  std::expected<std::uint64_t, std::string> add_line_between(std::uint64_t start, std::uint64_t end);
  // Four points, the four lines of the loop q1→q2→q3→q4→q1 and a Rectangle group; in place, no relations.
  std::expected<std::array<std::uint64_t, 4>, std::string> add_loop(Vec2 q1, Vec2 q2, Vec2 q3, Vec2 q4);
  // Axis-aligned, from two opposite corners: (bottom, right, top, left), each horizontal or vertical.
  std::expected<std::array<std::uint64_t, 4>, std::string> add_rectangle(Vec2 a, Vec2 b);
  // The rectangle about its centre, with construction diagonals halved by a point at the centre.
  std::expected<shapes::CenterRectangle, std::string> add_center_rectangle(Vec2 center, Vec2 corner);
  // A side from p1 to p2 and the width to `width` across it; sides held perpendicular, free to turn.
  std::expected<std::array<std::uint64_t, 4>, std::string> add_three_point_rectangle(Vec2 p1, Vec2 p2, Vec2 width);
  // The same about a centre and the middle of a side, with halved diagonals.
  std::expected<shapes::CenterRectangle, std::string> add_three_point_center_rectangle(Vec2 center, Vec2 middle,
                                                                                       Vec2 width);
  // Three corners; the fourth completes the parallelogram; opposite sides held parallel.
  std::expected<std::array<std::uint64_t, 4>, std::string> add_parallelogram(Vec2 p1, Vec2 p2, Vec2 p3);
  // A regular polygon of 3 to 128 sides on a new construction guide circle, grouped.
  std::expected<shapes::Polygon, std::string> add_polygon(Vec2 center, double radius, std::size_t sides,
                                                          bool circumscribed, double rotation);
  // The polygon's vertices and edges on an existing circle or arc, in place: vertices on the guide
  // (inscribed) or sides touching it (circumscribed), all edges equal to the first.
  std::expected<std::vector<std::uint64_t>, std::string> polygon_edges(std::uint64_t guide, std::size_t sides,
                                                                       bool circumscribed, double rotation);
  // A straight slot between two end centres: (first side, second-end cap, second side, first-end cap).
  std::expected<std::array<std::uint64_t, 4>, std::string> add_slot(Vec2 a, Vec2 b, double width);
  // The slot about its centre, which a point holds on a construction line between the end centres.
  std::expected<shapes::CenterSlot, std::string> add_center_slot(Vec2 center, Vec2 end, double width);
  // A slot bent along the arc about `center` from `start` towards `toward`: (outer arc, end cap, inner
  // arc, start cap) around a construction centre arc.
  std::expected<std::array<std::uint64_t, 4>, std::string> add_arc_slot(Vec2 center, Vec2 start, Vec2 toward,
                                                                        double width);
  // An arc continuing the line or arc from its end point `start` to a new point at `end`, held tangent.
  std::expected<std::uint64_t, std::string> add_tangent_arc(std::uint64_t curve, std::uint64_t start, Vec2 end);
  // The arc between two positions through a third, in place.
  std::expected<std::uint64_t, std::string> add_three_point_arc(Vec2 start, Vec2 end, Vec2 through);
  // The circle through three positions, in place.
  std::expected<std::uint64_t, std::string> add_perimeter_circle(Vec2 a, Vec2 b, Vec2 c);

  // Patterns. Counts include the sources; 2 to 64. The patterns work on a copy and keep it only when
  // it validates; the instance makers add to this sketch, without a group or validation, and keep what
  // they added before a refusal.
  // Copies of the entities in source order, their points placed by the mapper; construction marks and
  // conic kinds carry over. Also answers each (source circle, copy circle).
  std::expected<pattern::Copies, std::string> copy_entities(std::span<const std::uint64_t> sources,
                                                            pattern::PointMapper& mapper);
  // Copies stepped along the direction line, tied by `translated`; circles by `equal` to their sources.
  std::expected<pattern::Instances, std::string> linear_instances(std::span<const std::uint64_t> sources,
                                                                  std::uint64_t direction, std::size_t count);
  // Copies sharing a full turn about the centre point (0: the origin), tied by `rotated`.
  std::expected<pattern::Instances, std::string> circular_instances(std::span<const std::uint64_t> sources,
                                                                    std::uint64_t center, std::size_t count);
  // A construction direction line from the first source's first point, step (dx, dy) long, then the
  // instances and a group.
  std::expected<pattern::PatternOutcome, std::string> linear_pattern(std::span<const std::uint64_t> sources,
                                                                     std::size_t count, double dx, double dy);
  std::expected<pattern::PatternOutcome, std::string> circular_pattern(std::span<const std::uint64_t> sources,
                                                                       std::uint64_t center, std::size_t count);

  // Mirror images of the selected entities (the axis itself skipped) about the axis line, each copied
  // point tied to its source by `symmetric`, or held on the axis by `on_line`; circles made equal.
  // Answers (the images in selection order, the relations in the order added).
  std::expected<std::pair<std::vector<std::uint64_t>, std::vector<std::uint64_t>>, std::string> mirror(
      std::span<const std::uint64_t> selected, std::uint64_t axis);
  // The two relations that make two lines (ends paired by nearness of their images) or two rounds
  // symmetric about the axis line; not added.
  std::expected<std::vector<Constraint>, std::string> symmetric_entities(std::uint64_t a, std::uint64_t b,
                                                                         std::uint64_t axis) const;

  // Moves, turns and scales the selected entities with their points in place; relations inside the
  // selection are adapted or removed. Not solved.
  std::expected<transform::TransformOutcome, std::string> transform(std::span<const std::uint64_t> selected,
                                                                    const transform::Transform2& t);
  // A transformed copy of the selected entities with copies of the relations among them, `fixed` aside.
  std::expected<transform::TransformOutcome, std::string> copy_transformed(std::span<const std::uint64_t> selected,
                                                                           const transform::Transform2& t);
  // Moves the points by the offset, holds them there while solving, and keeps the solved sketch.
  std::expected<void, std::string> stretch(std::span<const std::uint64_t> point_ids, double dx, double dy);
  std::expected<void, std::string> check_transform(std::span<const std::uint64_t> selected,
                                                   const transform::Transform2& t) const;
  transform::Scope selection_scope(std::span<const std::uint64_t> selected) const;

  // Blocks: named groups whose geometry `rigid` relations hold at fixed places in the frame of an
  // insertion point and one reference point, with `radius` relations on their rounds; the relations that
  // held the geometry before wait in the group record until the block is exploded.
  // Why the entities cannot become a block, or nothing.
  std::optional<std::string> block_problem(std::span<const std::uint64_t> ids) const;
  // The block's group id; the insertion point sits at the centre of the member points' box.
  std::expected<std::uint64_t, std::string> make_block(std::span<const std::uint64_t> ids, std::string name);
  // An independent copy of the block with its insertion point at (x, y), same shape and turn; its group id.
  std::expected<std::uint64_t, std::string> insert_block(std::uint64_t block, double x, double y);
  // The block's points and curves placed with the insertion point at (x, y), alone in a new sketch;
  // nothing for an id that is no block or a missing insertion point.
  std::optional<Sketch> block_ghost(std::uint64_t block, double x, double y) const;
  // Plain geometry again, with the set-aside relations added back where the sketch still takes them.
  std::expected<void, std::string> explode_block(std::uint64_t block);
  // The point ids of the entities in `Entity::points` order, each at its first appearance.
  std::vector<std::uint64_t> member_points(std::span<const std::uint64_t> ids) const;
  // The `rigid` relations of the member points about the insertion point, then a `radius` per round and
  // ellipse; may add a reference point when every member point sits on the insertion point.
  std::expected<std::vector<Constraint>, std::string> rigidity(std::span<const std::uint64_t> ids,
                                                               std::uint64_t insertion);

  // Clipboard. A fragment is a stand-alone sketch of the selected entities with their points and the
  // relations among them (no `fixed`), keeping the source's ids and positions.
  std::expected<Sketch, std::string> fragment(std::span<const std::uint64_t> ids) const;
  // Adds the fragment under new ids, moved by (dx, dy); answers the new entities and relations.
  std::expected<transform::TransformOutcome, std::string> paste(const Sketch& fragment, double dx, double dy);

  // Refuses an operation on text: "Text cannot be used in a <operation>; explode it first" when any id
  // is a text entity.
  std::expected<void, std::string> reject_text(std::span<const std::uint64_t> ids, std::string_view operation) const;

  // Reference pictures.
  std::expected<std::uint64_t, std::string> add_picture(std::string image, std::uint32_t pixel_width,
                                                        std::uint32_t pixel_height, double x, double y, double width);
  // The topmost picture covering the position; later ids lie on top.
  std::optional<std::uint64_t> picture_at(double x, double y) const;
  // The picture for changing: refused when missing or locked.
  std::expected<picture::Picture*, std::string> movable(std::uint64_t id);
  std::expected<void, std::string> place_picture(std::uint64_t id, double x, double y, double width, double angle);
  // Scales the picture about the first point so that the two points lie `distance` apart.
  std::expected<void, std::string> calibrate_picture(std::uint64_t id, double x1, double y1, double x2, double y2,
                                                     double distance);

  // Formulas of driving dimensions. Lengths in mm, angles in degrees.
  // The dimension with the formula's value, without changing the sketch.
  std::expected<Constraint, std::string> evaluated(std::uint64_t id, std::string_view text,
                                                   const value::Evaluator& evaluator) const;
  // Sets the dimension's value from the formula and stores the formula, trimmed.
  std::expected<void, std::string> set_expression_with(std::uint64_t id, std::string_view text,
                                                       const value::Evaluator& evaluator);
  // The same with the expression language evaluating against the parameter lookup.
  std::expected<void, std::string> set_expression(std::uint64_t id, std::string_view text,
                                                  const value::ParameterLookup& lookup);
  // Evaluates every stored formula again and solves (declared in "ombric_sketch/expression.hpp"); the
  // sketch changes only when every formula evaluated and the solve succeeded.
  std::expected<solver::SolveReport, expression::ReevaluateError> reevaluate_with(const value::Evaluator& evaluator,
                                                                                 std::size_t max_iterations,
                                                                                 double tolerance);

  // Conflicts, on solved copies (the sketch itself is left alone) with the given iteration limit and
  // tolerance. A small set of relations and dimensions that fails on its own; nothing when the sketch solves.
  std::optional<std::vector<std::uint64_t>> minimal_conflict(std::size_t max_iterations, double tolerance) const;
  // Up to `max_count` checked deletions and driven dimensions that resolve the conflict, least movement
  // first (declared in "ombric_sketch/fix.hpp"); empty when the sketch solves.
  std::vector<fix::Fix> fix_suggestions(std::size_t max_count, std::size_t max_iterations, double tolerance) const;
  // The value nearest the request (mm, or degrees for an angle) at which the sketch still solves; nothing
  // when the request solves, the current value does not, or the id is no dimension.
  std::optional<double> feasible_value(std::uint64_t id, std::size_t max_iterations, double requested,
                                       double tolerance) const;

  // Adds relations and dimensions at their current values, each kept only when the sketch still solves
  // with fewer degrees of freedom; the sketch becomes the solved result. Refused when it does not solve.
  std::expected<::ombric_sketch::fully_define::DefineResult, std::string> fully_define(
      const ::ombric_sketch::fully_define::DefineOptions& options);

  // Arc conditions of distance dimensions (ends declared in "ombric_sketch/arc_condition.hpp").
  // The dimension's two ends; nothing for kinds that measure to no circle's or arc's centre or edge.
  std::optional<std::pair<arc_condition::DimensionEnd, arc_condition::DimensionEnd>> dimension_ends(
      const Constraint& dimension) const;
  // The circle and arc ends of the stored dimension with their conditions (absent: the centre), by id.
  std::optional<std::vector<std::pair<std::uint64_t, std::optional<ArcCondition>>>> arc_ends(std::uint64_t id) const;
  // Rewrites the dimension to measure to the round's centre (absent), near or far edge, at the value the
  // geometry has now, under the same id.
  std::expected<void, std::string> set_arc_condition_on(std::uint64_t dimension, std::uint64_t round,
                                                        std::optional<ArcCondition> condition);

  // Dimension label layout.
  // The two ends of the span an Offset with these pairs measures.
  std::optional<std::pair<Vec2, Vec2>> offset_span(
      std::span<const std::pair<std::uint64_t, std::uint64_t>> pairs) const;
  // Where a dimension's label is anchored to its geometry.
  std::optional<Vec2> dimension_anchor(std::uint64_t id) const;
  // Moves each stored label by the motion of its dimension's anchor since `before`, when the edit left
  // the label, the dimension and its geometry's make-up alone.
  void rebase_dimension_positions(const Sketch& before);

  // Geometry edits. Each works on a copy, validates it and only then takes its place; a refusal is one
  // sentence and changes nothing. Positions are picks in sketch coordinates.
  // Cuts a line, arc, partial ellipse or spline in two at the pick; the first piece keeps the id.
  std::expected<split::SplitOutcome, std::string> split(std::uint64_t id, Vec2 pick);
  // Cuts a circle or a whole ellipse into two arcs between the picks.
  std::expected<split::SplitOutcome, std::string> split_closed(std::uint64_t id, Vec2 first, Vec2 second);

  // Lines measured as coordinates along themselves: trimmed between crossings, extended to the next one.
  // Removes the stretch under the pick and ties the new ends to what cut them.
  std::expected<line_edit::LineEditOutcome, std::string> trim_line(std::uint64_t id, Vec2 pick);
  // Moves the end nearer the pick to the nearest crossing ahead and ties it there.
  std::expected<line_edit::LineEditOutcome, std::string> extend_line(std::uint64_t id, Vec2 pick);
  // Replaces the line by collinear pieces over the stretches; none removes it.
  std::expected<line_edit::LineEditOutcome, std::string> replace_line_spans(
      std::uint64_t id, const line_edit::LineTarget& target, std::span<const line_edit::Stretch> stretches);
  // What a trim at the pick would keep and remove; nothing when nothing crosses the line inside.
  std::expected<std::optional<line_edit::LinePlan>, std::string> trim_line_plan(std::uint64_t id, Vec2 pick) const;
  std::expected<line_edit::LineTarget, std::string> line_edit_target(std::uint64_t id, Vec2 pick) const;
  // Where the other geometry meets the line's infinite extension.
  std::expected<line_edit::Boundaries, std::string> line_boundaries(std::uint64_t id,
                                                                    const line_edit::LineTarget& target) const;
  // Merges the line's end into a point of the first curve through it there, or holds it on that curve.
  std::expected<void, std::string> join_boundary(std::uint64_t id, line_edit::LineEnd end);

  // Arcs, circles, splines and ellipses trimmed and extended by parameter; lines go to the line edits.
  std::expected<line_edit::LineEditOutcome, std::string> trim(std::uint64_t id, Vec2 pick);
  // Lengthens a line or an arc at the end nearer the pick to the nearest crossing beyond it.
  std::expected<line_edit::LineEditOutcome, std::string> extend(std::uint64_t id, Vec2 pick);
  // Moves the end nearer the pick to the target, along the line or around the arc's circle.
  std::expected<line_edit::LineEditOutcome, std::string> extend_to(std::uint64_t id, Vec2 pick, Vec2 target);
  // The piece a trim at the pick would remove, without changing the sketch.
  std::expected<curve_edit::TrimPreview, std::string> trim_preview(std::uint64_t id, Vec2 pick) const;
  // The piece an extend at the pick would add.
  std::expected<profile::Curve2, std::string> extend_preview(std::uint64_t id, Vec2 pick) const;
  // An arc or a partial ellipse covers the rest of its circle or ellipse; in place, unvalidated.
  std::expected<void, std::string> flip_arc(std::uint64_t id);
  // A quarter-turn arc between the line's ends, bulging to its right, under the line's id.
  std::expected<line_edit::LineEditOutcome, std::string> replace_line_with_arc(std::uint64_t id);
  // Steps of trim and extend: the edited curve's shape (nothing for a line), the parameters where other
  // curves cross it (ascending, no two in one place), the trim plan at a pick, and the rebuild of the
  // entity from the kept parameter intervals.
  std::expected<std::optional<curve_edit::Shape>, std::string> curve_target(std::uint64_t id) const;
  std::expected<std::vector<double>, std::string> cuts(std::uint64_t id, const curve_edit::Shape& shape) const;
  std::expected<std::optional<curve_edit::TrimPlan>, std::string> trim_plan(std::uint64_t id,
                                                                           const curve_edit::Shape& shape,
                                                                           Vec2 pick) const;
  std::expected<line_edit::LineEditOutcome, std::string> rebuild(std::uint64_t id, const curve_edit::Shape& shape,
                                                                 std::span<const curve_edit::Interval> kept);

  // Horizontal (or, with `vertical`, vertical) distances over picked points, added all or none; the new
  // constraint ids in order. Id 0 is the origin.
  // Each point to its neighbour along the axis.
  std::expected<std::vector<std::uint64_t>, std::string> add_chain_dimensions(std::span<const std::uint64_t> points,
                                                                              bool vertical);
  // Every point from the base.
  std::expected<std::vector<std::uint64_t>, std::string> add_baseline_dimensions(
      std::uint64_t base, std::span<const std::uint64_t> points, bool vertical);
  // One distance per span (a, b, value) longer than 1e-6.
  std::expected<std::vector<std::uint64_t>, std::string> add_spans(std::span<const Span> spans, bool vertical);

 private:
  bool id_in_use(std::uint64_t id) const;
};

}  // namespace ombric_sketch::model
