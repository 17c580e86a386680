// Reopening a feature in a form: the form kind that edits it, its numbers as texts (the expressions the
// user typed where the feature keeps them), its picks, axis, plane and options. The part is only read.
#include <cmath>
#include <string>
#include <utility>
#include <variant>

#include "base/numtext.hpp"
#include "internal.hpp"
#include "ombric_core/form.hpp"
#include "ombric_core/hole.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/schema.hpp"
#include "ombric_sketch/plane.hpp"

namespace ombric_core::form {
namespace {

namespace fk = ombric_part::feature;
using FK = fk::FeatureKind;
using Connector = ombric_part::interface::Connector;

// Rebuilds the dialog form of an existing feature so that the user can change it. The form kind is
// worked out first: a kind without a fixed dialog goes to the schema form and returns early, while
// the others start from a blank form that a visitor fills from the feature's variant. Texts prefer
// the expression bound to a field over its stored value, with the sign or angle wrapping taken off
// again. Handlers that place their numbers in dedicated fields clear a flag; for the rest, the
// generic number list is read after the visit. An error in the visitor drops the whole form.
const std::string* bound_text(const fk::Feature& feature, std::string_view name) {
  const auto found = feature.bindings.find(std::string(name));
  return found == feature.bindings.end() ? nullptr : &found->second;
}

// "10" for an end that is no distance; else the bound text with a "-(…)" reversal taken off, else |d|.
std::string distance_text(const fk::Feature& feature, std::string_view name, const fk::Extent& end) {
  // Only a blind end carries a distance of its own. The sign is dropped from the text here because
  // the extrude handler shows it as the flip option.
  const auto* blind = std::get_if<fk::Extent::Blind>(&end.kind);
  if (blind == nullptr) return "10";
  if (const auto* text = bound_text(feature, name)) {
    // A bound "-(w+2)" has 6 characters, so 3 are taken from index 2 and the user sees "w+2"
    // again. The length test keeps the subtraction from going below zero.
    if (text->size() >= 3 && text->starts_with("-(") && text->ends_with(')')) return text->substr(2, text->size() - 3);
    return *text;
  }
  return base::display(std::abs(blind->distance));
}

// The bound text with the angle wrapping taken off, else the value in degrees.
std::string angle_text(const fk::Feature& feature, std::string_view name, double radians) {
  if (const auto* text = bound_text(feature, name)) {
    // The inverse of the wrapping done when a twist is bound: "(" + typed text + ANGLE_SUFFIX. One
    // character goes at the front and the suffix length at the back; an expression not wrapped
    // this way is shown whole.
    if (text->size() > ANGLE_SUFFIX.size() && text->starts_with('(') && text->ends_with(ANGLE_SUFFIX))
      return text->substr(1, text->size() - 1 - ANGLE_SUFFIX.size());
    return *text;
  }
  return base::display(radians / RADIANS_PER_DEGREE);
}

std::optional<std::string> optional_text(const fk::Feature& feature, std::string_view name,
                                         const std::optional<double>& v) {
  // The stored value decides whether there is a text at all: when it is absent the result is
  // empty, even if an expression is bound under that name.
  if (!v) return std::nullopt;
  if (const auto* text = bound_text(feature, name)) return *text;
  return base::display(*v);
}

std::string whole_text(const fk::Feature& feature, std::string_view name, double v) {
  if (const auto* text = bound_text(feature, name)) return *text;
  return base::display(v);
}

std::optional<Thin> thin_of(const fk::Feature& feature, const std::optional<fk::ThinWall>& wall) {
  if (!wall) return std::nullopt;
  // The wall's number is looked up under the binding name "thickness", so extrude and revolve
  // walls share that name.
  return Thin{whole_text(feature, "thickness", wall->thickness), wall->side};
}

// A world axis with its way when the line lies along one through the origin, else a line without a pick.
void set_axis(Form& form, const fk::Vec3& origin, const fk::Vec3& d) {
  // The match needs a unit direction, and the base point must equal the origin exactly. For
  // example (0,-1,0) from the origin gives Y with flip set, while the same direction from (0,0,5)
  // is kept as a picked line with its own origin and direction.
  const auto world = WorldAxis::of(d);
  if (world && origin == fk::Vec3{}) {
    form.world_axis = world->first;
    form.flip = world->second;
    return;
  }
  form.picked_axis = PickedAxis{std::nullopt, origin, d};
}

// A connector that is not a face, an edge or a vertex gives no pick, so the form shows none.
std::optional<selection::Pick> pick_of(const Connector& at) {
  if (const auto* face = std::get_if<Connector::Face>(&at.kind)) return selection::Pick::Face{face->face};
  if (const auto* edge = std::get_if<Connector::Edge>(&at.kind)) return selection::Pick::Edge{edge->edge};
  if (const auto* vertex = std::get_if<Connector::Vertex>(&at.kind)) return selection::Pick::Vertex{vertex->vertex};
  return std::nullopt;
}

// Visitor over the feature's variant, with one overload for each kind that has a fixed form. It
// writes straight into the caller's form and holds only references, so it must not outlive the
// call that creates it.
struct ReadBack {
  Form& form;
  const fk::Feature& feature;
  const ombric_part::part::Part& part;
  const HoleSketches& holes;
  bool numbers = true;  // the kind's numbers go into `numbers`

