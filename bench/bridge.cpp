// Reading a control frame of nearly 1 MiB: the envelope around it, and its JSON text.
#include <benchmark/benchmark.h>

#include <string>

#include "ombric_bridge/ctl.hpp"
#include "ombric_bridge/json.hpp"
#include "ombric_bridge/wire.hpp"

namespace {

using namespace ombric_bridge;

// A presence message with as many peers as fit under 1 MiB, less room for the envelope's head.
std::string bench_bridge_presence() {
  ctl::Ctl::Presence p{1, {}};
  std::size_t size = 64;
  for (std::uint32_t i = 0;; ++i) {
    ctl::Peer peer{i,          "device-" + std::to_string(i),
                   i % 2 == 0, "Peer \xC3\xA9 \\ \"" + std::to_string(i),
                   "ann",      1700000000ull + i,
                   "0.1.0"};
    size += ctl::Peer::json(peer).write().size() + 1;
    if (size > (1u << 20) - 64) break;
    p.peers.push_back(std::move(peer));
  }
  return ctl::Ctl::json(ctl::Ctl{p}).write();
}

void BM_BridgeEnvelopeDecode(benchmark::State& st) {
  const std::string text = bench_bridge_presence();
  const wire::Bytes frame =
      wire::Envelope::encode(wire::Envelope{"ctl", wire::Bytes(text.begin(), text.end()), 0, 0, 1, true, true, false});
  for (auto _ : st) {
    auto e = wire::Envelope::decode(frame);
    benchmark::DoNotOptimize(e->payload.data());
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(frame.size()) * st.iterations());
}
BENCHMARK(BM_BridgeEnvelopeDecode);

void BM_BridgeJsonParse(benchmark::State& st) {
  const std::string text = bench_bridge_presence();
  for (auto _ : st) {
    auto v = json::Json::parse(text);
    benchmark::DoNotOptimize(v->as_object());
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * st.iterations());
}
BENCHMARK(BM_BridgeJsonParse);

}  // namespace
