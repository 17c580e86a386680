// Sketch text: the text waiting to be placed while the "Text" tool is armed, placing it with a click,
// changing a placed text's content or height, its ghost at the pointer, and the verbs "Text along line"
// and "Explode text". Every text is set in the built-in font, named "Inter". GUI thread only; heights are
// in the current unit.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ombric_sketch/model/vec2.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/sketch/verb.hpp"

namespace tarnel_fe::sketch::text {

inline constexpr std::string_view FONT_NAME = "Inter";

// What the text card shows: the pending text while "Text" is armed, the one picked text of the open
// sketch, or nothing.
struct Armed {
  std::string content;
  double height = 0.0;

  friend bool operator==(const Armed&, const Armed&) = default;
};
struct Picked {
  std::uint64_t id = 0;
  std::string content;
  double height = 0.0;

  friend bool operator==(const Picked&, const Picked&) = default;
};
using Subject = std::variant<std::monostate, Armed, Picked>;

Subject subject(const state::AppState& app);
// New content for the pending or the picked text; a character the font lacks refuses it whole.
void set_content(state::AppState& app, std::string content);
// A new height for the pending or the picked text; only finite heights above 0.
void set_height(state::AppState& app, double height);
// Places the pending text at (x, y) and disarms "Text".
void place(state::AppState& app, double x, double y);
// The one change of a placed text: its content and height, under the step name.
void edit(state::AppState& app, std::uint64_t id, const std::string& content, std::string name, double height);
// Runs a text verb on the open sketch.
void run(state::AppState& app, std::string_view label);
// A text verb on the editor as one checked edit: the message it leaves, or the sentence why not.
std::expected<std::optional<std::string>, std::string> verb(ombric_sketch::editor::Editor& editor,
                                                            std::string_view label);
// The text verbs the selection allows: "Text along line" for a text and a line, "Explode text" for one text.
std::vector<SketchVerb> verbs(const ombric_sketch::editor::Editor& editor);
// The pending text laid out at (x, y), one polyline per glyph contour.
std::vector<std::vector<ombric_sketch::model::Vec2>> ghost(const ombric_core::sketch_mode::PendingText& text, double x,
                                                           double y);
// The value with the current unit's word ("5 mm", "0.2 in").
std::string mm(double value);

}  // namespace tarnel_fe::sketch::text
