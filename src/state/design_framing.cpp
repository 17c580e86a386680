// Choosing the view of an imported part once it lands, and where it sits among the others.
#include <cmath>

#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::state::design::framing {

namespace {

// arctan(1/√2) in degrees, in single precision.
constexpr float kIso = 35.26439f;
// Azimuth and elevation in degrees, tried in this order: four corner views, four level ones, then
// straight along the vertical. The order decides, because direction takes the first good enough
// and an equal later one never displaces an earlier.
constexpr std::pair<float, float> kFramingTries[] = {{45, kIso}, {135, kIso}, {225, kIso}, {315, kIso}, {0, 0},
                                                    {180, 0},   {-90, 0},   {90, 0},     {0, 90},     {0, -90}};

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
    if (i == 0) out.centre = true;
  }
  return out;
}

}  // namespace

// Point 0 is the centre, which framing_test relies on; the other eight are corners pulled a
// quarter of the way inwards. On an axis from 0 to 8 they lie at 1 and 7.
std::array<std::array<double, 3>, 9> samples(const Box& box) {
  std::array<std::array<double, 3>, 9> out{};
  for (int a = 0; a < 3; ++a) out[0][a] = 0.5 * (box.min[a] + box.max[a]);
  for (int corner = 0; corner < 8; ++corner) {
    for (int a = 0; a < 3; ++a) {
      // Bit a of corner picks the side on axis a: corner 5, binary 101, takes max, min, max.
      const double c = (corner >> a) & 1 ? box.max[a] : box.min[a];
      out[1 + corner][a] = c + 0.25 * (out[0][a] - c);
    }
  }
  return out;
}

std::pair<float, float> direction(const Box& box, float azimuth, float elevation, const Sees& sees) {
  const Seen current = framing_test(box, azimuth, elevation, sees);
  if (current.centre) return {azimuth, elevation};
  std::pair<float, float> best{azimuth, elevation};
  Seen best_seen = current;
  for (const auto& [az, el] : kFramingTries) {
    const Seen seen = framing_test(box, az, el, sees);
    if (seen.centre && seen.points >= 5) return {az, el};
    // A visible centre outranks any number of corners.
    if ((seen.centre && !best_seen.centre) || (seen.centre == best_seen.centre && seen.points > best_seen.points)) {
      best = {az, el};
      best_seen = seen;
    }
  }
  if (best_seen.points == 0) return {azimuth, elevation};
  return best;
}

int overlap(const Box& imported, const Box& other) {
  bool within = true;
  for (int a = 0; a < 3; ++a) {
    // Strict, so boxes that only touch don't overlap: 0 to 10 against 10 to 20 compares 10 < 10
    // and returns 0.
    if (!(std::max(imported.min[a], other.min[a]) < std::min(imported.max[a], other.max[a]))) return 0;
    within = within && imported.min[a] >= other.min[a] && imported.max[a] <= other.max[a];
  }
  return within ? 2 : 1;
}

}  // namespace tarnel_fe::state::design::framing
