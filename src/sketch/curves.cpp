// The front end's own curve tools, a picked conic's rho, and the how-to line of the armed tool.
#include "tarnel_fe/sketch/curves.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "base/numtext.hpp"
#include "ombric_sketch/editor.hpp"
#include "tarnel_fe/sketch/history.hpp"
#include "tarnel_fe/sketch/io.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"

namespace tarnel_fe::sketch {

namespace {

using ombric_sketch::editor::Editor;
using ombric_sketch::editor::Selection;
using ombric_sketch::editor::Tool;
using ombric_sketch::model::Sketch;
using ombric_sketch::model::Vec2;

constexpr std::string_view kCurvesDot = " \u00b7 ";
// The position of each phrase is the index of its click, and the length of the array is the number
// of clicks required. Reordering it would break the indexing in make.
constexpr std::array<std::string_view, 3> kConicWords{"click where it starts", "click where it ends",
                                                      "click where its end tangents meet"};
constexpr std::array<std::string_view, 2> kMidpointWords{"click the line's middle", "click one end"};
// These must match the armed command's text exactly, as armed, make and click_words compare by
// title.
constexpr std::array<std::string_view, 3> kCurveTitles{"Conic", "Parabola", "Midpoint line"};

std::span<const std::string_view> click_words(std::string_view title) {
  if (title == "Midpoint line") return kMidpointWords;
  // Any other title gets the conic's words, so callers have to check that the title is known
  // themselves.
  return kConicWords;
}

// Commits a change of the sketch as one edit; the sentence why not.
std::optional<std::string> commit_curve(Editor& editor, const io::Change& change) {
  auto done = io::transact(editor, change, true);
  // Mind the sense of the result: a value is the reason for refusal, and none means that the edit
  // was made.
  if (!done) return std::move(done.error());
  return std::nullopt;
}

}  // namespace

namespace curves {

std::optional<std::string_view> armed(const state::AppState& app) {
  if (session(app) == nullptr) return std::nullopt;
  const auto* doc = app.front_doc();
  if (doc == nullptr || !doc->armed) return std::nullopt;
  const auto at = std::ranges::find(kCurveTitles, std::string_view(doc->armed->command));
  if (at == kCurveTitles.end()) return std::nullopt;
  // Returns the entry of the constant array, not a view of the document's command, so click can go
  // on using the title after the app state has changed.
  return *at;
}

// True means that the click was consumed, which includes a curve that was refused. A midpoint line
// is built on the second click, a conic or parabola on the third.
bool click(state::AppState& app, double x, double y) {
  // 1.
  const auto title = armed(app);
  auto* open = session_mut(app);
  if (!title || open == nullptr) return false;
  // 2-3.
  open->curve_clicks.push_back(Vec2{x, y});
  if (open->curve_clicks.size() < click_words(*title).size()) return true;
  // 4.
  const std::vector<Vec2> clicks = std::exchange(open->curve_clicks, {});
  const double rho = open->conic_rho;
  note(app);
  // The session is looked up again after note(app), and clicks and rho are held in locals, so no
  // pointer from before the call is used after it. The second note, with the title, follows only a
  // successful edit.
  open = session_mut(app);
  if (open == nullptr) return true;
  if (auto refused = make(open->editor, *title, clicks, rho)) {
    app.refuse(std::string(*title) + std::string(kCurvesDot) + *refused);
    return true;
  }
  note(app, std::string(*title));
  return true;
}

std::optional<std::string> make(Editor& editor, std::string_view title, std::span<const Vec2> clicks, double rho) {
  // 1.
  const bool known = std::ranges::find(kCurveTitles, title) != kCurveTitles.end();
  const auto words = click_words(title);
  // The lambda below indexes clicks directly and depends on this count. The refusal spells out the
  // expected clicks in order, beginning "Midpoint line takes 2 clicks:".
  if (!known || clicks.size() != words.size()) {
    std::string joined;
    for (const std::string_view w : words) {
      if (!joined.empty()) joined += ", ";
      joined += w;
    }
    return std::string(title) + " takes " + std::to_string(words.size()) + " clicks: " + joined;
  }
  // 2-5.
  return commit_curve(editor, [&](Sketch& after) -> std::expected<void, std::string> {
    if (title == "Midpoint line") {
      auto made = after.add_midpoint_line(clicks[0], clicks[1]);
      if (!made) return std::unexpected(std::move(made.error()));
      return {};
    }
    const bool parabola = title == "Parabola";
    // The clicks come as start, end, tangent meeting point, but the call takes the meeting point
    // second, hence 0, 2, 1. A parabola is the conic with rho 0.5, so the rho passed in is ignored
    // for it.
    auto made = after.add_conic_span(parabola ? ombric_sketch::conic::ConicKind::Parabola : ombric_sketch::conic::ConicKind::Conic,
                                     clicks[0], clicks[2], clicks[1], parabola ? 0.5 : rho);
    if (!made) return std::unexpected(std::move(made.error()));
    return {};
  });
}

// Answers only for exactly one picked curve with no command armed. That is why set_rho, while a
// command is armed, sets the value for the next conic instead of altering a picked one.
std::optional<std::pair<std::uint64_t, double>> picked_conic(const state::AppState& app) {
  const auto* open = session(app);
  const auto* doc = app.front_doc();
  if (open == nullptr || doc == nullptr || doc->armed) return std::nullopt;
  const Editor& editor = open->editor;
  if (editor.selection.size() != 1 || !editor.selection.front().is_entity()) return std::nullopt;
  const std::uint64_t id = editor.selection.front().id;
  const std::string_view noun = editor.sketch.entity_noun(id);
  if (noun != "Conic" && noun != "Parabola") return std::nullopt;
  const auto rho = editor.sketch.conic_rho(id);
  if (!rho) return std::nullopt;
  return std::pair{id, *rho};
}

void set_rho(state::AppState& app, double rho) {
  // 1.
  if (!(rho > 0.0 && rho < 1.0)) {
    app.refuse("Conic \u00b7 Rho " + base::display(rho) + " \u00b7 rho is more than 0 and less than 1");
    return;
  }
  // 2.
  if (const auto picked = picked_conic(app)) {
    note(app);
    auto* open = session_mut(app);
    if (open == nullptr) return;
    Editor& editor = open->editor;
    auto refused = commit_curve(editor, [&](Sketch& after) -> std::expected<void, std::string> {
      return after.set_conic_rho(picked->first, rho);
    });
    if (refused) {
      app.refuse("Conic" + std::string(kCurvesDot) + *refused);
      return;
    }
    // The conic is selected again after the edit, so a further change of rho finds the same curve.
    editor.selection = {Selection::entity(picked->first)};
    // Only the label is rounded: 0.41421 is noted as 0.414, while the conic received the full
    // value.
    const double rounded = std::round(rho * 1000.0) / 1000.0;
    note(app, "Rho " + base::display(rounded == 0.0 ? 0.0 : rounded));
    return;
  }
  // 3.
  if (auto* open = session_mut(app)) open->conic_rho = rho;
}

}  // namespace curves

// Command titles are tested before the tool, so an armed command with its own line hides that of
// the tool beneath it. With nothing armed the title is empty and matches none of them.
std::optional<std::string_view> tool_how(const state::AppState& app) {
  const auto* open = session(app);
  if (open == nullptr) return std::nullopt;
  const auto* doc = app.front_doc();
  const std::string_view title = doc != nullptr && doc->armed ? std::string_view(doc->armed->command) : std::string_view();
  if (title == "Text") return "Text \u00b7 type it, then click where it starts";
  if (title == "Project") return "Project \u00b7 click a model edge, a face for its edges, or another sketch's curve";
  if (title == "Suggest dimensions") return "Suggest \u00b7 click a ghost dimension to keep it";
  if (curves::armed(app)) {
    const auto words = click_words(title);
    // The number of clicks already placed picks the next phrase: after two clicks of a conic,
    // words[2] asks for the point where the tangents meet.
    const std::size_t placed = open->curve_clicks.size();
    if (placed < words.size()) return words[placed];
  }
  const Editor& editor = open->editor;
  switch (editor.tool) {
    case Tool::Trim:
      // Split shares the Trim tool, so only the title tells the two apart.
      if (title == "Split") {
        return editor.clicks.empty() ? "Split \u00b7 click a curve where it splits"
                                     : "Split \u00b7 click the circle's second split point";
      }
      return "Trim \u00b7 click a piece, or drag across pieces";
    case Tool::Extend:
      return "Extend \u00b7 click near a line's end";
    case Tool::Offset:
      return editor.selection.empty() ? "Offset \u00b7 click a line or a chain"
                                      : "Offset \u00b7 click the side, or type a distance";
    case Tool::Fillet:
      return "Sketch fillet \u00b7 click a corner to round it";
    case Tool::Chamfer:
      return "Sketch chamfer \u00b7 click a corner to bevel it";
    case Tool::HorizontalOrdinate:
    case Tool::VerticalOrdinate:
      return "Ordinate \u00b7 click the zero point, then each point";
    default:
      return std::nullopt;
  }
}

}  // namespace tarnel_fe::sketch
