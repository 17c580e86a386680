// The job readouts: tracking each tab's running work, choosing the front tab's job and wording it.
#include "tarnel_fe/status/jobs.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/fixed.hpp"
#include "tarnel_fe/chrome/memory.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/facts.hpp"
#include "tarnel_fe/engine/files.hpp"
#include "tarnel_fe/engine/import.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm_import.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/job.hpp"

namespace tarnel_fe::status::jobs {
namespace {

using engine::design::DesignDoc;
using namespace std::chrono_literals;

// The two job kinds decide how counts are worded: with 3 of 12 done, Live::chip shows "3/12" for
// COUNTED and "25 %" for PERCENT.
constexpr std::uint8_t COUNTED = 0, PERCENT = 1;
// Both a joiner for the readouts and the separator staged() looks for inside a stage name, so the
// two uses must keep the same spacing.
constexpr std::string_view DOT = " \u00b7 ";

// What a part design's engine is doing.
struct DesignWork {
  bool rebuilding = false;
  bool previewing = false;
  // The engine is not settled though its workers are idle.
  bool flag = false;
  bool busy() const { return rebuilding || previewing || flag; }
};

DesignWork work_of(const DesignDoc& d) {
  DesignWork w;
  // A rebuild counts from the moment it is waiting, not just while the worker runs: pending and
  // queued jobs and both forms of refining all keep the tab busy, so the readout does not drop out
  // between two steps of the same work.
  w.rebuilding = d.rebuild_worker.busy.has_value() || d.rebuild_worker.pending() != 0 || d.queued.has_value() ||
                 d.refining || (d.refine_worker && d.refine_worker->busy);
  w.previewing = d.preview_worker.busy.has_value();
  w.flag = d.preview_matches;
  return w;
}

// The running job of a tab and its identity; none when the tab runs nothing.
// The assembly engine of the tab, when it is an assembly.
const engine::asm_::AsmDoc* asm_of(const state::AppState& app, const state::document::DocId id) {
  const auto it = app.assemblies.find(id);
  return it == app.assemblies.end() ? nullptr : it->second.get();
}

// The STEP import check running for the tab, if any.
const engine::import::StepCheck* checking(const state::AppState& app, const state::document::DocId id) {
  const auto& importing = app.importing;
  // A finished check may still sit in app.importing, so the pass is tested as well as the
  // document; otherwise the tab would look busy after its import had ended.
  if (!importing || importing->doc != id || importing->check.pass == engine::import::Pass::Finished) return nullptr;
  return &importing->check;
}

// Names the tab's work by the address of the worker's shared state plus a job number. current()
// compares this pair between calls: a change of either part means a new job, whose clock starts
// again.
std::optional<Identity> running(const state::AppState& app, const state::document::DocId id) {
  // A tab with an assembly engine is settled here and does not fall through to the design lookup.
  // The engine's own job comes before the import check, the same order current() uses to pick the
  // title and progress.
  if (const engine::asm_::AsmDoc* a = asm_of(app, id)) {
    if (a->worker.busy) return Identity{a->worker.shared.get(), *a->worker.busy};
    if (const engine::import::StepCheck* c = checking(app, id)) return Identity{c->worker.shared.get(), c->pass_count};
    return std::nullopt;
  }
  const DesignDoc* d = state::design::design_of(app, id);
  if (d == nullptr) return std::nullopt;
  const DesignWork w = work_of(*d);
  if (!w.busy()) return std::nullopt;
  if (w.rebuilding || w.flag) {
    // The running job gives the number, else the first element of the queued one. Work with
    // neither, such as refining alone, gets 0, so it counts as a different job from the numbered
    // rebuild before it.
    const std::uint64_t job = d->rebuild_worker.busy ? *d->rebuild_worker.busy
                              : d->queued            ? std::get<0>(*d->queued)
                                                     : 0;
    return Identity{d->rebuild_worker.shared.get(), job};
  }
  return Identity{d->preview_worker.shared.get(), d->preview_worker.busy.value_or(0)};
}

Reading read(const ombric_core::jobs::ProgressHandle& progress) {
  Reading r;
  // Without a progress handle the default reading stands, with no step name and no counts, and the
  // readouts fall back to title and time.
  if (!progress) return r;
  const ombric_core::jobs::Progress::Reading got = progress->read();
  r.step = got.label;
  if (got.steps) {
    r.counts = true;
    r.done = got.steps->first;
    r.total = got.steps->second;
  }
  return r;
}

// Only the first space splits, so "Importing left bracket.step" gives "Importing" and "left
// bracket.step". A title without a space gives an empty second part, which Live::title later trims
// away.
std::pair<std::string, std::string> split_first_space(std::string_view title) {
  const std::size_t at = title.find(' ');
  if (at == std::string_view::npos) return {std::string(title), ""};
  return {std::string(title.substr(0, at)), std::string(title.substr(at + 1))};
}

// The staged import task as a live job.
Live staged(const state::job::Job& task, double now) {
  Live live;
  auto [name, detail] = split_first_space(task.title);
  // An ended task is measured to its end and not to now, which freezes its fraction.
  const double end = task.ended.value_or(now);
  double f = (end - task.started) / static_cast<double>(task.expected);
  // Written as a negated test so that NaN, from an expected time of 0 at the very start, also
  // becomes 0. Later on, the same division gives infinity, which the next line brings down to 1.
  if (!(f > 0)) f = 0;
  f = std::min(f, 1.0);
  ombric_core::jobs::ProgressHandle none;
  if (!task.steps.empty()) {
    const std::size_t n = task.steps.size();
    // With 4 stages, f = 0.5 picks index 2, shown as 3 of 4. At f = 1 the product is 4, one past
    // the last stage, so the index is held at n - 1.
    const std::size_t i = std::min(n - 1, static_cast<std::size_t>(std::floor(f * static_cast<double>(n))));
    const std::string& stage = task.steps[i];
    const std::size_t dot = stage.find(DOT);
    // A stage name holding the separator shows just the part after it; others are shown whole.
    live.reading.step = dot == std::string::npos ? stage : stage.substr(dot + DOT.size());
    live.reading.counts = true;
    live.reading.done = i + 1;
    live.reading.total = n;
    live.job = ombric_core::jobs::Job::new_(COUNTED, name, detail, 0ns, none);
  } else {
    live.reading.step = "Building faces";
    live.reading.counts = true;
    live.reading.done = static_cast<std::uint64_t>(std::floor(f * 2928));
    live.reading.total = 2930;
    live.job = ombric_core::jobs::Job::new_(PERCENT, name, detail, 0ns, none);
  }
  // The staged job is created with a start of 0, so this time since the task's start is directly
  // its elapsed time.
  live.at = seconds(std::max(now - task.started, 0.0));
  if (task.ended) live.job.finished = seconds(*task.ended - task.started);
  return live;
}

std::string seconds_text(Time elapsed) {
  if (elapsed < 0ns) elapsed = 0ns;
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  // Tenths appear below ten seconds and whole seconds after that; from a minute on, the seconds
  // are padded to two digits, so 65 s reads "1 min 05 s".
  if (whole < 10) return base::fixed(std::chrono::duration<double>(elapsed).count(), 1) + " s";
  if (whole < 60) return std::to_string(whole) + " s";
  const auto rest = whole % 60;
  return std::to_string(whole / 60) + " min " + (rest < 10 ? "0" : "") + std::to_string(rest) + " s";
}

std::string percent_of(const Reading& r) {
  // A total of 0 reads as 0 percent instead of dividing by zero.
  const double p = r.total == 0 ? 0.0 : static_cast<double>(r.done) / static_cast<double>(r.total) * 100.0;
  return base::fixed(p, 0);
}

std::string grouped(std::uint64_t n) {
  // thousands() is given 32 bits, so a larger count is held at the 32-bit maximum instead of
  // wrapping round to a small number.
  return state::job::thousands(static_cast<std::uint32_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::uint32_t>::max())));
}

}  // namespace

