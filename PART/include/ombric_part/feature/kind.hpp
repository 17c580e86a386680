// Every kind of part feature with its fields, one variant per kind. Ids name other features of the part;
// lengths are in the part's length unit and angles in radians. Sketches are owned (copies copy them and
// == compares them by value); imported bodies are shared.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "cadkernel/ops/features.hpp"
#include "ombric_part/feature/bodies.hpp"
#include "ombric_part/feature/field.hpp"
#include "ombric_part/feature/named.hpp"
#include "ombric_part/feature/placement.hpp"
#include "ombric_part/feature/refs.hpp"
#include "ombric_part/feature/values.hpp"
#include "ombric_part/interface/connector.hpp"
#include "ombric_sketch/plane.hpp"
#include "ombric_sketch/region_key.hpp"

namespace ombric_sketch::model {
struct Sketch;
}
namespace ombric_sketch::sketch3d::model {
struct Sketch3;
}
namespace ombric_part::form {
struct Ref;
}
namespace ombric_part::schema {
struct FeatureInfo;
struct NumberField;
struct ShownWhen;
}  // namespace ombric_part::schema

namespace ombric_part::feature {

struct FeatureKind {
  using Ids = std::vector<std::uint64_t>;
  using Faces = std::vector<FaceRef>;
  using Edges = std::vector<EdgeRef>;
  using Regions = std::vector<ombric_sketch::profile::RegionKey>;
  using HoleSpec = cadkernel::ops::features::HoleSpec;

  struct Sketch {
    std::unique_ptr<ombric_sketch::model::Sketch> sketch;
    Placement placement;
    std::vector<Link> links;

