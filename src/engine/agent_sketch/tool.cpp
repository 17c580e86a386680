// "sketch.tool": a sketch editor tool run on the open sketch as the user runs it, through the editor's own
// input, and the at-list of the points it clicks.
#include "ombric_core/commands/host.hpp"
#include "ombric_sketch/editor.hpp"
#include "numbers.hpp"
#include "tarnel_fe/engine/agent_sketch.hpp"
#include "tarnel_fe/sketch/tools.hpp"
#include "tarnel_fe/sketch/verbs.hpp"

namespace tarnel_fe::engine::agent_sketch {

namespace {

using detail::no;
using ombric_sketch::editor::InputEvent;
using ombric_sketch::editor::KeyCode;
using ombric_sketch::editor::Selection;
using ombric_sketch::model::Vec2;
using K = Target::Kind;

// View units per sketch unit while a tool is replayed; the view origin puts (x, y) at (scale·x, −scale·y).
constexpr double kScale = 50.0;

// The order matters to run_tool, which takes the first name that matches: named tools come before
// one-shots, and one-shots before the agent's own tools.
std::vector<std::string_view> all_names() {
  std::vector<std::string_view> out;
  for (const auto& tool : tarnel_fe::sketch::named_tools()) out.push_back(tool.label);
  for (const auto& shot : tarnel_fe::sketch::one_shots()) out.push_back(shot.label);
  for (const auto name : tarnel_fe::sketch::agent_tools()) out.push_back(name);
  return out;
}

// A tool that alters something of the sketch outside these three lists still counts as having
// changed nothing.
bool same_shape(const Sketch& a, const Sketch& b) {
  return a.points == b.points && a.entities == b.entities && a.constraints == b.constraints;
}

void key(ombric_sketch::editor::Editor& editor, KeyCode::Named named) {
  editor.input(InputEvent{InputEvent::Key{{}, KeyCode::named(named)}});
}

}  // namespace

// Built on the first call and kept until the program ends, so the span stays valid for callers
// that hold on to it.
std::span<const std::string_view> tool_names() {
  static const std::vector<std::string_view> names = all_names();
  return names;
}

// One piece that doesn't read refuses the whole list. Text with no pieces gives an empty list, not
// an error.
std::expected<std::vector<Vec2>, std::string> xy_list(std::string_view text) {
  std::vector<Vec2> out;
  for (const auto piece : pieces(text)) {
    const auto read = xy(piece);
    if (!read) return no(read.error());
    out.push_back({read->first, read->second});
  }
  return out;
}

// The tool plays on the live editor; its result is copied out, the editor's sketch is put back,
// and open.change then brings the result in as one change. The name, ids and points are read
// first, so a refusal there leaves the editor untouched.
std::expected<void, std::string> run_tool(Open& open, const Sketch& copy, const Invocation& call, std::uint64_t number) {
  const auto written = need(call, "name");
  if (!written) return no(written.error());
  std::string_view name;
  for (const auto candidate : tool_names())
    if (ombric_core::commands::host::same_name(candidate, *written)) {
      // The listed spelling is kept rather than the typed one, since the lookups below go by it.
      name = candidate;
      break;
    }
  if (name.empty()) {
    std::string list;
    for (const auto candidate : tool_names()) list += (list.empty() ? "" : ", ") + std::string(candidate);
    return no("name=" + *written + ": one of " + list);
  }
  std::vector<Selection> selection;
  if (arg(call.args, "ids")) {
    const auto ids = open.ids(copy, call);
    if (!ids) return no(ids.error());
    for (const auto& t : *ids) {
      // Targets that are neither points nor curves are passed over without a refusal.
      if (t.kind == K::Point) selection.push_back(Selection::point(t.id));
      else if (t.kind == K::Curve) selection.push_back(Selection::entity(t.id));
    }
  }
  std::vector<Vec2> points;
  if (const auto at = arg(call.args, "at")) {
    auto read = xy_list(*at);
    if (!read) return no(read.error());
    points = std::move(*read);
  }
  std::optional<std::string_view> value = arg(call.args, "value");

  auto& editor = open.session.editor;
  // These must be copies: editor is a reference to the live one, and the tool writes over its
  // sketch.
  const Sketch before = editor.sketch;
  const auto report = editor.report;
  const std::vector<Selection> saved = editor.selection;
  // A fixed view makes the click positions below independent of the user's pan and zoom.
  editor.hosted = true;
  editor.panels = false;
  editor.scale = kScale;
  editor.origin = {0.0, -ombric_sketch::editor::VIEW_TOP};
  editor.selection = std::move(selection);
  const auto put_back = [&] {
    editor.sketch = before;
    editor.report = report;
    editor.selection = saved;
  };

  // A string is a refusal, NotMine means the tool must be played through the input, and any other
  // answer means the work is already done.
  const auto answer = tarnel_fe::sketch::agent_tool(open.session, name, points, value);
  if (const auto* refused = std::get_if<std::string>(&answer)) {
    put_back();
    return no(*refused);
  }
  if (std::holds_alternative<tarnel_fe::sketch::NotMine>(answer)) {
    if (const auto command = tarnel_fe::sketch::sketch_tool(name)) editor.command(*command);
    for (const Vec2& p : points) {
      // The point (2, 3) is clicked at (100, -150).
      const Vec2 at{kScale * p.x, -kScale * p.y};
      editor.input(InputEvent{InputEvent::Move{at}});
      editor.input(InputEvent{InputEvent::Press{{}, at}});
      editor.input(InputEvent{InputEvent::Release{}});
    }
    if (value) editor.input(InputEvent{InputEvent::Text{std::string(*value)}});
  }
  // Both keys go in whichever way the tool ran, and before the copy is taken, so what they finish
  // is part of it.
  key(editor, KeyCode::Named::Enter);
  key(editor, KeyCode::Named::Escape);
  // Copied before put_back, which overwrites editor.sketch.
  Sketch edited = editor.sketch;
  put_back();
  if (same_shape(edited, before))
    return no(*written +
              " changed nothing: name what it takes (ids=) and where to click (at=x,y ...), as the user picks and "
              "clicks");
  return open.change(number, [&](Sketch& s, const Values&) -> std::expected<void, std::string> {
    // The move empties edited, so the comparison with before has to come first.
    s = std::move(edited);
    return {};
  });
}

}  // namespace tarnel_fe::engine::agent_sketch
