// Choosing the view of an imported part once it lands, and where it sits among the others; the intake step
// that serves the front tab's view request.
#include <cmath>
#include <numbers>

#include "cadkernel/topo.hpp"
#include "ombric_core/form.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::state::design::framing {

namespace {

// arctan(1/√2) in degrees, in single precision.
constexpr float kIso = 35.26439f;
// Pairs of azimuth and elevation in order of preference, as `direction` takes the first good one:
// four isometric corners, then four level side views, then straight down and straight up.
constexpr std::pair<float, float> kFramingTries[] = {{45, kIso}, {135, kIso}, {225, kIso}, {315, kIso}, {0, 0},
                                                    {180, 0},   {-90, 0},   {90, 0},     {0, 90},     {0, -90}};

// What one view direction reveals of the sample points: whether the middle one is seen, and how
// many of the nine in all, the middle included.
struct Seen {
  bool centre = false;
  int points = 0;
};

Seen framing_test(const Box& box, float azimuth, float elevation, const Sees& sees) {
  Seen out;
  const auto points = samples(box);
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (!sees(points[i], azimuth, elevation)) continue;
    ++out.points;
    // `samples` puts the centre of the box first, and this test relies on that order.
    if (i == 0) out.centre = true;
  }
  return out;
}

}  // namespace

// The centre of the box, then eight points a quarter of the way from each corner towards it. On an
// axis from 0 to 8 these lie at 1 and 7, inside the box and off its edges, where a ray could
// easily miss.
std::array<std::array<double, 3>, 9> samples(const Box& box) {
  std::array<std::array<double, 3>, 9> out{};
  for (int a = 0; a < 3; ++a) out[0][a] = 0.5 * (box.min[a] + box.max[a]);
  for (int corner = 0; corner < 8; ++corner) {
    for (int a = 0; a < 3; ++a) {
      // Bit `a` of the corner number picks the high or low end of axis `a`: corner 5, binary 101,
      // is high in x and z and low in y.
      const double c = (corner >> a) & 1 ? box.max[a] : box.min[a];
      out[1 + corner][a] = c + 0.25 * (out[0][a] - c);
    }
  }
  return out;
}

// Picks the angles from which the import is best seen. The present view stays if it shows the
// centre, so the camera doesn't turn without need.
std::pair<float, float> direction(const Box& box, float azimuth, float elevation, const Sees& sees) {
  const Seen current = framing_test(box, azimuth, elevation, sees);
  if (current.centre) return {azimuth, elevation};
  std::pair<float, float> best{azimuth, elevation};
  Seen best_seen = current;
  for (const auto& [az, el] : kFramingTries) {
    const Seen seen = framing_test(box, az, el, sees);
    // The centre and at least 5 of the 9 points are good enough to stop the search; each further
    // try costs up to nine more rays.
    if (seen.centre && seen.points >= 5) return {az, el};
    // Seeing the centre outranks any number of other points, and the count decides between equals.
    // Ties keep the earlier choice, the present view first of all.
    if ((seen.centre && !best_seen.centre) || (seen.centre == best_seen.centre && seen.points > best_seen.points)) {
      best = {az, el};
      best_seen = seen;
    }
  }
  if (best_seen.points == 0) return {azimuth, elevation};
  return best;
}

// 0 when the boxes share no volume, 1 when they partly overlap, 2 when `imported` lies wholly
// within `other`. The order of the arguments matters for the 2.
int overlap(const Box& imported, const Box& other) {
  bool within = true;
  for (int a = 0; a < 3; ++a) {
    // Strictly less, so boxes that only touch don't overlap: for 0 to 5 against 5 to 9 the test is
    // 5 < 5. One separate axis is enough to return.
    if (!(std::max(imported.min[a], other.min[a]) < std::min(imported.max[a], other.max[a]))) return 0;
    within = within && imported.min[a] >= other.min[a] && imported.max[a] <= other.max[a];
  }
  return within ? 2 : 1;
}

}  // namespace tarnel_fe::state::design::framing