    // An empty sketch.
    Sketch();
    explicit Sketch(ombric_sketch::model::Sketch sketch, Placement placement = {}, std::vector<Link> links = {});
    Sketch(const Sketch& other);
    Sketch(Sketch&& other) noexcept;
    Sketch& operator=(const Sketch& other);
    Sketch& operator=(Sketch&& other) noexcept;
    ~Sketch();
    friend bool operator==(const Sketch& a, const Sketch& b);
  };
  // A linked copy, or a mirrored one, of another part's bodies.
  struct Derived {
    std::string source_id;
    std::string source_path;
    std::optional<ombric_sketch::plane::SketchPlane> mirror;
    Bodies bodies;
    std::uint64_t source_hash = 0;
    friend bool operator==(const Derived&, const Derived&) = default;
  };
  struct PlaneThrough {
    std::array<VertexRef, 3> points;
    friend bool operator==(const PlaneThrough&, const PlaneThrough&) = default;
  };
  // At the points of a sketch.
  struct PointPattern {
    Ids seeds;
    std::uint64_t sketch = 0;
    Ids skip;  // copy numbers left out
    friend bool operator==(const PointPattern&, const PointPattern&) = default;
  };
  struct TablePattern {
    Ids seeds;
    Placement plane;
    std::vector<Vec2> points;
    Ids skip;
    friend bool operator==(const TablePattern&, const TablePattern&) = default;
  };
  struct CurvePattern {
    Ids seeds;
    std::uint64_t path = 0;
    std::uint64_t count = 0;
    Ids skip;
    friend bool operator==(const CurvePattern&, const CurvePattern&) = default;
  };
  struct GridPattern {
    Ids seeds;
    PatternRun first;
    PatternRun second;
    Ids skip;
    friend bool operator==(const GridPattern&, const GridPattern&) = default;
  };
  struct FillPattern {
    Ids seeds;
    std::uint64_t sketch = 0;
    ombric_sketch::profile::RegionKey region;
    double spacing = 0.0;
    double angle = 0.0;
    FillLayout layout = FillLayout::Square;
    double margin = 0.0;
    Ids skip;
    friend bool operator==(const FillPattern&, const FillPattern&) = default;
  };
  // One row per copy.
  struct VariablePattern {
    Ids seeds;
    std::vector<std::vector<Override>> rows;
    Ids skip;
    friend bool operator==(const VariablePattern&, const VariablePattern&) = default;
  };
  struct ModelledThread {
    EdgeRef edge;
    std::optional<double> pitch;
    std::optional<double> length;
    bool left_hand = false;
    bool chamfer = false;
    friend bool operator==(const ModelledThread&, const ModelledThread&) = default;
  };
  struct BaseFlange {
    std::uint64_t sketch = 0;
    ombric_sketch::profile::RegionKey region;
    double thickness = 0.0;
    double bend_radius = 0.0;
    double k_factor = 0.0;
    bool reverse = false;
    friend bool operator==(const BaseFlange&, const BaseFlange&) = default;
  };
  struct EdgeFlange {
    EdgeRef edge;
    double angle = 0.0;
    double length = 0.0;
    double inset = 0.0;
    FlangeMeasure measure = FlangeMeasure::Tangent;
    bool relief = false;
    friend bool operator==(const EdgeFlange&, const EdgeFlange&) = default;
  };
  struct SketchedBend {
    std::uint64_t sketch = 0;
    double angle = 0.0;
    bool up = false;
    bool flip = false;
    friend bool operator==(const SketchedBend&, const SketchedBend&) = default;
  };
  struct Hem {
    EdgeRef edge;
    double length = 0.0;
    double gap = 0.0;
    friend bool operator==(const Hem&, const Hem&) = default;
  };
  struct Jog {
    std::uint64_t sketch = 0;
    double offset = 0.0;
    double angle = 0.0;
    bool up = false;
    bool flip = false;
    friend bool operator==(const Jog&, const Jog&) = default;
  };
  struct PrintSplit {
    Placement plane;
    std::vector<Vec2> pins;
    double pin_diameter = 0.0;
    double pin_length = 0.0;
    double clearance = 0.0;
    std::uint64_t cuts = 0;
    double pitch = 0.0;
    Joint joint = Joint::Pins;
    friend bool operator==(const PrintSplit&, const PrintSplit&) = default;
  };
  // Two distances, or a distance and an angle.
  struct Chamfer {
    Edges edges;
    double distance = 0.0;
    ChamferOther other;
    bool flip = false;
    friend bool operator==(const Chamfer&, const Chamfer&) = default;
  };
  struct VertexChamfer {
    VertexRef vertex;
    double distance = 0.0;
    std::optional<std::pair<double, double>> others;
    friend bool operator==(const VertexChamfer&, const VertexChamfer&) = default;
  };
  struct Scale {
    Faces bodies;  // one face of each body
    double factor = 0.0;
    ScaleCentre about = ScaleCentre::Origin;
    friend bool operator==(const Scale&, const Scale&) = default;
  };
  struct MoveBody {
    Faces bodies;
    Motion motion;
    bool copy = false;
    friend bool operator==(const MoveBody&, const MoveBody&) = default;
  };
  struct BodyPattern {
    Faces bodies;
    feature::Pattern pattern;
    Ids skip;
    friend bool operator==(const BodyPattern&, const BodyPattern&) = default;
  };
  struct Rib {
    std::uint64_t sketch = 0;
    double thickness = 0.0;
    bool flip = false;
    double draft = 0.0;
    friend bool operator==(const Rib&, const Rib&) = default;
  };
  struct Helix {
    AxisRef axis;
    double radius = 0.0;
    double pitch = 0.0;
    double turns = 0.0;
    bool left_hand = false;
    friend bool operator==(const Helix&, const Helix&) = default;
  };
  struct Sketch3D {
    std::unique_ptr<ombric_sketch::sketch3d::model::Sketch3> sketch;
    std::vector<Link3> links;

