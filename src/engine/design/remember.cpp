// Commands remembered by the feature they made, hole choices kept apart, and features reopened from them.
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/generic.hpp"

namespace tarnel_fe::engine::design {

// Stores the command under its feature, replacing an earlier one. Hole choices also go into their
// own map, whose revision rises only when they really differ.
void DesignDoc::remember(std::uint64_t feature, const command::Command& command) {
  if (command.is_hole()) {
    const auto found = holes.find(feature);
    if (found == holes.end() || found->second != command.choices) {
      holes.insert_or_assign(feature, command.choices);
      ++holes_revision;
    }
  }
  commands.insert_or_assign(feature, command);
}

void DesignDoc::set_hole_choices(files::HoleMap map) { holes = std::move(map); }

std::optional<command::Command> DesignDoc::reopen(std::uint64_t feature) const {
  std::optional<command::Command> out;
  if (editing_as) {
    if (const auto found = commands.find(feature); found != commands.end()) {
      out = editing_as(*this, feature, &found->second);
    } else {
      // With no remembered command, a first attempt shows whether the feature reopens as a hole.
      // If it does and choices are stored, a second attempt uses them as its template.
      out = editing_as(*this, feature, nullptr);
      const auto chosen = holes.find(feature);
      if (out && out->is_hole() && chosen != holes.end()) {
        command::Command template_ = *out;
        template_.choices = chosen->second;
        out = editing_as(*this, feature, &template_);
      }
    }
  }
  // The generic form is the fallback when editing_as is unset or yields nothing.
  if (out) return out;
  auto form = generic::reopen(*this, feature);
  if (!form) return std::nullopt;
  return generic::command(*this, std::move(*form));
}

}  // namespace tarnel_fe::engine::design