Time seconds(double s) {
  // Negative input and NaN both fail s > 0 and become zero.
  if (!(s > 0)) return 0ns;
  constexpr double LARGEST = static_cast<double>(std::numeric_limits<Time::rep>::max()) / 1e9;
  // Values too large for the nanosecond count are capped here, before llround would be handed a
  // number it cannot represent.
  if (s >= LARGEST) return Time::max();
  return Time(static_cast<Time::rep>(std::llround(s * 1e9)));
}

// The clamp keeps a start later than the reading from giving a negative time.
Time Live::elapsed() const { return std::max(at - job.started, 0ns); }

std::string Live::title() const {
  std::string out = job.title + " " + job.document;
  while (!out.empty() && (out.back() == ' ' || out.back() == '\t' || out.back() == '\n')) out.pop_back();
  return out;
}

std::string Live::chip() const {
  if (!reading.counts) return job.title;
  if (job.kind == COUNTED) return job.title + " " + std::to_string(reading.done) + "/" + std::to_string(reading.total);
  return job.title + " " + percent_of(reading) + " %";
}

std::string Live::step() const {
  std::string out = reading.step.value_or("");
  if (reading.counts) {
    // The dot goes in only for counted jobs: "Fillet · 3 of 12" against "Building faces 1464 of
    // 2930".
    if (!out.empty()) out += job.kind == COUNTED ? std::string(DOT) : std::string(" ");
    out += grouped(reading.done) + " of " + grouped(reading.total);
  }
  return out;
}