    // An empty 3D sketch.
    Sketch3D();
    explicit Sketch3D(ombric_sketch::sketch3d::model::Sketch3 sketch, std::vector<Link3> links = {});
    Sketch3D(const Sketch3D& other);
    Sketch3D(Sketch3D&& other) noexcept;
    Sketch3D& operator=(const Sketch3D& other);
    Sketch3D& operator=(Sketch3D&& other) noexcept;
    ~Sketch3D();
    friend bool operator==(const Sketch3D& a, const Sketch3D& b);
  };
  // A thread recorded for drawings only.
  struct CosmeticThread {
    EdgeRef edge;
    std::optional<double> pitch;
    std::optional<double> length;
    friend bool operator==(const CosmeticThread&, const CosmeticThread&) = default;
  };
  struct RevolveEnds {
    std::uint64_t sketch = 0;
    ombric_sketch::profile::RegionKey region;
    feature::Axis axis;
    double angle = 0.0;
    std::optional<double> angle2;
    bool symmetric = false;
    std::optional<ThinWall> thin;
    Mode mode = Mode::NewBody;
    friend bool operator==(const RevolveEnds&, const RevolveEnds&) = default;
  };
  struct ShellMulti {
    Faces open;
    double thickness = 0.0;
    std::vector<std::pair<FaceRef, double>> faces;  // faces with their own thickness
    bool outward = false;
    friend bool operator==(const ShellMulti&, const ShellMulti&) = default;
  };
  struct PlaneAngled {
    Placement base;
    AxisRef axis;
    double angle = 0.0;
    friend bool operator==(const PlaneAngled&, const PlaneAngled&) = default;
  };
  struct PlaneMid {
    Placement first;
    Placement second;
    friend bool operator==(const PlaneMid&, const PlaneMid&) = default;
  };
  struct PlaneTangent {
    FaceRef face;
    Placement parallel;
    bool flip = false;
    friend bool operator==(const PlaneTangent&, const PlaneTangent&) = default;
  };
  struct CoordinateSystem {
    interface::Connector origin;  // a point reference
    std::optional<AxisRef> z;
    std::optional<AxisRef> x;
    friend bool operator==(const CoordinateSystem&, const CoordinateSystem&) = default;
  };
  struct PathPlane {
    std::uint64_t path = 0;
    bool at_end = false;
    friend bool operator==(const PathPlane&, const PathPlane&) = default;
  };
  struct PlaneNormal {
    EdgeRef edge;
    VertexRef at;
    friend bool operator==(const PlaneNormal&, const PlaneNormal&) = default;
  };
  struct PlaneParallel {
    Placement parallel;
    VertexRef through;
    friend bool operator==(const PlaneParallel&, const PlaneParallel&) = default;
  };
  struct Axis {
    AxisRef through;
    friend bool operator==(const Axis&, const Axis&) = default;
  };
  // At a face, edge, vertex or plane.
  struct Point {
    interface::Connector at;
    friend bool operator==(const Point&, const Point&) = default;
  };
  struct Combine {
    FaceRef target;
    Faces tools;
    Mode mode = Mode::NewBody;
    friend bool operator==(const Combine&, const Combine&) = default;
  };
  struct Indent {
    FaceRef target;
    FaceRef tool;
    double clearance = 0.0;
    friend bool operator==(const Indent&, const Indent&) = default;
  };
  struct DeleteBody {
    Faces bodies;
    bool keep = false;
    friend bool operator==(const DeleteBody&, const DeleteBody&) = default;
  };
  struct Import {
    Bodies bodies;
    std::string source;  // the file's name
    bool named = false;
    friend bool operator==(const Import&, const Import&) = default;
  };
  struct Datum {
    Placement base;
    double offset = 0.0;
    friend bool operator==(const Datum&, const Datum&) = default;
  };
  // The current extrude, into which the older forms fold.
  struct ExtrudeEnds {
    std::uint64_t sketch = 0;
    Regions regions;
    Mode mode = Mode::NewBody;
    Extent forward;
    std::optional<Extent> backward;
    bool symmetric = false;
    bool reverse = false;
    std::optional<Taper> taper;
    std::optional<ThinWall> thin;
    std::optional<double> twist;
    std::optional<double> start_offset;
    friend bool operator==(const ExtrudeEnds&, const ExtrudeEnds&) = default;
  };
  struct ThinExtrude {
    std::uint64_t sketch = 0;
    Regions regions;
    Mode mode = Mode::NewBody;
    Extent forward;
    std::optional<Extent> backward;
    bool symmetric = false;
    bool reverse = false;
    std::optional<Taper> taper;
    double thickness = 0.0;
    ThinSide side = ThinSide::Inside;
    friend bool operator==(const ThinExtrude&, const ThinExtrude&) = default;
  };
  struct Extrude {
    std::uint64_t sketch = 0;
    Regions regions;
    double distance = 0.0;
    Mode mode = Mode::NewBody;
    friend bool operator==(const Extrude&, const Extrude&) = default;
  };
  struct TwistExtrude {
    std::uint64_t sketch = 0;
    ombric_sketch::profile::RegionKey region;
    double distance = 0.0;
    double twist = 0.0;
    Mode mode = Mode::NewBody;
    friend bool operator==(const TwistExtrude&, const TwistExtrude&) = default;
  };
  struct Revolve {
    std::uint64_t sketch = 0;
    ombric_sketch::profile::RegionKey region;
    feature::Axis axis;
    double angle = 0.0;
    Mode mode = Mode::NewBody;
    friend bool operator==(const Revolve&, const Revolve&) = default;
  };
  // Copies of features: mirrored, in a row or round an axis.
  struct Pattern {
    Ids seeds;
    feature::Pattern pattern;
    Ids skip;
    friend bool operator==(const Pattern&, const Pattern&) = default;
  };
  struct ExtrudeUpTo {
    std::uint64_t sketch = 0;
    Regions regions;
    FaceRef target;
    Mode mode = Mode::NewBody;
    friend bool operator==(const ExtrudeUpTo&, const ExtrudeUpTo&) = default;
  };
  // A fillet or an equal-distance chamfer.
  struct Blend {
    BlendKind kind = BlendKind::Fillet;
    Edges edges;
    double size = 0.0;
    friend bool operator==(const Blend&, const Blend&) = default;
  };
  // Holes at clicked centres on a face.
  struct Hole {
    Placement placement;
    std::vector<Vec2> centers;
    HoleSpec spec;
    std::optional<FaceRef> up_to;
    bool reverse = false;
    friend bool operator==(const Hole&, const Hole&) = default;
  };
  struct Split {
    Placement plane;
    Keep keep = Keep::Below;
    friend bool operator==(const Split&, const Split&) = default;
  };
  // Holes at the points of a position sketch.
  struct SketchHole {
    std::uint64_t sketch = 0;
    HoleSpec spec;
    std::optional<HoleRow> row;
    std::optional<HoleSlot> slot;
    std::optional<FaceRef> up_to;
    bool reverse = false;
    friend bool operator==(const SketchHole&, const SketchHole&) = default;
  };
  struct Wrap {
    std::uint64_t sketch = 0;
    Regions regions;
    FaceRef face;
    double depth = 0.0;
    WrapKind mode = WrapKind::Emboss;
    friend bool operator==(const Wrap&, const Wrap&) = default;
  };
  struct LoftGuided {
    std::vector<Section> sections;
    Mode mode = Mode::NewBody;
    Ids guides;
    std::optional<std::uint64_t> centreline;
    LoftEnd start;
    LoftEnd end;
    friend bool operator==(const LoftGuided&, const LoftGuided&) = default;
  };
  struct Loft {
    std::vector<Section> sections;
    Mode mode = Mode::NewBody;
    friend bool operator==(const Loft&, const Loft&) = default;
  };
  struct Sweep {
    Section profile;
    std::uint64_t path = 0;
    Mode mode = Mode::NewBody;
    friend bool operator==(const Sweep&, const Sweep&) = default;
  };
  // A sweep kept square to an axis.
  struct AxisSweep {
    Section profile;
    std::uint64_t path = 0;
    std::optional<AxisRef> axis;
    Mode mode = Mode::NewBody;
    friend bool operator==(const AxisSweep&, const AxisSweep&) = default;
  };
  struct Shell {
    Faces open;
    double thickness = 0.0;
    friend bool operator==(const Shell&, const Shell&) = default;
  };
  struct Offset {
    Faces faces;
    double distance = 0.0;
    friend bool operator==(const Offset&, const Offset&) = default;
  };
  struct Draft {
    Faces faces;
    Placement neutral;
    double angle = 0.0;
    friend bool operator==(const Draft&, const Draft&) = default;
  };
  struct MoveFace {
    FaceRef face;
    Vec3 translation;  // direction and distance in one vector
    friend bool operator==(const MoveFace&, const MoveFace&) = default;
  };
  struct Dome {
    FaceRef face;
    double height = 0.0;
    bool reverse = false;
    bool elliptical = false;
    friend bool operator==(const Dome&, const Dome&) = default;
  };
  struct FullRound {
    Faces side1;
    Faces centre;
    Faces side2;
    friend bool operator==(const FullRound&, const FullRound&) = default;
  };
  struct FaceFillet {
    Faces a;
    Faces b;
    double radius = 0.0;
    friend bool operator==(const FaceFillet&, const FaceFillet&) = default;
  };
  struct VariableFillet {
    EdgeRef edge;
    VertexRef from;
    double start = 0.0;
    double end = 0.0;
    friend bool operator==(const VariableFillet&, const VariableFillet&) = default;
  };
  struct Teardrop {
    Faces faces;
    Vec3 up;
    double angle = 0.0;
    friend bool operator==(const Teardrop&, const Teardrop&) = default;
  };
  struct PartingDraft {
    Edges edges;
    Placement pull;
    double angle = 0.0;
    bool other = false;
    friend bool operator==(const PartingDraft&, const PartingDraft&) = default;
  };
  struct ReplaceFace {
    Faces faces;
    FaceRef with;
    friend bool operator==(const ReplaceFace&, const ReplaceFace&) = default;
  };
  struct DeleteFace {
    Faces faces;
    GapClose close = GapClose::Heal;
    friend bool operator==(const DeleteFace&, const DeleteFace&) = default;
  };
  struct PlanarSurface {
    std::uint64_t sketch = 0;
    Regions regions;
    friend bool operator==(const PlanarSurface&, const PlanarSurface&) = default;
  };
  struct SurfaceExtrude {
    std::uint64_t sketch = 0;
    double distance = 0.0;
    friend bool operator==(const SurfaceExtrude&, const SurfaceExtrude&) = default;
  };
  struct Sew {
    Faces bodies;
    friend bool operator==(const Sew&, const Sew&) = default;
  };
  struct ThickenSheet {
    FaceRef sheet;
    double thickness = 0.0;
    friend bool operator==(const ThickenSheet&, const ThickenSheet&) = default;
  };
  struct SurfaceRevolve {
    std::uint64_t sketch = 0;
    feature::Axis axis;
    double angle = 0.0;
    friend bool operator==(const SurfaceRevolve&, const SurfaceRevolve&) = default;
  };
  struct SurfaceLoft {
    Ids sections;  // sketches, in order
    friend bool operator==(const SurfaceLoft&, const SurfaceLoft&) = default;
  };
  struct SurfaceSweep {
    std::uint64_t profile = 0;  // a sketch
    std::uint64_t path = 0;
    friend bool operator==(const SurfaceSweep&, const SurfaceSweep&) = default;
  };

