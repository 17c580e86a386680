// Sketch keys and the prompt line: one frame of 20 typed characters into a line's length, and the prompt of
// a refused dimension (its conflict worded afresh) in a sketch of 500 lines.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ombric_core/form.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_sketch/editor.hpp"
#include "support/design_script.hpp"
#include "support/settle.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/keys/input.hpp"
#include "tarnel_fe/sketch/install.hpp"
#include "tarnel_fe/sketch/keys.hpp"
#include "tarnel_fe/sketch/prompt.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"

namespace {

namespace sk = tarnel_fe::sketch;
namespace tk = tarnel_fe::keys;
using C = ombric_sketch::model::Constraint;
using ombric_sketch::editor::InputEvent;
using ombric_sketch::editor::KeyCode;
using ombric_sketch::editor::Tool;

// A window whose front tab has a new sketch open on the Top plane of an empty design.
struct Open {
  std::shared_ptr<tarnel_fe::testing::DesignScript> script = std::make_shared<tarnel_fe::testing::DesignScript>();
  tarnel_fe::state::AppState s;
  // Stays false on each early return of the constructor. Check it before calling editor(), which
  // dereferences the session unchecked.
  bool ready = false;

  Open() {
    tarnel_fe::state::design::install(s.seams);
    auto engine = std::make_shared<tarnel_fe::state::command::Engine>();
    // The sketch commands go into the engine first, because the next line moves the pointer away.
    sk::install(*engine);
    tarnel_fe::state::command::install(s.seams, std::move(engine));
    sk::install(s.seams);
    auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
    s.tabs.push_back(tarnel_fe::state::document::Document::new_(
        "Keys", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, builder)));
    auto design = std::make_shared<tarnel_fe::engine::design::DesignDoc>(tarnel_fe::engine::design::DesignDoc::unstarted(
        ombric_part::part::Part::new_(), tarnel_fe::testing::design_services(script)));
    s.designs[s.tabs.back().id] = design;
    design->rebuild();
    s.ui.start_card = false;
    // The session below starts from the design's part, so the rebuild has to settle first.
    if (!tarnel_fe::testing::settle_designs(s, std::chrono::seconds(60))) return;
    auto session = ombric_core::sketch_mode::SketchSession::start(design->part(), ombric_core::form::StandardPlane::placement(1));
    if (!session || !sk::host(s, std::move(*session))) return;
    s.tabs.back().mode = tarnel_fe::state::document::Mode::Sketch;
    ready = true;
  }
  ombric_sketch::editor::Editor& editor() { return sk::session_mut(s)->editor; }
};

void BM_SketchKeysTwentyCharacters(benchmark::State& st) {
  Open o;
  if (!o.ready) {
    st.SkipWithError("no sketch open");
    return;
  }
  // Sets up a half-drawn line: the command is armed, the tool chosen and one click made, so the
  // typed digits have a length entry to go to.
  o.s.tabs.back().armed = tarnel_fe::state::document::Armed{};
  o.s.tabs.back().armed->command = "Line";
  o.editor().set_tool(Tool::Line);
  o.editor().draw_click(300, 300);
  std::vector<tk::Event> frame;
  for (int i = 0; i < 20; ++i) {
    // Runs through 1 to 9 and wraps, never giving 0: i = 8 gives 9, i = 9 gives 1 and i = 19 gives
    // 2.
    const int digit = 1 + i % 9;
    // Relies on the digit keys following Num0 in order in the enum. Each character is a press and
    // a typed event, so a frame holds 40 events.
    frame.push_back(tk::Event::press(static_cast<tk::Key>(static_cast<int>(tk::Key::Num0) + digit)));
    frame.push_back(tk::Event::typed(std::string(1, static_cast<char>('0' + digit))));
  }
  tk::Input input;
  for (auto _ : st) {
    // Without this the entry would grow by 20 characters a pass. Clearing at the start also leaves
    // the last pass's text in place for the check after the loop.
    o.editor().draw_entry.text.clear();
    // Copied from the prepared frame, so each call starts with the same events whatever became of
    // the last ones.
    input.events = frame;
    benchmark::DoNotOptimize(sk::keys::take(o.s, input));
  }
  if (o.editor().draw_entry.text.size() != 20) st.SkipWithError("the characters were not typed");
}
BENCHMARK(BM_SketchKeysTwentyCharacters)->Unit(benchmark::kMicrosecond);

void BM_SketchPromptConflict500Curves(benchmark::State& st) {
  Open o;
  if (!o.ready) {
    st.SkipWithError("no sketch open");
    return;
  }
  auto& e = o.editor();
  std::uint64_t first = 0;
  // The lambda hands a refused constraint back as an error, which ends the benchmark below. It
  // also sets first, captured by reference, for use after the edit.
  auto made = e.edit([&](ombric_sketch::model::Sketch& s) -> std::expected<int, std::string> {
    for (int i = 0; i < 500; ++i) {
      const double x = (i % 25) * 20.0, y = (i / 25) * 15.0;
      // A run of 12 and a rise of 5 make each line exactly 13 long, so the length of 13 set below
      // already holds.
      const auto id = s.add_line(x, y, x + 12.0, y + 5.0);
      if (i == 0) first = id;
    }
    if (auto set = s.add_constraint(C::Length{.line = first, .value = 13}); !set) return std::unexpected(set.error());
    return 0;
  });
  if (!made) {
    st.SkipWithError("the sketch was refused");
    return;
  }
  // Starts a second length on a line already fixed at 13. Typing 20 and pressing Enter contradicts
  // the first, which leaves the conflict that the prompt has to word.
  e.start_dimension(C::Length{.line = first, .value = 13}, false, 0);
  e.insert_dimension_text("20");
  e.input(InputEvent{InputEvent::Key{.modifiers = {}, .key = KeyCode::named(KeyCode::Named::Enter)}});
  // Confirms that the prompt reports the conflict; otherwise the loop would time some other,
  // perhaps cheaper, message.
  if (!sk::prompt(o.s) || sk::prompt(o.s)->find("over-defined") == std::string::npos) {
    st.SkipWithError("no conflict is pending");
    return;
  }
  for (auto _ : st) benchmark::DoNotOptimize(sk::prompt(o.s));
}
BENCHMARK(BM_SketchPromptConflict500Curves)->Unit(benchmark::kMicrosecond);

}  // namespace
