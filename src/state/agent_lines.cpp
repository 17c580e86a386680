// Helpers of the do command: the refusal of a do line, the label of a do step and the closing of the
// agent's open sketch among the call's line results.
#include <algorithm>
#include <utility>

#include "base/decimal.hpp"
#include "ombric_part/schema.hpp"
#include "tarnel_fe/engine/agent.hpp"
#include "tarnel_fe/engine/agent_sketch.hpp"
#include "tarnel_fe/engine/generic.hpp"
#include "tarnel_fe/state/agent.hpp"

namespace tarnel_fe::state::agent {

namespace {

constexpr std::string_view kNext = " \u00b7 next: ";
// This text and kNoR repeat wording that look_up writes, and line_refused searches for them. If
// either side is reworded alone, the hint to run find is lost.
constexpr std::string_view kLost = "is no longer on this design: what it named changed shape";
constexpr std::string_view kNoR =
    "r ids come from find (find --of f12: what f12 made), at, and status (the user's picks) on this design";

// The first argument with the key wins. The view points into line, which has to outlive it.
std::optional<std::string_view> value_of(const Line& line, std::string_view key) {
  for (const auto& [k, v] : line.args)
    if (k == key) return std::string_view(v);
  return std::nullopt;
}

// The verb of the line the reason names ("line 3 of 5: ..."), else the first line's.
std::string_view refused_verb(std::string_view reason, std::span<const Line> lines) {
  // A number that is missing, zero or past the end falls back to the first line, so lines must not
  // be empty. line_refused checks that before calling.
  if (reason.starts_with("line ")) {
    const std::string_view rest = reason.substr(5);
    const auto n = base::parse_whole<std::uint64_t>(rest.substr(0, rest.find(' ')));
    if (n && *n >= 1 && *n <= lines.size()) return lines[*n - 1].id;
  }
  return lines.front().id;
}

// Searches the mapped calls, not their keys, because a line carries the call's name.
bool in_feature_calls(std::string_view verb) {
  for (const auto& [key, call] : engine::generic::feature_calls())
    if (call == verb) return true;
  return false;
}

std::string piece(const Line& line) {
  const std::string_view verb = line.id;
  if (const auto name = engine::agent::verb_of(verb)) {
    std::string out(*name);
    if (verb.ends_with(".cut")) out += " cut";
    return out;
  }
  if (verb == "part.sketch") return std::string(value_of(line, "name").value_or("Sketch"));
  if (verb == "sketch.edit") return "Edit " + std::string(value_of(line, "id").value_or(""));
  if (verb == "param.set") return "Set " + std::string(value_of(line, "name").value_or(""));
  if (verb == "param.add") return "Add " + std::string(value_of(line, "name").value_or(""));
  if (engine::agent_sketch::is_sketch(verb)) return {};
  if (verb.starts_with("feature.") && (verb == "feature.sketch3d" || in_feature_calls(verb))) {
    if (const auto* info = ombric_part::schema::feature(verb.substr(8))) return std::string(info->label);
  }
  return std::string(verb);
}

}  // namespace

// Builds the refusal and one next step. A step carried in the message wins, then a search for new
// ids when an r id failed, then help for the verb of the refused line. With no lines and neither
// of the first two, the step stays empty.
Reply line_refused(std::string_view message, std::span<const Line> lines) {
  std::string_view reason_text = message;
  std::optional<std::string_view> next;
  if (const std::size_t at = message.find(kNext); at != std::string_view::npos) {
    reason_text = message.substr(0, at);
    next = message.substr(at + kNext.size());
  }
  std::string reason = engine::agent::agents_words(reason_text);
  // Added only when the reason does not already end by saying the design is unchanged.
  if (!reason.ends_with("your design is unchanged")) reason += " \u00b7 nothing changed";
  std::string step;
  if (next) {
    step = std::string(*next);
  } else if (reason.find(kNoR) != std::string::npos || reason.find(kLost) != std::string::npos) {
    step = "ombric find <words>, then run this again";
  } else if (!lines.empty()) {
    step = "ombric help " + std::string(refused_verb(reason, lines));
  }
  return Reply{ombric_agent::proto::said(reason, step), 2};
}

// Joins the pieces in the order they first appear, leaving out empty and repeated ones: Set Wall,
// Set Depth, Set Wall becomes "Set Wall, Set Depth". The result is empty when no line gives a
// piece.
std::string label_of(std::span<const Line> lines) {
  std::vector<std::string> pieces;
  for (const auto& line : lines) {
    std::string p = piece(line);
    if (p.empty() || std::find(pieces.begin(), pieces.end(), p) != pieces.end()) continue;
    pieces.push_back(std::move(p));
  }
  std::string out;
  for (const auto& p : pieces) {
    if (!out.empty()) out += ", ";
    out += p;
  }
  return out;
}

std::expected<void, std::string> close(ombric_part::part::Part& part, engine::agent_sketch::Open open,
                                       std::size_t count, std::vector<LineResult>& results) {
  // Read before open is moved from. A failure to close is reported against the line that opened
  // the sketch.
  const std::uint64_t opening = open.line;
  auto closed = engine::agent_sketch::close(part, std::move(open));
  if (!closed)
    return std::unexpected("line " + std::to_string(opening) + " of " + std::to_string(count) + ": " + closed.error());
  // Line numbers start at 1, so 0 has no entry in results to fill.
  if (opening == 0) return {};
  // The opening line's entry may not exist yet. Writing the feature there is what lets look_up
  // resolve $n for that line.
  if (results.size() < opening) results.resize(opening);
  results[opening - 1] = LineResult{closed->feature, std::move(closed->text)};
  return {};
}

}  // namespace tarnel_fe::state::agent
