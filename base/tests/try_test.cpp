#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/try.hpp"

namespace {

struct Error {
  std::string what;
  // How often this error was copied on its way out.
  int copies = 0;
  Error(std::string w) : what(std::move(w)) {}
  Error(const Error& e) : what(e.what), copies(e.copies + 1) {}
  Error(Error&&) = default;
  Error& operator=(const Error&) = default;
  Error& operator=(Error&&) = default;
};

template <class T>
using Result = std::expected<T, Error>;

Result<int> parse(int x) {
  if (x < 0) return std::unexpected(Error("negative " + std::to_string(x)));
  return x * 10;
}

Result<void> check(int x) {
  if (x == 7) return std::unexpected(Error("seven"));
  return {};
}

// Checks, then parses twice; each step stops at the first error.
Result<int> both(int a, int b) {
  BASE_TRY(check(a));
  BASE_ASSIGN_OR_RETURN(const int x, parse(a));
  BASE_ASSIGN_OR_RETURN(auto y, parse(b));
  return x + y;
}

// A named result passes its error on as a copy and leaves it where it was.
Result<int> from_named(const Result<int>& r, int& seen_after) {
  BASE_TRY(r);
  seen_after = *r;
  int v = 0;
  BASE_ASSIGN_OR_RETURN(v, r);
  return v + 1;
}

TEST(Try, PassesTheFirstErrorOnAndValuesThrough) {
  struct Case {
    int a, b;
    std::string error;  // empty: success with value a*10 + b*10
  };
  const std::vector<Case> cases = {
      {1, 2, ""}, {0, 0, ""}, {7, 2, "seven"}, {-1, 2, "negative -1"}, {1, -3, "negative -3"}, {-1, -3, "negative -1"},
  };
  for (const auto& c : cases) {
    const auto r = both(c.a, c.b);
    if (c.error.empty()) {
      ASSERT_TRUE(r.has_value()) << c.a << " " << c.b;
      EXPECT_EQ(*r, c.a * 10 + c.b * 10);
    } else {
      ASSERT_FALSE(r.has_value()) << c.a << " " << c.b;
      EXPECT_EQ(r.error().what, c.error);
      // Moved out of the temporaries all the way: a single copy at most from the std::unexpected return.
      EXPECT_EQ(r.error().copies, 0) << c.error;
    }
  }
}

TEST(Try, NamedResultsAreCopiedNotMoved) {
  int seen = -1;
  const Result<int> bad = std::unexpected(Error("bad"));
  const auto r = from_named(bad, seen);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().what, "bad");
  EXPECT_EQ(bad.error().what, "bad");
  EXPECT_EQ(seen, -1);
  const auto ok = from_named(Result<int>(4), seen);
  EXPECT_EQ(seen, 4);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, 5);
}

// A value that can only be moved passes through the assignment.
TEST(Try, AssignMovesOnlyMovableValues) {
  const auto make = [](bool fail) -> std::expected<std::unique_ptr<int>, std::string> {
    if (fail) return std::unexpected(std::string("no"));
    return std::make_unique<int>(3);
  };
  const auto use = [&](bool fail) -> std::expected<int, std::string> {
    BASE_ASSIGN_OR_RETURN(auto p, make(fail));
    return *p + 1;
  };
  EXPECT_EQ(use(false), 4);
  EXPECT_EQ(use(true).error(), "no");
}

// The error converts to the caller's error type.
TEST(Try, ErrorConvertsToTheCallersType) {
  const auto inner = []() -> std::expected<int, const char*> { return std::unexpected("low"); };
  const auto outer = [&]() -> std::expected<int, std::string> {
    BASE_ASSIGN_OR_RETURN(int v, inner());
    return v;
  };
  EXPECT_EQ(outer().error(), "low");
}

}  // namespace
