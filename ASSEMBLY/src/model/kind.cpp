// The kind table: one static row per mate kind, in kind order.
#include <array>

#include "base/panic.hpp"
#include "ombric_assembly/model/kind.hpp"

namespace ombric_assembly::model {

namespace {

constexpr PickSlot MATE_FACES_ANY[] = {{"First face", RefKind::Any}, {"Second face", RefKind::Any}};
constexpr PickSlot MATE_FACES_FLAT[] = {{"First face", RefKind::Flat}, {"Second face", RefKind::Flat}};
constexpr PickSlot MATE_AXES[] = {{"First axis", RefKind::Axis}, {"Second axis", RefKind::Axis}};
constexpr PickSlot MATE_WIDTH_SLOTS[] = {{"First tab face", RefKind::Flat},
                                         {"Second tab face", RefKind::Flat},
                                         {"First slot face", RefKind::Flat},
                                         {"Second slot face", RefKind::Flat}};
constexpr PickSlot MATE_SYMMETRIC_SLOTS[] = {
    {"First face", RefKind::Any}, {"Second face", RefKind::Any}, {"Symmetry plane", RefKind::Flat}};
constexpr PickSlot MATE_RACK_SLOTS[] = {{"Pinion axis", RefKind::Axis}, {"Rack direction", RefKind::Any}};
constexpr PickSlot MATE_HINGE_SLOTS[] = {{"First axis", RefKind::Axis},
                                         {"Second axis", RefKind::Axis},
                                         {"First face", RefKind::Flat},
                                         {"Second face", RefKind::Flat}};
constexpr PickSlot MATE_SLOT_SLOTS[] = {
    {"Pin", RefKind::Axis}, {"First slot end", RefKind::Axis}, {"Second slot end", RefKind::Axis}};
constexpr PickSlot MATE_DIRECTIONS[] = {{"First direction", RefKind::Any}, {"Second direction", RefKind::Any}};
constexpr PickSlot MATE_CAM_SLOTS[] = {{"Follower", RefKind::Axis}, {"Cam end face", RefKind::Flat}};
constexpr PickSlot MATE_PATH_SLOTS[] = {{"Point", RefKind::Point}, {"Path edge", RefKind::Edge}};
constexpr PickSlot MATE_POINTS[] = {{"First point", RefKind::Point}, {"Second point", RefKind::Point}};

constexpr std::string_view MATE_SAME_WAY = "Face the same way";
constexpr auto MATE_NO_RANGE = std::optional<RangeKind>{};
constexpr auto MATE_LENGTHS = std::optional<RangeKind>{RangeKind::Lengths};
constexpr auto MATE_ANGLES = std::optional<RangeKind>{RangeKind::Angles};
constexpr auto MATE_NO_TEXT = std::optional<std::string_view>{};

constexpr MateInfo kind_row(MateKind kind, std::string_view title, std::string_view help, std::string_view description,
                            std::optional<std::string_view> flip, std::optional<std::string_view> motion,
                            std::span<const PickSlot> slots, std::string_view label, ValueKind value_kind, ValueUse use,
                            std::uint8_t family, std::optional<RangeKind> limit = MATE_NO_RANGE,
                            std::optional<RangeKind> joint_limits = MATE_NO_RANGE) {
  return MateInfo{title,      help, description, flip,  motion,       slots, label,
                  value_kind, use,  family,      limit, joint_limits, kind};
}

constexpr std::array<MateInfo, MATE_KIND_COUNT> KIND_ROWS{{
    kind_row(MateKind::Coincident, "Coincident", "mate.coincident", "Two faces or planes meet, face to face.",
             MATE_SAME_WAY, MATE_NO_TEXT, MATE_FACES_ANY, "Offset", ValueKind::Length, ValueUse::None, 0),
    kind_row(MateKind::Concentric, "Concentric", "mate.concentric", "Two axes, holes or shafts line up.", MATE_NO_TEXT,
             MATE_NO_TEXT, MATE_AXES, "Offset", ValueKind::Length, ValueUse::None, 0),
    kind_row(MateKind::Distance, "Distance", "mate.distance", "Two faces stay a set distance apart, parallel.",
             MATE_SAME_WAY, MATE_NO_TEXT, MATE_FACES_FLAT, "Distance", ValueKind::Length, ValueUse::Required, 0),
    kind_row(MateKind::Angle, "Angle", "mate.angle", "Two faces or axes keep a set angle.", MATE_NO_TEXT, MATE_NO_TEXT,
             MATE_FACES_ANY, "Angle", ValueKind::Angle, ValueUse::Required, 0),
    kind_row(MateKind::Parallel, "Parallel", "mate.parallel", "Two faces or axes stay parallel.", MATE_NO_TEXT,
             MATE_NO_TEXT, MATE_FACES_ANY, "Offset", ValueKind::Length, ValueUse::None, 0),
    kind_row(MateKind::Perpendicular, "Perpendicular", "mate.perpendicular",
             "Two faces or axes stay square to each other.", MATE_NO_TEXT, MATE_NO_TEXT, MATE_FACES_ANY, "Offset",
             ValueKind::Length, ValueUse::None, 0),
    kind_row(MateKind::Tangent, "Tangent", "mate.tangent", "A cylinder touches a face, or two cylinders touch.",
             "Touch from the other side", MATE_NO_TEXT, MATE_FACES_ANY, "Distance", ValueKind::Length,
             ValueUse::Optional, 0),
    kind_row(MateKind::Lock, "Lock", "mate.lock", "Two components move as one.", MATE_NO_TEXT, MATE_NO_TEXT,
             MATE_FACES_ANY, "Offset", ValueKind::Length, ValueUse::None, 0),
    kind_row(MateKind::Width, "Width", "mate.width", "A tab stays centred in a slot.", MATE_NO_TEXT, MATE_NO_TEXT,
             MATE_WIDTH_SLOTS, "Offset", ValueKind::Length, ValueUse::None, 1),
    kind_row(MateKind::Symmetric, "Symmetric", "mate.symmetric", "Two faces mirror each other in a plane.",
             MATE_NO_TEXT, MATE_NO_TEXT, MATE_SYMMETRIC_SLOTS, "Offset", ValueKind::Length, ValueUse::None, 1),
    kind_row(MateKind::LimitDistance, "Limit distance", "mate.limit_distance",
             "A face moves freely between two distances from another.", MATE_NO_TEXT, MATE_NO_TEXT, MATE_FACES_FLAT,
             "Offset", ValueKind::Length, ValueUse::None, 1, MATE_LENGTHS),
    kind_row(MateKind::LimitAngle, "Limit angle", "mate.limit_angle", "Two faces turn freely between two angles.",
             MATE_NO_TEXT, MATE_NO_TEXT, MATE_FACES_ANY, "Offset", ValueKind::Length, ValueUse::None, 1, MATE_ANGLES),
    kind_row(MateKind::Gear, "Gear", "mate.gear", "Two axes turn together at a ratio.", "Turn the same way",
             MATE_NO_TEXT, MATE_AXES, "Ratio", ValueKind::Ratio, ValueUse::Required, 2),
    kind_row(MateKind::RackPinion, "Rack and pinion", "mate.rack_pinion", "Turning a pinion slides a rack.",
             "Slide the other way", MATE_NO_TEXT, MATE_RACK_SLOTS, "Pitch radius", ValueKind::Length,
             ValueUse::Optional, 2),
    kind_row(MateKind::Hinge, "Hinge", "mate.hinge", "Two axes line up and two faces meet; it turns freely.",
             MATE_NO_TEXT, MATE_NO_TEXT, MATE_HINGE_SLOTS, "Offset", ValueKind::Length, ValueUse::None, 2),
    kind_row(MateKind::Slot, "Slot", "mate.slot", "A pin moves along a slot, between its ends.", MATE_NO_TEXT,
             MATE_NO_TEXT, MATE_SLOT_SLOTS, "Offset", ValueKind::Length, ValueUse::None, 2),
    kind_row(MateKind::Screw, "Screw", "mate.screw",
             "Turning one part moves the other along the axis by the lead per turn.", "Left-hand thread", MATE_NO_TEXT,
             MATE_AXES, "Lead per turn", ValueKind::Length, ValueUse::Required, 2),
    kind_row(MateKind::LinearCoupler, "Linear coupler", "mate.linear_coupler", "Two parts slide together at a ratio.",
             "Move the other way", MATE_NO_TEXT, MATE_DIRECTIONS, "Ratio", ValueKind::Ratio, ValueUse::Required, 1),
    kind_row(MateKind::Universal, "Universal joint", "mate.universal",
             "One shaft turns another at an angle, as a universal joint.", MATE_NO_TEXT, MATE_NO_TEXT, MATE_AXES,
             "Offset", ValueKind::Length, ValueUse::None, 2),
    kind_row(MateKind::ProfileCentre, "Profile centre", "mate.profile_centre",
             "One face is centred on another, face to face.", MATE_SAME_WAY, MATE_NO_TEXT, MATE_FACES_FLAT, "Offset",
             ValueKind::Length, ValueUse::Optional, 1),
    kind_row(MateKind::Cam, "Cam", "mate.cam", "A follower rides on a cam's profile.", MATE_NO_TEXT, MATE_NO_TEXT,
             MATE_CAM_SLOTS, "Follower radius", ValueKind::Length, ValueUse::Optional, 2),
    kind_row(MateKind::Path, "Path", "mate.path", "A point follows a path of edges.", MATE_NO_TEXT, MATE_NO_TEXT,
             MATE_PATH_SLOTS, "Offset", ValueKind::Length, ValueUse::None, 1),
    kind_row(MateKind::Fastened, "Fastened", "mate.fastened", "Two parts move as one.", MATE_SAME_WAY, "no motion",
             MATE_FACES_ANY, "Offset", ValueKind::Length, ValueUse::Optional, 3),
    kind_row(MateKind::Revolute, "Revolute", "mate.revolute", "Turns about an axis, like a wheel on its shaft.",
             MATE_SAME_WAY, "rotate", MATE_AXES, "Offset", ValueKind::Length, ValueUse::Optional, 3, MATE_NO_RANGE,
             MATE_ANGLES),
    kind_row(MateKind::Slider, "Slider", "mate.slider", "Slides along an axis without turning.", MATE_SAME_WAY, "slide",
             MATE_AXES, "Offset", ValueKind::Length, ValueUse::None, 3, MATE_NO_RANGE, MATE_LENGTHS),
    kind_row(MateKind::Cylindrical, "Cylindrical", "mate.cylindrical", "Turns about an axis and slides along it.",
             MATE_SAME_WAY, "slide, rotate", MATE_AXES, "Offset", ValueKind::Length, ValueUse::None, 3, MATE_NO_RANGE,
             MATE_LENGTHS),
    kind_row(MateKind::Planar, "Planar", "mate.planar", "Slides and turns flat against a face.", MATE_SAME_WAY,
             "slide, rotate", MATE_FACES_FLAT, "Offset", ValueKind::Length, ValueUse::Optional, 3),
    kind_row(MateKind::Ball, "Ball", "mate.ball", "Turns any way about a point.", MATE_NO_TEXT, "rotate", MATE_POINTS,
             "Offset", ValueKind::Length, ValueUse::Optional, 3),
}};

// Row i describes kind i.
constexpr bool kind_rows_in_order() {
  for (std::size_t i = 0; i < KIND_ROWS.size(); ++i)
    if (static_cast<std::size_t>(KIND_ROWS[i].kind) != i) return false;
  return true;
}
static_assert(kind_rows_in_order());

}  // namespace

const MateInfo& info(MateKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  if (i >= KIND_ROWS.size()) base::panic("mate kind out of range");
  return KIND_ROWS[i];
}

std::string_view value_kind_word(std::uint8_t kind) {
  if (kind == static_cast<std::uint8_t>(ValueKind::Length)) return "a length";
  if (kind == static_cast<std::uint8_t>(ValueKind::Angle)) return "an angle";
  return "a plain number";
}

}  // namespace ombric_assembly::model