namespace tarnel_fe::state::design {

namespace {

framing::Box framing_box(const cadkernel::math::BBox& b) {
  return {{b.min.x, b.min.y, b.min.z}, {b.max.x, b.max.y, b.max.z}};
}

// Indexed by the numeric value of the length unit, so the order must follow that enum.
constexpr std::string_view kUnitWords[] = {"mm", "cm", "m", "in"};

// The box of a body: its display triangles' corners when the scene shows it, as the kernel's box is widened
// by its sampling margin and would make parts that only touch overlap; else the kernel's box.
std::optional<cadkernel::math::BBox> body_box(const ombric_part::part::Part& part,
                                              const ombric_core::scene::Scene* scene,
                                              ombric_part::feature::BodyKey key) {
  const cadkernel::topo::Solid* body = part.part_body(key);
  if (!body) return std::nullopt;
  const auto index = part.body_index(key);
  cadkernel::math::BBox box;
  if (scene && index) {
    const auto& mesh = scene->mesh;
    for (const auto& face : mesh.faces) {
      // The mesh holds the triangles of all bodies together; the body's index picks out its own
      // faces.
      if (face.body != *index) continue;
      for (std::size_t t = face.first; t < face.end && t < mesh.triangles.size(); ++t) {
        for (const std::uint32_t corner : mesh.triangles[t]) {
          if (corner < mesh.positions.size()) box.grow(mesh.positions[corner]);
        }
      }
    }
  }
  // Still empty without a scene, or when the scene has no triangles for this body.
  if (box.is_empty()) return body->bbox();
  return box;
}

std::pair<std::string, action::Action> show_only_button(ombric_part::feature::BodyKey key) {
  return {"Show only it", action::ShowOnlyBody{key}};
}

}  // namespace

// Sends a ray through `point` along the view direction and asks whether the first body it meets
// was made by `feature`. Meeting another spot or another body of the same feature counts as seen
// too.
bool framing::sees_feature(const ombric_core::scene::Scene& scene, std::span<const ombric_part::feature::BodyKey> keys,
                           std::uint64_t feature, const std::array<double, 3>& point, float azimuth, float elevation) {
  // The viewing direction, eye towards target, of a camera at these angles.
  const double a = static_cast<double>(azimuth) * (std::numbers::pi / 180.0);
  const double e = static_cast<double>(elevation) * (std::numbers::pi / 180.0);
  // At azimuth 0 and elevation 0 this is (0, 1, 0), looking along +y; at elevation 90 it is (0, 0,
  // -1), straight down.
  const cadkernel::math::Vec3 forward{-std::sin(a) * std::cos(e), std::cos(a) * std::cos(e), -std::sin(e)};
  // Starting four scene radii back puts the eye outside the parts, so whatever stands in front of
  // the point is hit first.
  const double back = 4.0 * scene.radius;
  const cadkernel::math::Vec3 from = cadkernel::math::Vec3{point[0], point[1], point[2]} - forward * back;
  const auto hits = scene.hits_along(from, forward);
  if (hits.empty() || hits.front().face >= scene.mesh.faces.size()) return false;
  const std::size_t body = scene.mesh.faces[hits.front().face].body;
  // The scene's body number is used as a position in `keys`, so the keys must be in the scene's
  // body order.
  return body < keys.size() && keys[body].feature == feature;
}

std::string framing::centre_text(const Box& box, ombric_part::feature::LengthUnit design_unit,
                                 ombric_part::feature::LengthUnit shown_unit) {
  const double k = unit_factor(design_unit);
  const auto unit = static_cast<std::uint8_t>(design_unit);
  std::string out;
  for (int a = 0; a < 3; ++a) {
    if (a > 0) out += " \u00b7 ";
    // The middle of the box on this axis, converted from millimetres to the design's unit: in
    // inches, a box from 0 to 50.8 gives 25.4 / 25.4 = 1.
    out += ombric_core::form::display_length(unit, 0.5 * (box.min[a] + box.max[a]) / k);
  }
  out += ' ';
  const auto shown = static_cast<std::uint8_t>(shown_unit);
  // Units past the table read as "mm", in line with `unit_factor`.
  out += kUnitWords[shown < 4 ? shown : 0];
  return out;
}

// Frames an import in the front tab once its design is settled and fully built, then tells where
// it landed. Until then the request stays in the document and is looked at again on the next call.
void serve_frame_request(AppState& state) {
  document::Document* front = state.front_doc();
  const DesignDoc* engine = design(state);
  if (!front || !front->frame_import || !engine || !settled(*engine) || !fully_built(*engine)) return;
  // Taken out before it is served, so it runs once. The request is an optional within an optional:
  // an empty inner value asks for a plain fit with no feature to look for.
  const std::optional<std::uint64_t> feature = *std::exchange(front->frame_import, std::nullopt);
  if (!feature) {
    state.run(action::Fit{});
    return;
  }
  const auto& part = engine->part();
  std::vector<ombric_part::parts::PartInfo> imported, others;
  // The parts made by the imported feature go to one list and the rest to the other, by the
  // feature in their key.
  for (auto& info : part.parts()) (info.key.feature == *feature ? imported : others).push_back(std::move(info));
  const ombric_core::scene::Scene* scene = engine->scene.get();
  std::optional<cadkernel::math::BBox> grown;
  const ombric_part::parts::PartInfo* first = nullptr;
  for (const auto& info : imported) {
    const auto box = body_box(part, scene, info.key);
    if (!box) continue;
    if (!grown) {
      grown = box;
      // Points into `imported`, which isn't changed after this loop; the notice's button uses its
      // key.
      first = &info;
    } else {
      grown->grow(*box);
    }
  }
  // An import that left no body has nothing to frame, so the whole view is fitted instead.
  if (!grown) {
    state.run(action::Fit{});
    return;
  }
  const framing::Box box = framing_box(*grown);
  const std::string name = display_name(part, *feature);

  const ombric_part::parts::PartInfo* neighbour = nullptr;
  int inside = 0;
  for (const auto& info : others) {
    // Hidden parts are passed over: the notice shouldn't name a neighbour the user can't see.
    if (!part.is_body_visible(info.key)) continue;
    const auto other = body_box(part, scene, info.key);
    if (!other) continue;
    if (const int o = framing::overlap(box, framing_box(*other)); o > 0) {
      neighbour = &info;
      inside = o;
      // The first overlapping part is the one named, even if a later one encloses the import
      // fully.
      break;
    }
  }

  const auto& camera = front->camera;
  std::pair<float, float> angles{camera.azimuth, camera.elevation};
  // Without a scene there is nothing to cast rays at, so the camera keeps its angles and only the
  // framing changes.
  if (scene) {
    const std::vector<ombric_part::feature::BodyKey> no_keys;
    const auto& keys = part.results.empty() ? no_keys : part.results.back().body_keys;
    angles = framing::direction(box, camera.azimuth, camera.elevation,
                                [&](const std::array<double, 3>& p, float az, float el) {
                                  return framing::sees_feature(*scene, keys, *feature, p, az, el);
                                });
  }
  const auto narrow = [](const std::array<double, 3>& v) {
    return viewport::nav::Vec3f{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
  };
  state.run(action::View{viewport::nav::ViewRequest{
      viewport::nav::ViewRequest::FrameFrom{{narrow(box.min), narrow(box.max)}, angles.first, angles.second}}});

  const std::string centre =
      framing::centre_text(box, part.state.meta.units, display_unit());
  if (!neighbour) {
    state.toast(name + " came in centred at " + centre);
    return;
  }
  // The button is offered only when there is a neighbour to hide, and it shows the first imported
  // body alone, even if the import brought several.
  state.toast_with(name + (inside == 2 ? " lies inside " : " lies partly inside ") + neighbour->name +
                       " \u00b7 centred at " + centre,
                   show_only_button(first->key));
}

}  // namespace tarnel_fe::state::design
