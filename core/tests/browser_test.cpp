// Feature tree row states and the body of a feature, on parts whose rebuild results are written by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ombric_core/browser.hpp"
#include "ombric_part/part.hpp"

namespace {

namespace br = ombric_core::browser;
namespace pp = ombric_part::part;
namespace fk = ombric_part::feature;
using br::RowState;

// A part of `count` features with ids 1.. and names "F1".., every one built well.
pp::Part row_part(std::size_t count) {
  pp::Part part = pp::Part::new_();
  for (std::size_t i = 0; i < count; ++i) {
    fk::Feature f;
    f.id = i + 1;
    f.name = "F" + std::to_string(i + 1);
    f.kind = fk::FeatureKind::Shell{};
    part.state.features.push_back(std::move(f));
    pp::FeatureResult r;
    r.feature_id = i + 1;
    part.results.push_back(std::move(r));
  }
  part.first_changed = count;
  return part;
}

void fail_on_own(pp::FeatureResult& r, std::string message) {
  r.status = pp::Status::Error{message};
  r.error = pp::FeatureError::from_message(message);
  r.error->kind = pp::FailureKind::Failed;
}

void fail_upstream(pp::FeatureResult& r, std::optional<std::uint64_t> cause) {
  r.status = pp::Status::Error{"depends on a failed feature"};
  pp::FeatureError error;
  error.message = "depends on a failed feature";
  error.kind = pp::FailureKind::UpstreamFailed;
  error.upstream = cause;
  r.error = error;
}

std::vector<RowState> all_rows(const pp::Part& part) {
  const std::size_t limit = part.state.rollback ? *part.state.rollback : part.state.features.size();
  std::vector<RowState> rows;
  for (std::size_t i = 0; i < part.state.features.size(); ++i) rows.push_back(br::state(part, i, limit));
  return rows;
}

TEST(BrowserState, RolledBackWhateverTheResultsSay) {
  pp::Part part = row_part(5);
  fail_on_own(part.results[3], "boom");
  part.state.rollback = 2;
  const auto rows = all_rows(part);
  EXPECT_EQ(rows[0], RowState::Built{});
  EXPECT_EQ(rows[1], RowState::Built{});
  for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(rows[i], RowState::RolledBack{}) << i;
}

TEST(BrowserState, StaleAndMissingResultsWaitForTheRebuild) {
  // An edit of the fourth of five features: results from index 3 on are out of date.
  pp::Part part = row_part(5);
  part.first_changed = 3;
  auto rows = all_rows(part);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(rows[i], RowState::Built{}) << i;
  EXPECT_EQ(rows[3], RowState::NotUpToDate{});
  EXPECT_EQ(rows[4], RowState::NotUpToDate{});

  // Results cut short: the rows without one wait too; fully built with nothing stale, a row past the
  // results reads as built.
  part = row_part(5);
  part.results.resize(2);
  rows = all_rows(part);
  EXPECT_EQ(rows[1], RowState::Built{});
  EXPECT_EQ(rows[2], RowState::NotUpToDate{});
  EXPECT_EQ(rows[4], RowState::NotUpToDate{});

  // Rolled back at 2 with two fresh results: nothing is due.
  part = row_part(5);
  part.results.resize(2);
  part.first_changed = 2;
  part.state.rollback = 2;
  EXPECT_EQ(br::state(part, 1, 5), RowState::Built{});
  EXPECT_EQ(br::state(part, 3, 5), RowState::Built{});
}

TEST(BrowserState, SuppressedAndInactive) {
  pp::Part part = row_part(4);
  part.results[1].status = pp::Status::Suppressed{};
  part.results[2].status = pp::Status::Suppressed{};
  part.results[2].suppressed_by = 1;
  part.results[3].status = pp::Status::Suppressed{};
  part.results[3].suppressed_by = 99;  // no such feature
  const auto rows = all_rows(part);
  EXPECT_EQ(rows[1], RowState::Suppressed{});
  EXPECT_EQ(rows[2], RowState::Inactive{"F1"});
  EXPECT_EQ(rows[3], RowState::Suppressed{});
}

TEST(BrowserState, OwnFailuresAndUpstreamChains) {
  // A fails; B depends on A, C on B.
  pp::Part part = row_part(4);
  fail_on_own(part.results[1], "A breaks");
  fail_upstream(part.results[2], 2);
  fail_upstream(part.results[3], 3);
  auto rows = all_rows(part);
  EXPECT_EQ(rows[0], RowState::Built{});
  EXPECT_EQ(rows[1], RowState::Broken{"A breaks"});
  EXPECT_EQ(rows[2], RowState::BrokenUpstream{2});
  EXPECT_EQ(rows[3], RowState::BrokenUpstream{2});

  // Two own failures: the second is also broken, each with its own message; upstream failures in
  // between do not count as own failures.
  part = row_part(4);
  fail_upstream(part.results[0], 77);
  fail_on_own(part.results[1], "first");
  fail_on_own(part.results[3], "second");
  rows = all_rows(part);
  EXPECT_EQ(rows[0], RowState::BrokenUpstream{77});  // the cause has no result: the walk stops there
  EXPECT_EQ(rows[1], RowState::Broken{"first"});
  EXPECT_EQ(rows[3], RowState::AlsoBroken{"second"});

  // An error without a detail is an own failure.
  part = row_part(2);
  part.results[0].status = pp::Status::Error{"plain"};
  part.results[1].status = pp::Status::Error{"later"};
  rows = all_rows(part);
  EXPECT_EQ(rows[0], RowState::Broken{"plain"});
  EXPECT_EQ(rows[1], RowState::AlsoBroken{"later"});

  // A chain that ends at a cause without one of its own.
  part = row_part(3);
  fail_upstream(part.results[1], std::nullopt);
  fail_upstream(part.results[2], 2);
  EXPECT_EQ(br::state(part, 2, 3), RowState::BrokenUpstream{2});
}

TEST(BrowserState, ACauseCycleEnds) {
  // 1 blames 2 and 2 blames 1: the walk stops after features + 1 moves, from 1 on an odd count.
  pp::Part part = row_part(2);
  fail_upstream(part.results[0], 2);
  fail_upstream(part.results[1], 1);
  EXPECT_EQ(br::state(part, 0, 2), RowState::BrokenUpstream{2});
  EXPECT_EQ(br::state(part, 1, 2), RowState::BrokenUpstream{1});
  // A feature blaming itself.
  part = row_part(1);
  fail_upstream(part.results[0], 1);
  EXPECT_EQ(br::state(part, 0, 1), RowState::BrokenUpstream{1});
}

TEST(BrowserState, NotesAndFoundAgainRegionsAskForACheck) {
  pp::Part part = row_part(3);
  part.results[0].notes.push_back("body 0 merges 2 bodies");
  part.results[1].rebound_regions.push_back({});
  const auto rows = all_rows(part);
  EXPECT_EQ(rows[0], RowState::Check{});
  EXPECT_EQ(rows[1], RowState::Check{});
  EXPECT_EQ(rows[2], RowState::Built{});
  // A stale result with notes waits for the rebuild first.
  part.first_changed = 0;
  EXPECT_EQ(br::state(part, 0, 3), RowState::NotUpToDate{});
}

TEST(BrowserResultBody, OneBodyStillThere) {
  const fk::BodyKey a{1, 0};
  const fk::BodyKey b{2, 0};
  pp::Part part = row_part(4);
  part.results[0].new_keys = {a};
  part.results[1].new_keys = {b};
  part.results[1].changed_keys = {b};  // made and changed: still one body
  part.results[2].changed_keys = {a, b};
  part.results[3].body_keys = {b};  // a was consumed by the last feature
  EXPECT_EQ(br::result_body(part, 2), b);
  EXPECT_EQ(br::result_body(part, 1), std::nullopt);   // consumed later
  EXPECT_EQ(br::result_body(part, 3), std::nullopt);   // touched two bodies
  EXPECT_EQ(br::result_body(part, 4), std::nullopt);   // touched none
  EXPECT_EQ(br::result_body(part, 42), std::nullopt);  // no result

  // Made a, changed b, changed a again: three keys after dropping neighbours' repeats.
  part.results[2].new_keys = {b};
  part.results[2].changed_keys = {b, b};
  part.results[3].body_keys = {a, b};
  EXPECT_EQ(br::result_body(part, 3), b);
  part.results[2].changed_keys = {a, b};
  EXPECT_EQ(br::result_body(part, 3), std::nullopt);
}

}  // namespace
