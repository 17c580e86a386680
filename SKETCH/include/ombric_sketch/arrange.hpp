// Crossing curves made into a planar graph: curves cut where they cross or where other curves end on
// them, then the faces of the graph traced into closed wires, per connected group of pieces.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "ombric_sketch/profile.hpp"

namespace ombric_sketch::arrange {

using profile::ClosedWire;
using profile::Curve2;
using profile::ProfileEdge;
using profile::ProfileError;
using profile::Vec2;

// A cut of a curve: normalised parameter and the point where the cut is made.
struct Cut {
  double t = 0.0;
  Vec2 point;

  friend bool operator==(const Cut&, const Cut&) = default;
};

// The edges of groups that only meet end to end, unchanged and in input order; and the other groups'
// curves cut at every crossing and every curve end lying on them, duplicates removed.
struct SplitPieces {
  std::vector<ProfileEdge> simple;
  std::vector<ProfileEdge> pieces;

  friend bool operator==(const SplitPieces&, const SplitPieces&) = default;
};

// One connected group of the arranged graph: its counter-clockwise outer boundary and every bounded face,
// counter-clockwise, in tracing order.
struct Arranged {
  ClosedWire outline;
  std::vector<ClosedWire> faces;

  friend bool operator==(const Arranged&, const Arranged&) = default;
};

// The parameter where the point lies on the curve within the tolerance, when it lies farther than the
// tolerance from both ends (along the curve); splines answer a fraction of their knot domain.
std::optional<double> inside(const Curve2& curve, Vec2 point, double tolerance);

// The curve between two cuts: lines run between the cut points, splines end exactly on them; a spline
// whose cuts do not bound a stretch of its domain comes back whole.
Curve2 piece(const Curve2& curve, const Cut& from, const Cut& to);

// Whether the two pieces share their ends (either way round) and a's midpoint lies on b.
bool same_piece(const Curve2& a, const Curve2& b, double tolerance);

// Edges sorted into simple groups and pieces of the others; of two equal pieces the linked one goes, else
// the one with the larger (entity, segment).
SplitPieces split_pieces(std::span<const ProfileEdge> edges, const std::set<std::uint64_t>& linked,
                         double tolerance);

// The planar graph of the pieces, dangling chains and bridges dropped, traced per connected group.
// Free ends are appended to `warnings` as OpenVertex. Fails on ends that join ambiguously, on a traversal
// that reuses a half-edge, on pieces that still cross, and on a group without one outline and a face.
std::expected<std::vector<Arranged>, ProfileError> arrange(std::vector<ProfileEdge> edges,
                                                           std::vector<ProfileError>& warnings, double tolerance);

}  // namespace ombric_sketch::arrange
