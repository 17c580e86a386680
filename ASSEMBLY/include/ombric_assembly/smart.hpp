// Smart mates: the mates a design dropped onto a placed part asks for, from what the pointer's ray hits
// and the design's own hints, connectors or shaft, proposed as a worded preview of inserting it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cadkernel/math.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/model.hpp"
#include "ombric_assembly/preview.hpp"
#include "ombric_assembly/query.hpp"
#include "ombric_assembly/resolve/types.hpp"

namespace ombric_assembly::smart {

// One mate a dropped design asks for: its connector and the kind.
struct MateRef {
  std::string connector;
  model::MateKind kind = model::MateKind::Coincident;

  friend bool operator==(const MateRef&, const MateRef&) = default;
};

// A plane face bordering a round face, as a mate end, with its world frame (z the outward normal).
using Cap = std::pair<model::ConnRef, cadkernel::math::Frame>;

// The preview of inserting `source` as `name` where the ray meets a placed part, with the mates proposed
// there; `flipped` asks for the other entry side or every hinted mate flipped. None when nothing fits.
std::optional<preview::Preview> suggest_drop_flipped(const assembly::Assembly& assembly, resolve::Library& library,
                                                     const model::Source& source, std::string_view name,
                                                     cadkernel::math::Vec3 origin, cadkernel::math::Vec3 direction,
                                                     bool flipped);
// The plane faces bordering the cylinder the end names whose normals run along its axis, in face order.
std::vector<Cap> caps(const resolve::Library& library, const resolve::Resolved& resolved, const model::ConnRef& end);
// The outer cap through which a shaft enters the round face: the one facing the middle of the placed
// parts, else the one turned most against `direction`; with `flipped` the other outer cap.
std::optional<Cap> shaft_entry(const resolve::Library& library, const resolve::Resolved& resolved,
                               std::span<const query::Placed> placed, const model::ConnRef& round,
                               cadkernel::math::Vec3 direction, bool flipped);
// The mates the design's "mate_ref_" properties name, else those its "axis", "seat" and "face"
// connectors imply.
std::vector<MateRef> mate_refs(const ombric_part::part::Part& part);
// A plain Fastened mate from a to b.
model::Mate mate(const model::ConnRef& a, const model::ConnRef& b);
// The Fastened mate seating the design's shaft (its thinnest outer cylinder with a shoulder) at the entry
// cap of the round target; `resolved` is the copy holding the new instance. None when any step fails.
std::optional<model::Mate> shaft_mate(const resolve::Library& library, const resolve::Resolved& resolved,
                                      const ombric_part::part::Part& design, const model::ConnRef& round,
                                      const Cap& entry, std::uint64_t instance);

}  // namespace ombric_assembly::smart
