// The window's terminal sessions: making and binding them, starting each shell in its design's project
// folder with the agents' environment, the terminal actions, the keyboard of the shown session and pastes.
#include <algorithm>
#include <utility>
#include <variant>

#include "ombric_core/worker.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/platform/agent.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/terminal.hpp"
#include "tarnel_fe/terminal/foreground.hpp"
#include "tarnel_fe/terminal/shell.hpp"
#include "events.hpp"

// GCC 12 at -O3 takes the core's event, moved into the wake-up call, for uninitialised once inlined into the
// session's start (a false report that comes and goes with what shares its unity batch).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace tarnel_fe::terminal {

namespace {

namespace st = state::terminal;
using state::AppState;
using state::document::DocId;

std::uint64_t session_number(std::string_view id) {
  std::uint64_t n = 0;
  for (const char c : id.substr(1)) n = n * 10 + static_cast<std::uint64_t>(c - '0');
  return n;
}

// The bindings the relay reads, in step with the sessions: a session's design while its tab is open. Made
// again only when they changed, so that a frame without changes allocates nothing.
void sync_bindings(AppState& app) {
  const auto bound = [&](const Session& s) {
    return app.tab_of(s.design) ? std::optional<DocId>(s.design) : std::nullopt;
  };
  const auto& sessions = app.terms.sessions;
  bool same = app.terminal_bindings.size() == sessions.size();
  auto it = app.terminal_bindings.begin();
  for (std::size_t i = 0; same && i < sessions.size(); ++i, ++it) {
    same = it->first == session_number(sessions[i].id) && it->second == bound(sessions[i]);
  }
  if (same) return;
  app.terminal_bindings.clear();
  for (const Session& s : sessions) app.terminal_bindings[session_number(s.id)] = bound(s);
}

void notice(AppState& app, std::string text) { app.toast_with(std::move(text), std::nullopt); }

void hide(AppState& app) {
  app.ui.terminal_open = false;
  app.terminal_focus = false;
}

std::optional<DocId> front_id(const AppState& app) {
  const auto* doc = app.front_doc();
  return doc != nullptr ? std::optional<DocId>(doc->id) : std::nullopt;
}

std::optional<std::string> saved_path(const AppState& app, DocId id) {
  const auto* record = app.files.record(id);
  return record != nullptr ? record->path : std::nullopt;
}

std::string save_first(const AppState& app, std::optional<DocId> id) {
  const auto tab = id ? app.tab_of(*id) : std::nullopt;
  const bool assembly = tab && app.tabs[*tab].model.kind == model::ModelKind::Assembly;
  return assembly ? "Save the assembly to get started" : "Save the part to get started";
}

void make_session(AppState& app) {
  Terms& t = app.terms;
  ++t.next_number;
  Session s;
  s.id = "t" + std::to_string(t.next_number);
  const std::optional<DocId> front = front_id(app);
  if (front) s.design = *front;
  t.sessions.push_back(std::move(s));
  t.current = t.sessions.size() - 1;
  if (front) app.set_agent_target(t.sessions.back().id, *front);
}

void start(AppState& app, Session& s) {
  if (!app.tab_of(s.design)) {
    if (const auto front = front_id(app)) s.design = *front;
  }
  const std::optional<std::string> path = saved_path(app, s.design);
  if (!path) return;
  SessionEnv env = environment(s.id);
  core::Options options;
  options.cwd = project_dir(*path);
  options.env = std::move(env.vars);
  options.size = core::Size{24, 80, 1, 1};
  auto term = std::make_shared<core::Locked>(24, 80);
  auto events = std::make_shared<Events>();
  const Wake wake{events, [] { ombric_core::worker::app_wake(); }};
  auto started = core::start(options, term, [wake](core::Event&& e) { wake.send_event(std::move(e)); });
  if (!started) {
    s.gone = true;
    notice(app, "The terminal couldn't start: " + started.error());
    return;
  }
  Live live;
  live.input = std::move(started->input);
  live.events = std::move(events);
  live.term = std::move(term);
  live.size = options.size;
  live.fd = started->fd;
  s.live = std::move(live);
  s.process = std::string(foreground::name(core::shell_name()));
  if (platform::agent::cli_missing()) notice(app, "ombric isn't beside OMBRIC: agents in the terminal can't reach the designs");
  if (env.message) notice(app, *env.message);
}

void clean_up(AppState& app) {
  Terms& t = app.terms;
  if (std::none_of(t.sessions.begin(), t.sessions.end(), [](const Session& s) { return s.gone; })) return;
  std::optional<std::string> shown;
  if (t.current < t.sessions.size()) shown = t.sessions[t.current].id;
  std::erase_if(t.sessions, [](const Session& s) { return s.gone; });
  t.current = t.sessions.empty() ? 0 : t.sessions.size() - 1;
  for (std::size_t i = 0; i < t.sessions.size(); ++i) {
    if (shown && t.sessions[i].id == *shown) t.current = i;
  }
  if (t.sessions.empty()) hide(app);
}

void send_markup(AppState& app) {
  Terms& t = app.terms;
  if (t.sessions.empty()) make_session(app);
  const std::optional<DocId> front = front_id(app);
  if (!front || !saved_path(app, *front)) {
    notice(app, save_first(app, front));
    return;
  }
  const auto ready = [&](std::size_t i) { return t.sessions[i].live && t.sessions[i].agent; };
  std::optional<std::size_t> chosen;
  if (t.current < t.sessions.size() && ready(t.current)) chosen = t.current;
  for (std::size_t i = 0; !chosen && i < t.sessions.size(); ++i) {
    if (ready(i)) chosen = i;
  }
  if (!chosen) {
    notice(app, "No agent is running in the terminal \u00b7 start claude or codex there");
    return;
  }
  t.current = *chosen;
  if (!app.seams.agent.markup_send) return;
  auto sent = app.seams.agent.markup_send(app);
  if (!sent) {
    notice(app, std::move(sent.error()));
    return;
  }
  Session& s = t.sessions[*chosen];
  s.design = sent->second;
  s.live->paste(sent->first);
  app.set_agent_target(s.id, sent->second);
  if (app.seams.agent.markup_sent) app.seams.agent.markup_sent(app);
}

}  // namespace

