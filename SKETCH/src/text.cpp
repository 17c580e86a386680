// Text entities: adding, changing, following a line and exploding them; the check of their outline, their
// contours placed in the sketch and turned into splines, and the refusal of text by operations that
// cannot take it.
#include "ombric_sketch/text.hpp"

#include <array>
#include <cmath>
#include <utility>

#include "base/try.hpp"
#include "base/utf8.hpp"
#include "ombric_sketch/font.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/tolerance.hpp"

namespace ombric_sketch::text {

namespace {

// A contour is a chain of quadratic pieces that share their end points, so n pieces take 2n + 1
// points: 3 or 5 can pass, 4 cannot. The first and last points must be exactly equal, with no
// tolerance.
bool closed_contour(const std::vector<model::Vec2>& c) {
  if (c.size() < 3 || c.size() % 2 == 0) return false;
  for (const model::Vec2& p : c)
    if (!p.is_finite()) return false;
  return c.front() == c.back();
}

}  // namespace

// The height must exceed the minimum, not just equal it. An empty list of contours passes, leaving
// only the angle and height to decide.
std::expected<void, std::string> validate(std::span<const std::vector<model::Vec2>> contours, double angle,
                                          double height) {
  bool ok = std::isfinite(angle) && std::isfinite(height) && height > tolerance::MIN_TEXT_HEIGHT;
  for (const auto& c : contours) ok = ok && closed_contour(c);
  if (!ok) return std::unexpected("Text needs a finite angle, positive height and closed contours");
  return {};
}

// Doubled interior knots make the curve pass through every second point, where two pieces meet.
// Five points give two spans and the knots 0, 0, 0, 1, 1, 2, 2, 2: eight, which is the point count
// plus the degree plus one.
spline::Outcome<spline::BSplineN<model::Vec2>> contour_spline(std::span<const model::Vec2> points) {
  // 0, 0, 0, 1, 1, 2, 2, …, n − 1, n − 1, n, n, n for 2n + 1 points.
  const std::size_t spans = points.empty() ? 0 : (points.size() - 1) / 2;
  std::vector<double> knots(3, 0.0);
  for (std::size_t k = 1; k < spans; ++k) knots.insert(knots.end(), 2, static_cast<double>(k));
  knots.insert(knots.end(), 3, static_cast<double>(spans));
  return spline::BSplineN<model::Vec2>::new_(2, std::move(knots), {points.begin(), points.end()});
}

}  // namespace ombric_sketch::text

