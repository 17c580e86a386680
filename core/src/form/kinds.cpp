// Form kinds with their display names and the form kind of each part feature kind; world axes of
// directions, the standard planes, and the blank form.
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "ombric_core/form.hpp"
#include "ombric_core/form/values.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/schema.hpp"

namespace ombric_core::form {
namespace {

namespace fk = ombric_part::feature;
using FK = fk::FeatureKind;

// Display names of the fixed kinds, by number.
constexpr std::array<std::string_view, 37> FORM_KIND_NAMES{
    "Sketch",
    "Extrude",
    "Revolve",
    "Fillet",
    "Chamfer",
    "Shell",
    "Plane",
    "Linear Pattern",
    "Circular Pattern",
    "Draft",
    "Hole",
    "Mirror",
    "Extrude Up To Face",
    "Split",
    "Offset Face",
    "Combine",
    "Loft",
    "Sweep",
    "Helix/Spiral",
    "Rib",
    "Sketch Driven Pattern",
    "Curve Driven Pattern",
    "Fill Pattern",
    "Thread",
    "Move/Copy Body",
    "Mirror Body",
    "Planar Surface",
    "Surface Extrude",
    "Surface Revolve",
    "Surface Loft",
    "Surface Sweep",
    "Thicken",
    "Sew",
    "Move Face",
    "Axis",
    "Point",
    "Wrap",
};

// A world axis is accepted within this of unit length and of a unit component.
constexpr double UNIT_AXIS_TOLERANCE = 1e-12;

// Extrude ends the plain extrude form can show on the second side.
bool plain_backward(const std::optional<fk::Extent>& backward) {
  // A missing second side counts as plain. Any other end on that side sends the extrude to the
  // schema form, and the reopening code relies on this when it reduces the second side to a text
  // and a through-all flag.
  return !backward || std::holds_alternative<fk::Extent::Blind>(backward->kind) ||
         std::holds_alternative<fk::Extent::ThroughAll>(backward->kind);
}

// The fixed form kind of a variant, or Schema when it has none.
template <class K>
FormKind::Value fixed_kind_of(const K& k) {
  using F = FormKind;
  // The choice is made at compile time, so each branch may use members that only its own variant
  // has. Most variants map by type alone; extrude, blend, pattern and body move also look at their
  // contents. A variant given a fixed kind here also needs its own overload in the visitor that
  // reopens features, or reopening it returns an error.
  if constexpr (std::is_same_v<K, FK::Sketch>)
    return F::Sketch;
  else if constexpr (std::is_same_v<K, FK::ExtrudeEnds>)
    return plain_backward(k.backward) ? F::Extrude : F::Schema;
  else if constexpr (std::is_same_v<K, FK::RevolveEnds>)
    return F::Revolve;
  else if constexpr (std::is_same_v<K, FK::Blend>)
    return k.kind == fk::BlendKind::Chamfer ? F::Chamfer : F::Fillet;
  else if constexpr (std::is_same_v<K, FK::Shell>)
    return F::Shell;
  else if constexpr (std::is_same_v<K, FK::Datum>)
    return F::Datum;
  else if constexpr (std::is_same_v<K, FK::Pattern>) {
    // Mirror and linear are tested by name, and whatever remains counts as circular. A new pattern
    // alternative would therefore need its own test before the last return.
    if (std::holds_alternative<fk::Pattern::Mirror>(k.pattern.kind)) return F::Mirror;
    if (std::holds_alternative<fk::Pattern::Linear>(k.pattern.kind)) return F::LinearPattern;
    return F::CircularPattern;
  } else if constexpr (std::is_same_v<K, FK::Draft>)
    return F::Draft;
  else if constexpr (std::is_same_v<K, FK::Hole> || std::is_same_v<K, FK::SketchHole>)
    return F::Hole;
  else if constexpr (std::is_same_v<K, FK::Split>)
    return F::Split;
  else if constexpr (std::is_same_v<K, FK::Offset>)
    return F::OffsetFace;
  else if constexpr (std::is_same_v<K, FK::Combine>)
    return F::Combine;
  else if constexpr (std::is_same_v<K, FK::Loft>)
    return F::Loft;
  else if constexpr (std::is_same_v<K, FK::Sweep> || std::is_same_v<K, FK::AxisSweep>)
    return F::Sweep;
  else if constexpr (std::is_same_v<K, FK::Helix>)
    return F::Helix;
  else if constexpr (std::is_same_v<K, FK::Rib>)
    return F::Rib;
  else if constexpr (std::is_same_v<K, FK::PointPattern>)
    return F::PointPattern;
  else if constexpr (std::is_same_v<K, FK::CurvePattern>)
    return F::CurvePattern;
  else if constexpr (std::is_same_v<K, FK::FillPattern>)
    return F::FillPattern;
  else if constexpr (std::is_same_v<K, FK::ModelledThread>)
    return F::Thread;
  else if constexpr (std::is_same_v<K, FK::MoveBody>)
    return std::holds_alternative<fk::Motion::Mirror>(k.motion.kind) ? F::MirrorBody : F::MoveBody;
  else if constexpr (std::is_same_v<K, FK::PlanarSurface>)
    return F::PlanarSurface;
  else if constexpr (std::is_same_v<K, FK::SurfaceExtrude>)
    return F::SurfaceExtrude;
  else if constexpr (std::is_same_v<K, FK::SurfaceRevolve>)
    return F::SurfaceRevolve;
  else if constexpr (std::is_same_v<K, FK::SurfaceLoft>)
    return F::SurfaceLoft;
  else if constexpr (std::is_same_v<K, FK::SurfaceSweep>)
    return F::SurfaceSweep;
  else if constexpr (std::is_same_v<K, FK::ThickenSheet>)
    return F::Thicken;
  else if constexpr (std::is_same_v<K, FK::Sew>)
    return F::Sew;
  else if constexpr (std::is_same_v<K, FK::MoveFace>)
    return F::MoveFace;
  else if constexpr (std::is_same_v<K, FK::Axis>)
    return F::RefAxis;
  else if constexpr (std::is_same_v<K, FK::Point>)
    return F::RefPoint;
  else if constexpr (std::is_same_v<K, FK::Wrap>)
    return F::Wrap;
  else
    return F::Schema;
}

}  // namespace

std::string FormKind::name() const {
  // The number is used directly as an index, so the name table must stay in the order of the enum.
  // A schema kind is looked up by key instead, and shows the bare key when no row has it.
  if (value != Schema) return std::string(FORM_KIND_NAMES[value]);
  for (const auto& row : ombric_part::schema::rows())
    if (row.key == key) return std::string(row.label);
  return key;
}

// Schema acts as the "no fixed form" answer here; the result then carries the feature's key, which
// is what tells one schema kind from another.
FormKind FormKind::of(const ombric_part::feature::FeatureKind& kind) {
  const Value fixed = std::visit([](const auto& k) { return fixed_kind_of(k); }, kind.value);
  if (fixed != Schema) return fixed;
  return schema(std::string(kind.key()));
}

// Finds the world axis that a direction runs along, and whether it points the negative way:
// (0,-1,0) gives Y and true. The direction is not normalized, so (0,0,2) gives nothing.
std::optional<std::pair<WorldAxis, bool>> WorldAxis::of(const cadkernel::math::Vec3& d) {
  const double length = std::hypot(std::hypot(d.x, d.y), d.z);
  for (const WorldAxis axis : {WorldAxis(X), WorldAxis(Y), WorldAxis(Z)}) {
    const cadkernel::math::Vec3 u = axis.unit();
    const double component = d.x * u.x + d.y * u.y + d.z * u.z;
    // Both tests are needed: (1,1,0) has an X component of 1, but its length of about 1.414 rules
    // it out. NaN fails the comparisons and gives no axis.
    if (std::abs(std::abs(component) - 1.0) < UNIT_AXIS_TOLERANCE && std::abs(length - 1.0) < UNIT_AXIS_TOLERANCE)
      return std::pair{axis, component < 0.0};
  }
  return std::nullopt;
}

cadkernel::math::Vec3 WorldAxis::unit() const {
  switch (value) {
    case X:
      return {1.0, 0.0, 0.0};
    case Y:
      return {0.0, 1.0, 0.0};
    // Z and any value outside the enum share this branch, so a unit vector is returned in every
    // case.
    default:
      return {0.0, 0.0, 1.0};
  }
}

// The special members are defaulted here rather than in the class, so their bodies are generated
// in this source and not in every user of the header.
Form::Form() = default;
Form::Form(const Form&) = default;
Form::Form(Form&&) noexcept = default;
Form& Form::operator=(const Form&) = default;
Form& Form::operator=(Form&&) noexcept = default;
Form::~Form() = default;
// The defaulted comparison goes member by member, so a field added to the form takes part in
// equality without a change here.
bool operator==(const Form&, const Form&) = default;

// Starting point for reopening a feature as well; apart from the kind and the copy option,
// everything keeps its member default.
Form Form::blank(FormKind kind) {
  Form form;
  // Copy starts on only for a mirrored body. The kind is read here before the next line moves it
  // into the form.
  form.copy = kind.value == FormKind::MirrorBody;
  form.kind = std::move(kind);
  return form;
}

}  // namespace ombric_core::form
