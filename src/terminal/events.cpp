// The terminal core's events on the interface thread (clipboard writes, colour and size answers, device
// reports, the end of the shell) and the foreground check that marks the agent running in a session.
#include "events.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include "tarnel_fe/app/pace.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/terminal/foreground.hpp"

namespace tarnel_fe::terminal {

namespace {

// In seconds, the unit of app.now.
constexpr double kCheckEvery = 0.5;

// The 16 named colours, light then dark, as 0xRRGGBB.
constexpr std::uint32_t kNamedColours[2][16] = {
    {0x1D1D21, 0xC4262E, 0x1A7544, 0x8A6A00, 0x1660D6, 0x6A1B6E, 0x0F7A8A, 0x8E8E98, 0x5C5C66, 0xE0353D, 0x2A9A5C,
     0xB08A00, 0x3B7FEA, 0x8E3C92, 0x1499AD, 0x1D1D21},
    {0x2A2D33, 0xE06C75, 0x98C379, 0xD19A66, 0x61AFEF, 0xC678DD, 0x56B6C2, 0xABB2BF, 0x5C6370, 0xFF7A85, 0xB5E890,
     0xE5C07B, 0x7EC2FF, 0xDA8EEC, 0x6FD3DE, 0xFFFFFF},
};

// Steps of the 6-level colour cube: 0, 95, 135, 175, 215, 255. The first step is larger, hence the
// special case for level 0.
std::uint8_t cube_level(std::size_t level) { return static_cast<std::uint8_t>(level == 0 ? 0 : 55 + 40 * level); }

// Joins several lambdas into one overloaded visitor, so std::visit picks the one whose parameter
// matches the event.
template <class... F>
struct EventVisitor : F... {
  using F::operator()...;
};

}  // namespace

void Events::push(core::Event event) {
  const std::lock_guard lock(mutex_);
  queue_.push_back(std::move(event));
}

// Swapping under the lock keeps it held only briefly, and events are then handled without it.
// Whatever is pushed after the swap waits for the next call.
std::vector<core::Event> Events::take() {
  std::vector<core::Event> out;
  const std::lock_guard lock(mutex_);
  out.swap(queue_);
  return out;
}

void Wake::send_event(core::Event event) const {
  // The weak pointer may have expired, in which case the event is dropped. The push comes before
  // the wake-up, so the woken thread finds the event queued.
  if (const auto events = queue.lock()) events->push(std::move(event));
  if (gui) gui();
}

core::Rgb named_colour(std::size_t index, bool dark) {
  // The modulo keeps every index inside the table, and the narrowing casts below pick out the
  // bytes: 0xC4262E gives C4, 26, 2E.
  const std::uint32_t v = kNamedColours[dark ? 1 : 0][index % 16];
  return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

core::Rgb answer_colour(std::size_t index, bool dark, const core::Term& term) {
  // A colour set in the terminal itself wins over the theme. The caller holds the terminal's lock,
  // because this reads term.
  if (const auto own = term.colour(index)) return *own;
  if (index < 16) return named_colour(index, dark);
  if (index < 232) {
    // Index 208 gives i = 192, so levels 5, 2 and 0, which is 255, 135, 0.
    const std::size_t i = index - 16;
    return {cube_level(i / 36), cube_level((i / 6) % 6), cube_level(i % 6)};
  }
  if (index < 256) {
    // Runs from 8 at index 232 to 238 at index 255.
    const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {grey, grey, grey};
  }
  if (index == core::kBackground) return dark ? core::Rgb{24, 24, 27} : core::Rgb{255, 255, 255};
  // Any index past 255 other than the background is answered with the default text colour.
  return dark ? core::Rgb{242, 242, 245} : core::Rgb{29, 29, 33};
}

void take_events(Gui& gui, state::AppState& app) {
  for (Session& s : app.terms.sessions) {
    if (!s.live) continue;
    const Live& live = *s.live;
    for (core::Event& event : live.events->take()) {
      // The generic lambda at the end takes each kind of event that has no handler of its own; the
      // typed ones are preferred where they match exactly.
      std::visit(EventVisitor{
                     [&](core::ClipboardStore& e) {
                       if (gui.copy) gui.copy(e.text);
                     },
                     [&](core::ColourRequest& e) {
                       core::Rgb colour;
                       {
                         // Held only while the colour is read and released before the reply is
                         // written.
                         const std::lock_guard lock(live.term->mutex);
                         colour = answer_colour(e.index, gui.dark, live.term->term);
                       }
                       live.write(e.reply(colour));
                     },
                     [&](core::PtyWrite& e) { live.write(std::move(e.text)); },
                     [&](core::TextAreaSizeRequest& e) { live.write(e.reply(live.size)); },
                     [&](core::Exit&) { s.gone = true; },
                     [&](core::ChildExit&) { s.gone = true; },
                     [](auto&) {},
                 },
                 event);
    }
  }
}

void check_foreground(Gui& gui, state::AppState& app) {
  Terms& t = app.terms;
  const bool any = std::any_of(t.sessions.begin(), t.sessions.end(),
                               [](const Session& s) { return s.live.has_value() && !s.gone; });
  const double since = app.now - t.checked_at;
  if (since < kCheckEvery) {
    // The next check still needs a frame when nothing else asks for one.
    if (any) {
      // If 0.2 s have passed, a frame is requested 0.3 s from now.
      const double in = kCheckEvery - since;
      app::sooner(gui.repaint_after, in);
    }
    return;
  }
  // Stamped before the loop, so a check that finds no name still counts and the next one waits its
  // full interval.
  t.checked_at = app.now;
  // Changes are collected here and reported after the loop, so app is not called while its
  // sessions are being iterated.
  std::vector<std::pair<std::string, std::string>> reported;
  for (Session& s : t.sessions) {
    if (!s.live || s.gone) continue;
    const std::optional<std::string> name = foreground::of_terminal(s.live->fd);
    // When the program cannot be read, the last known process and agent stay in place.
    if (!name) continue;
    s.process = *name;
    std::optional<std::string> agent;
    if (const auto a = foreground::agent(*name)) agent = std::string(*a);
    // Only a change is reported; an agent that has gone is reported as an empty name.
    if (agent != s.agent) {
      s.agent = agent;
      reported.emplace_back(s.id, agent.value_or(""));
    }
  }
  for (const auto& [id, name] : reported) app.set_agent_name(id, name);
  if (any) app::sooner(gui.repaint_after, kCheckEvery);
}

}  // namespace tarnel_fe::terminal
