// Fix and Unfix of picked points: the points the picks stand for, the Fixed relations on them, the verb
// on K ("Fix", "Unfix", or a dimmed "Fix") and the change itself as one checked undo step.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/sketch/verb.hpp"

namespace tarnel_fe::sketch {

// Why "Fix" is dimmed.
inline constexpr std::string_view NOTHING_MOVES = "Nothing picked can move \u00b7 its dimensions and relations hold it already";

// The points the picks stand for (a point itself, an entity its points), ascending and once each, without
// the origin and points linked to the model.
std::vector<std::uint64_t> fix_points(const ombric_sketch::editor::Editor& editor);
// The sketch's Fixed relations on any of the points, in id order.
std::vector<std::uint64_t> fixes_on(const ombric_sketch::model::Sketch& sketch, std::span<const std::uint64_t> points);
// The verb on K for the picks; none when they stand for no point.
std::optional<SketchVerb> fix_verb(const ombric_sketch::editor::Editor& editor);
// Fixes the picked points that can move where they are, or removes the Fixed relations on the picked points;
// the picks stay as they were. The sentence why not leaves the sketch as it was.
std::expected<void, std::string> fix_selection(ombric_sketch::editor::Editor& editor, bool fix);

}  // namespace tarnel_fe::sketch
