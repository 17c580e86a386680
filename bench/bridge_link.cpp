// The relay link's chunking and reassembly of one 64 MiB message, and frames per second from one socket to
// another through the tests' relay on 127.0.0.1.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "ombric_bridge/link.hpp"
#include "ombric_bridge/native.hpp"
#include "support/relay.hpp"

namespace {

using namespace ombric_bridge;

// Passes messages from one end to another and checks that all of them arrive. The first benchmark
// stays in memory: frames taken from one link get the stamp and sender a relay would write, and go
// straight into a second link. This function prepares both links by opening them and feeding them
// a presence message. The second benchmark sends a ready-made frame in batches between two
// sockets, and waits for each batch before it starts the next.
link::Link bench_link_welcomed() {
  link::Link l(true, "0.1.0", "bench", "", 1);
  l.opened(0);
  const std::string text = ctl::Ctl::json(ctl::Ctl{ctl::Ctl::Presence{1, {}}}).write();
  (void)l.received(wire::Envelope::encode(wire::Envelope{"ctl", wire::Bytes(text.begin(), text.end()), 0, 0, 1, true,
                                                         true, false}),
                   0);
  // Drops whatever opening and the presence message queued, so that take_frame starts with the
  // benchmark's own message.
  l.clear_queue();
  return l;
}

// Writes the relay's stamp and sender into an encoded frame's head.
void bench_link_stamp(wire::Bytes& frame, std::uint64_t stamp, std::uint32_t from) {
  // Both numbers are written with the highest byte first, the stamp in bytes 2 to 9 and the sender
  // in bytes 10 to 13, so the frame needs at least 14 bytes. A stamp of 0x0102 puts 1 in byte 8
  // and 2 in byte 9.
  for (int i = 0; i < 8; ++i) frame[2 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(stamp >> (56 - 8 * i));
  for (int i = 0; i < 4; ++i) frame[10 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(from >> (24 - 8 * i));
}

void BM_BridgeLinkSendReceive64MiB(benchmark::State& st) {
  link::Link sender = bench_link_welcomed();
  link::Link receiver = bench_link_welcomed();
  const wire::Bytes message(link::MAX_MESSAGE, 0x42);
  // Declared outside the loop so that stamps keep rising from one message to the next.
  std::uint64_t stamp = 0;
  for (auto _ : st) {
    sender.send("doc/1", message);
    std::size_t got = 0;
    while (auto frame = sender.take_frame()) {
      bench_link_stamp(*frame, ++stamp, 2);
      auto events = receiver.received(*frame, 0);
      // A frame that yields no event adds nothing to the count. std::get throws if the first event
      // isn't Data.
      if (events && !events->empty()) got += std::get<link::Event::Data>(events->front().v).payload.size();
    }
    if (got != message.size()) st.SkipWithError("the message didn't come through whole");
    benchmark::DoNotOptimize(got);
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) * static_cast<std::int64_t>(message.size()));
}
BENCHMARK(BM_BridgeLinkSendReceive64MiB)->Unit(benchmark::kMillisecond);

void BM_BridgeRelayFrames(benchmark::State& st) {
  test_relay::Relay relay;
  const std::vector<native::Header> token = {{"Authorization", "Bearer good-token"}};
  auto a = native::Socket::open(relay.ws_address("bench"), token, [] {});
  auto b = native::Socket::open(relay.ws_address("bench"), token, [] {});
  // Waits until the relay has seen both connections, so that b is there before a sends.
  if (!a || !b || !relay.wait([](const test_relay::Seen& s) { return s.connections == 2; })) {
    st.SkipWithError("no connection to the relay");
    return;
  }
  (void)a->poll();
  (void)b->poll();
  const wire::Bytes frame =
      wire::Envelope::encode(wire::Envelope{"doc/1", wire::Bytes(1024, 7), 0, 0, 1, false, false, false});
  const int batch = static_cast<int>(st.range(0));
  for (auto _ : st) {
    for (int i = 0; i < batch; ++i) a->command({native::Cmd::Send{frame}});
    int got = 0;
    // The deadline ends the wait for a batch after 30 s, so a lost frame can't hang the benchmark.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (got < batch && std::chrono::steady_clock::now() < end) {
      // The test adds 1 for a message and 0 for any other socket event.
      for (const auto& e : b->poll()) got += std::holds_alternative<drive::SockEvent::Message>(e.v);
      if (got < batch) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (got < batch) st.SkipWithError("frames were lost");
  }
  st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations()) * batch);
}
// The waiting loop sleeps, which CPU time would leave out, so the rate is taken from wall time.
BENCHMARK(BM_BridgeRelayFrames)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
