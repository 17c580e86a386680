// The robot sample: three designs drawn and extruded, placed, mated, solved and applied.
#include "ombric_assembly/samples.hpp"

#include <array>
#include <variant>

#include "ombric_assembly/debug.hpp"
#include "ombric_assembly/resolve.hpp"
#include "ombric_assembly/solver.hpp"
#include "ombric_part/region.hpp"
#include "ombric_part/starters.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/plane.hpp"

namespace ombric_assembly::samples {

namespace {

using ombric_part::feature::FeatureKind;
using ombric_part::feature::Mode;
using ombric_part::part::Part;
using ombric_sketch::model::Sketch;
using ombric_sketch::plane::SketchPlane;
using Vec3 = cadkernel::math::Vec3;

// The sketch plane through (0, 0, z) with the normal (0, 0, 1) and the x direction (1, 0, 0).
std::expected<SketchPlane, std::string> robot_level(double z) {
  return SketchPlane::new_({0, 0, z}, {0, 0, 1}, {1, 0, 0});
}

// One region per listed group of curves.
FeatureKind::Regions robot_regions(std::initializer_list<std::vector<std::uint64_t>> groups) {
  FeatureKind::Regions out;
  for (const auto& g : groups) out.push_back(ombric_part::region::key_of_entities(g));
  return out;
}

// The sketch "<name> sketch" on the plane, then the blind extrude `name` of its regions.
std::expected<void, std::string> robot_extrude(Part& part, const std::string& name, const SketchPlane& plane,
                                               Sketch sketch, FeatureKind::Regions regions, double distance, Mode mode) {
  // The sketch goes in first because the extrude refers to it by the id returned here.
  const std::uint64_t sketch_id =
      part.add_sketch(name + " sketch", std::move(sketch), ombric_part::feature::Placement::Plane{plane});
  FeatureKind::ExtrudeEnds e;
  e.sketch = sketch_id;
  e.regions = std::move(regions);
  e.mode = mode;
  e.forward = ombric_part::feature::Extent::Blind{distance};
  auto added = part.add_bound(name, e, {});
  if (!added) return std::unexpected(added.error());
  return {};
}

// Whatever is neither an error nor Ok is written as "Suppressed".
std::string robot_status_text(const ombric_part::part::Status& s) {
  if (const auto* e = std::get_if<ombric_part::part::Status::Error>(&s.value)) {
    return debug::tuple("Error", debug::text(e->message));
  }
  return std::holds_alternative<ombric_part::part::Status::Ok>(s.value) ? "Ok" : "Suppressed";
}

// Writes the whole list on one line in debug form, owner paths included, for the message robot
// gives when the solve fails; an empty list gives "[]".
std::string robot_statuses_text(const std::vector<solver::MateStatus>& statuses) {
  std::string out = "[";
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    const auto& s = statuses[i];
    std::string owner = "[";
    for (std::size_t k = 0; k < s.owner.size(); ++k) owner += (k > 0 ? ", " : "") + debug::u64(s.owner[k]);
    owner += "]";
    if (i > 0) out += ", ";
    out += debug::Record("MateStatus")
               .field("owner", owner)
               .field("state", s.state.debug())
               .field("mate", debug::u64(s.mate))
               .field("residual", debug::f64(s.residual))
               .finish();
  }
  return out + "]";
}

// Returns the error from the enclosing function and drops a success value, so it fits only
// functions returning an expected with a string error. The outcome's name lives inside the `if`,
// which lets the macro be used many times in one scope.
#define ROBOT_TRY(expr)                                             \
  if (auto robot_outcome = (expr); !robot_outcome) {                \
    return std::unexpected(std::move(robot_outcome.error()));       \
  }

// Goes through `plane`, whose x direction is (1, 0, 0), so it suits normals off the x axis. The
// mount faces have normals along x and use robot_mount_connector instead.
std::expected<void, std::string> robot_connector(Part& part, std::string_view name, Vec3 origin, Vec3 normal) {
  auto c = plane(origin, normal);
  if (!c) return std::unexpected(c.error());
  return part.set_connector(name, std::move(*c));
}

// A plane connector on a chassis mount face, its x direction along world y.
std::expected<void, std::string> robot_mount_connector(Part& part, std::string_view name, Vec3 origin, Vec3 normal) {
  auto p = SketchPlane::new_({origin.x, origin.y, origin.z}, {normal.x, normal.y, normal.z}, {0, 1, 0});
  if (!p) return std::unexpected(p.error());
  return part.set_connector(
      name, ombric_part::interface::Connector::Plane{ombric_part::feature::Placement::Plane{*p}});
}

}  // namespace

