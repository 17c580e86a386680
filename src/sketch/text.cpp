// Sketch text: the pending text, placing and changing texts, the ghost and the two text verbs.
#include "tarnel_fe/sketch/text.hpp"

#include <cmath>
#include <utility>

#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/font.hpp"
#include "ombric_sketch/text.hpp"
#include "tarnel_fe/sketch/history.hpp"
#include "tarnel_fe/sketch/io.hpp"
#include "tarnel_fe/sketch/readings.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"

namespace tarnel_fe::sketch::text {

namespace {

using C = ombric_sketch::model::Constraint;
using ombric_sketch::editor::Editor;
using ombric_sketch::editor::Selection;
using ombric_sketch::model::Entity;
using ombric_sketch::model::Sketch;

constexpr std::string_view kOpen = "\u201c";
constexpr std::string_view kClose = "\u201d";
constexpr double kGhostTolerance = 0.001;

// The armed command alone is not enough: callers dereference session_mut() right after this
// returns true, so an open session is part of the answer.
bool armed(const state::AppState& app) {
  const auto* doc = app.front_doc();
  return doc != nullptr && doc->armed && doc->armed->command == "Text" && session(app) != nullptr;
}

// Null covers both an unknown id and an entity of another kind. The pointer leads into the sketch,
// so it must not be kept across a change to it.
const Entity::Text* text_of(const Sketch& sketch, std::uint64_t id) {
  const Entity* entity = sketch.entities.get(id);
  return entity == nullptr ? nullptr : entity->as<Entity::Text>();
}

bool is_line(const Sketch& sketch, std::uint64_t id) {
  const Entity* entity = sketch.entities.get(id);
  return entity != nullptr && entity->as<Entity::Line>() != nullptr;
}

// The first character of the content that is no white space and has no glyph in the font.
std::optional<std::string> missing_glyph(std::string_view content) {
  const auto& font = ombric_sketch::font::fallback();
  std::size_t at = 0;
  while (at < content.size()) {
    const auto ch = base::utf8_decode(content, at);
    // Bytes that don't decode count as one replacement character of length 1, so the walk moves
    // forward on broken input too.
    const std::size_t length = ch ? ch->length : 1;
    const char32_t cp = ch ? ch->cp : U'\uFFFD';
    // Glyph index 0 is the font's "missing glyph" slot, so it means the character can't be drawn.
    // White space is let through because it needs no outline.
    if (!base::is_white_space(cp) && font.glyph_index(static_cast<std::uint32_t>(cp)) == 0) {
      return std::string(content.substr(at, length));
    }
    at += length;
  }
  return std::nullopt;
}

// Empty content is blank. Content that doesn't decode is not, so it goes on to the editor instead
// of being reported as nothing typed.
bool blank(std::string_view content) {
  std::size_t at = 0;
  while (at < content.size()) {
    const auto ch = base::utf8_decode(content, at);
    if (!ch || !base::is_white_space(ch->cp)) return false;
    at += ch->length;
  }
  return true;
}

std::string text_quoted(std::string_view content) {
  return std::string(kOpen) + std::string(content) + std::string(kClose);
}

std::expected<std::optional<std::string>, std::string> explode(Editor& editor) {
  const auto& picks = editor.selection;
  if (picks.size() != 1 || !picks[0].is_entity() || text_of(editor.sketch, picks[0].id) == nullptr) {
    return std::unexpected(std::string("pick a text"));
  }
  // Copied out because picks refers to the live selection, which is cleared further down.
  const std::uint64_t id = picks[0].id;
  std::vector<std::uint64_t> curves;
  auto done = io::transact(
      editor,
      [&](Sketch& work) -> std::expected<void, std::string> {
        auto made = work.explode_text(id);
        if (!made) return std::unexpected(std::move(made.error()));
        // The new ids leave the transaction through this captured vector, since the callback
        // itself can return only success or an error.
        curves = std::move(*made);
        return {};
      },
      true);
  if (!done) return std::unexpected(std::move(done.error()));
  // Reached only once the transaction succeeded, so a refused explode keeps the text picked.
  // Afterwards the new curves are the selection, ready for the next command.
  editor.selection.clear();
  for (const std::uint64_t curve : curves) editor.selection.push_back(Selection::entity(curve));
  return std::optional<std::string>{};
}

std::expected<std::optional<std::string>, std::string> along(Editor& editor) {
  const auto& picks = editor.selection;
  std::optional<std::uint64_t> text;
  std::optional<std::uint64_t> line;
  // The picks may come in either order. Two texts or two lines leave one of the ids empty and are
  // refused below.
  if (picks.size() == 2 && picks[0].is_entity() && picks[1].is_entity()) {
    for (const Selection& pick : picks) {
      if (text_of(editor.sketch, pick.id) != nullptr) {
        text = pick.id;
      } else if (is_line(editor.sketch, pick.id)) {
        line = pick.id;
      }
    }
  }
  if (!text || !line) return std::unexpected(std::string("pick a text and a line"));
  const std::uint64_t* follows = editor.sketch.text_along.get(*text);
  // Decided before the transaction, because the work inside changes text_along and the closing
  // message still has to know which way the toggle went.
  const bool off = follows != nullptr && *follows == *line;
  auto done = io::transact(
      editor,
      [&](Sketch& work) -> std::expected<void, std::string> {
        const std::uint64_t anchor = text_of(work, *text)->anchor;
        if (off) {
          if (auto set = work.set_text_along(*text, std::nullopt); !set) return set;
          // Ids are gathered first and removed afterwards, since removing constraints while
          // iterating over them could invalidate the loop.
          std::vector<std::uint64_t> on_line;
          for (const auto& [id, c] : work.constraints) {
            const auto* on = c.as<C::OnLine>();
            // Both the anchor and the line must match, so constraints that tie the anchor to other
            // lines, or other points to this line, stay.
            if (on != nullptr && on->point == anchor && on->line == *line) on_line.push_back(id);
          }
          for (const std::uint64_t id : on_line) static_cast<void>(work.remove_constraint(id));
          return {};
        }
        const auto* ends = work.entities.get(*line)->as<Entity::Line>();
        const auto start = work.point(ends->start);
        // The anchor is moved to the line's start before the constraint is added, so OnLine
        // already holds when it comes in and the text begins at that end of the line.
        if (auto* at = work.points.get_mut(anchor); at != nullptr && start) *at = *start;
        if (auto added = work.add_constraint(C::OnLine{.point = anchor, .line = *line}); !added) {
          return std::unexpected(std::move(added.error()));
        }
        return work.set_text_along(*text, *line);
      },
      true);
  if (!done) return std::unexpected(std::move(done.error()));
  return std::optional<std::string>(off ? "The text no longer follows the line"
                                        : "The text sits on the line and follows its direction");
}

}  // namespace

std::string mm(double value) { return reading("mm", value); }

// An armed text tool wins over the selection: while it is armed the card shows the pending text,
// even if a placed text is picked. Otherwise exactly one pick, and that a text, is needed.
Subject subject(const state::AppState& app) {
  const auto* open = session(app);
  if (open == nullptr) return std::monostate{};
  if (armed(app)) return Armed{.content = open->pending_text.content, .height = open->pending_text.height};
  const auto& editor = open->editor;
  if (editor.selection.size() == 1 && editor.selection[0].is_entity()) {
    if (const auto* t = text_of(editor.sketch, editor.selection[0].id)) {
      return Picked{.id = editor.selection[0].id, .content = t->text, .height = t->height};
    }
  }
  return std::monostate{};
}

void set_content(state::AppState& app, std::string content) {
  // Checked ahead of both paths, so neither the pending text nor a placed one can take on a
  // character the font lacks through this function.
  if (auto missing = missing_glyph(content)) {
    app.refuse("Text \u00b7 the font has no " + text_quoted(*missing));
    return;
  }
  if (armed(app)) {
    session_mut(app)->pending_text.content = std::move(content);
    return;
  }
  const Subject now = subject(app);
  // Unchanged content is skipped, so leaving the field without typing adds no history step.
  if (const auto* picked = std::get_if<Picked>(&now); picked != nullptr && picked->content != content) {
    edit(app, picked->id, content, "Text " + text_quoted(content), picked->height);
  }
}

void set_height(state::AppState& app, double height) {
  const bool is_armed = armed(app);
  // Counted before the height is checked, so a refused height moves the counter as well.
  if (is_armed) ++session_mut(app)->pending_text.counter;
  // Written as a negated "valid" test so that NaN and infinity are refused along with 0 and
  // negative heights.
  if (!(std::isfinite(height) && height > 0.0)) {
    app.refuse("Text \u00b7 Height " + mm(height) + " \u00b7 a text's height is more than 0");
    return;
  }
  if (is_armed) {
    session_mut(app)->pending_text.height = height;
    return;
  }
  const Subject now = subject(app);
  if (const auto* picked = std::get_if<Picked>(&now)) edit(app, picked->id, picked->content, "Height " + mm(height), height);
}

// The unnamed note comes before the change and the named one after it, so the step's name is given
// only to an edit the editor accepted. A refusal returns in between.
void edit(state::AppState& app, std::uint64_t id, const std::string& content, std::string name, double height) {
  note(app);
  auto* open = session_mut(app);
  if (open == nullptr) return;
  auto& editor = open->editor;
  auto done = editor.set_text(id, content, FONT_NAME, ombric_sketch::font::fallback(), height);
  if (!done) {
    app.refuse("Text \u00b7 " + done.error());
    return;
  }
  // The text becomes the only pick, which is what subject() needs to go on showing it as picked.
  editor.selection = {Selection::entity(id)};
  note(app, std::move(name));
}

void place(state::AppState& app, double x, double y) {
  auto* open = session_mut(app);
  if (open == nullptr) return;
  // Content of white space alone is refused before any note or change, and the tool stays armed so
  // the user can type and click again.
  if (blank(open->pending_text.content)) {
    ++open->pending_text.counter;
    app.refuse("Text \u00b7 type the text in its card first");
    return;
  }
  note(app);
  // Fetched again because note() was handed the whole app state in between.
  open = session_mut(app);
  const std::string content = open->pending_text.content;
  const double height = open->pending_text.height;
  auto added = open->editor.add_text(content, FONT_NAME, ombric_sketch::font::fallback(), x, y, 0.0, height);
  if (!added) {
    app.refuse("Text \u00b7 " + added.error());
    return;
  }
  // Disarmed only after the text was added; a refused placement leaves the tool armed for another
  // try.
  app.front_doc()->armed.reset();
  note(app, "Text " + text_quoted(content));
  app.flash("Text placed \u00b7 " + mm(height));
}

void run(state::AppState& app, std::string_view label) {
  note(app);
  auto* open = session_mut(app);
  if (open == nullptr) return;
  auto done = verb(open->editor, label);
  if (!done) {
    app.refuse(std::string(label) + " \u00b7 " + done.error());
    return;
  }
  // The outer result says whether the verb worked, the inner one whether it has a message:
  // "Explode text" has none, "Text along line" always has one.
  if (*done) app.flash(std::move(**done));
  note(app, std::string(label));
}

// Only "Explode text" is compared, exactly as written; any other label runs along(). Callers must
// pass one of the two titles.
std::expected<std::optional<std::string>, std::string> verb(Editor& editor, std::string_view label) {
  if (label == "Explode text") return explode(editor);
  return along(editor);
}

std::vector<SketchVerb> verbs(const Editor& editor) {
  std::size_t texts = 0;
  std::size_t lines = 0;
  for (const Selection& pick : editor.selection) {
    if (!pick.is_entity()) continue;
    if (text_of(editor.sketch, pick.id) != nullptr) ++texts;
    if (is_line(editor.sketch, pick.id)) ++lines;
  }
  const auto one = [](std::string label) {
    return std::vector<SketchVerb>{SketchVerb{.why = std::nullopt, .key = std::nullopt, .label = std::move(label)}};
  };
  // The selection's size is checked besides the counts, so a text and a line picked together with
  // a circle offer no verb.
  if (texts == 1 && lines == 1 && editor.selection.size() == 2) return one("Text along line");
  if (texts == 1 && editor.selection.size() == 1) return one("Explode text");
  return {};
}

// The layout's coordinates are multiples of the text height, so each is scaled by h and then
// shifted to x, y: with h 5 and x 10, a point at 0.4 lands at 12. Content that can't be laid out
// gives no ghost.
std::vector<std::vector<ombric_core::sketch_mode::PlanePoint>> ghost(const ombric_core::sketch_mode::PendingText& text,
                                                                     double x, double y) {
  std::vector<std::vector<ombric_core::sketch_mode::PlanePoint>> out;
  const auto laid = ombric_sketch::font::fallback().layout(text.content);
  if (!laid) return out;
  const double h = text.height;
  for (const auto& contour : *laid) {
    const auto spline = ombric_sketch::text::contour_spline(contour);
    if (!spline || spline->control_points.empty()) continue;
    std::vector<ombric_core::sketch_mode::PlanePoint> line;
    const auto flat = spline->flatten(kGhostTolerance * h);
    line.reserve(flat.size() + 1);
    // The first point comes from the spline's first control point, which is why the loop over the
    // flattened points starts at 1.
    line.push_back({x + h * spline->control_points.front().x, y + h * spline->control_points.front().y});
    for (std::size_t i = 1; i < flat.size(); ++i) line.push_back({x + h * flat[i].x, y + h * flat[i].y});
    out.push_back(std::move(line));
  }
  return out;
}

}  // namespace tarnel_fe::sketch::text
