// Relation badges: which relations get them, where they stack, which relation or dimension is under the
// pointer, and dimension graphics put on the paint list.
#include "ombric_sketch/editor/annotations.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_sketch/editor.hpp"

namespace ombric_sketch::editor {

namespace annotations {

namespace {

// Chooses which relations carry a badge, lays the badges out in canvas coordinates and finds the
// relation under the pointer. The layout starts from badge_relations, which filters the sketch's
// relations; relationship_markers then places boxes at the referenced lines, rounds and points,
// while BadgeSpots pushes badges that share a place down a column. Hit testing builds that same
// layout again, so it agrees with what is painted as long as the sketch, view and badge settings
// stay the same. Badges come before dimension labels, and both before the focused relation.
// Separately, paint_graphic turns a dimension's drawing into paints.
struct BadgeSymbol {
  std::string_view plain;
  std::string_view glyph;
};

// The position of a row is the numeric value of its relation symbol, so any change to that
// numbering needs the same change here.
constexpr std::array<BadgeSymbol, 19> BADGE_SYMBOLS{{
    {"C", "\u25cf"},
    {"H", "H"},
    {"V", "V"},
    {"FIX", "\u2693"},
    {"||", "\u2225"},
    {"PERP", "\u22a5"},
    {"=", "="},
    {"TAN", "\u25e0"},
    {"G2", "\u03ba"},
    {"COL", "\u22ef"},
    {"CORAD", "\u229a"},
    {"CON", "\u25ce"},
    {"ON", "\u2208"},
    {"MID", "\u00bd"},
    {"SYM", "\u21f9"},
    {"PAT", "\u21c9"},
    {"ROT", "\u21bb"},
    {"BLK", "\u25a3"},
    {"DIM", "\u2194"},
}};

}  // namespace

std::string_view badge_text(host::RelationSymbol symbol, bool glyphs) {
  const auto k = static_cast<std::size_t>(symbol);
  if (k >= BADGE_SYMBOLS.size()) return {};
  return glyphs ? BADGE_SYMBOLS[k].glyph : BADGE_SYMBOLS[k].plain;
}

}  // namespace annotations

namespace {

using model::Vec2;

// The last row of BADGE_SYMBOLS, "DIM". badge_relations removes relations with this symbol, so the
// number must follow the table.
constexpr auto DIMENSION_SYMBOL = host::RelationSymbol{18};
// Pixels: anchors and spots closer than this are one; badge offsets and the stacking step.
constexpr double BADGE_NEAR = 4.0;
constexpr double BADGE_OFFSET = 12.0;
// Exceeds the badge height by 4, which is the gap between stacked badges. The third badge at a
// spot starts 12 + 22 * 2 = 56 pixels below it.
constexpr double BADGE_STEP = 22.0;
constexpr double BADGE_HEIGHT = 18.0;
// Cell indices stay inside 64 bits.
constexpr double BADGE_CELL_BOUND = 4.0e18;

// Counts characters rather than bytes by skipping UTF-8 continuation bytes, so a three-byte glyph
// is given the width of one letter.
std::size_t badge_chars(std::string_view text) {
  return static_cast<std::size_t>(
      std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U; }));
}

// Badge spots in cells of the nearness distance, so that the spot a badge joins is found among the
// nine cells around it: the first spot made within the distance, as a scan of every spot would find.
class BadgeSpots {
 public:
  // The number of badges already at the spot the position joins; a new spot answers 0.
  std::size_t join(Vec2 at) {
    std::optional<std::size_t> best;
    if (const auto cell = cell_of(at)) {
      // Two positions less than 4 pixels apart are at most one cell apart on each axis: x = 7.9
      // lies in cell 1 and x = 8.1 in cell 2.
      for (std::int64_t dx = -1; dx <= 1; ++dx)
        for (std::int64_t dy = -1; dy <= 1; ++dy) {
          const auto found = cells_.find({cell->first + dx, cell->second + dy});
          if (found == cells_.end()) continue;
          for (const std::size_t k : found->second)
            if (spots_[k].first.distance(at) < BADGE_NEAR && (!best || k < *best)) best = k;
        }
    }
    // Answers the count from before this badge joined. The spot keeps the position of its first
    // badge, so a run of close badges cannot drag it along.
    if (best) return spots_[*best].second++;
    // Must run before the spot is appended: the current size is the index the new spot is about to
    // take.
    if (const auto cell = cell_of(at)) cells_[*cell].push_back(spots_.size());
    spots_.emplace_back(at, 1);
    return 0;
  }

 private:
  // Nothing for a position that is not finite: no distance to it is below the nearness.
  static std::optional<std::pair<std::int64_t, std::int64_t>> cell_of(Vec2 p) {
    if (!p.is_finite()) return std::nullopt;
    const auto index = [](double v) {
      // The clamp comes before the cast because converting a double outside the integer's range is
      // undefined. The bound also leaves room for the one added or subtracted in join.
      return static_cast<std::int64_t>(std::clamp(std::floor(v / BADGE_NEAR), -BADGE_CELL_BOUND, BADGE_CELL_BOUND));
    };
    return std::pair{index(p.x), index(p.y)};
  }

  std::vector<std::pair<Vec2, std::size_t>> spots_;  // (canvas position, badges there)
  std::map<std::pair<std::int64_t, std::int64_t>, std::vector<std::size_t>> cells_;
};

// The left and top edges belong to the badge, the right and bottom edges do not.
bool badge_contains(const annotations::RelationshipMarker& m, double x, double y) {
  return x >= m.x && x < m.x + m.width && y >= m.y && y < m.y + m.height;
}

}  // namespace

