// The import check: one pass of analytic-surface recognition over every solid of a read, with one running
// progress count over all of them and the caller's stop flag relayed into the kernel.
#include <atomic>
#include <memory>
#include <utility>

#include "cadkernel/control.hpp"
#include "cadkernel/error.hpp"
#include "cadkernel/ops/analytic.hpp"
#include "ombric_part/import.hpp"

namespace ombric_part::import {

namespace {

cadkernel::ops::analytic::AnalyticFaces check_selection(CheckPass pass) {
  return pass == CheckPass::FlatFaces ? cadkernel::ops::analytic::AnalyticFaces::Flat
                                      : cadkernel::ops::analytic::AnalyticFaces::Curved;
}

// Both the filter on the kernel's progress reports and the stage number passed on to the caller.
constexpr std::uint8_t CHECK_STAGE = 7;

}  // namespace

// Progress totals and offsets both come from this count. They have to use the same selection as
// the recognition itself, or the running count would not meet the total.
std::size_t candidate_faces(const cadkernel::topo::Solid& solid, CheckPass pass) {
  return cadkernel::ops::analytic::count(check_selection(pass), solid);
}

// offset and total place this run inside a longer count. A stop or a kernel error returns no
// solids at all, not the ones finished so far.
std::expected<std::pair<std::vector<cadkernel::topo::Solid>, Checked>, ImportError> check_solids_counted(
    std::span<const cadkernel::topo::Solid> solids, CheckPass pass, const cadkernel::control::Control& control,
    std::uint64_t offset, std::uint64_t total) {
  Checked record;
  record.passes.push_back(pass);
  std::vector<cadkernel::topo::Solid> next;
  next.reserve(solids.size());
  auto local_stop = std::make_shared<std::atomic<bool>>(false);
  // The relay reads the offset of the solid in work; it lives on this frame.
  std::uint64_t done_before = offset;
  cadkernel::control::Control relay;
  relay.cancel = local_stop;
  // The caller's stop request is looked at inside the progress callback, so within a solid it
  // takes effect through the kernel's next report, whatever its stage. The flag carries no other
  // data, so relaxed order is enough.
  relay.progress = std::make_shared<const cadkernel::control::ProgressFn>(
      [&control, &done_before, total, local_stop](const cadkernel::control::Progress& p) {
        if (p.stage == CHECK_STAGE) control.report(done_before + p.done, total, CHECK_STAGE);
        if (control.cancelled()) local_stop->store(true, std::memory_order_relaxed);
      });
  for (const auto& solid : solids) {
    // Catches a stop between solids, even if the kernel made no report during the last one.
    if (control.cancelled()) return std::unexpected(ImportError{ImportError::Stopped{}});
    auto made = cadkernel::ops::analytic::make_analytic_faces_with(solid, check_selection(pass), relay);
    if (!made) return std::unexpected(ImportError::from(made.error()));
    auto& [exact, report] = *made;
    // Slot 1 counts faces with a fit of exactly 0, slot 0 those with any other.
    for (const auto& [face, fit] : report.faces) ++record.counts[fit == 0 ? 1 : 0];
    record.counts[2] += report.edges;
    record.counts[3] += report.kept;
    if (report.note) record.notes.push_back(*report.note);
    next.push_back(std::move(exact));
    // Moves on only after the solid is done, since the callback adds the kernel's own count to it.
    // With solids of 10 and 4 candidates, 3 done in the second reports 13 of 14.
    done_before += candidate_faces(solid, pass);
  }
  return std::pair{std::move(next), std::move(record)};
}

std::expected<StepRead, ImportError> StepRead::check_with(CheckPass pass,
                                                          const cadkernel::control::Control& control) const {
  // All solids are counted before the work starts, so the total stays fixed while progress runs.
  std::uint64_t total = 0;
  for (const auto& solid : solids) total += candidate_faces(solid, pass);
  auto pass_run = check_solids_counted(solids, pass, control, 0, total);
  if (!pass_run) return std::unexpected(pass_run.error());
  return with_checked(std::move(pass_run->first), pass_run->second);
}

// Builds a new read and leaves this one as it was. Earlier passes and notes come first and counts
// are summed, so the record covers each pass when several are chained.
StepRead StepRead::with_checked(std::vector<cadkernel::topo::Solid> next, const Checked& more) const {
  StepRead out;
  out.solids = std::move(next);
  out.names = names;
  out.size = size;
  out.unit = unit;
  out.checked = checked;
  out.checked.passes.insert(out.checked.passes.end(), more.passes.begin(), more.passes.end());
  out.checked.notes.insert(out.checked.notes.end(), more.notes.begin(), more.notes.end());
  for (std::size_t i = 0; i < out.checked.counts.size(); ++i) out.checked.counts[i] += more.counts[i];
  return out;
}

}  // namespace ombric_part::import