// A new part with only its document name set; features and connectors are added by the caller.
Part named(std::string_view name) {
  Part part = Part::new_();
  (void)part.transact([&](ombric_part::part::State& s) { s.meta.name = std::string(name); });
  return part;
}

// The x direction is fixed at (1, 0, 0), which can't lie in a plane whose normal is parallel to
// it. An error from the plane is passed on.
std::expected<ombric_part::interface::Connector, std::string> plane(Vec3 origin, Vec3 normal) {
  auto p = SketchPlane::new_({origin.x, origin.y, origin.z}, {normal.x, normal.y, normal.z}, {1, 0, 0});
  if (!p) return std::unexpected(p.error());
  return ombric_part::interface::Connector::Plane{ombric_part::feature::Placement::Plane{*p}};
}

// Rebuilds the part and hands it back, or gives the first feature in error with the part's name
// and feature id. Suppressed features pass. It takes the part by value, so callers move theirs in
// and carry on with the returned one.
std::expected<Part, std::string> checked(Part part) {
  part.rebuild_with(ombric_part::part::RebuildOptions{});
  const auto& features = part.state.features;
  // Features and results are matched by position; the second bound keeps the loop inside `results`
  // if there are fewer of them.
  for (std::size_t i = 0; i < features.size() && i < part.results.size(); ++i) {
    const auto& status = part.results[i].status;
    if (std::holds_alternative<ombric_part::part::Status::Error>(status.value)) {
      return std::unexpected(part.state.meta.name + ": feature " + debug::u64(features[i].id) + " " +
                             robot_status_text(status));
    }
  }
  return part;
}

std::expected<Sample, std::string> robot() { return m4::robot(); }

