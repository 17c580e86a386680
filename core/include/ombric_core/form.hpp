// The editable state of one part feature while it is created or reopened: its kind, the numbers as typed,
// the references picked, and the options chosen. A plain value, compared field by field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ombric_core/form/values.hpp"
#include "ombric_core/hole.hpp"
#include "ombric_core/schema_form.hpp"
#include "ombric_core/selection.hpp"
#include "ombric_part/feature/named.hpp"
#include "ombric_part/feature/placement.hpp"
#include "ombric_part/feature/refs.hpp"
#include "ombric_part/feature/values.hpp"
#include "ombric_part/region.hpp"

namespace ombric_core::form {

struct Form {
  bool flip = false;          // reverses the direction or axis made (a rib's side, a thread's hand, ...)
  bool rotate = false;        // a Move/Copy Body turns about the axis instead of moving along a direction
  bool copy = false;          // keeps the source body and adds the moved or mirrored one
  bool pattern_flag = false;  // the per-feature flag pattern features use, carried from reopening to applying
  FormKind kind;
  std::optional<std::uint64_t> editing;  // the feature being edited; none while creating
  std::optional<std::pair<std::uint64_t, std::uint64_t>> id_pair;
  std::string name;  // as typed; empty: a name is made
  std::optional<ombric_part::feature::Placement> plane;
  std::optional<std::uint64_t> sketch;
  std::vector<ombric_part::region::RegionKey> regions;
  std::string distance = "10";
  EndCondition end = EndCondition::Blind;
  std::optional<SecondDirection> second;
  std::optional<Thin> thin;
  ThreadSettings thread;
  ombric_part::feature::Mode mode = ombric_part::feature::Mode::NewBody;
  AxisChoice axis;
  std::string angle = "360";  // degrees
  std::optional<std::string> angle2;
  std::vector<Number> numbers;
  std::vector<ombric_part::feature::EdgeRef> edges;
  std::vector<ombric_part::feature::FaceRef> faces;
  std::vector<std::uint64_t> features;
  WorldAxis world_axis;
  std::optional<PickedAxis> picked_axis;
  std::optional<std::uint64_t> axis_feature;
  SweepOrient orient = SweepOrient::FollowPath;
  std::optional<selection::Pick> at;
  ombric_part::feature::WrapKind wrap = ombric_part::feature::WrapKind::Emboss;
  std::vector<std::uint64_t> skip;
  hole::HoleSettings hole;
  std::vector<std::pair<double, double>> positions;
  // Per position: none before it is in the position sketch, else (point id, x free, y free).
  std::vector<std::optional<std::tuple<std::uint64_t, bool, bool>>> position_keys;
  std::optional<std::uint64_t> position_sketch;
  std::optional<ombric_part::feature::HoleRow> row;
  ombric_part::feature::Keep keep = ombric_part::feature::Keep::Below;
  std::optional<ombric_part::feature::FaceRef> face;
  std::optional<ombric_part::feature::VertexRef> vertex;
  std::vector<std::pair<std::uint64_t, ombric_part::region::RegionKey>> sections;
  std::optional<std::uint64_t> path;
  std::optional<schema_form::SchemaForm> schema;
  std::optional<std::pair<double, bool>> taper;  // radians, outward
  ombric_part::feature::FillLayout layout = ombric_part::feature::FillLayout::Square;
  std::optional<std::string> fitted_spacing;
  std::optional<std::string> twist;
  std::optional<double> teardrop_angle;  // radians; none: the teardrop's default

  // The blank form of a kind: every field at its default, `copy` set for a Mirror Body.
  static Form blank(FormKind kind);

  friend bool operator==(const Form&, const Form&) = default;
};

}  // namespace ombric_core::form
