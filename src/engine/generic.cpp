// Features reopened by the design engine through their forms.
#include "tarnel_fe/engine/generic.hpp"

#include "tarnel_fe/engine/design.hpp"

namespace tarnel_fe::engine::generic {

// Tries the schema form of the feature first. A feature that yields none falls through to
// Form::edit of the core, and nullopt means that neither could open it.
std::optional<ombric_core::form::Form> reopen(const design::DesignDoc& design, std::uint64_t feature) {
  if (auto schema = reopen(design.part(), feature)) return schema;
  auto form = ombric_core::form::Form::edit(design.part(), feature);
  if (!form) return std::nullopt;
  return std::move(*form);
}

command::Command command(const design::DesignDoc& design, ombric_core::form::Form form) {
  if (form.schema) {
    // Passes a copy, so the form is still whole for the fallback below when nothing comes back.
    if (auto wrapped = command(design.part(), form)) return std::move(*wrapped);
  }
  // Copied out first, because the call below moves the form away.
  std::string name = form.name;
  return command::Command::generic(std::move(name), std::move(form), {}, {});
}

}  // namespace tarnel_fe::engine::generic