std::vector<relation::RelationInfo> Editor::badge_relations() const {
  std::vector<relation::RelationInfo> rows = sketch.relation_marks();
  const std::vector<std::uint64_t> points = selected_points(selection);
  const std::vector<std::uint64_t> entities = selected_entities(selection);
  const auto touches_selection = [&](const relation::RelationInfo& r) {
    // The binary searches need r.entities and r.points in ascending order; an unsorted list would
    // miss matches silently.
    return std::ranges::any_of(entities, [&](std::uint64_t e) { return std::ranges::binary_search(r.entities, e); }) ||
           std::ranges::any_of(points, [&](std::uint64_t p) { return std::ranges::binary_search(r.points, p); });
  };
  std::erase_if(rows, [&](const relation::RelationInfo& r) {
    // Tested before the focus, so even a focused dimension gets no badge. The focus in turn is
    // tested before the mode, which keeps a focused relation's badge visible with badges off.
    if (r.symbol == DIMENSION_SYMBOL) return true;
    if (focus == r.id) return false;
    switch (badges) {
      case BadgeMode::All:
        return false;
      case BadgeMode::Selection:
        return !touches_selection(r);
      case BadgeMode::Off:
        return true;
    }
    return true;
  });
  return rows;
}

std::vector<annotations::RelationshipMarker> Editor::relationship_markers() const {
  std::vector<annotations::RelationshipMarker> out;
  BadgeSpots spots;
  std::vector<Vec2> used;
  std::vector<std::uint64_t> refs;
  for (const relation::RelationInfo& row : badge_relations()) {
    const model::Constraint* c = sketch.constraints.get(row.id);
    if (c == nullptr) continue;
    used.clear();
    const std::string_view symbol = annotations::badge_text(row.symbol, panels);
    const auto badge = [&](Vec2 model_at) {
      const Vec2 a = to_screen(model_at);
      // Two references of one relation at the same place share a badge; otherwise the relation
      // would stack on itself. The list is cleared for each relation, while the spots are shared
      // by all of them.
      if (std::ranges::any_of(used, [&](Vec2 u) { return u.distance(a) < BADGE_NEAR; })) return;
      used.push_back(a);
      const double offset = BADGE_OFFSET + BADGE_STEP * static_cast<double>(spots.join(a));
      out.push_back({std::string(symbol), row.id, a.x + BADGE_OFFSET, a.y + offset,
                     6.0 * static_cast<double>(badge_chars(symbol)) + 10.0, BADGE_HEIGHT, row.symbol});
    };
    c->entity_refs_into(refs);
    for (const std::uint64_t e : refs) {
      if (const auto l = sketch.line(e)) {
        badge((l->first + l->second) * 0.5);
      } else if (const auto r = sketch.round(e)) {
        badge(r->first);
      }
    }
    c->point_refs_into(refs);
    for (const std::uint64_t p : refs)
      if (const auto at = sketch.point(p)) badge(*at);
  }
  return out;
}

std::optional<std::uint64_t> Editor::marker_at(double x, double y) const {
  const auto markers = relationship_markers();
  // Searched backwards, so where badges overlap the one painted last wins.
  for (auto m = markers.rbegin(); m != markers.rend(); ++m)
    if (badge_contains(*m, x, y)) return m->constraint;
  return std::nullopt;
}

std::optional<std::uint64_t> Editor::highlighted_constraint() const {
  std::optional<std::uint64_t> found;
  if (pointer_away) {
    found = focus;
  } else if (const auto badge = marker_at(pointer.x, pointer.y)) {
    found = badge;
  } else {
    // Starting from the hit radius makes a label count only when strictly closer than it; between
    // equally near labels the first stays.
    double best = LABEL_HIT_RADIUS;
    for (const DimensionLabel& l : dimension_labels()) {
      const double d = Vec2{l.x, l.y}.distance(pointer);
      if (d < best) {
        best = d;
        found = l.constraint;
      }
    }
    if (!found) found = focus;
  }
  // The focus may name a constraint the sketch does not hold. Callers rely on this check:
  // paint_canvas indexes the constraints with the result directly.
  if (found && !sketch.constraints.contains(*found)) return std::nullopt;
  return found;
}

std::vector<std::uint64_t> Editor::constraint_entities(std::uint64_t constraint) const {
  const model::Constraint* c = sketch.constraints.get(constraint);
  if (c == nullptr) return {};
  return sketch.participants(*c).second;
}

void Editor::paint_graphic(Layers& layers, drafting::Graphic graphic, const Colour& colour) const {
  layers.model();
  for (const auto& [from, to] : graphic.lines)
    layers.paints.push_back(Paint::Line{colour, to_screen(from), to_screen(to), 1.0});
  for (const auto& [tip, left, right] : graphic.arrows) {
    layers.screen(tip.x, tip.y);
    const Vec2 t = to_screen(tip);
    layers.paints.push_back(Paint::Line{colour, t, to_screen(left), 1.0});
    layers.paints.push_back(Paint::Line{colour, t, to_screen(right), 1.0});
  }
  if (graphic.label) {
    const drafting::Label& label = *graphic.label;
    layers.screen(label.at.x, label.at.y);
    const Vec2 c = to_screen(label.at);
    // The label size is in model units and the margins are in pixels. A 20 by 10 label at scale 2
    // has a half size of 20 by 10 pixels and a backing box of 56 by 26.
    const Vec2 half = Vec2{label.width, label.height} * (scale / 2.0);
    layers.paints.push_back(Paint::Rect{{0.083, 0.098, 0.125, 1.0}, c - half - Vec2{8.0, 3.0},
                                        half * 2.0 + Vec2{16.0, 6.0}});
    layers.paints.push_back(Paint::Text{std::move(graphic.label->text), c - half, 12.0, colour});
  }
}

}  // namespace ombric_sketch::editor
