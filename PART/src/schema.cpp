// Lookups in the feature schema: a row by key and the family of a row.
#include "ombric_part/schema.hpp"

#include <cstddef>

#include "base/panic.hpp"
#include "schema/entry.hpp"

namespace ombric_part::schema {
namespace {

// The family of each of the 29 member keys, as an index into `families()`.
struct MemberOf {
  std::string_view key;
  std::size_t family;
};

constexpr MemberOf MEMBER_OF[] = {
    {"sweep", 0},           {"axis_sweep", 0},      {"loft", 1},
    {"loft_guided", 1},     {"sketch_hole", 2},     {"hole", 2},
    {"thread", 3},          {"cosmetic_thread", 3}, {"blend.fillet", 4},
    {"variable_fillet", 4}, {"face_fillet", 4},     {"full_round", 4},
    {"blend.chamfer", 5},   {"chamfer", 5},         {"vertex_chamfer", 5},
    {"shell", 6},           {"shell_multi", 6},     {"draft", 7},
    {"parting_draft", 7},   {"pattern.linear", 8},  {"grid_pattern", 8},
    {"datum", 9},           {"plane_through", 9},   {"plane_angled", 9},
    {"plane_mid", 9},       {"plane_tangent", 9},   {"path_plane", 9},
    {"plane_normal", 9},    {"plane_parallel", 9},
};

}  // namespace

const Family* FeatureInfo::family() const {
  for (const MemberOf& m : MEMBER_OF)
    if (m.key == key) return &families()[m.family];
  return nullptr;
}

const FeatureInfo* feature(std::string_view key) {
  for (const FeatureInfo& row : rows())
    if (row.key == key) return &row;
  return nullptr;
}

const FeatureInfo& entry(std::string_view key) {
  const FeatureInfo* row = feature(key);
  if (row == nullptr) base::panic("every feature kind has a schema entry");
  return *row;
}

}  // namespace ombric_part::schema
