// The terminal core: `cat` of a 50 MB file through a pseudo-terminal into the terminal state (bytes per second
// from the first byte to the program's end), and the mirrored screens of four 200 × 60 sessions.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "tarnel_fe/state.hpp"
#include "tarnel_fe/terminal.hpp"
#include "tarnel_fe/terminal/proxy.hpp"

namespace {

namespace core = tarnel_fe::terminal::core;

// Measures terminal output along two paths. The first runs a real program whose output reaches a
// shared terminal state, while the benchmark thread sleeps until the exit event wakes it. The
// second starts no program: it feeds prepared text straight into four terminals and times only the
// building of their screens.
constexpr std::size_t kFileBytes = 50u << 20;

// 50 MB of coloured, 120-column lines, written once and removed when the program ends.
struct BigFile {
  std::string path = "/tmp/ombric-bench-cat-" + std::to_string(::getpid());
  BigFile() {
    std::ofstream out(path, std::ios::binary);
    std::string line;
    std::size_t written = 0;
    // Each line is 122 bytes, so the loop stops at the first whole line past the limit: 429,745
    // lines, 90 bytes over.
    for (int i = 0; written < kFileBytes; ++i) {
      // The padding to 120 counts bytes, 9 of them escape sequences, so a line shows 111 columns
      // and does not wrap at 200.
      line = "\x1b[3" + std::to_string(i % 8) + "m" + std::to_string(i) + "\x1b[0m ";
      while (line.size() < 120) line += static_cast<char>('a' + line.size() % 26);
      line += "\r\n";
      out << line;
      written += line.size();
    }
  }
  ~BigFile() { std::remove(path.c_str()); }
};

const std::string& big_file() {
  // Built on the first call and destroyed at normal program exit, which is what removes the file.
  static const BigFile file;
  return file.path;
}

void BM_TerminalReaderCat50MB(benchmark::State& state) {
  const std::string& file = big_file();
  for (auto _ : state) {
    auto term = std::make_shared<core::Locked>(60, 200);
    std::mutex mutex;
    std::condition_variable done;
    bool ended = false;
    core::Options options;
    options.program = {"/bin/cat", file};
    options.size = core::Size{60, 200, 1, 1};
    // The callback holds references to this iteration's locals, so the iteration must not end
    // before the exit event has been handled.
    auto started = core::start(options, term, [&](core::Event e) {
      if (std::holds_alternative<core::Exit>(e)) {
        const std::lock_guard lock(mutex);
        ended = true;
        done.notify_all();
      }
    });
    if (!started) {
      state.SkipWithError(started.error().c_str());
      return;
    }
    std::unique_lock lock(mutex);
    // The predicate covers an exit that arrives before the wait begins, as well as spurious
    // wakeups.
    done.wait(lock, [&] { return ended; });
    lock.unlock();
    started->input->send(core::Shutdown{});
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}
// Wall time is needed because the benchmark thread mostly sleeps here; its CPU time would leave
// out the reading.
BENCHMARK(BM_TerminalReaderCat50MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_TerminalScreensFour200x60(benchmark::State& state) {
  tarnel_fe::state::AppState app = tarnel_fe::state::AppState::new_();
  std::string text;
  for (int i = 0; i < 80; ++i) {
    text += "\x1b[38;2;" + std::to_string(i) + ";2;3m" + std::to_string(i) + "\x1b[0m \x1b[1;4m";
    while (text.size() % 190 != 0) text += "\xe2\x94\x80";
    text += "\r\n";
  }
  for (int s = 0; s < 4; ++s) {
    tarnel_fe::terminal::Session session;
    session.id = "t" + std::to_string(s + 1);
    tarnel_fe::terminal::Live live;
    live.term = std::make_shared<core::Locked>(60, 200);
    live.events = std::make_shared<tarnel_fe::terminal::Events>();
    live.size = core::Size{60, 200, 8, 16};
    std::vector<core::Event> events;
    live.term->term.feed(text, events);
    session.live = std::move(live);
    app.terms.sessions.push_back(std::move(session));
  }
  for (auto _ : state) benchmark::DoNotOptimize(tarnel_fe::terminal::proxy::screens(app));
  state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_TerminalScreensFour200x60)->Unit(benchmark::kMicrosecond);

}  // namespace