namespace m4 {

// Cuts the bore and five holes into the wheel in one feature. The holes have radius 6 and centres
// 21 from the axis, 72 degrees apart: 21 cos 72° = 6.489 and 21 sin 72° = 19.972. They span radii
// 15 to 27, clear of the hub (6) and inside the disc's edge (34).
std::expected<void, std::string> extrude(Part& part, const SketchPlane& plane) {
  Sketch s;
  std::vector<std::vector<std::uint64_t>> circles;
  constexpr std::array<std::array<double, 2>, 5> holes = {{{21, 0},
                                                           {6.4893568818738965, 19.972186842198223},
                                                           {-16.989356881873896, 12.343490298141939},
                                                           {-16.989356881873896, -12.343490298141933},
                                                           {6.489356881873892, -19.972186842198226}}};
  for (const auto& [x, y] : holes) circles.push_back({s.add_circle(x, y, 6)});
  // The bore has the radius of the motor's shaft, 1.5.
  circles.push_back({s.add_circle(0, 0, 1.5)});
  FeatureKind::Regions regions;
  // Each circle is a region of its own, so six separate areas are cut.
  for (const auto& c : circles) regions.push_back(ombric_part::region::key_of_entities(c));
  return robot_extrude(part, "Bore and holes", plane, std::move(s), std::move(regions), 10, Mode::Cut);
}

// Joins two named connectors, each on an instance given by a one-number path, that is, directly in
// this assembly. `with_value` sets the mate's value to 0; otherwise it stays unset. The result is
// the new mate's id or the error.
std::expected<std::uint64_t, std::string> mate(assembly::Assembly& assembly, model::MateKind kind,
                                               std::pair<std::uint64_t, std::string_view> a,
                                               std::pair<std::uint64_t, std::string_view> b, bool with_value) {
  model::Mate m;
  m.kind = kind;
  m.a = model::ConnRef{{a.first}, model::Target::Named{std::string(a.second)}};
  m.b = model::ConnRef{{b.first}, model::Target::Named{std::string(b.second)}};
  if (with_value) m.value = 0.0;
  return assembly.add_mate(m);
}

// Builds and checks the three designs, places them, adds four mates, solves and applies the
// solution. The first failure ends it with a sentence. Connectors must be set before the mates
// that name them, and the library filled before the solve.
std::expected<Sample, std::string> robot() {
  // The chassis starter with the two inner mount faces as connectors.
  Part chassis = ombric_part::starters::chassis();
  // The two faces lie at x = 62 and x = -62 with normals pointing at each other, towards the
  // middle of the chassis.
  ROBOT_TRY(robot_mount_connector(chassis, "inner_l", {62, 0, -15}, {-1, 0, 0}));
  ROBOT_TRY(robot_mount_connector(chassis, "inner_r", {-62, 0, -15}, {1, 0, 0}));
  auto chassis_built = checked(std::move(chassis));
  if (!chassis_built) return std::unexpected(chassis_built.error());

  Part motor = named("Motor");
  (void)motor.transact([](ombric_part::part::State& s) { s.meta.props["purchased"] = "true"; });
  {
    // The gearbox runs from z = -9 to 0, which puts its front face on the "gearbox" connector. It
    // is the new body that the can and shaft are added to, so it comes first.
    auto level = robot_level(-9);
    if (!level) return std::unexpected(level.error());
    Sketch s;
    auto sides = s.add_rectangle({-6, -5}, {6, 5});
    if (!sides) return std::unexpected(sides.error());
    ROBOT_TRY(robot_extrude(motor, "Gearbox", *level, std::move(s),
                            robot_regions({{(*sides)[0], (*sides)[1], (*sides)[2], (*sides)[3]}}), 9, Mode::NewBody));
  }
  // The can runs from -24 to -9 and meets the back of the gearbox; the shaft runs from 0 to 10 and
  // ends at the "tip" connector.
  for (const auto& [name, z, radius, distance] :
       {std::tuple{"Can", -24.0, 6.0, 15.0}, std::tuple{"Shaft", 0.0, 1.5, 10.0}}) {
    auto level = robot_level(z);
    if (!level) return std::unexpected(level.error());
    Sketch s;
    const std::uint64_t c = s.add_circle(0, 0, radius);
    ROBOT_TRY(robot_extrude(motor, name, *level, std::move(s), robot_regions({{c}}), distance, Mode::Add));
  }
  ROBOT_TRY(robot_connector(motor, "gearbox", {0, 0, 0}, {0, 0, 1}));
  ROBOT_TRY(robot_connector(motor, "tip", {0, 0, 10}, {0, 0, 1}));
  auto motor_built = checked(std::move(motor));
  if (!motor_built) return std::unexpected(motor_built.error());

  Part wheel = named("Wheel");
  // The hub fills z = 0 to 8 and makes the body; the disc fills 5 to 8, flush with the hub's outer
  // end, and joins it.
  for (const auto& [name, z, radius, distance, mode] :
       {std::tuple{"Hub", 0.0, 6.0, 8.0, Mode::NewBody}, std::tuple{"Disc", 5.0, 34.0, 3.0, Mode::Add}}) {
    auto level = robot_level(z);
    if (!level) return std::unexpected(level.error());
    Sketch s;
    const std::uint64_t c = s.add_circle(0, 0, radius);
    ROBOT_TRY(robot_extrude(wheel, name, *level, std::move(s), robot_regions({{c}}), distance, mode));
  }
  {
    // The tyre runs from 2.5 to 14.5. Its inner radius of 34 equals the disc's outer radius, so
    // the two meet along that edge.
    auto level = robot_level(2.5);
    if (!level) return std::unexpected(level.error());
    Sketch s;
    const std::uint64_t outer = s.add_circle(0, 0, 40);
    const std::uint64_t inner = s.add_circle(0, 0, 34);
    // The ring between the circles: a region is keyed by every curve that bounds it.
    ROBOT_TRY(robot_extrude(wheel, "Tyre", *level, std::move(s), robot_regions({{outer, inner}}), 12, Mode::Add));
  }
  {
    // The cut starts 1 below the hub and goes 10 up, from -1 to 9, so it passes both ends of the
    // hub (0 and 8) and leaves no thin face.
    auto level = robot_level(-1);
    if (!level) return std::unexpected(level.error());
    ROBOT_TRY(extrude(wheel, *level));
  }
  // On the hub's end at z = 8, with the normal pointing back into the wheel.
  ROBOT_TRY(robot_connector(wheel, "hub_out", {0, 0, 8}, {0, 0, -1}));
  auto wheel_built = checked(std::move(wheel));
  if (!wheel_built) return std::unexpected(wheel_built.error());

  assembly::Assembly a = assembly::Assembly::new_();
  ROBOT_TRY(a.set_name("Robot"));
  const model::Frame at_origin{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  auto inserted = a.insert_design(*chassis_built, "chassis.part", at_origin);
  if (!inserted) return std::unexpected(inserted.error());
  // The mates below use instances 1 and 2 of this list, so fewer than three would read past its
  // end.
  if (inserted->instances.size() < 3) return std::unexpected(std::string("the chassis has fewer than three parts"));
  // An instance refers to its design by document id and file name, with no configuration chosen.
  const auto place = [&](std::string_view name, const Part& design, std::string_view file,
                         const model::Frame& frame) {
    return a.insert(name, model::Source::Part{design.state.meta.id, std::string(file), std::nullopt}, frame);
  };
  // The motor starts on the mount face: its origin is the connector's, its x axis runs along world
  // y like the connector's, and its z axis points along +x against the normal (-1, 0, 0). The
  // right motor mirrors this with -x.
  auto motor_l = place("Motor", *motor_built, "motor.part", {{62, 0, -15}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}});
  if (!motor_l) return std::unexpected(motor_l.error());
  auto motor_r = place("Motor", *motor_built, "motor.part", {{-62, 0, -15}, {0, 1, 0}, {0, 0, -1}, {-1, 0, 0}});
  if (!motor_r) return std::unexpected(motor_r.error());
  // The wheel starts away from its mate: its "hub_out" is at x = 85 + 8 = 93, y = -45, while the
  // motor's tip is at x = 62 + 10 = 72, y = 0. The solve has that gap to close.
  auto wheel_l = place("Wheel", *wheel_built, "wheel.part", {{85, -45, -15}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}});
  if (!wheel_l) return std::unexpected(wheel_l.error());
  auto wheel_r = place("Wheel", *wheel_built, "wheel.part", {{-85, -45, -15}, {0, 1, 0}, {0, 0, -1}, {-1, 0, 0}});
  if (!wheel_r) return std::unexpected(wheel_r.error());

