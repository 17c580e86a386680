// Building a feature from a form: the typed texts become numbers and bound expressions, missing picks are
// refused with the form's prompt, and the options are mapped onto the feature kind. The part is only read.
#include <string>
#include <utility>
#include <variant>

#include "base/numtext.hpp"
#include "ombric_core/form.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/plane.hpp"

namespace ombric_core::form {
namespace {

namespace fk = ombric_part::feature;
using FK = fk::FeatureKind;
using Refusal = std::unexpected<std::string>;

// The bound text of an angle typed as an expression.
std::string bound_angle(const std::string& expression) { return "(" + expression + std::string(ANGLE_SUFFIX); }

// No text, no value; else a value above zero, its expression bound under the name.
std::expected<std::optional<double>, std::string> positive_optional(std::string_view name,
                                                                    const std::optional<std::string>& text,
                                                                    const ombric_part::part::Part& part,
                                                                    Bindings& bound) {
  // An absent text is a success with no value, not a refusal; build_thread passes that on as an
  // unset pitch or length.
  if (!text) return std::nullopt;
  auto typed = value(*text, part);
  if (!typed) return Refusal(std::move(typed.error()));
  // Written as a negated comparison so that a NaN, which fails every comparison, is refused along
  // with zero and negatives.
  if (!(typed->value > 0.0)) return Refusal("the " + std::string(name) + " must be more than zero");
  if (typed->expression) bound.insert_or_assign(std::string(name), *typed->expression);
  return typed->value;
}

// Radians from a text in degrees; an unchanged text of the previous value gives that value exactly.
std::expected<double, std::string> angle_reader(std::string_view name, const std::string& text,
                                                std::optional<double> previous, const ombric_part::part::Part& part,
                                                Bindings& bound) {
  // Going through degrees and back can alter the last digits of a stored angle. If the text still
  // reads as the previous value would be displayed, the stored radians are returned untouched and
  // nothing is bound.
  if (previous && text == base::display(*previous / RADIANS_PER_DEGREE)) return *previous;
  auto typed = value(text, part);
  if (!typed) return Refusal(std::move(typed.error()));
  // The expression gives degrees while the field holds radians, so bound_angle wraps it instead of
  // binding it as typed.
  if (typed->expression) bound.insert_or_assign(std::string(name), bound_angle(*typed->expression));
  return typed->value * RADIANS_PER_DEGREE;
}

// Through all, or a blind depth above zero with its expression bound under the name.
std::expected<fk::Extent, std::string> depth_reader(std::string_view name, bool through, const std::string& text,
                                                    const ombric_part::part::Part& part, Bindings& bound) {
  // With through set, the text is not even read: an empty or invalid depth cannot cause a refusal,
  // and nothing is bound.
  if (through) return fk::Extent::ThroughAll{};
  auto typed = value(text, part);
  if (!typed) return Refusal(std::move(typed.error()));
  if (!(typed->value > 0.0)) return Refusal(std::string("depth must be more than zero"));
  if (typed->expression) bound.insert_or_assign(std::string(name), *typed->expression);
  return fk::Extent::Blind{typed->value};
}

// The thin wall of the form, its thickness above zero and bound under "thickness"; none without one.
std::expected<std::optional<fk::ThinWall>, std::string> thin_wall(const std::optional<Thin>& thin,
                                                                  const ombric_part::part::Part& part,
                                                                  Bindings& bound) {
  // Returns an empty optional inside a success, so callers must tell "no wall" apart from an
  // error.
  if (!thin) return std::nullopt;
  auto typed = value(thin->thickness, part);
  if (!typed) return Refusal(std::move(typed.error()));
  if (!(typed->value > 0.0)) return Refusal(std::string("the wall thickness must be more than zero"));
  if (typed->expression) bound.insert_or_assign("thickness", *typed->expression);
  return fk::ThinWall{typed->value, thin->side};
}

// The feature the form edits, when it is in the part.
const fk::Feature* edited(const Form& form, const ombric_part::part::Part& part) {
  // Null covers both a form that adds a feature and an edited id no longer in the part. The
  // pointer refers into the part's feature list and is good only while that list is unchanged.
  if (!form.editing) return nullptr;
  const auto at = part.state.find(*form.editing);
  return at ? &part.state.features[*at] : nullptr;
}

// Revolve and sweep take one profile region, so only the first pick counts; an empty optional lets
// asked produce the refusal.
std::optional<ombric_part::region::RegionKey> first_region(const Form& form) {
  if (form.regions.empty()) return std::nullopt;
  return form.regions.front();
}

std::expected<Built, std::string> build_sketch(const Form& form, const ombric_part::part::Part& part) {
  auto plane = form.asked(form.plane);
  if (!plane) return Refusal(std::move(plane.error()));
  // An edited sketch starts as a copy of the stored one, so its drawn content survives and just
  // the placement changes. If there is none to copy, it starts from the default.
  FK::Sketch made;
  if (const auto* before = edited(form, part)) {
    if (const auto* sketch = before->kind.as<FK::Sketch>()) made = *sketch;
  }
  made.placement = std::move(*plane);
  return Built{FK(std::move(made)), {}};
}

// Two results are possible: a simple blind extrude becomes FK::Extrude with a signed distance, and
// any further option leads to FK::ExtrudeEnds with separate extents. Bindings are gathered along
// the way and returned with the kind.
std::expected<Built, std::string> build_extrude(const Form& form, const ombric_part::part::Part& part) {
  auto sketch = form.asked(form.sketch);
  if (!sketch) return Refusal(std::move(sketch.error()));
  Bindings bound;
  // A flip alone keeps the extrude plain, because the sign of the distance can express it.
  const bool plain = form.end == EndCondition::Blind && !form.second && !form.thin && !form.taper && !form.twist;
  if (plain) {
    auto typed = value(form.distance, part);
    if (!typed) return Refusal(std::move(typed.error()));
    // Only zero is refused here; a negative distance is allowed, unlike the depths read by
    // depth_reader.
    if (typed->value == 0.0) return Refusal(std::string("distance must not be zero"));
    // The expression must be negated together with the number. With flip, "a + b" becomes "-(a +
    // b)"; without the brackets only a would change sign.
    if (typed->expression) bound.emplace("distance", form.flip ? "-(" + *typed->expression + ")" : *typed->expression);
    const double distance = form.flip ? -typed->value : typed->value;
    return Built{FK(FK::Extrude{*sketch, form.regions, distance, form.mode}), std::move(bound)};
  }

  const std::string up_to = "Pick the face, vertex or part to extrude up to";
  fk::Extent forward;
  std::optional<std::string> offset_expression;
  switch (form.end) {
    // All three share the depth reader. MidPlane yields a blind extent here and is told apart
    // later by the symmetric flag.
    case EndCondition::Blind:
    case EndCondition::ThroughAll:
    case EndCondition::MidPlane: {
      auto depth = depth_reader("distance", form.end == EndCondition::ThroughAll, form.distance, part, bound);
      if (!depth) return Refusal(std::move(depth.error()));
      forward = std::move(*depth);
      break;
    }
    case EndCondition::UpToNext: forward = fk::Extent::UpToNext{}; break;
    case EndCondition::UpToFace:
      if (!form.face) return Refusal(up_to);
      forward = fk::Extent::UpToFace{*form.face};
      break;
    case EndCondition::UpToVertex:
      if (!form.vertex) return Refusal(up_to);
      forward = fk::Extent::UpToVertex{*form.vertex};
      break;
    case EndCondition::OffsetFrom: {
      // The text is read before the face is checked, so a bad distance is reported ahead of a
      // missing face. The offset may be zero or negative, as no range is imposed.
      auto typed = value(form.distance, part);
      if (!typed) return Refusal(std::move(typed.error()));
      if (!form.face) return Refusal(up_to);
      forward = fk::Extent::OffsetFrom{*form.face, typed->value};
      // Held back so that it is bound as "offset" and not as "distance", the name used for blind
      // depths.
      offset_expression = std::move(typed->expression);
      break;
    }
    case EndCondition::UpToBody:
      if (!form.face) return Refusal(up_to);
      forward = fk::Extent::UpToBody{*form.face};
      break;
  }
  const bool symmetric = form.end == EndCondition::MidPlane;
  std::optional<fk::Extent> backward;
  // A symmetric extrude has no separate second side, so a second depth left in the form is ignored
  // and its text is not read.
  if (form.second && !symmetric) {
    auto depth = depth_reader("distance2", form.second->through_all, form.second->distance, part, bound);
    if (!depth) return Refusal(std::move(depth.error()));
    backward = std::move(*depth);
  }
  if (offset_expression) bound.insert_or_assign("offset", std::move(*offset_expression));
  auto thin = thin_wall(form.thin, part, bound);
  if (!thin) return Refusal(std::move(thin.error()));

  FK::ExtrudeEnds ends;
  ends.sketch = *sketch;
  ends.regions = form.regions;
  ends.mode = form.mode;
  ends.forward = std::move(forward);
  ends.backward = std::move(backward);
  ends.symmetric = symmetric;
  // Reversing has no meaning for a symmetric extrude, so the flip is dropped there.
  ends.reverse = form.flip && !symmetric;
  if (form.taper) ends.taper = fk::Taper{form.taper->first, form.taper->second};
  ends.thin = *thin;
  // The start offset has no field in the form: an edited extrude keeps its own.
  ends.start_offset = 0.0;
  if (const auto* before = edited(form, part)) {
    if (const auto* stored = before->kind.as<FK::ExtrudeEnds>()) ends.start_offset = stored->start_offset;
  }
  // Comes last because twisted works on the finished extrude and returns the kind to store. It is
  // given the bindings as well, so they are moved out only after this call.
  auto made = form.twisted(FK(std::move(ends)), part, bound);
  if (!made) return Refusal(std::move(made.error()));
  return Built{std::move(*made), std::move(bound)};
}

std::expected<Built, std::string> build_revolve(const Form& form, const ombric_part::part::Part& part) {
  auto sketch = form.asked(form.sketch);
  if (!sketch) return Refusal(std::move(sketch.error()));
  auto region = form.asked(first_region(form));
  if (!region) return Refusal(std::move(region.error()));
  // The stored angles are needed by angle_reader to recognise unchanged texts. They stay empty for
  // a new revolve or when the edited feature is not an FK::RevolveEnds, and the texts are then
  // always converted.
  std::optional<double> previous;
  std::optional<double> previous2;
  if (const auto* before = edited(form, part)) {
    if (const auto* revolve = before->kind.as<FK::RevolveEnds>()) {
      previous = revolve->angle;
      previous2 = revolve->angle2;
    }
  }
  Bindings bound;
  auto angle = angle_reader("angle", form.angle, previous, part, bound);
  if (!angle) return Refusal(std::move(angle.error()));
  const bool symmetric = form.end == EndCondition::MidPlane;
  std::optional<double> angle2;
  // In the mid-plane case the second angle is left out even if the form holds one.
  if (!symmetric && form.angle2) {
    auto second = angle_reader("angle2", *form.angle2, previous2, part, bound);
    if (!second) return Refusal(std::move(second.error()));
    angle2 = *second;
  }
  auto thin = thin_wall(form.thin, part, bound);
  if (!thin) return Refusal(std::move(thin.error()));
  auto axis = form.axis_line(part.state.features);
  if (!axis) return Refusal(std::move(axis.error()));
  // The flip is stored as a reversed axis direction rather than as a flag. axis_choice_way undoes
  // this by trying the opposite direction and reporting that it did.
  if (form.flip) axis->dir = axis->dir * -1.0;

  FK::RevolveEnds made;
  made.sketch = *sketch;
  made.region = std::move(*region);
  made.axis = *axis;
  made.angle = *angle;
  made.angle2 = angle2;
  made.symmetric = symmetric;
  made.thin = *thin;
  made.mode = form.mode;
  return Built{FK(std::move(made)), std::move(bound)};
}

// With a position sketch, a new hole or an edited FK::SketchHole becomes an FK::SketchHole. An
// edited feature of another kind falls through and is rebuilt as a hole with explicit centres.
std::expected<Built, std::string> build_hole(const Form& form, const ombric_part::part::Part& part) {
  if (form.position_sketch) {
    const auto* before = edited(form, part);
    const auto* stored = before != nullptr ? before->kind.as<FK::SketchHole>() : nullptr;
    if (before == nullptr || stored != nullptr) {
      // Copying the stored hole keeps members the form does not set, such as its slot. A new one
      // has the slot cleared below.
      FK::SketchHole made = stored != nullptr ? *stored : FK::SketchHole{};
      made.spec = form.hole.spec();
      made.row = form.row;
      made.up_to = form.face;
      made.sketch = *form.position_sketch;
      made.reverse = form.flip;
      if (stored == nullptr) made.slot.reset();
      return Built{FK(std::move(made)), {}};
    }
  }
  // clicked_hole has no row parameter, so the row is applied to the positions first. The sketch
  // branch above passes positions no further and stores the row itself.
  auto made = form.clicked_hole(row_positions(form.positions, form.row));
  if (!made) return Refusal(std::move(made.error()));
  return Built{std::move(*made), {}};
}

std::expected<Built, std::string> build_up_to(const Form& form) {
  auto sketch = form.asked(form.sketch);
  if (!sketch) return Refusal(std::move(sketch.error()));
  auto face = form.asked(form.face);
  if (!face) return Refusal(std::move(face.error()));
  return Built{FK(FK::ExtrudeUpTo{*sketch, form.regions, std::move(*face), form.mode}), {}};
}

std::expected<Built, std::string> build_loft(const Form& form) {
  FK::Loft made;
  // Sections keep the order of the form. Nothing is checked here; Form::build has already
  // consulted the prompt.
  for (const auto& [sketch, region] : form.sections) made.sections.push_back(fk::Section{sketch, region});
  made.mode = form.mode;
  return Built{FK(std::move(made)), {}};
}

// Each missing pick is refused in turn: sketch, region, then path. The orientation then picks the
// kind, with FK::Sweep following the path and FK::AxisSweep covering the other two.
std::expected<Built, std::string> build_sweep(const Form& form) {
  auto sketch = form.asked(form.sketch);
  if (!sketch) return Refusal(std::move(sketch.error()));
  auto region = form.asked(first_region(form));
  if (!region) return Refusal(std::move(region.error()));
  auto path = form.asked(form.path);
  if (!path) return Refusal(std::move(path.error()));
  const fk::Section profile{*sketch, std::move(*region)};
  switch (form.orient) {
    case SweepOrient::FollowPath: return Built{FK(FK::Sweep{profile, *path, form.mode}), {}};
    // No axis is given in this case, whereas the Axis case below passes the one from axis_ref.
    case SweepOrient::HelixAxis: return Built{FK(FK::AxisSweep{profile, *path, std::nullopt, form.mode}), {}};
    case SweepOrient::Axis: break;
  }
  return Built{FK(FK::AxisSweep{profile, *path, form.axis_ref(), form.mode}), {}};
}

std::expected<Built, std::string> build_thread(const Form& form, const ombric_part::part::Part& part) {
  std::optional<fk::EdgeRef> first;
  // One edge carries the thread, so further picks are ignored; with no pick, asked turns the empty
  // optional into the refusal.
  if (!form.edges.empty()) first = form.edges.front();
  auto edge = form.asked(first);
  if (!edge) return Refusal(std::move(edge.error()));
  Bindings bound;
  auto pitch = positive_optional("pitch", form.thread.pitch, part, bound);
  if (!pitch) return Refusal(std::move(pitch.error()));
  auto length = positive_optional("length", form.thread.length, part, bound);
  if (!length) return Refusal(std::move(length.error()));
  return Built{FK(FK::ModelledThread{std::move(*edge), *pitch, *length, form.flip, form.thread.chamfer}),
               std::move(bound)};
}

// Starts from the kind template_ supplies and completes it: a face move gets its length, a surface
// revolve its axis, and the form's numbers are written into named fields.
std::expected<Built, std::string> build_template(const Form& form, const ombric_part::part::Part& part) {
  auto made = form.template_();
  if (!made) return Refusal(std::move(made.error()));
  if (auto* moved = made->as<FK::MoveFace>()) {
    const auto& d = moved->translation;
    // The template supplies only a direction here, and the typed distance sets the length:
    // direction (0, 0, 2) with "5" becomes (0, 0, 5). A zero vector has no unit form and is
    // refused.
    const auto unit = ombric_sketch::plane::Vec3{d.x, d.y, d.z}.normalized();
    if (!unit) return Refusal(std::string("choose a direction"));
    auto typed = value(form.distance, part);
    if (!typed) return Refusal(std::move(typed.error()));
    moved->translation = fk::Vec3{unit->x, unit->y, unit->z} * typed->value;
    // An edited move whose direction and distance text are unchanged keeps its translation exactly.
    const auto* before = edited(form, part);
    if (const auto* stored = before != nullptr ? before->kind.as<FK::MoveFace>() : nullptr) {
      const auto& t = stored->translation;
      // Reopening writes the translation's length and its unit direction, normalised again here.
      const auto read_back = ombric_sketch::plane::Vec3{t.x, t.y, t.z}.normalized();
      // Normalising and multiplying back can shift the last digits. For a stored (3, 4, 0) the
      // length is 5; if the text still shows that and the directions agree exactly, the stored
      // vector is put back.
      if (form.distance == base::display(t.length()) && read_back && read_back->normalized() == unit)
        moved->translation = t;
    }
  }
  if (auto* revolved = made->as<FK::SurfaceRevolve>()) {
    auto axis = form.axis_line(part.state.features);
    if (!axis) return Refusal(std::move(axis.error()));
    revolved->axis = *axis;
  }
  Bindings bound;
  // Each number is converted, written by name and then bound under the same name, which is_reset
  // clears when the feature is next edited. An angle typed as 90 is stored as pi/2; other units go
  // in as typed.
  for (const Number& number : form.numbers) {
    auto typed = value(number.text, part);
    if (!typed) return Refusal(std::move(typed.error()));
    const bool angle = number.unit == fk::Unit::Radians;
    // set_field returns a message only on failure, so a value here means the field was refused and
    // the build stops.
    if (auto refused = made->set_field(number.name, angle ? typed->value * RADIANS_PER_DEGREE : typed->value))
      return Refusal(std::move(*refused));
    if (typed->expression)
      bound.insert_or_assign(number.name, angle ? bound_angle(*typed->expression) : *typed->expression);
  }
  return Built{std::move(*made), std::move(bound)};
}

}  // namespace

// Takes the centres as an argument because callers differ: plain_hole passes the clicked positions
// as they are, build_hole passes them with the row applied. A form without a plane is refused
// through asked.
std::expected<fk::FeatureKind, std::string> Form::clicked_hole(std::vector<std::pair<double, double>> centres) const {
  auto placement = asked(plane);
  if (!placement) return Refusal(std::move(placement.error()));
  FK::Hole made;
  made.placement = std::move(*placement);
  made.centers.reserve(centres.size());
  for (const auto& [x, y] : centres) made.centers.push_back(fk::Vec2{x, y});
  made.spec = hole.spec();
  made.up_to = face;
  made.reverse = flip;
  return FK(std::move(made));
}

std::expected<Built, std::string> Form::build(const ombric_part::part::Part& part) const {
  // A schema builds the feature by itself, before the prompt check and whatever the form kind.
  if (schema) return schema->build(part);
  // Run ahead of the switch so that missing input is refused in one place; builders such as
  // build_loft make no checks of their own.
  if (const auto asking = prompt()) return Refusal(std::string(*asking));
  switch (kind.value) {
    case FormKind::Sketch: return build_sketch(*this, part);
    case FormKind::Extrude: return build_extrude(*this, part);
    case FormKind::Revolve: return build_revolve(*this, part);
    case FormKind::Hole: return build_hole(*this, part);
    case FormKind::ExtrudeUpTo: return build_up_to(*this);
    case FormKind::Loft: return build_loft(*this);
    case FormKind::Sweep: return build_sweep(*this);
    case FormKind::Thread: return build_thread(*this, part);
    // Reached only if the kind says Schema but no schema is set, since a form with one has already
    // returned.
    case FormKind::Schema: return Refusal(kind.name() + " has no form of its own");
    // A kind without a case of its own lands in build_template, so a new form kind needs either a
    // template or its own case here.
    default: return build_template(*this, part);
  }
}

}  // namespace ombric_core::form
