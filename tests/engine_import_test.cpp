// The STEP check on its own thread: passes in order until the read needs none, a read that needs none
// finished at once, failures and unsendable passes ending the check with a sentence, stale results, and
// the pause point the pass waits at.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "cadkernel/ops/primitives.hpp"
#include "ombric_part/import.hpp"
#include "support/nurbs_forms.hpp"
#include "tarnel_fe/engine/asm/hold.hpp"
#include "tarnel_fe/engine/import.hpp"

namespace engine_import_test {

namespace imp = tarnel_fe::engine::import;
namespace hold = tarnel_fe::engine::asm_::hold;
using cadkernel::math::Frame;
using ombric_part::import::CheckPass;
using ombric_part::import::StepRead;

// A freeform cylinder (curved side, flat caps) and a freeform box.
StepRead import_freeform_read() {
  // The read mixes flat and curved freeform faces so that both passes have work: the box and the
  // can's caps for the flat pass, the can's side for the cylinder pass. A box alone would not show
  // the order of passes. The names list has one entry for each solid, in the same order, and an
  // empty optional where a solid has no name.
  StepRead read;
  read.solids = {cadkernel::support::nurbs_form(
                     *cadkernel::ops::primitives::make_cylinder(Frame::new_({0, 0, 0}, {0, 0, 1}, {1, 0, 0}), 3.0, 8.0)),
                 cadkernel::support::nurbs_box({10, 0, 0}, {14, 5, 6})};
  read.names = {"Can", std::nullopt};
  return read;
}

// Polls first and tests the condition afterwards, so a change made by a poll is seen in the same
// round. It gives up with false after 60 seconds, so a stuck worker fails the test instead of
// hanging it.
template <class Cond>
bool import_poll_until(imp::StepCheck& check, Cond cond, std::vector<imp::Pass>* taken = nullptr) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    // The poll sits in the initializer, so it runs even when no list was passed; the list decides
    // just whether the pass is recorded.
    if (auto pass = check.poll(); pass && taken) taken->push_back(*pass);
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(StepCheck, RunsTheFlatPassThenTheCylinderPassThenFinishes) {
  auto check = imp::StepCheck::start(import_freeform_read(), "can.step");
  // The first pass is already sent when start returns, so the count is 1 before any poll.
  EXPECT_EQ(check.pass, imp::Pass::FlatFaces);
  EXPECT_EQ(check.pass_count, 1u);
  EXPECT_EQ(check.name, "can.step");
  std::vector<imp::Pass> taken;
  ASSERT_TRUE(import_poll_until(check, [&] { return check.pass == imp::Pass::Finished; }, &taken));
  // Two records have to agree: the passes handed out by poll, and the passes the read itself keeps
  // as done. The second is what next_pass looks at below to find nothing left.
  EXPECT_EQ(taken, (std::vector<imp::Pass>{imp::Pass::FlatFaces, imp::Pass::Cylinders}));
  EXPECT_EQ(check.read.checked.passes, (std::vector<CheckPass>{CheckPass::FlatFaces, CheckPass::Cylinders}));
  EXPECT_FALSE(check.notice);
  EXPECT_EQ(imp::StepCheck::next_pass(check.read), imp::Pass::Finished);
}

TEST(StepCheck, AReadWithoutFreeformFacesFinishesInStartWithNoJob) {
  StepRead read;
  read.solids = {*cadkernel::ops::primitives::make_box({0, 0, 0}, {1, 1, 1})};
  read.names = {std::nullopt};
  const auto check = imp::StepCheck::start(read, "box.step");
  EXPECT_EQ(check.pass, imp::Pass::Finished);
  EXPECT_EQ(check.pass_count, 0u);
  // The check is const and is not polled, so the finish must have happened inside start.
  EXPECT_FALSE(check.worker.busy);
  EXPECT_EQ(imp::StepCheck::start(StepRead{}, "").pass, imp::Pass::Finished);
}

TEST(StepCheck, AFailureEndsTheCheckWithItsSentenceOrTheStoppedOne) {
  // An empty exception text would leave the user without a reason, so CHECK_STOPPED takes its
  // place; any other text is shown as thrown.
  for (const std::string message : {"", "the kernel gave up"}) {
    imp::StepCheck check;
    // The worker is set by hand because start would run the real passes. The lambda copies the
    // message, as it runs on the worker's thread.
    check.worker = imp::CheckWorker::new_(
        "import check",
        [message](std::uint64_t, imp::Job, std::atomic<bool>&) -> std::optional<imp::Done> {
          throw std::runtime_error(message);
        },
        ombric_core::worker::app_wake);
    check.read = import_freeform_read();
    check.next();
    ASSERT_EQ(check.pass, imp::Pass::FlatFaces);
    ASSERT_TRUE(import_poll_until(check, [&] { return check.pass == imp::Pass::Finished; }));
    EXPECT_EQ(check.notice, std::optional<std::string>(message.empty() ? std::string(imp::CHECK_STOPPED) : message));
    EXPECT_TRUE(check.read.checked.passes.empty());  // the read keeps what finished passes made
  }
}

TEST(StepCheck, APassThatCannotBeSentEvenAfterAReviveEndsTheCheck) {
  // No thread can ever start: the pass is dropped, and the check says so instead of waiting forever.
  const ombric_core::worker::Starter refuse = [](const std::string&, ombric_core::worker::Body) { return false; };
  const auto check = imp::StepCheck::start(import_freeform_read(), "can.step", refuse);
  EXPECT_EQ(check.pass, imp::Pass::Finished);
  EXPECT_EQ(check.notice, std::optional<std::string>(std::string(imp::CHECK_STOPPED)));
  EXPECT_FALSE(check.worker.busy);
}

TEST(StepCheck, AStaleResultLeavesTheReadAlone) {
  imp::StepCheck check;
  check.worker = imp::CheckWorker::new_("import check", imp::run, ombric_core::worker::app_wake);
  check.read = import_freeform_read();
  check.next();  // pass 1
  // The count tells results apart: the job went out as number 1 and the check now expects 2, so
  // the reply no longer matches.
  check.pass_count += 1;  // a newer pass superseded it
  const auto before = check.read.checked;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Waits on busy and not on the pass, because a stale result frees the worker but leaves the pass
  // where it was.
  while (check.worker.busy && std::chrono::steady_clock::now() < deadline) {
    EXPECT_EQ(check.poll(), std::nullopt);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(check.worker.busy);
  EXPECT_EQ(check.read.checked, before);
  EXPECT_EQ(check.pass, imp::Pass::FlatFaces);
}

TEST(StepCheck, PassesWaitAtTheHoldPointWhileTheInterfaceHoldsIt) {
  // The hold has to be set before start, or the pass could run past the pause point before it is
  // closed.
  hold::hold();
  auto check = imp::StepCheck::start(import_freeform_read(), "can.step");
  // Without this wait the empty polls below would prove little, since the thread might not have
  // reached the pause point yet.
  ASSERT_TRUE(hold::await_waiting(1, std::chrono::seconds(20)));
  EXPECT_EQ(hold::waiting(), 1u);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(check.poll(), std::nullopt);  // nothing moves while held
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  hold::release();
  ASSERT_TRUE(import_poll_until(check, [&] { return check.pass == imp::Pass::Finished; }));
  EXPECT_EQ(hold::waiting(), 0u);
  EXPECT_FALSE(hold::held());
  hold::wait();  // returns at once without a hold
}

}  // namespace engine_import_test
