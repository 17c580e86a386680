// The frame's intake: notice expiry, the display unit, the status job, worker results, the front document's
// repair list (carrying over what the user staged) and parked agent calls.
#include <algorithm>
#include <memory>

#include "tarnel_fe/state.hpp"

namespace tarnel_fe::state {

namespace repair {

bool Broken::same_reference(const Broken& other) const {
  return feature == other.feature && row.slot == other.row.slot && row.entry == other.row.entry &&
         row.position == other.row.position;
}

std::vector<Broken> carried(const std::vector<Broken>& old, std::vector<Broken> fresh) {
  for (Broken& b : fresh) {
    const auto was = std::find_if(old.begin(), old.end(), [&](const Broken& o) { return o.same_reference(b); });
    if (was == old.end()) continue;
    b.staged.index = was->staged.index;
    b.flags = was->flags;
    b.staged.kind = was->staged.kind;
    if (was->staged.kind != kUseCandidate) continue;
    const std::size_t i = was->staged.index;
    const auto& before = was->row.candidates;
    const auto& now = b.row.candidates;
    const bool in_old = i < before.size(), in_new = i < now.size();
    const bool kept = in_old && in_new ? before[i] == now[i] : in_old == in_new;
    if (!kept) b.staged.kind = kNothingStaged;
  }
  return fresh;
}

std::size_t refocused(const std::vector<Broken>& old, std::size_t focused, const std::vector<Broken>& fresh) {
  if (focused >= old.size()) return 0;
  const auto at =
      std::find_if(fresh.begin(), fresh.end(), [&](const Broken& b) { return b.same_reference(old[focused]); });
  return at == fresh.end() ? 0 : static_cast<std::size_t>(at - fresh.begin());
}

}  // namespace repair

void AppState::poll(double time) {
  now = time;
  std::erase_if(notices, [&](const ui::Toast& t) { return t.transient && now - t.time >= 6.0; });
  if (seams.follow_units) seams.follow_units(*this);
  if (job && !job->ended && job->progress(now) >= 1.0f) {
    const bool demo = job->steps.empty();
    job.reset();
    if (demo) toast("Imported motor_N20.step");
  }
  if (seams.poll_designs) seams.poll_designs(*this);
  refresh_repair();
  if (seams.poll_agent) seams.poll_agent(*this);
}

void AppState::refresh_repair() {
  document::Document* doc = front_doc();
  if (!doc || !doc->repairing || !seams.settled) return;
  const auto stamp = seams.settled(*this, doc->id);
  if (!stamp || *stamp == doc->repairing->stamp) return;
  std::vector<repair::Broken> fresh = seams.broken ? seams.broken(*this, doc->id) : std::vector<repair::Broken>{};
  if (fresh.empty()) {
    doc->repairing.reset();
    flash_prompt = "Repair closed \u00b7 nothing is left to repair";
    return;
  }
  const repair::Repairing& was = *doc->repairing;
  const std::size_t focused = repair::refocused(was.broken, was.focused, fresh);
  auto list = std::make_shared<repair::Repairing>();
  list->broken = repair::carried(was.broken, std::move(fresh));
  list->focused = focused;
  list->stamp = *stamp;
  list->display = was.display;
  doc->repairing = std::move(list);
  if (seams.focus) seams.focus(*this, focused);
}

}  // namespace tarnel_fe::state
