// The frame's intake: notice expiry, the display unit, the status job, worker results, the front document's
// repair list (carrying over what the user staged; the carrying rules live with Repair) and parked agent calls.
#include <algorithm>
#include <memory>

#include "tarnel_fe/state.hpp"

namespace tarnel_fe::state {

void AppState::poll(double time) {
  now = time;
  std::erase_if(notices, [&](const ui::Toast& t) { return t.transient && now - t.time >= 6.0; });
  if (seams.part.follow_units) seams.part.follow_units(*this);
  if (job && !job->ended && job->progress(now) >= 1.0f) {
    const bool demo = job->steps.empty();
    job.reset();
    if (demo) toast("Imported motor_N20.step");
  }
  if (seams.part.poll_designs) seams.part.poll_designs(*this);
  refresh_repair();
  poll_agent();
}

void AppState::refresh_repair() {
  document::Document* doc = front_doc();
  if (!doc || !doc->repairing || !seams.part.settled) return;
  const auto stamp = seams.part.settled(*this, doc->id);
  if (!stamp || *stamp == doc->repairing->stamp) return;
  std::vector<repair::Broken> fresh =
      seams.part.broken ? seams.part.broken(*this, doc->id) : std::vector<repair::Broken>{};
  if (fresh.empty()) {
    doc->repairing.reset();
    flash_prompt = "Repair closed \u00b7 nothing is left to repair";
    ui.flash_time.reset();
    return;
  }
  const repair::Repairing& was = *doc->repairing;
  const std::size_t focus = repair::refocused(was.rows, was.focus, fresh);
  auto list = std::make_shared<repair::Repairing>();
  list->rows = repair::carried(was.rows, std::move(fresh));
  list->focus = focus;
  list->stamp = *stamp;
  list->propagate = was.propagate;
  doc->repairing = std::move(list);
  if (seams.part.focus) seams.part.focus(*this, focus);
}

}  // namespace tarnel_fe::state
