// Chain and baseline dimensions: many horizontal or vertical distances from picked points, all or none.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/order.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_sketch::model {

namespace {

// Spans this short are level points, not distances.
constexpr double LEVEL = 1e-6;

// The points' coordinates along the axis, in the given order.
std::expected<std::vector<double>, std::string> coordinates(const Sketch& sketch,
                                                            std::span<const std::uint64_t> ids, bool vertical) {
  std::vector<double> out;
  out.reserve(ids.size());
  // One unknown id fails the whole request, before anything is built.
  for (const std::uint64_t id : ids) {
    const auto p = sketch.point(id);
    if (!p) return std::unexpected("A point to dimension is not in the sketch.");
    out.push_back(vertical ? p->y : p->x);
  }
  return out;
}

}  // namespace

// Sorts the points along the axis and spans each neighbouring pair: x values 5, 0 and 12 give the
// distances 5 and 7, whatever order they were picked in. Fewer than two points give no spans,
// which add_spans refuses.
std::expected<std::vector<std::uint64_t>, std::string> Sketch::add_chain_dimensions(
    std::span<const std::uint64_t> ids, bool vertical) {
  const auto at = coordinates(*this, ids, vertical);
  if (!at) return std::unexpected(at.error());
  std::vector<std::size_t> order(ids.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Indices are sorted rather than ids, so ids and coordinates stay matched. Points with equal
  // coordinates keep the order they were picked in.
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return base::total_less((*at)[a], (*at)[b]); });
  std::vector<Span> spans;
  for (std::size_t k = 0; k + 1 < order.size(); ++k) {
    const std::size_t i = order[k], j = order[k + 1];
    spans.push_back({ids[i], ids[j], (*at)[j] - (*at)[i]});
  }
  return add_spans(spans, vertical);
}

// Measures each point from the base, skipping the base itself if it was picked too. The absolute
// value makes distances positive on both sides: a base at 4 with points at 1 and 9 gives 3 and 5.
std::expected<std::vector<std::uint64_t>, std::string> Sketch::add_baseline_dimensions(
    std::uint64_t base, std::span<const std::uint64_t> ids, bool vertical) {
  const auto from = coordinates(*this, std::span(&base, 1), vertical);
  if (!from) return std::unexpected(from.error());
  const auto at = coordinates(*this, ids, vertical);
  if (!at) return std::unexpected(at.error());
  std::vector<Span> spans;
  for (std::size_t i = 0; i < ids.size(); ++i)
    if (ids[i] != base) spans.push_back({base, ids[i], std::abs((*at)[i] - from->front())});
  return add_spans(spans, vertical);
}

// Level spans are dropped one by one, and the call fails only when none is left. For a chain at 0,
// 5, 5 and 12 the middle span goes, so nothing added here ties the two points at 5 to each other.
std::expected<std::vector<std::uint64_t>, std::string> Sketch::add_spans(std::span<const Span> spans, bool vertical) {
  std::vector<Span> kept;
  for (const Span& s : spans)
    if (!(s.value <= LEVEL)) kept.push_back(s);
  if (kept.empty())
    return std::unexpected(fmt::format(
        "These points lie level, so there is no distance between them along {} to dimension.", vertical ? "Y" : "X"));
  // Constraints go into a copy that replaces the sketch after the last one succeeds, so a refusal
  // halfway leaves the sketch as it was.
  Sketch copy = *this;
  std::vector<std::uint64_t> added;
  added.reserve(kept.size());
  for (const Span& s : kept) {
    auto id = vertical ? copy.add_constraint(Constraint::VerticalDistance{s.a, s.b, s.value})
                       : copy.add_constraint(Constraint::HorizontalDistance{s.a, s.b, s.value});
    if (!id) return std::unexpected(std::move(id.error()));
    added.push_back(*id);
  }
  *this = std::move(copy);
  return added;
}

}  // namespace ombric_sketch::model
