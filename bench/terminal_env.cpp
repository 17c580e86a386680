// A terminal session's start and a frame of typing: the environment of a session whose shell files and links
// are all right already (three reads, two link reads, one mode change), and 1,000 typed events encoded.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tarnel_fe/platform/agent.hpp"
#include "tarnel_fe/terminal/input.hpp"
#include "tarnel_fe/terminal/shell.hpp"

namespace {

namespace fs = std::filesystem;

void BM_TerminalEnvironmentWithFilesInPlace(benchmark::State& state) {
  std::string pattern = "/tmp/ombric-term-bench-XXXXXX";
  const std::string dir = ::mkdtemp(pattern.data());
  const std::vector<std::pair<std::string, std::string>> agent = {
      {"OMBRIC_TOKEN", std::string(64, 'a')},
      {"OMBRIC_DIR", dir},
      {"OMBRIC_WINDOW", std::to_string(::getpid())},
      {"OMBRIC_SESSION", "t1"},
      {"PATH", tarnel_fe::platform::agent::bin_dir(dir) + ":/usr/bin:/bin"}};
  if (tarnel_fe::terminal::environment(agent, std::nullopt).message) state.SkipWithError("the shell files failed");
  for (auto _ : state) {
    auto env = tarnel_fe::terminal::environment(agent, std::nullopt);
    benchmark::DoNotOptimize(env);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_TerminalEnvironmentWithFilesInPlace)->Unit(benchmark::kMicrosecond);

// A frame of typing: presses with their text and releases, the odd arrow and Control chord among them.
void BM_TerminalTakeThousandTypedEvents(benchmark::State& state) {
  using tarnel_fe::keys::Event;
  using tarnel_fe::keys::Key;
  std::vector<Event> frame;
  frame.reserve(1000);
  for (int i = 0; frame.size() < 1000; ++i) {
    const auto key = static_cast<Key>(static_cast<int>(Key::A) + i % 26);
    if (i % 17 == 0) {
      frame.push_back(Event::press(Key::Up));
    } else if (i % 23 == 0) {
      tarnel_fe::keys::Mods ctrl;
      ctrl.cmd = ctrl.command = true;
      frame.push_back(Event::press(key, ctrl));
    } else {
      frame.push_back(Event::press(key));
      frame.push_back(Event::typed(std::string(1, static_cast<char>('a' + i % 26))));
    }
    frame.push_back(Event::release(key));
  }
  frame.resize(1000);
  tarnel_fe::terminal::input::Pending pending;
  tarnel_fe::keys::Input input;
  input.events = frame;
  for (auto _ : state) {
    // Nothing in the frame is rewritten: taking it again needs only its marks cleared.
    for (auto& event : input.events) event.used = false;
    auto typing = tarnel_fe::terminal::input::take(input, {}, pending);
    benchmark::DoNotOptimize(typing);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_TerminalTakeThousandTypedEvents)->Unit(benchmark::kMicrosecond);

}  // namespace
