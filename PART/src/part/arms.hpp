// Arms of the feature evaluation that live in their own sources: the sketch, sheets made from sketches,
// sewing, thickening, imported and derived bodies; extrusions and revolutions.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>

#include "ombric_part/feature.hpp"
#include "ombric_part/params.hpp"
#include "ombric_part/part/eval.hpp"

namespace cadkernel::control {
struct Control;
}

namespace ombric_part::part {

struct Part;

using ArmResult = std::expected<Eval, std::string>;

ArmResult sketch_arm(const Part& part, std::size_t index, const feature::Feature& feature,
                     const feature::FeatureKind::Sketch& kind, std::span<const cadkernel::topo::Solid> bodies,
                     const params::Quantities& parameters);
ArmResult import_arm(const Part& part, const feature::FeatureKind::Import& kind);
// The 3D sketch solved with its links followed: its one path as the outcome's curve.
ArmResult sketch3d_arm(const Part& part, std::span<const cadkernel::topo::Solid> bodies,
                       const feature::FeatureKind::Sketch3D& kind);
ArmResult planar_surface_arm(const Part& part, std::size_t index, const feature::FeatureKind::PlanarSurface& kind);
ArmResult surface_extrude_arm(const Part& part, std::size_t index, const feature::FeatureKind::SurfaceExtrude& kind);
ArmResult surface_revolve_arm(const Part& part, std::size_t index, const feature::FeatureKind::SurfaceRevolve& kind);
ArmResult surface_loft_arm(const Part& part, std::size_t index, const feature::FeatureKind::SurfaceLoft& kind);
ArmResult sew_arm(std::span<const cadkernel::topo::Solid> bodies, const feature::FeatureKind::Sew& kind);
ArmResult thicken_arm(const feature::Feature& feature, std::span<const cadkernel::topo::Solid> bodies,
                      const feature::FeatureKind::ThickenSheet& kind);
ArmResult derived_arm(const feature::FeatureKind::Derived& kind);
// The five extrude forms and the two revolve forms.
ArmResult extrude_family_arm(const Part& part, std::size_t index, const feature::Feature& feature,
                             std::span<const cadkernel::topo::Solid> bodies, const params::Quantities& parameters,
                             const cadkernel::control::Control& control);

// Rounds (the edge blend is Part::blend).
ArmResult full_round_arm(const feature::Feature& feature, std::span<const cadkernel::topo::Solid> bodies,
                         const feature::FeatureKind::FullRound& kind);
ArmResult face_fillet_arm(const feature::Feature& feature, std::span<const cadkernel::topo::Solid> bodies,
                          const feature::FeatureKind::FaceFillet& kind);
ArmResult variable_fillet_arm(const feature::Feature& feature, std::span<const cadkernel::topo::Solid> bodies,
                              const feature::FeatureKind::VariableFillet& kind);

// Chamfers built from tool bodies.
ArmResult chamfer_arm(const feature::Feature& feature, std::span<const cadkernel::topo::Solid> bodies,
                      const feature::FeatureKind::Chamfer& kind);
ArmResult vertex_chamfer_arm(const feature::Feature& feature, std::span<const cadkernel::topo::Solid> bodies,
                             const feature::FeatureKind::VertexChamfer& kind);

// Face edits.
ArmResult draft_arm(const Part& part, std::size_t index, const feature::Feature& feature,
                    std::span<const cadkernel::topo::Solid> bodies, const feature::FeatureKind::Draft& kind);
ArmResult parting_draft_arm(const Part& part, std::size_t index, const feature::Feature& feature,
                            std::span<const cadkernel::topo::Solid> bodies,
                            const feature::FeatureKind::PartingDraft& kind);
ArmResult offset_arm(const feature::Feature& feature, std::span<const cadkernel::topo::Solid> bodies,
                     const feature::FeatureKind::Offset& kind);
ArmResult move_face_arm(const feature::Feature& feature, std::span<const cadkernel::topo::Solid> bodies,
                        const feature::FeatureKind::MoveFace& kind);
ArmResult replace_face_arm(const feature::Feature& feature, std::span<const cadkernel::topo::Solid> bodies,
                           const feature::FeatureKind::ReplaceFace& kind);
ArmResult delete_face_arm(const feature::Feature& feature, std::span<const cadkernel::topo::Solid> bodies,
                          const feature::FeatureKind::DeleteFace& kind);

// Shells.
ArmResult shell_arm(const Part& part, std::size_t index, const feature::Feature& feature,
                    std::span<const cadkernel::topo::Solid> bodies, const feature::FeatureKind::Shell& kind);
ArmResult shell_multi_arm(const Part& part, std::size_t index, const feature::Feature& feature,
                          std::span<const cadkernel::topo::Solid> bodies, const feature::FeatureKind::ShellMulti& kind);

// The feature patterns: linear, circular and mirror, grid, sketch points, table, curve and variable.
ArmResult pattern_arm(const Part& part, std::size_t index, const feature::Feature& feature,
                      std::span<const cadkernel::topo::Solid> bodies, const cadkernel::control::Control& control);

// Lofts through the sections, with the kernel's default options or with guides, centreline and end conditions.
ArmResult loft_arm(const Part& part, std::size_t index, const feature::FeatureKind::Loft& kind);
ArmResult loft_guided_arm(const Part& part, std::size_t index, const feature::FeatureKind::LoftGuided& kind);

// Sweeps: the region along its path, the region kept square to an axis, and the sketch's curves into a sheet.
ArmResult sweep_arm(const Part& part, std::size_t index, const feature::FeatureKind::Sweep& kind);
ArmResult axis_sweep_arm(const Part& part, std::size_t index, std::span<const cadkernel::topo::Solid> bodies,
                         const feature::FeatureKind::AxisSweep& kind);
ArmResult surface_sweep_arm(const Part& part, std::size_t index, const feature::FeatureKind::SurfaceSweep& kind);

// Reference geometry: datum and constructed planes, coordinate systems, axes, points and helices.
ArmResult reference_arm(const Part& part, std::size_t index, const feature::Feature& feature,
                        std::span<const cadkernel::topo::Solid> bodies);

// The cap of a dome on a flat round face, and the dome feature's tool: the cap added, or cut when reversed.
std::expected<cadkernel::topo::Solid, std::string> dome(std::span<const cadkernel::topo::Solid> bodies,
                                                        const feature::FaceRef& face, bool reverse, bool elliptical,
                                                        double height);
ArmResult dome_arm(std::span<const cadkernel::topo::Solid> bodies, const feature::FeatureKind::Dome& kind);

// The whole-body features: combine, delete, move or copy, body patterns, scale and split.
ArmResult body_arm(const Part& part, std::size_t index, const feature::Feature& feature,
                   std::span<const cadkernel::topo::Solid> bodies, const cadkernel::control::Control& control);

}  // namespace ombric_part::part