std::string Live::meta() const {
  const std::string time = seconds_text(at - job.started);
  if (!reading.counts) return time;
  return percent_of(reading) + " %" + std::string(DOT) + time;
}

// Start times are the moments at which this function first saw a job, so elapsed times are only as
// exact as the calls are frequent. All tabs are tracked, not just the front one, so a job keeps
// its age when its tab comes forward.
std::optional<Live> current(Seen& seen, const state::AppState& app) {
  // 1. Track every tab's running job.
  for (auto it = seen.tabs.begin(); it != seen.tabs.end();) {
    // Closed tabs are dropped first; the loop below visits open tabs only and would leave their
    // entries behind.
    if (!app.tab_of(it->first)) it = seen.tabs.erase(it);
    else ++it;
  }
  for (const state::document::Document& doc : app.tabs) {
    const std::optional<Identity> id = running(app, doc.id);
    if (!id) {
      seen.tabs.erase(doc.id);
      continue;
    }
    const auto at = seen.tabs.find(doc.id);
    // A job seen for the first time is stamped with the current time; a known one keeps its stamp
    // until its identity changes.
    if (at == seen.tabs.end()) seen.tabs.emplace(doc.id, std::pair{app.now, *id});
    else if (at->second.second != *id) at->second = {app.now, *id};
  }
  // 2-4. The tab in front with a tracked job: its assembly's job, or its design's rebuild or preview.
  const state::document::Document* front = app.front_doc();
  if (front != nullptr) {
    const auto at = seen.tabs.find(front->id);
    if (const engine::asm_::AsmDoc* a = asm_of(app, front->id); a != nullptr && at != seen.tabs.end()) {
      // The engine's own job first, else the STEP import check of a file being inserted.
      const engine::import::StepCheck* c = a->worker.busy ? nullptr : checking(app, front->id);
      // A non-null check implies that app.importing is set, which makes reading its path valid
      // here.
      const std::string title = c != nullptr ? "Importing " + engine::files::name_of(app.importing->path)
                                             : std::string(a->state) + " " + front->name;
      const auto [name, detail] = split_first_space(title);
      const auto& progress = c != nullptr ? c->worker.shared->progress : a->worker.shared->progress;
      Live live;
      // Start and reading both come from app.now values, so their difference is the time since the
      // job was first seen.
      live.job = ombric_core::jobs::Job::new_(PERCENT, name, detail, seconds(at->second.first), progress);
      live.reading = read(progress);
      live.at = seconds(app.now);
      return live;
    }
    const DesignDoc* d = state::design::design_of(app, front->id);
    if (at != seen.tabs.end() && d != nullptr) {
      const DesignWork w = work_of(*d);
      // When a rebuild and a preview run together the rebuild wins, as in running(), so the
      // progress shown belongs to the worker whose identity was timed.
      const bool rebuild = w.rebuilding || w.flag;
      const auto& progress = rebuild ? d->rebuild_worker.shared->progress : d->preview_worker.shared->progress;
      Live live;
      live.job = ombric_core::jobs::Job::new_(COUNTED, rebuild ? "Rebuilding" : "Previewing", front->name,
                                              seconds(at->second.first), progress);
      live.reading = read(progress);
      live.at = seconds(app.now);
      return live;
    }
  }
  // 5. The staged import task.
  if (app.job) return staged(*app.job, app.now);
  return std::nullopt;
}

std::optional<Live> current(ImGuiContext& ctx, const state::AppState& app) {
  // Seen has to outlast the frame: with a new one on each call, every job would look just started
  // and its elapsed time would stay at zero.
  return current(chrome::memory::kept<Seen>(ctx), app);
}

std::string parked_line(const ombric_part::part::Part& part, std::size_t index) {
  const std::size_t active = engine::facts::active_count(part);
  // Here index counts the features before the stop. With 12 active and index 9, 3 are not up to
  // date; an index beyond the active count gives 0 instead of an unsigned wrap.
  const std::size_t left = active > index ? active - index : 0;
  const std::string tail = std::string(DOT) + std::to_string(left) + " not up to date";
  const auto& features = part.state.features;
  // No feature precedes index 0, and an index past the list has none to name, so both give the
  // plain wording. Otherwise index - 1 is the last feature before the stop.
  if (index == 0 || index > features.size()) return "Stopped" + tail;
  return "Stopped after " + part.feature_label(features[index - 1].id) + tail;
}

}  // namespace tarnel_fe::status::jobs
