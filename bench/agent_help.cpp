// The agent help: a five-word search over the whole catalogue, and the verb list of cmds with no mode.
#include <benchmark/benchmark.h>

#include <array>
#include <optional>
#include <string_view>

#include "tarnel_fe/state/agent_help.hpp"
#include "tarnel_fe/state/agent_read.hpp"

namespace {

namespace help = tarnel_fe::state::agent_help;

void BM_AgentHelpSearchFiveWords(benchmark::State& state) {
  constexpr std::array<std::string_view, 5> kWords = {"make", "the", "bodies", "transparent", "red"};
  (void)help::entries();
  for (auto _ : state) benchmark::DoNotOptimize(help::search(kWords));
}
BENCHMARK(BM_AgentHelpSearchFiveWords);

void BM_AgentCmdsNoMode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(tarnel_fe::state::agent_read::cmds(std::nullopt));
}
BENCHMARK(BM_AgentCmdsNoMode);

}  // namespace