  using model::MateKind;
  // Fastened mates hold the motors to the mounts and carry no value; the revolute mates between
  // tip and hub start from the value 0.
  ROBOT_TRY(mate(a, MateKind::Fastened, {inserted->instances[1], "inner_l"}, {*motor_l, "gearbox"}, false));
  ROBOT_TRY(mate(a, MateKind::Fastened, {inserted->instances[2], "inner_r"}, {*motor_r, "gearbox"}, false));
  ROBOT_TRY(mate(a, MateKind::Revolute, {*motor_l, "tip"}, {*wheel_l, "hub_out"}, true));
  ROBOT_TRY(mate(a, MateKind::Revolute, {*motor_r, "tip"}, {*wheel_r, "hub_out"}, true));

  // The designs are registered under the same file names that the instances carry.
  resolve::Library library = resolve::Library::new_();
  library.insert_part("chassis.part", *chassis_built);
  library.insert_part("motor.part", *motor_built);
  library.insert_part("wheel.part", *wheel_built);
  const solver::Solution solution = solver::solve(a, library);
  // A mate may hold, be inactive or be driven; any other state fails the sample, and the message
  // lists every status, not just the bad one.
  for (const auto& s : solution.statuses) {
    const auto& k = s.state.kind;
    if (s.state.holds() || std::holds_alternative<solver::MateState::Inactive>(k) ||
        std::holds_alternative<solver::MateState::Driven>(k)) {
      continue;
    }
    return std::unexpected("the robot doesn't solve: " + robot_statuses_text(solution.statuses));
  }
  // Applied only once all statuses have passed, so a failed solve never changes the placements.
  ROBOT_TRY(a.apply(solution));

  // The designs and the assembly are moved out last, as the steps above still read them.
  Sample out{{{"chassis.part", std::move(*chassis_built)},
              {"motor.part", std::move(*motor_built)},
              {"wheel.part", std::move(*wheel_built)}},
             std::move(a),
             "robot",
             solution.total_dof};
  return out;
}

}  // namespace m4

#undef ROBOT_TRY

}  // namespace ombric_assembly::samples
