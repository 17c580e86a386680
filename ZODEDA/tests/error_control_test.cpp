/*
 * Checks the fixed display text of errors, the unwrapping of results that cannot be cancelled, and
 * a control object that works with or without its cancel flag and progress callback.
 */
#include <gtest/gtest.h>

#include "cadkernel/control.hpp"
#include "cadkernel/error.hpp"

namespace {

using cadkernel::Error;

TEST(Error, DisplayTexts) {
  // An empty message keeps the separator, so that text ends in a space after the colon.
  const std::pair<Error, const char*> cases[] = {
      {Error::invalid_profile("x"), "invalid profile: x"},
      {Error::invalid_input("x"), "invalid input: x"},
      {Error::failed("x"), "operation failed: x"},
      {Error::failed(""), "operation failed: "},
      {Error::non_manifold("x"), "non-manifold result: x"},
      {Error::cancelled(), "stopped"},
  };
  for (const auto& [e, text] : cases) EXPECT_EQ(e.display(), text);
}

TEST(Control, Unstoppable) {
  using cadkernel::control::unstoppable;
  EXPECT_EQ(unstoppable(cadkernel::Result<int>(42)), 42);
  try {
    unstoppable(cadkernel::Result<int>(std::unexpected(Error::cancelled())));
    // Reached only if nothing was thrown; without it a plain return would pass.
    FAIL() << "no internal error";
  } catch (const base::InternalError& e) {
    // The final "stopped" is the cancelled error's own display text.
    EXPECT_STREQ(e.what(), "internal error: entered unreachable code: an operation without a cancel flag stopped: stopped");
  }
}

TEST(Control, FlagAndProgress) {
  cadkernel::control::Control none;
  EXPECT_FALSE(none.cancelled());
  none.report(1, 2, 3);  // no callback: nothing happens

  cadkernel::control::Control c;
  c.cancel = std::make_shared<std::atomic<bool>>(false);
  EXPECT_FALSE(c.cancelled());
  c.cancel->store(true);
  EXPECT_TRUE(c.cancelled());
  cadkernel::control::Progress got;
  // Captures by reference and is read straight after the call, so report must run it before
  // returning.
  c.progress = std::make_shared<const cadkernel::control::ProgressFn>([&](const auto& p) { got = p; });
  // Three different values, so swapped arguments would show.
  c.report(4, 9, 2);
  EXPECT_EQ(got.done, 4u);
  EXPECT_EQ(got.total, 9u);
  EXPECT_EQ(got.stage, 2);
}

}  // namespace