  // The variant index is the kind's number; the order is fixed.
  using Kind =
      std::variant<Sketch, Derived, PlaneThrough, PointPattern, TablePattern, CurvePattern, GridPattern, FillPattern,
                   VariablePattern, ModelledThread, BaseFlange, EdgeFlange, SketchedBend, Hem, Jog, PrintSplit, Chamfer,
                   VertexChamfer, Scale, MoveBody, BodyPattern, Rib, Helix, Sketch3D, CosmeticThread, RevolveEnds,
                   ShellMulti, PlaneAngled, PlaneMid, PlaneTangent, CoordinateSystem, PathPlane, PlaneNormal,
                   PlaneParallel, Axis, Point, Combine, Indent, DeleteBody, Import, Datum, ExtrudeEnds, ThinExtrude,
                   Extrude, TwistExtrude, Revolve, Pattern, ExtrudeUpTo, Blend, Hole, Split, SketchHole, Wrap,
                   LoftGuided, Loft, Sweep, AxisSweep, Shell, Offset, Draft, MoveFace, Dome, FullRound, FaceFillet,
                   VariableFillet, Teardrop, PartingDraft, ReplaceFace, DeleteFace, PlanarSurface, SurfaceExtrude, Sew,
                   ThickenSheet, SurfaceRevolve, SurfaceLoft, SurfaceSweep>;
  Kind value;

