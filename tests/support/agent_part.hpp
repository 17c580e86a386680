// Agent part lines in tests: a line from its call word and arguments, a resolver over a table of words, and
// the volume of a part's bodies read through the kernel after a rebuild.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cadkernel/integrate.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/agent.hpp"

namespace agent_support {

inline tarnel_fe::engine::agent::Invocation line(std::string id,
                                                 std::vector<std::pair<std::string, std::string>> args = {}) {
  return tarnel_fe::engine::agent::Invocation{.id = std::move(id), .args = std::move(args), .actor = {}};
}

// Answers the words of the table, refusing every other one as an unknown word.
inline tarnel_fe::engine::agent::Resolver table_resolver(
    const std::vector<std::pair<std::string, tarnel_fe::engine::agent::Item>>& known) {
  return [&known](const ombric_part::part::Part&,
                  std::string_view word) -> std::expected<tarnel_fe::engine::agent::Item, std::string> {
    for (const auto& [w, item] : known)
      if (w == word) return item;
    return std::unexpected("no " + std::string(word) + " on this design");
  };
}

inline double volume(ombric_part::part::Part& part) {
  part.rebuild();
  double v = 0;
  if (part.results.empty() || !part.results.back().bodies) return 0;
  for (const auto& body : *part.results.back().bodies)
    v += cadkernel::integrate::solid_integrals_about(body, {0, 0, 0}).volume;
  return v;
}

}  // namespace agent_support
