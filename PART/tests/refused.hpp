// The check that a refused edit leaves the part as it was.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "ombric_part/part.hpp"

namespace ombric_part::testing {

// Runs the edit and expects the sentence, with State, undo list, redo list and revision unchanged.
template <class Edit>
void expect_refused(part::Part& part, Edit&& edit, std::string_view sentence) {
  const part::State before = part.state;
  const auto undo = part.undo.size();
  const auto redo = part.redo.size();
  const auto revision = part.revision;
  const part::Done done = edit(part);
  ASSERT_FALSE(done.has_value()) << "accepted, expected: " << sentence;
  EXPECT_EQ(done.error(), sentence);
  EXPECT_TRUE(part.state == before) << sentence;
  EXPECT_EQ(part.undo.size(), undo) << sentence;
  EXPECT_EQ(part.redo.size(), redo) << sentence;
  EXPECT_EQ(part.revision, revision) << sentence;
}

}  // namespace ombric_part::testing
