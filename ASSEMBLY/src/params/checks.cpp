// The assembly's own parameters: evaluated per configuration and checked for the structural check.
#include <fmt/format.h>

#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/params.hpp"

namespace ombric_assembly::assembly {

// A configuration's values are laid over a copy of the shared ones, so a name it doesn't set keeps
// its shared text. An unknown configuration, or one without values, falls through to the shared
// values and raises no error.
params::Quantities State::param_quantities(const std::optional<std::string>& configuration) const {
  if (configuration) {
    if (const auto values = config_params.find(*configuration); values != config_params.end()) {
      auto merged = params;
      for (const auto& [key, text] : values->second) merged.insert_or_assign(key, text);
      return ombric_part::params::evaluate_quantities(merged, 1.0);
    }
  }
  return ombric_part::params::evaluate_quantities(params, 1.0);
}

}  // namespace ombric_assembly::assembly

namespace ombric_assembly::params {

namespace {

// Looks at form alone: the name must be usable and the text must be one non-empty line. Whether
// the text evaluates is left to check_params.
std::expected<void, std::string> check_param_entry(std::string_view name, std::string_view text) {
  if (!ombric_part::params::is_name(name))
    return std::unexpected(
        fmt::format("{} can't name a parameter: start with a letter, then letters, digits or _", name));
  if (ombric_part::params::reserved(name))
    return std::unexpected(fmt::format("{} is a function or unit name; pick another name", name));
  if (auto e = check_expr(text); !e) return std::unexpected(std::move(e.error()));
  return {};
}

}  // namespace

// Reports the first shared parameter that fails to evaluate. Values set per configuration are not
// evaluated here.
std::expected<void, std::string> check_params(const assembly::State& state) {
  for (const auto& [name, value] : ombric_part::params::evaluate_quantities(state.params, 1.0))
    if (!value) return std::unexpected(value.error());
  return {};
}

// The form checks run before check_params evaluates anything, so a bad name or an empty text is
// reported as such and not as an evaluation error.
std::expected<void, std::string> check_structure(const assembly::State& state) {
  for (const auto& [name, text] : state.params)
    if (auto ok = check_param_entry(name, text); !ok) return ok;
  for (const auto& [configuration, values] : state.config_params)
    for (const auto& [name, text] : values)
      if (auto ok = check_param_entry(name, text); !ok) return ok;
  for (const auto& [mate, text] : state.mate_exprs)
    if (auto e = check_expr(text); !e) return std::unexpected(std::move(e.error()));
  // One direction only: a configuration without values passes, values without a configuration
  // don't.
  for (const auto& [configuration, values] : state.config_params)
    if (!state.configurations.contains(configuration))
      return std::unexpected(fmt::format("configuration `{}` has parameter values but is not defined", configuration));
  return check_params(state);
}

}  // namespace ombric_assembly::params
