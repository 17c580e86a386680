// The agent's sketch tools: a tool title to its editor command, and the tools run on the session directly.
#include "tarnel_fe/sketch/tools.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

#include "base/white_space.hpp"
#include "ombric_core/commands/host.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/font.hpp"
#include "tarnel_fe/sketch/curves.hpp"
#include "tarnel_fe/sketch/text.hpp"
#include "tarnel_fe/sketch/verbs.hpp"

namespace tarnel_fe::sketch {

namespace {

using ombric_core::commands::host::same_name;
using ombric_sketch::editor::host::Command;
using ombric_sketch::editor::host::ConstraintKind;

constexpr std::array<std::string_view, 3> kAgentCurves{"Midpoint line", "Parabola", "Conic"};
// The titles offered to the agent. Each is matched by hand in agent_tool(), so a title added here
// also needs a branch there, or it will be answered with NotMine.
constexpr std::array<std::string_view, 11> kAgentTools{
    "Text",          "Explode text", "Text along line", "Rotate entities", "Scale entities", "Explode group",
    "Coradial",      "Curvature",    kAgentCurves[0],   kAgentCurves[1],   kAgentCurves[2]};

// The whole text as a finite number.
std::optional<double> finite_number(std::string_view text) {
  text = base::trim(text);
  // from_chars accepts a minus sign but no leading plus, so "+5" is cut to "5" first.
  if (text.starts_with('+')) text.remove_prefix(1);
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // Requiring ptr to reach the end refuses trailing text such as "12x". The finite test is needed
  // because from_chars also reads "inf" and "nan".
  if (text.empty() || ec != std::errc{} || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The editor's refusal after a command, else done.
AgentAnswer ran_command(ombric_sketch::editor::Editor& editor, const Command& command) {
  editor.command(command);
  if (editor.refusal) return editor.refusal->message;
  return Did{};
}

}  // namespace

// Named tools are searched before one-shots, so a title found in both gives the tool.
std::optional<Command> sketch_tool(std::string_view word) {
  for (const NamedTool& tool : named_tools()) {
    if (same_name(tool.label, word)) return Command{Command::Tool{tool.tool}};
  }
  for (const OneShot& shot : one_shots()) {
    if (same_name(shot.label, word)) return shot.command;
  }
  return std::nullopt;
}

// The span points at a constant with static storage, so it stays valid for the whole run.
std::span<const std::string_view> agent_tools() { return kAgentTools; }

// Three kinds of answer: Did on success, a string with the reason on refusal, and NotMine when the
// word is none of these titles. The verbs act on the editor's current selection, so picks must be
// made before the call.
AgentAnswer agent_tool(ombric_core::sketch_mode::SketchSession& session, std::string_view word,
                       std::span<const ombric_sketch::model::Vec2> points, std::optional<std::string_view> value) {
  auto& editor = session.editor;
  for (const std::string_view curve : kAgentCurves) {
    if (!same_name(curve, word)) continue;
    // A value that is absent or no number falls back to the session's own conic_rho.
    const auto read = value ? finite_number(*value) : std::nullopt;
    // Here a present result is the refusal and an empty one means success, the reverse of the
    // expected values used below.
    if (auto refused = curves::make(editor, curve, points, read.value_or(session.conic_rho))) return std::move(*refused);
    return Did{};
  }
  if (same_name("Text", word)) {
    if (points.empty() || !value) return std::string("Text needs at=x,y and value=<its words>");
    // Only the first point is used, and the height comes from the pending text, as it does in
    // text::place().
    auto added = editor.add_text(*value, text::FONT_NAME, ombric_sketch::font::fallback(), points.front().x,
                                 points.front().y, 0.0, session.pending_text.height);
    if (!added) return std::move(added.error());
    return Did{};
  }
  for (const std::string_view verb : {std::string_view("Explode text"), std::string_view("Text along line")}) {
    if (!same_name(verb, word)) continue;
    // The table's spelling is passed, not the agent's word: same_name() decides the match, but
    // text::verb() compares exactly and would take another spelling for the line verb.
    auto done = text::verb(editor, verb);
    if (!done) return std::move(done.error());
    return Did{};
  }
  for (const std::string_view verb : {std::string_view("Rotate entities"), std::string_view("Scale entities")}) {
    if (!same_name(verb, word)) continue;
    std::string_view written = value ? base::trim(*value) : std::string_view();
    // Units are stripped and finite_number() trims what is left, so "45 deg" becomes "45 " and
    // then 45.
    if (written.ends_with("deg")) written.remove_suffix(3);
    if (written.ends_with("mm")) written.remove_suffix(2);
    const auto amount = finite_number(written);
    if (!value || !amount) return std::string(verb) + " needs value= (a number)";
    const auto command = transform(editor, verb == "Rotate entities", *amount);
    if (!command) return std::string(verb) + " needs the curves picked: ids=";
    return ran_command(editor, *command);
  }
  if (same_name("Explode group", word)) {
    const auto group = editor.selected_group();
    if (!group) {
      return std::string("Explode group \u00b7 pick a rectangle, slot, polygon or pattern (all of it) to break into its curves");
    }
    return ran_command(editor, Command{Command::ExplodeGroup{*group}});
  }
  if (same_name("Coradial", word)) return ran_command(editor, Command{Command::Relation{ConstraintKind::Coradial}});
  if (same_name("Curvature", word)) return ran_command(editor, Command{Command::Relation{ConstraintKind::EqualCurvature}});
  return NotMine{};
}

}  // namespace tarnel_fe::sketch