  using Done = std::expected<void, std::string>;

  Done operator()(const FK::Sketch& k) {
    form.plane = k.placement;
    numbers = false;
    return {};
  }
  Done operator()(const FK::ExtrudeEnds& k) {
    numbers = false;
    form.sketch = k.sketch;
    form.regions = k.regions;
    form.mode = k.mode;
    // The taper angle is copied as stored, without the degree conversion and bound text that the
    // twist gets.
    if (k.taper) form.taper = std::pair{k.taper->angle, k.taper->outward};
    form.distance = distance_text(feature, "distance", k.forward);
    // A symmetric extrude shows as mid-plane whatever its end is; the end's own data, such as a
    // face or vertex, is still copied.
    const auto ended = [&](EndCondition end) { form.end = k.symmetric ? EndCondition::MidPlane : end; };
    // This is the flip for ends without a signed distance. It must be set before the visit,
    // because a blind end replaces it there.
    form.flip = k.reverse;
    std::visit(
        [&]<class E>(const E& e) {
          if constexpr (std::is_same_v<E, fk::Extent::Blind>) {
            ended(EndCondition::Blind);
            // Reverse and a negative distance cancel out. A distance of -5 without reverse shows
            // "5" with flip on; with reverse it shows "5" with flip off.
            form.flip = k.reverse != (e.distance < 0.0);
          } else if constexpr (std::is_same_v<E, fk::Extent::ThroughAll>) {
            ended(EndCondition::ThroughAll);
          } else if constexpr (std::is_same_v<E, fk::Extent::UpToNext>) {
            ended(EndCondition::UpToNext);
          } else if constexpr (std::is_same_v<E, fk::Extent::UpToVertex>) {
            ended(EndCondition::UpToVertex);
            form.vertex = e.vertex;
          } else if constexpr (std::is_same_v<E, fk::Extent::OffsetFrom>) {
            ended(EndCondition::OffsetFrom);
            form.face = e.face;
            // Replaces the "10" that was filled in above, since an offset end is no blind
            // distance. The offset keeps its sign in the text.
            form.distance = whole_text(feature, "offset", e.offset);
          } else if constexpr (std::is_same_v<E, fk::Extent::UpToBody>) {
            ended(EndCondition::UpToBody);
            form.face = e.face;
          } else {
            ended(EndCondition::UpToFace);
            form.face = e.face;
          }
        },
        k.forward.kind);
    // A symmetric extrude has no separate second side. Only blind and through-all ends reach this
    // point, because an extrude with another second end is given the schema form; one flag is
    // therefore enough to tell them apart.
    if (k.backward && !k.symmetric)
      form.second = SecondDirection{distance_text(feature, "distance2", *k.backward),
                                    std::holds_alternative<fk::Extent::ThroughAll>(k.backward->kind)};
    form.thin = thin_of(feature, k.thin);
    if (k.twist) form.twist = angle_text(feature, "twist", *k.twist);
    return {};
  }
  Done operator()(const FK::RevolveEnds& k) {
    numbers = false;
    form.sketch = k.sketch;
    form.regions = {k.region};
    form.mode = k.mode;
    form.angle = angle_text(feature, "angle", k.angle);
    if (k.angle2) form.angle2 = angle_text(feature, "angle2", *k.angle2);
    form.end = k.symmetric ? EndCondition::MidPlane : EndCondition::Blind;
    form.thin = thin_of(feature, k.thin);
    // The direction of the stored axis comes back apart from the choice and becomes the flip
    // option.
    auto [choice, reversed] = form.axis_choice_way(part, k.axis);
    form.axis = std::move(choice);
    form.flip = reversed;
    return {};
  }
  Done operator()(const FK::Sweep& k) {
    numbers = false;
    form.sketch = k.profile.sketch;
    form.regions = {k.profile.region};
    form.path = k.path;
    form.mode = k.mode;
    return {};
  }
  Done operator()(const FK::AxisSweep& k) {
    numbers = false;
    form.sketch = k.profile.sketch;
    form.regions = {k.profile.region};
    form.path = k.path;
    form.mode = k.mode;
    // A stored axis selects the axis orientation and is read back; without one the sweep is shown
    // as following the helix axis.
    form.orient = k.axis ? SweepOrient::Axis : SweepOrient::HelixAxis;
    if (k.axis) form.read_axis(part, *k.axis);
    return {};
  }
  Done operator()(const FK::Loft& k) {
    numbers = false;
    form.sections.clear();
    for (const auto& section : k.sections) form.sections.emplace_back(section.sketch, section.region);
    form.mode = k.mode;
    return {};
  }
  void hole_common(const FK::HoleSpec& spec) {
    form.hole = hole::HoleSettings::of(spec, part.state.meta.units);
    // These two flags come from searching the part for threads and teardrops that belong to this
    // hole. They must be set after the line above, which replaces all the settings.
    form.hole.modelled = !hole::threads_of(part, feature.id).empty();
    form.hole.teardrop = !hole::teardrops_of(part, feature.id).empty();
  }
  Done operator()(const FK::Hole& k) {
    numbers = false;
    form.plane = k.placement;
    form.face = k.up_to;
    form.positions.clear();
    for (const auto& c : k.centers) form.positions.emplace_back(c.x, c.y);
    hole_common(k.spec);
    form.flip = k.reverse;
    return {};
  }
  Done operator()(const FK::SketchHole& k) {
    numbers = false;
    const auto at = part.state.find(k.sketch);
    // The position sketch has to exist and be a 2D sketch, since its placement becomes the form's
    // plane. Otherwise reopening fails with a message.
    const auto* sketch = at ? part.state.features[*at].kind.as<FK::Sketch>() : nullptr;
    if (sketch == nullptr) return std::unexpected(std::string("the hole's position sketch is gone"));
    form.plane = sketch->placement;
    form.position_sketch = k.sketch;
    form.row = k.row;
    hole_common(k.spec);
    form.face = k.up_to;
    form.flip = k.reverse;
    form.positions.clear();
    form.position_keys.clear();
    // The lister is optional and may fail; in both cases the lists stay empty and the hole still
    // opens. The two lists are filled together, so the same index means the same point in both.
    if (holes.positions) {
      if (auto listed = holes.positions(part, k.sketch)) {
        for (const auto& p : *listed) {
          form.positions.emplace_back(p.x, p.y);
          form.position_keys.emplace_back(std::tuple{p.point, p.x_free, p.y_free});
        }
      }
    }
    return {};
  }
  Done operator()(const FK::PointPattern& k) {
    form.features = k.seeds;
    form.skip = k.skip;
    form.sketch = k.sketch;
    return {};
  }
  Done operator()(const FK::CurvePattern& k) {
    form.features = k.seeds;
    form.skip = k.skip;
    form.path = k.path;
    return {};
  }
  Done operator()(const FK::FillPattern& k) {
    form.features = k.seeds;
    form.skip = k.skip;
    form.sketch = k.sketch;
    form.regions = {k.region};
    form.layout = k.layout;
    return {};
  }
  Done operator()(const FK::Pattern& k) {
    form.features = k.seeds;
    // A mirror takes only its plane; skipped instances are read for the linear and circular
    // patterns. A linear direction has no position, so it is treated as a line through the origin.
    if (const auto* mirror = std::get_if<fk::Pattern::Mirror>(&k.pattern.kind)) {
      form.plane = mirror->plane;
    } else if (const auto* linear = std::get_if<fk::Pattern::Linear>(&k.pattern.kind)) {
      form.skip = k.skip;
      set_axis(form, {}, linear->direction);
    } else if (const auto* circular = std::get_if<fk::Pattern::Circular>(&k.pattern.kind)) {
      form.skip = k.skip;
      set_axis(form, circular->origin, circular->axis);
    }
    return {};
  }
  Done operator()(const FK::ModelledThread& k) {
    form.edges = {k.edge};
    form.flip = k.left_hand;
    form.thread = ThreadSettings{optional_text(feature, "pitch", k.pitch), optional_text(feature, "length", k.length),
                                 k.chamfer};
    return {};
  }
  Done operator()(const FK::Datum& k) {
    form.plane = k.base;
    return {};
  }
  Done operator()(const FK::MoveBody& k) {
    form.faces = k.bodies;
    // Overrides the blank form's starting value, which is on for a mirrored body.
    form.copy = k.copy;
    if (const auto* moved = std::get_if<fk::Motion::Translate>(&k.motion.kind)) {
      set_axis(form, {}, moved->direction);
    } else if (const auto* turned = std::get_if<fk::Motion::Rotate>(&k.motion.kind)) {
      form.rotate = true;
      form.read_axis(part, turned->axis);
    } else {
      // Mirror is the one motion left after the two tests. std::get throws if another alternative
      // is ever added without a branch here.
      form.plane = std::get<fk::Motion::Mirror>(k.motion.kind).plane;
    }
    return {};
  }
  Done operator()(const FK::Rib& k) {
    form.sketch = k.sketch;
    form.flip = k.flip;
    return {};
  }
  Done operator()(const FK::Helix& k) {
    form.flip = k.left_hand;
    form.read_axis(part, k.axis);
    return {};
  }
  Done operator()(const FK::Axis& k) {
    form.read_axis(part, k.through);
    return {};
  }
  Done operator()(const FK::Point& k) {
    form.at = pick_of(k.at);
    return {};
  }
  Done operator()(const FK::Combine& k) {
    form.face = k.target;
    form.faces = k.tools;
    form.mode = k.mode;
    return {};
  }
  Done operator()(const FK::Blend& k) {
    form.edges = k.edges;
    return {};
  }
  Done operator()(const FK::Split& k) {
    form.plane = k.plane;
    form.keep = k.keep;
    return {};
  }
  Done operator()(const FK::Wrap& k) {
    form.sketch = k.sketch;
    form.regions = k.regions;
    form.face = k.face;
    form.wrap = k.mode;
    return {};
  }
  Done operator()(const FK::Shell& k) {
    form.faces = k.open;
    return {};
  }
  Done operator()(const FK::Offset& k) {
    form.faces = k.faces;
    return {};
  }
  Done operator()(const FK::Sew& k) {
    form.faces = k.bodies;
    return {};
  }
  Done operator()(const FK::Draft& k) {
    form.faces = k.faces;
    form.plane = k.neutral;
    return {};
  }
  Done operator()(const FK::MoveFace& k) {
    form.face = k.face;
    const auto& t = k.translation;
    const double length = t.length();
    // A move is stored as one vector but edited as distance and direction. (0,0,-4) becomes "4"
    // along Z with flip on, and (3,4,0) becomes "5" along a picked line (0.6,0.8,0).
    form.distance = base::display(length);
    const auto unit = ombric_sketch::plane::Vec3{t.x, t.y, t.z}.normalized();
    // The direction is made unit length first because the world axis match rejects other lengths.
    // A vector that can't be normalized falls back to +Z.
    set_axis(form, {}, unit ? fk::Vec3{unit->x, unit->y, unit->z} : fk::Vec3{0.0, 0.0, 1.0});
    return {};
  }
  Done operator()(const FK::PlanarSurface& k) {
    form.sketch = k.sketch;
    form.regions = k.regions;
    return {};
  }
  Done operator()(const FK::SurfaceExtrude& k) {
    form.sketch = k.sketch;
    return {};
  }
  Done operator()(const FK::SurfaceRevolve& k) {
    form.sketch = k.sketch;
    form.axis = form.axis_choice(part, k.axis);
    return {};
  }
  Done operator()(const FK::SurfaceLoft& k) {
    form.features = k.sections;
    return {};
  }
  Done operator()(const FK::SurfaceSweep& k) {
    form.sketch = k.profile;
    form.path = k.path;
    return {};
  }
  Done operator()(const FK::ThickenSheet& k) {
    form.face = k.sheet;
    return {};
  }
  // Overload resolution prefers the exact overloads above, so this takes only kinds without one.
  // It also keeps the visit complete when the variant grows.
  template <class K>
  Done operator()(const K&) {
    return std::unexpected(std::string("this feature can't be reopened in this form"));
  }
};

}  // namespace

std::expected<Form, std::string> Form::edit(const ombric_part::part::Part& part, std::uint64_t id,
                                            const HoleSketches& holes) {
  const auto at = part.state.find(id);
  if (!at) return std::unexpected("no feature #" + std::to_string(id));
  const fk::Feature& feature = part.state.features[*at];
  FormKind kind = FormKind::of(feature.kind);
  Form form = blank(kind);
  form.editing = id;
  form.name = feature.name;
  form.pattern_flag = feature.separate_bodies;

  // Revolve and the two directional patterns can take their axis from a datum feature. That
  // reference is kept in the feature's directions under a slot name, apart from the geometry the
  // visitor reads.
  std::optional<std::string_view> slot;
  if (kind.value == FormKind::Revolve || kind.value == FormKind::CircularPattern) slot = "axis";
  if (kind.value == FormKind::LinearPattern) slot = "direction";
  if (slot) {
    if (const auto entry = feature.directions.find(std::string(*slot)); entry != feature.directions.end()) {
      if (const auto* datum = std::get_if<fk::AxisRef::Datum>(&entry->second.kind)) form.axis_feature = datum->feature;
    }
  }

  // Must come before the visit: these kinds are edited through their schema, including extrudes
  // whose second end the plain form can't show.
  if (kind.value == FormKind::Schema) {
    auto schema = schema_form::SchemaForm::edit(feature.kind, feature.bindings);
    if (!schema) return std::unexpected(feature.name + " has no dialog yet");
    form.schema = std::move(*schema);
    return form;
  }

  ReadBack read{form, feature, part, holes};
  // The visitor is passed as a named object, so the flag its handlers clear is the one tested on
  // the next line.
  if (auto done = std::visit(read, feature.kind.value); !done) return std::unexpected(std::move(done.error()));
  if (read.numbers) form.numbers = numbers_of(feature.kind, &feature.bindings);
  return form;
}

}  // namespace ombric_core::form