namespace ombric_sketch::model {

namespace {

constexpr std::string_view NOT_TEXT = "Not a text entity";

}  // namespace

// The string and font name are kept as the layout read them: invalid UTF-8 becomes U+FFFD, which the
// sketch text can store and read back.
std::expected<std::uint64_t, std::string> Sketch::add_text(std::string_view text, std::string_view font_name,
                                                          const font::Font& font, double x, double y, double angle,
                                                          double height) {
  // The layout and its check come before the anchor is added, so a failure leaves no stray point
  // in the sketch.
  BASE_ASSIGN_OR_RETURN(auto contours, font.layout(text));
  BASE_TRY(text::validate(contours, angle, height));
  const std::uint64_t anchor = add_point(x, y);
  const std::uint64_t entity = id();
  // Contours are stored as the layout gave them, neither scaled nor turned. text_contours_of()
  // applies height, angle and anchor on each call, so changing those needs no new layout.
  entities.insert(entity, Entity::Text{base::utf8_lossy(text), base::utf8_lossy(font_name), std::move(contours),
                                       anchor, angle, height});
  return entity;
}

// Replaces the string, height and contours while the anchor and angle stay. The entity is written
// only after the layout and the check have passed, so an error leaves it as it was.
std::expected<void, std::string> Sketch::set_text(std::uint64_t id, std::string_view text,
                                                  std::string_view font_name, const font::Font& font,
                                                  double height) {
  Entity* e = entities.get_mut(id);
  auto* t = e == nullptr ? nullptr : e->as<Entity::Text>();
  if (t == nullptr) return std::unexpected(std::string(NOT_TEXT));
  // The stored name went through utf8_lossy, so the given one must too, or a name with invalid
  // bytes would never match its own entity.
  if (base::utf8_lossy(font_name) != t->font)
    return std::unexpected("Text uses font \"" + t->font + "\"; supply that font to edit it");
  BASE_ASSIGN_OR_RETURN(auto contours, font.layout(text));
  // The stored angle passed its check when it was set.
  BASE_TRY(text::validate(contours, 0.0, height));
  t->text = base::utf8_lossy(text);
  t->height = height;
  t->contours = std::move(contours);
  return {};
}

std::expected<void, std::string> Sketch::set_text_along(std::uint64_t id, std::optional<std::uint64_t> line_id) {
  const Entity* e = entities.get(id);
  if (e == nullptr || e->as<Entity::Text>() == nullptr) return std::unexpected(std::string(NOT_TEXT));
  // Without a line the text is released, but keeps the angle it last had.
  if (!line_id) {
    text_along.retain([&](std::uint64_t text, std::uint64_t) { return text != id; });
    return {};
  }
  if (!line(*line_id)) return std::unexpected("Text can only follow a line");
  text_along.insert(id, *line_id);
  // Turns the text at once instead of at the next solve. This call also refreshes the driven
  // constraints and any other text that follows a line.
  after_solve();
  return {};
}

// Works on a copy of the sketch and replaces the original only after all splines are added and the
// result validates, so an error on the way changes nothing. The ids returned follow the order of
// the contours.
std::expected<std::vector<std::uint64_t>, std::string> Sketch::explode_text(std::uint64_t id) {
  const Entity* e = entities.get(id);
  // The contours are placed while the text still exists, as the copy loses the entity below.
  const auto placed = e == nullptr ? std::nullopt : text_contours_of(*e);
  if (!placed) return std::unexpected(std::string(NOT_TEXT));
  Sketch work = *this;
  // Read from the untouched sketch, so that the splines inherit the flag from the text they
  // replace.
  const bool as_construction = construction.contains(id);
  const std::array<std::uint64_t, 1> gone{id};
  work.remove_entities(gone);
  std::vector<std::uint64_t> made;
  made.reserve(placed->size());
  for (const auto& contour : *placed) {
    BASE_ASSIGN_OR_RETURN(auto curve, text::contour_spline(contour));
    // The closing point is the first one again; the closed spline shares it.
    std::vector<Vec2> open(contour.begin(), contour.end() - 1);
    // The knots still count the closing point, while the list of points has one fewer: a contour
    // of 5 points passes 8 knots and 4 points.
    BASE_ASSIGN_OR_RETURN(const std::uint64_t spline, work.add_closed_spline(2, std::move(curve.knots), std::move(open)));
    if (as_construction) work.construction.insert(spline);
    made.push_back(spline);
  }
  BASE_TRY(work.validate());
  *this = std::move(work);
  return made;
}

// Gives nothing for other entities or when the anchor has no point. With the anchor at (10, 0),
// height 2 and an angle of 90°, the layout point (1, 0) is scaled to (12, 0) and then turned to
// (10, 2).
std::optional<std::vector<std::vector<Vec2>>> Sketch::text_contours_of(const Entity& entity) const {
  const auto* t = entity.as<Entity::Text>();
  if (t == nullptr) return std::nullopt;
  const auto anchor = point(t->anchor);
  if (!anchor) return std::nullopt;
  const Vec2 a = *anchor;
  const double s = std::sin(t->angle), c = std::cos(t->angle);
  std::vector<std::vector<Vec2>> placed;
  placed.reserve(t->contours.size());
  for (const auto& contour : t->contours) {
    auto& out = placed.emplace_back();
    out.reserve(contour.size());
    for (const Vec2 p : contour) {
      // Scaled about the anchor first, then turned: the two steps round as two float operations.
      const Vec2 q = a + p * t->height;
      const Vec2 d = q - a;
      out.push_back({a.x + d.x * c - d.y * s, a.y + d.x * s + d.y * c});
    }
  }
  return placed;
}

// Brings derived values up to date with the geometry: driven constraints take their measured
// value, and texts that follow a line take its direction.
void Sketch::after_solve() {
  for (const std::uint64_t id : driven) {
    Constraint* c = constraints.get_mut(id);
    if (c == nullptr) continue;
    const auto measured = measured_value(*c);
    // A constraint that cannot be measured keeps its old value.
    if (!measured) continue;
    if (auto updated = c->with_value(*measured)) *c = std::move(*updated);
  }
  for (const auto [text_id, line_id] : text_along) {
    const auto ends = line(line_id);
    Entity* e = entities.get_mut(text_id);
    auto* t = e == nullptr ? nullptr : e->as<Entity::Text>();
    // A pair whose line or text cannot be found is skipped, but stays in text_along.
    if (!ends || t == nullptr) continue;
    // The angle runs from the line's start to its end, so swapping the ends turns the text by half
    // a turn. A line from (0, 0) to (1, 1) gives 45°. Only the angle changes; the anchor is not
    // moved onto the line.
    t->angle = std::atan2(ends->second.y - ends->first.y, ends->second.x - ends->first.x);
  }
}

// Stops at the first text found; ids without an entity pass. The operation is put after "in a", so
// it should be a noun that fits there.
std::expected<void, std::string> Sketch::reject_text(std::span<const std::uint64_t> ids,
                                                    std::string_view operation) const {
  for (const std::uint64_t id : ids) {
    const Entity* e = entities.get(id);
    if (e != nullptr && e->as<Entity::Text>() != nullptr)
      return std::unexpected("Text cannot be used in a " + std::string(operation) + "; explode it first");
  }
  return {};
}

}  // namespace ombric_sketch::model
