// The terminal dock in the program's window at 1440 × 900 (under an X server; Mesa's llvmpipe without a GPU):
// one whole frame with the dock at the bottom at its tallest, four sessions open and the shown one's screen
// full of coloured text, so the view paints every cell of its grid. The sessions have no shell behind them:
// the screens are fed directly.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop.hpp"
#include "support/window_frames.hpp"
#include "tarnel_fe/terminal.hpp"

namespace {

namespace tmain = tarnel_fe::main;
namespace app = tarnel_fe::app;
namespace term = tarnel_fe::terminal;

// 60 lines of 200 columns, each word in one of the 256 colours, every third on a coloured background.
std::string coloured_screen() {
  std::string out;
  for (int line = 0; line < 60; ++line) {
    if (line > 0) out += "\r\n";
    int col = 0;
    for (int word = 0; col + 10 <= 200; ++word) {
      const int colour = (line * 37 + word * 11) % 256;
      out += "\x1b[38;5;" + std::to_string(colour) + "m";
      if (word % 3 == 0) out += "\x1b[48;5;" + std::to_string((colour + 128) % 256) + "m";
      out += "word" + std::to_string(word % 10) + "\xe2\x94\x82 ";
      out += "\x1b[0m ";
      col += 9;
    }
  }
  return out;
}

void BM_TerminalDockFrameFourSessions(benchmark::State& state) {
  bench_window::empty_folders();
  auto shell = tmain::open_shell(false);
  if (!shell) {
    state.SkipWithError("no window (run under an X server)");
    return;
  }
  {
    tmain::Desktop desktop{app::TnApp::launch(tarnel_fe::chrome::Kind::InWindow), false};
    desktop.app.install(*shell->toolkit, {});
    // The program's own panels and overlays, the dock among them.
    tmain::install_overlays(desktop.app);
    auto& st = desktop.app.state;
    st.notices.clear();
    st.labs = true;
    st.ui.terminal_open = true;
    st.ui.terminal_side = tarnel_fe::state::terminal::DockSide::Bottom;
    st.ui.terminal_height = 2000.0f;
    const std::string screen = coloured_screen();
    for (int i = 0; i < 4; ++i) {
      term::Session s;
      s.id = "t" + std::to_string(i + 1);
      s.design = st.tabs.front().id;
      term::Live live;
      live.input = std::make_shared<term::core::Sender>();
      live.events = std::make_shared<term::Events>();
      live.term = std::make_shared<term::core::Locked>(60, 200);
      std::vector<term::core::Event> events;
      live.term->term.feed(screen, events);
      s.live = std::move(live);
      st.terms.sessions.push_back(std::move(s));
    }
    for (int i = 0; i < 5; ++i) bench_window::one_frame(*shell, desktop);
    const auto& shown = *st.terms.sessions[st.terms.current].live;
    for (auto _ : state) bench_window::one_frame(*shell, desktop);
    state.SetLabel(std::to_string(shown.size.cols) + " x " + std::to_string(shown.size.lines) + " cells" +
                   (st.terms.view != 0 ? "" : " (the dock drew no view)"));
  }
  tmain::close_shell(*shell);
}

BENCHMARK(BM_TerminalDockFrameFourSessions)->Unit(benchmark::kMillisecond);

}  // namespace