  // An empty sketch.
  FeatureKind();
  template <class K>
  requires(!std::same_as<std::remove_cvref_t<K>, FeatureKind> && std::is_constructible_v<Kind, K&&>) FeatureKind(K&& k)
      : value(std::forward<K>(k)) {}  // NOLINT: a feature kind is one of its variants
  FeatureKind(const FeatureKind& other);
  FeatureKind(FeatureKind&& other) noexcept;
  FeatureKind& operator=(const FeatureKind& other);
  FeatureKind& operator=(FeatureKind&& other) noexcept;
  ~FeatureKind();

  // Every field of the variant, numbers compared exactly; sketches by value, bodies by native text.
  friend bool operator==(const FeatureKind& a, const FeatureKind& b);

  template <class K>
  const K* as() const {
    return std::get_if<K>(&value);
  }
  template <class K>
  K* as() {
    return std::get_if<K>(&value);
  }

  // The schema key: fixed per variant, except that the body pattern, the feature pattern and the blend
  // follow their pattern or blend kind.
  std::string_view key() const;
  // The schema row of the key; every kind has one.
  const schema::FeatureInfo& info() const;

  // A 3D sketch feature owning the sketch, with no links.
  static FeatureKind sketch3d(ombric_sketch::sketch3d::model::Sketch3 sketch);
  // An import sharing the solids, from the named file, not named.
  static FeatureKind import(std::string source, std::vector<cadkernel::topo::Solid> solids);

