// The kept interference checks' rules of the structural check.
#include "ombric_assembly/kept.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "ombric_assembly/assembly.hpp"

namespace ombric_assembly::kept {

namespace {

// ASCII letters folded to lower case, every other byte as it is.
std::string folded_name(std::string_view name) {
  // Used only for comparing names, so "Gap" and "gap" clash while messages show the name as
  // written.
  std::string out(name);
  for (auto& c : out)
    if (base::is_ascii_letter(c)) c = static_cast<char>(c | 0x20);
  return out;
}

}  // namespace

// Stops at the first broken rule and returns its message, which starts with the check's id.
std::expected<void, std::string> check_structure(const assembly::State& state) {
  std::set<std::uint64_t> instances;
  for (const auto& i : state.instances) instances.insert(i.id);
  std::map<std::string, std::set<std::uint64_t>, std::less<>> by_name;
  // Filled for all checks before the loop below, so a clash is found at the first of the two
  // checks.
  for (const auto& check : state.kept_checks) by_name[folded_name(check.name)].insert(check.id);
  for (const auto& check : state.kept_checks) {
    const auto label = fmt::format("check {}", check.id);
    if (check.name.empty() || check.name.find_first_of("\n\r") != std::string::npos)
      return std::unexpected(fmt::format("{}: a check needs a name on one line", label));
    // Zero is allowed; NaN and infinity fail the finite test.
    if (!(std::isfinite(check.gap) && check.gap >= 0.0))
      return std::unexpected(fmt::format("{}: its gap must be a length of 0 or more", label));
    // No scope at all passes, but a scope that is present must name at least one instance, and
    // only existing ones.
    if (check.scope && (check.scope->empty() ||
                        !std::ranges::all_of(*check.scope, [&](auto id) { return instances.contains(id); })))
      return std::unexpected(fmt::format("{}: it checks parts the assembly has", label));
    for (const auto& [a, b] : check.ignored_pairs)
      if (a.empty() || b.empty()) return std::unexpected(fmt::format("{}: an ignored pair names two parts", label));
    // "Gap" with id 4 and "gap" with id 7 share one set of size 2, which is refused.
    if (by_name[folded_name(check.name)].size() > 1)
      return std::unexpected(fmt::format("{}: {} is taken by another check", label, check.name));
  }
  return {};
}

}  // namespace ombric_assembly::kept