// ---- a started session ----

Live::Live(Live&& other) noexcept
    : input(std::move(other.input)), events(std::move(other.events)), term(std::move(other.term)), size(other.size),
      fd(std::exchange(other.fd, -1)) {}

Live& Live::operator=(Live&& other) noexcept {
  if (this != &other) {
    if (input) (void)input->send(core::Shutdown{});
    input = std::move(other.input);
    events = std::move(other.events);
    term = std::move(other.term);
    size = other.size;
    fd = std::exchange(other.fd, -1);
  }
  return *this;
}

Live::~Live() {
  if (input) (void)input->send(core::Shutdown{});
}

void Live::write(std::string bytes) const {
  if (input && !bytes.empty()) (void)input->send(std::move(bytes));
}

void Live::paste(std::string_view text) const {
  to_bottom();
  std::string out;
  out.reserve(text.size() + 12);
  if ((mode() & core::kBracketedPaste) != 0) {
    out = "\x1b[200~";
    for (const char c : text) {
      if (c != '\x1b') out.push_back(c);
    }
    out += "\x1b[201~";
  } else {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out.push_back(text[i] == '\n' ? '\r' : text[i]);
    }
  }
  write(std::move(out));
}

void Live::to_bottom() const {
  if (!term) return;
  const std::lock_guard lock(term->mutex);
  term->term.scroll_to_bottom();
}

std::uint32_t Live::mode() const {
  if (!term) return 0;
  const std::lock_guard lock(term->mutex);
  return term->term.mode();
}

// ---- the poll, the actions and the keys ----

void poll(Gui& gui, AppState& app) {
  if (!app.labs) return;
  Terms& t = app.terms;
  if (app.ui.terminal_open && t.sessions.empty()) make_session(app);
  for (Session& s : t.sessions) {
    if (!s.live && !s.gone) start(app, s);
  }
  take_events(gui, app);
  check_foreground(gui, app);
  clean_up(app);
  sync_bindings(app);
}

void run(AppState& app, const st::TermAction& action) {
  Terms& t = app.terms;
  std::visit(
      [&]<class K>(const K& k) {
        if constexpr (std::is_same_v<K, st::New>) {
          make_session(app);
        } else if constexpr (std::is_same_v<K, st::Select>) {
          if (k.session < t.sessions.size()) t.current = k.session;
        } else if constexpr (std::is_same_v<K, st::Close>) {
          if (k.session >= t.sessions.size()) return;
          t.sessions.erase(t.sessions.begin() + static_cast<std::ptrdiff_t>(k.session));
          t.current = std::min(t.current, t.sessions.empty() ? 0 : t.sessions.size() - 1);
          if (t.sessions.empty()) hide(app);
        } else if constexpr (std::is_same_v<K, st::Target>) {
          if (k.session >= t.sessions.size()) return;
          t.sessions[k.session].design = k.doc;
          app.set_agent_target(t.sessions[k.session].id, k.doc);
        } else if constexpr (std::is_same_v<K, st::MaySave>) {
          if (k.session >= t.sessions.size()) return;
          app.agent.sessions[t.sessions[k.session].id].saving_off = !k.on;
        } else if constexpr (std::is_same_v<K, st::Send>) {
          send_markup(app);
        } else if constexpr (std::is_same_v<K, st::Clear>) {
          if (t.current >= t.sessions.size() || !t.sessions[t.current].live) return;
          const Live& live = *t.sessions[t.current].live;
          {
            const std::lock_guard lock(live.term->mutex);
            live.term->term.clear_all();
          }
          live.write("\x0c");
        }
      },
      action);
  sync_bindings(app);
}

void take_keys(keys::Gui& gui, AppState& app) {
  Terms& t = app.terms;
  const Live* live = t.current < t.sessions.size() && t.sessions[t.current].live ? &*t.sessions[t.current].live
                                                                                 : nullptr;
  input::Mode mode;
  mode.app_cursor = live != nullptr && (live->mode() & core::kAppCursor) != 0;
  input::Typing typing = input::take(gui.input, mode, t.pending_option);
  if (typing.preedit) t.preedit = std::move(*typing.preedit);
  if (live == nullptr) return;
  if (!typing.bytes.empty()) {
    live->to_bottom();
    live->write(std::string(typing.bytes.begin(), typing.bytes.end()));
  }
  if (typing.paste) live->paste(*typing.paste);
  if (typing.copy) {
    std::optional<std::string> text;
    {
      const std::lock_guard lock(live->term->mutex);
      text = live->term->term.selection_text();
    }
    if (text && gui.clipboard.write) gui.clipboard.write(*text);
  }
  if (typing.select_all) {
    const std::lock_guard lock(live->term->mutex);
    live->term->term.select_all();
  }
}

std::string label(const Session& session) {
  if (session.agent) {
    std::string lower = *session.agent;
    for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return lower;
  }
  if (!session.process.empty()) return session.process;
  return "terminal";
}

}  // namespace tarnel_fe::terminal

#pragma GCC diagnostic pop