  // Every model reference the kind's fields hold, in the fixed order of each kind; for a sketch those of
  // its placement. Direction links of the feature are not included.
  std::vector<::ombric_part::refs_mut::RefMut> refs_mut();

  // The current option word of a choice whatever the schema shows, or nothing when the kind has no such
  // value.
  std::optional<std::string_view> choice_raw(std::string_view name) const;
  // The current value of a toggle, or nothing when the kind has no such toggle.
  std::optional<bool> toggle_raw(std::string_view name) const;
  // Whether a shown-when condition holds; no condition always holds.
  bool shows(const std::optional<schema::ShownWhen>& condition) const;
  // The option, only when the row has the choice, it is shown and the value is one of its options.
  std::optional<std::string_view> choice(std::string_view name) const;
  // The value, only when the row has the toggle and it is shown.
  std::optional<bool> toggle(std::string_view name) const;

  // A new kind of the schema key with every toggle, choice and shown number at its default; nothing for an
  // unknown key.
  static std::optional<FeatureKind> template_(std::string_view key);
  // The kind as another schema key: the new key's template with the choices, toggles, numbers and picks the
  // two share; nothing for an unknown key.
  std::optional<FeatureKind> with_method(std::string_view key) const;

  // The references a shown pick slot holds; empty for a slot the row lacks or hides, and for an unset one.
  std::vector<form::Ref> picks(std::string_view slot) const;
  // Stores references in a pick slot after checking the row has it, shows it and they fit it.
  std::optional<std::string> set_picks(std::string_view slot, std::span<const form::Ref> refs);
  // One entry of the slot's list removed or replaced (index from 0), stored through `set_picks`.
  std::optional<std::string> remove_pick(std::string_view slot, std::size_t index);
  std::optional<std::string> replace_pick(std::string_view slot, std::size_t index, const form::Ref& ref);

  // Sets a choice to one of its options, after checking the row has it and shows it; numbers that appear
  // take their defaults, numbers that were there keep their values. A hole's type is sized in millimetres:
  // `mm_per_unit` is the size of the part's length unit.
  std::optional<std::string> set_choice(std::string_view name, std::string_view option, double mm_per_unit = 1.0);
  // Sets a shown toggle, adding or removing the value it stands for; numbers as for `set_choice`.
  std::optional<std::string> set_toggle(std::string_view name, bool on);

  // The numeric slots present in the kind, in slot order; for a sketch its driving dimensions ("d" and the
  // id; angles in degrees).
  std::vector<Field> fields() const;
  // Writes one slot by name; an error sentence leaves the kind unchanged.
  std::optional<std::string> set_field(std::string_view name, double value);
  // Sets each row's present slot to the row's default, except the slots named in `keep`; errors ignored.
  void default_numbers(std::span<const schema::NumberField> numbers, std::span<const Field> keep);
  // The older extrude and revolve forms folded into the current ones; any other kind unchanged.
  FeatureKind canonical() const;
  // The dedicated form of an extrude that a dedicated builder handles, or nothing.
  std::optional<FeatureKind> special() const;
  // A hole's name from its settings ("⌀5 ↧12 ×4"); nothing for other kinds.
  std::optional<std::string> generated_name() const;
};

}  // namespace ombric_part::feature
