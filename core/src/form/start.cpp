// Starting a form: the blank form fitted to the part, the schema form's form, each kind's template
// feature with its fixed starting values, the starting numbers in the part's units, the features a pattern
// may repeat, and the names of new and applied features.
#include <numbers>
#include <string>
#include <variant>

#include "base/white_space.hpp"
#include "internal.hpp"
#include "ombric_core/form.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/form.hpp"
#include "ombric_part/part.hpp"

namespace ombric_core::form {
namespace {

namespace fk = ombric_part::feature;
using FK = fk::FeatureKind;
using Connector = ombric_part::interface::Connector;

// Angles in this file are in radians.
constexpr double FULL_TURN = 2.0 * std::numbers::pi;
constexpr double QUARTER_TURN = std::numbers::pi / 2.0;
// 5°: the double nearest 5·π/180, whose degrees read back as 5.
constexpr double DRAFT_START = 0.08726646259971647;

// Starting values in millimetres, each kind's own.
constexpr double BLEND_SIZE = 1.0;
// The length constants in this block go into template_ as millimetres; default_numbers turns them
// into text and start_in_units then refits that text to the part's unit.
constexpr double SHELL_THICKNESS = 1.0;
constexpr double DATUM_OFFSET = 10.0;
constexpr double LINEAR_SPACING = 20.0;
constexpr std::uint64_t LINEAR_COUNT = 3;
constexpr std::uint64_t ROUND_COUNT = 4;
constexpr double OFFSET_DISTANCE = 1.0;
constexpr double HELIX_RADIUS = 5.0;
// With HELIX_TURNS the starting helix rises 4.0 × 5.0 = 20 mm.
constexpr double HELIX_PITCH = 4.0;
constexpr double HELIX_TURNS = 5.0;
constexpr double RIB_THICKNESS = 2.0;
constexpr double FILL_SPACING = 6.0;
constexpr double MOVE_DISTANCE = 10.0;
constexpr double SURFACE_DISTANCE = 10.0;
constexpr double THICKEN_THICKNESS = 2.0;
constexpr double WRAP_DEPTH = 0.6;
constexpr double HOLE_DIAMETER = 5.0;

// Where a reference point is placed: the picked face, edge or vertex, else the plane.
Connector point_at(const std::optional<selection::Pick>& at, const fk::Placement& plane) {
  // Without a pick the point sits on the plane handed in. The last line relies on a pick being a
  // face, an edge or a vertex: with a further kind of pick, std::get would throw
  // std::bad_variant_access.
  if (!at) return Connector::Plane{plane};
  if (const auto* face = std::get_if<selection::Pick::Face>(&at->value)) return Connector::Face{face->face};
  if (const auto* edge = std::get_if<selection::Pick::Edge>(&at->value)) return Connector::Edge{edge->edge};
  return Connector::Vertex{std::get<selection::Pick::Vertex>(at->value).vertex};
}

}  // namespace

// Fits a blank form to the part. If the last result has at least one body the form starts in Add
// mode, otherwise it keeps the mode blank gave it.
Form Form::fresh(FormKind kind, const ombric_part::part::Part& part) {
  Form form = blank(std::move(kind));
  const auto& results = part.results;
  // The tests must run in this order: back() on an empty list is undefined, and bodies may be
  // unset.
  if (!results.empty() && results.back().bodies && !results.back().bodies->empty()) form.mode = fk::Mode::Add;
  const auto units = part.state.meta.units;
  form.hole = hole::HoleSettings{};
  // HoleSettings::spec reads the diameter in the settings' own unit, so unit and diameter are set
  // together here.
  form.hole.units = units;
  form.hole.diameter = detail::starting_length(HOLE_DIAMETER, static_cast<std::uint8_t>(units));
  return form;
}

Form Form::of_schema(schema_form::SchemaForm schema, std::optional<std::uint64_t> editing, std::string name) {
  // The key is copied out of the schema before the schema is moved into the form below; the other
  // way round it would be read from a moved-from object.
  Form form = blank(FormKind::schema(std::string(schema.kind.key())));
  form.editing = editing;
  form.name = std::move(name);
  form.schema = std::move(schema);
  return form;
}

// Turns the form's picks and options into a feature with fixed starting numbers. It reads the form
// without changing it, and its main use in this file is to let default_numbers learn which numbers
// the kind has.
std::expected<FK, std::string> Form::template_() const {
  const fk::Placement the_plane = plane ? *plane : StandardPlane::placement(0);
  fk::Vec3 d = picked_axis ? picked_axis->direction : world_axis.unit();
  // Flipping negates the direction itself, so patterns, moves and face moves built from d need no
  // flag of their own. The helix and the rib take flip as a separate value.
  if (flip) d = d * -1.0;
  // A world axis runs through the origin, hence the zero vector when nothing was picked.
  const fk::Vec3 origin = picked_axis ? picked_axis->origin : fk::Vec3{};
  // Slots still asking for a pick hold placeholders; building refuses such a form.
  const std::uint64_t sketch_id = sketch.value_or(0);
  const std::uint64_t path_id = path.value_or(0);
  const fk::FaceRef the_face = face.value_or(fk::FaceRef{});

  switch (kind.value) {
    case FormKind::Fillet:
      return FK::Blend{fk::BlendKind::Fillet, edges, BLEND_SIZE};
    case FormKind::Chamfer:
      return FK::Blend{fk::BlendKind::Chamfer, edges, BLEND_SIZE};
    case FormKind::Shell:
      return FK::Shell{faces, SHELL_THICKNESS};
    case FormKind::Datum:
      return FK::Datum{the_plane, DATUM_OFFSET};
    case FormKind::LinearPattern:
      return FK::Pattern{features, fk::Pattern::Linear{d, LINEAR_SPACING, LINEAR_COUNT}, skip};
    case FormKind::CircularPattern:
      return FK::Pattern{features, fk::Pattern::Circular{origin, d, ROUND_COUNT, FULL_TURN}, skip};
    case FormKind::Mirror:
      // A mirror is given an empty skip list, unlike the other patterns here, whatever the form
      // holds.
      return FK::Pattern{features, fk::Pattern::Mirror{the_plane}, {}};
    case FormKind::Draft:
      return FK::Draft{faces, the_plane, DRAFT_START};
    case FormKind::Split:
      return FK::Split{the_plane, keep};
    case FormKind::OffsetFace:
      return FK::Offset{faces, OFFSET_DISTANCE};
    case FormKind::Combine:
      // NewBody is replaced by Add; the other modes pass through unchanged.
      return FK::Combine{the_face, faces, mode == fk::Mode::NewBody ? fk::Mode::Add : mode};
    case FormKind::Helix:
      return FK::Helix{axis_ref(), HELIX_RADIUS, HELIX_PITCH, HELIX_TURNS, flip};
    case FormKind::Rib: {
      // The rib is built from its schema by key rather than from a struct. The results of the
      // three setters are dropped, so a refused value leaves what the rib template had.
      auto rib = FK::template_("rib");
      if (!rib) return std::unexpected(std::string("a rib can't be set up"));
      const ombric_part::form::Ref pick = ombric_part::form::Ref::Feature{sketch_id};
      (void)rib->set_picks("sketch", std::span(&pick, 1));
      (void)rib->set_toggle("flip", flip);
      (void)rib->set_field("thickness", RIB_THICKNESS);
      return std::move(*rib);
    }
    case FormKind::PointPattern:
      return FK::PointPattern{features, sketch_id, skip};
    case FormKind::CurvePattern:
      return FK::CurvePattern{features, path_id, ROUND_COUNT, skip};
    case FormKind::FillPattern:
      return FK::FillPattern{
          features,     sketch_id, regions.empty() ? ombric_part::region::RegionKey{} : regions.front(),
          FILL_SPACING, 0.0,       layout,
          0.0,          skip};
    case FormKind::MoveBody: {
      // A rotation starts at a quarter turn about the axis, a translation at 10 mm along d.
      const fk::Motion motion = rotate ? fk::Motion(fk::Motion::Rotate{axis_ref(), QUARTER_TURN})
                                       : fk::Motion(fk::Motion::Translate{d, MOVE_DISTANCE});
      return FK::MoveBody{faces, motion, copy};
    }
    case FormKind::MirrorBody:
      return FK::MoveBody{faces, fk::Motion::Mirror{the_plane}, copy};
    case FormKind::PlanarSurface:
      return FK::PlanarSurface{sketch_id, regions};
    case FormKind::SurfaceExtrude:
      return FK::SurfaceExtrude{sketch_id, SURFACE_DISTANCE};
    case FormKind::SurfaceRevolve:
      // The axis starts as the line through (0, 0) and (0, 1).
      return FK::SurfaceRevolve{sketch_id, fk::Axis{{0.0, 0.0}, {0.0, 1.0}}, FULL_TURN};
    case FormKind::SurfaceLoft:
      return FK::SurfaceLoft{features};
    case FormKind::SurfaceSweep:
      return FK::SurfaceSweep{sketch_id, path_id};
    case FormKind::Thicken:
      return FK::ThickenSheet{the_face, THICKEN_THICKNESS};
    case FormKind::Sew:
      return FK::Sew{faces};
    case FormKind::MoveFace:
      return FK::MoveFace{the_face, d};
    case FormKind::RefAxis:
      return FK::Axis{axis_ref()};
    case FormKind::RefPoint:
      return FK::Point{point_at(at, the_plane)};
    case FormKind::Wrap:
      return FK::Wrap{sketch_id, regions, the_face, WRAP_DEPTH, wrap};
    // Kinds without a case, Sweep and Schema among them, end here, which leaves them with no
    // default numbers.
    default:
      return std::unexpected(kind.name() + " has no form of its own");
  }
}

// Replaces the whole list, so text already typed into it is lost. A kind without a template ends
// up with an empty list rather than an error.
void Form::default_numbers() {
  const auto made = template_();
  numbers = made ? numbers_of(*made, nullptr) : std::vector<Number>{};
}

// Rewrites starting texts for the given unit. It works on the numbers already in the list, so it
// has to follow default_numbers, and it is meant for untouched starting values.
void Form::start_in_units(std::uint8_t units) {
  // Unit 0 is millimetres, in which the texts already stand.
  if (units == 0) return;
  const auto restart = [units](std::string& text) {
    // If no starting text can be made, the old one stays.
    if (auto started = starting_text(text, units)) text = std::move(*started);
  };
  // Besides the distance only length numbers are refitted; angles and counts do not depend on the
  // length unit.
  restart(distance);
  for (auto& number : numbers)
    if (number.unit == fk::Unit::Length) restart(number.text);
}

// Returns id and name of the extrudes and revolves a pattern may repeat, in list order.
std::vector<std::pair<std::uint64_t, std::string>> Form::seed_candidates(const ombric_part::part::Part& part) const {
  const auto& list = part.state.features;
  std::size_t before = list.size();
  if (editing) {
    // An edited pattern may only repeat what comes before it. If it sits at index 4, indices 0 to
    // 3 are looked at; for a new feature, or an id that is not found, the whole list is.
    if (const auto found = part.state.find(*editing)) before = *found;
  }
  std::vector<std::pair<std::uint64_t, std::string>> seeds;
  for (std::size_t i = 0; i < before; ++i) {
    const auto& feature = list[i];
    if (feature.kind.as<FK::ExtrudeEnds>() != nullptr || feature.kind.as<FK::RevolveEnds>() != nullptr)
      seeds.emplace_back(feature.id, feature.name);
  }
  return seeds;
}

// The suffix is one more than the number of features of the kind, so with two present it is 3.
// Kinds are compared, not names, so a renamed feature still counts.
std::string Form::next_name(const FormKind& kind, const ombric_part::part::Part& part) {
  std::uint64_t count = 0;
  for (const auto& feature : part.state.features)
    if (FormKind::of(feature.kind) == kind) ++count;
  return kind.name() + " " + std::to_string(count + 1);
}

// A name of nothing but white space counts as empty and gives way to the kind's name, without a
// number.
std::string Form::applied_name() const {
  const std::string_view typed = base::trim(name);
  return typed.empty() ? kind.name() : std::string(typed);
}

}  // namespace ombric_core::form
