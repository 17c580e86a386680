// Steps of the sketch check that the tests compare with plain all-pairs forms: finding the problems of
// exported edges before any is resolved, and pairing open ends into gaps.
#pragma once

#include <span>
#include <vector>

#include "ombric_sketch/check.hpp"
#include "ombric_sketch/profile.hpp"

namespace ombric_sketch::check::steps {

struct Found {
  Clusters clusters;
  // Curves of no size (edge order), then open ends and branching points (cluster order), then overlaps
  // and crossings (pair order); messages are left empty.
  std::vector<Problem> problems;
};

// Curves of no size, end clusters and their problems, and the curve pairs that cross or overlap away
// from a single end cluster.
Found find(std::span<const profile::ProfileEdge> edges, double tolerance);

// Pairs of ends of different curves at most `limit` apart, nearest first (ties in list order), each end
// used once.
std::vector<Gap> gaps_between(std::span<const OpenEndPoint> ends, double limit);

}  // namespace ombric_sketch::check::steps
