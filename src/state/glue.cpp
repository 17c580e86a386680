// Status glue: why a document is busy for an agent, the documents offered to the relay, the window's part of
// terminal and markup actions, and the filter of key actions while the terminal has the keyboard.
#include <variant>

#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/asm_import.hpp"

namespace tarnel_fe::state {

// The checks run in order and the first that applies gives the text, so an open sheet hides a
// sketch or an armed command. Nullopt means either that the document is free or that no tab has
// this id.
std::optional<std::string> AppState::busy_on(DocId id) const {
  const auto tab = tab_of(id);
  if (!tab) return std::nullopt;
  const auto& doc = tabs[*tab];
  const bool is_front = *tab == front;
  if (is_front && files.sheet) return "answering \"" + files.sheet->title + "\"";
  if (doc.mode == document::Mode::Sketch) {
    // The sketch index is tested against the feature list before use. Failing that, the name of a
    // new sketch is taken, and last the sketch count, so a count of 3 gives "editing Sketch 3".
    if (doc.sketch && *doc.sketch < doc.model.features.size()) return "editing " + doc.model.features[*doc.sketch].name;
    if (doc.new_sketch_name) return "editing " + *doc.new_sketch_name;
    return "editing Sketch " + std::to_string(doc.sketch_count);
  }
  if (is_front && doc.repairing) return std::string("repairing references");
  if (seams.inspector.value_drag && has_design(id) && seams.inspector.value_drag(*this, id))
    return std::string("dragging a value");
  // The feature's name is preferred; without one the command's own title stands in.
  if (doc.armed) return "in " + doc.armed->name.value_or(doc.armed->command);
  return std::nullopt;
}

// Agent scope starts from the documents bound to terminal sessions and falls back to the front
// document when none is bound. All takes every tab, and any other scope just the front document.
std::vector<std::pair<DocId, std::string>> AppState::bridge_shared(ShareScope scope) const {
  std::vector<DocId> candidates;
  if (scope == ShareScope::Agent) {
    for (const auto& [session, bound] : terminal_bindings) {
      if (bound && (candidates.empty() || candidates.back() != *bound)) candidates.push_back(*bound);
    }
  }
  if (scope == ShareScope::All) {
    for (const auto& tab : tabs) candidates.push_back(tab.id);
  } else if (candidates.empty()) {
    if (const auto* doc = front_doc()) candidates.push_back(doc->id);
  }
  std::vector<std::pair<DocId, std::string>> out;
  for (const DocId id : candidates) {
    const auto tab = tab_of(id);
    // A binding can name a document whose tab has closed, and a tab need not hold a design, so
    // both are checked before a document is offered.
    if (tab && has_design(id)) out.emplace_back(id, tabs[*tab].name);
  }
  return out;
}

// The window's own state changes first and the action then goes on to the agent seam, whatever its
// kind. Kinds without a branch here change nothing in the window.
void AppState::run_terminal(const terminal::TermAction& a, double at) {
  namespace t = terminal;
  std::visit(
      [&]<class K>(const K& k) {
        if constexpr (std::is_same_v<K, t::Toggle>) {
          // Toggle closes the terminal only if it also has the focus. Open but unfocused, the
          // first toggle gives it the keyboard and the second closes it.
          if (ui.terminal_open && terminal_focus) {
            ui.terminal_open = false;
            terminal_focus = false;
          } else {
            ui.terminal_open = true;
            terminal_focus = true;
          }
        } else if constexpr (std::is_same_v<K, t::Focus>) {
          // A closed terminal cannot take the focus, even when asked to.
          terminal_focus = ui.terminal_open && k.on;
        } else if constexpr (std::is_same_v<K, t::Dock>) {
          ui.terminal_side = k.bottom ? t::DockSide::Bottom : t::DockSide::Right;
        } else if constexpr (std::is_same_v<K, t::Resize>) {
          (ui.terminal_side == t::DockSide::Bottom ? ui.terminal_height : ui.terminal_width) = k.size;
        } else if constexpr (std::is_same_v<K, t::New> || std::is_same_v<K, t::Select> ||
                             std::is_same_v<K, t::Target> || std::is_same_v<K, t::Send>) {
          ui.terminal_open = true;
          terminal_focus = true;
        } else if constexpr (std::is_same_v<K, t::Markup>) {
          ui.start_card = false;
          if (auto* doc = front_doc()) {
            // The same action puts a chosen tool away or takes up the pen. Strokes already drawn
            // stay until ClearMarks.
            if (doc->markup.tool) {
              doc->markup.tool.reset();
            } else {
              doc->markup.tool = markup::MarkTool::Pen;
            }
          }
        } else if constexpr (std::is_same_v<K, t::MarkTool>) {
          ui.start_card = false;
          if (auto* doc = front_doc()) doc->markup.tool = k.tool;
        } else if constexpr (std::is_same_v<K, t::Mark>) {
          if (auto* doc = front_doc()) doc->markup.strokes.push_back(markup::Stroke{k.points, k.tool});
        } else if constexpr (std::is_same_v<K, t::ClearMarks>) {
          if (auto* doc = front_doc()) doc->markup.strokes.clear();
        }
      },
      a);
  // Called after the visit, so the seam sees the terminal's new open state, focus and size.
  if (seams.agent.terminal) seams.agent.terminal(*this, a, at);
}

bool AppState::overlay_open() const {
  return ui.palette_query || ui.all_tools_filter || ui.app_menu || ui.settings || ui.document_properties ||
         ui.key_sheet || ui.licences_sheet || ui.about_sheet || open_design_table.has_value();
}

// An overlay, a sheet or the assembly import sheet takes the keyboard back without clearing
// terminal_focus, so the terminal has it again once they close.
bool AppState::terminal_has_keys() const {
  return labs && ui.terminal_open && terminal_focus && !overlay_open() && !files.sheet &&
         !asm_import::import_sheet(*this);
}

// With the terminal holding the keys, undo and redo are swallowed so that typing there cannot
// change the design, and the palette key clears the terminal instead. Everything else passes
// unchanged.
std::optional<action::Action> AppState::keyed(action::Action a) const {
  if (!terminal_has_keys()) return a;
  if (action::holds_alternative<action::Undo>(a) || action::holds_alternative<action::Redo>(a)) return std::nullopt;
  if (action::holds_alternative<action::OpenPalette>(a)) return action::Terminal{terminal::Clear{}};
  return a;
}

}  // namespace tarnel_fe::state
