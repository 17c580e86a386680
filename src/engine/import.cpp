// The STEP check's passes and their worker.
#include "tarnel_fe/engine/import.hpp"

#include <algorithm>

#include "cadkernel/control.hpp"
#include "cadkernel/ops/analytic.hpp"
#include "ombric_core/jobs.hpp"
#include "tarnel_fe/engine/asm/hold.hpp"

namespace tarnel_fe::engine::import {

namespace wk = ombric_core::worker;
using ombric_part::import::CheckPass;
using ombric_part::import::StepRead;

namespace {

// Sums the selected faces over the solids of the read; a read without solids gives 0, which makes
// next_pass pass over that sort of face.
std::size_t faces_of(const StepRead& read, cadkernel::ops::analytic::AnalyticFaces selection) {
  std::size_t n = 0;
  for (const auto& solid : read.solids) n += cadkernel::ops::analytic::count(selection, solid);
  return n;
}

bool ran(const StepRead& read, CheckPass pass) {
  return std::ranges::find(read.checked.passes, pass) != read.checked.passes.end();
}

}  // namespace

// The choice rests on the passes recorded in the read and on the faces it holds, flat ones first.
// With both sorts present the answers run FlatFaces, Cylinders, Finished; with curved faces alone
// they start at Cylinders.
Pass StepCheck::next_pass(const StepRead& read) {
  using cadkernel::ops::analytic::AnalyticFaces;
  if (!ran(read, CheckPass::FlatFaces) && faces_of(read, AnalyticFaces::Flat) > 0) return Pass::FlatFaces;
  if (!ran(read, CheckPass::Cylinders) && faces_of(read, AnalyticFaces::Curved) > 0) return Pass::Cylinders;
  return Pass::Finished;
}

std::optional<Done> run(std::uint64_t id, Job job, std::atomic<bool>& stop) {
  asm_::hold::wait();
  const auto progress = ombric_core::jobs::current();
  const std::string_view text = job.second == Pass::FlatFaces ? FLAT_TEXT : CYLINDER_TEXT;
  cadkernel::control::Control control;
  // The empty owner makes a pointer without a reference count, so dropping the control never
  // deletes the flag. The flag must therefore outlive every copy of it.
  control.cancel = std::shared_ptr<std::atomic<bool>>(std::shared_ptr<void>(), &stop);  // borrowed for the call
  control.progress = std::make_shared<const cadkernel::control::ProgressFn>(
      [progress, text](const cadkernel::control::Progress& p) { progress->set(std::string(text), p.done, p.total); });
  const CheckPass pass = job.second == Pass::FlatFaces ? CheckPass::FlatFaces : CheckPass::Cylinders;
  auto checked = job.first.check_with(pass, control);
  Done done;
  done.id = id;
  done.pass = job.second;
  if (checked) {
    done.read = std::move(*checked);
  } else if (checked.error().stopped()) {
    // A stopped check gives no answer at all, unlike a failed one, which comes back as a Done with
    // its text and no read.
    return std::nullopt;
  } else {
    done.failed = checked.error().text();
  }
  return done;
}

// The first pass is submitted before this returns. The check may come back already Finished,
// either because no pass applies or because the job could not be sent.
StepCheck StepCheck::start(const StepRead& read, std::string name, wk::Starter starter) {
  StepCheck check;
  check.worker = CheckWorker::new_("import check", run, wk::app_wake, std::move(starter));
  check.read = read;
  check.name = std::move(name);
  check.next();
  return check;
}

void StepCheck::next() {
  const Pass wanted = next_pass(read);
  if (wanted == Pass::Finished) {
    pass = Pass::Finished;
    return;
  }
  pass = wanted;
  // The count doubles as the job's id, and poll() takes only the read whose id equals the latest
  // count.
  pass_count += 1;
  worker.submit(pass_count, Job{read, wanted});
  if (!worker.busy) {
    // The job could not be sent even to a fresh thread: nothing will ever answer it.
    pass = Pass::Finished;
    notice = std::string(CHECK_STOPPED);
  }
}

// Returns the pass whose read was just taken. By then next() has run, so the member `pass` already
// names the following pass or Finished.
std::optional<Pass> StepCheck::poll() {
  // As the design engine takes results, except that a failure newest of all is the one kept.
  std::optional<wk::Answer<Done>> kept;
  const bool dead = std::holds_alternative<wk::Threaded<Job, Done>>(worker.mode) && worker.panicked();
  // Empties the queue, each kept answer replacing the one before, so at most one is handled per
  // call.
  while (auto answer = worker.take()) {
    if (!dead || answer->index() == 0) kept = std::move(answer);
  }
  worker.revive();
  worker.notice.reset();  // the check speaks for itself below
  if (!kept) {
    if (dead && pass != Pass::Finished) {
      pass = Pass::Finished;
      notice = std::string(CHECK_STOPPED);
    }
    return std::nullopt;
  }
  if (const auto* failed = std::get_if<wk::Panicked>(&*kept)) {
    worker.busy.reset();
    pass = Pass::Finished;
    notice = failed->message.empty() ? std::string(CHECK_STOPPED) : failed->message;
    return std::nullopt;
  }
  Done& done = std::get<Done>(*kept);
  // An answer to an older job leaves `busy` set for the newer one.
  if (worker.busy == done.id) worker.busy.reset();
  if (done.id != pass_count) return std::nullopt;
  if (!done.read) {
    pass = Pass::Finished;
    notice = done.failed && !done.failed->empty() ? *done.failed : std::string(CHECK_STOPPED);
    return std::nullopt;
  }
  // The read has to be replaced before next(), which picks the pass from it and copies it into the
  // job.
  read = std::move(*done.read);
  const Pass taken = done.pass;
  next();
  return taken;
}

}  // namespace tarnel_fe::engine::import
