// Forward declarations of the types the front end's headers name only by pointer or reference: its own and
// the other libraries'. Each is declared with the key (class or struct) of its definition.
#pragma once

struct ImGuiContext;

namespace cadkernel::geom::nurbs::curve {
struct NurbsCurve;
}  // namespace cadkernel::geom::nurbs::curve
namespace cadkernel::io::zip {
struct Entry;
}  // namespace cadkernel::io::zip
namespace cadkernel::topo {
struct Solid;
}  // namespace cadkernel::topo
namespace cadkernel::vfs {
struct IoError;
}  // namespace cadkernel::vfs

namespace ombric_assembly::assembly {
struct Assembly;
}  // namespace ombric_assembly::assembly
namespace ombric_assembly::model {
struct Group;
}  // namespace ombric_assembly::model
namespace ombric_assembly::resolve {
struct Library;
struct Resolved;
}  // namespace ombric_assembly::resolve
namespace ombric_assembly::samples {
struct Sample;
}  // namespace ombric_assembly::samples
namespace ombric_assembly::sentences {
struct MateConflict;
}  // namespace ombric_assembly::sentences

namespace ombric_bridge::link {
struct Event;
}  // namespace ombric_bridge::link

namespace ombric_core::assembly_doc {
struct AssemblyDocument;
struct AssemblyScene;
struct Item;
struct SavePlan;
}  // namespace ombric_core::assembly_doc
namespace ombric_core::camera {
struct Camera;
}  // namespace ombric_core::camera
namespace ombric_core::clock {
class Clock;
}  // namespace ombric_core::clock
namespace ombric_core::form {
struct Form;
}  // namespace ombric_core::form
namespace ombric_core::picture {
struct Decoded;
}  // namespace ombric_core::picture
namespace ombric_core::scene {
struct Scene;
}  // namespace ombric_core::scene
namespace ombric_core::selection::item {
struct Item;
}  // namespace ombric_core::selection::item
namespace ombric_core::sketch3_mode {
struct Sketch3Session;
}  // namespace ombric_core::sketch3_mode
namespace ombric_core::sketch_mode {
struct PendingText;
struct SketchSession;
}  // namespace ombric_core::sketch_mode
namespace ombric_core::slots {
// The picks routed into a command's slots.
struct Fill;
}  // namespace ombric_core::slots

namespace ombric_part::feature {
struct Feature;
struct FeatureKind;
}  // namespace ombric_part::feature
namespace ombric_part::form {
struct Ref;
}  // namespace ombric_part::form
namespace ombric_part::part {
class FeatureList;
struct Part;
struct State;
}  // namespace ombric_part::part
namespace ombric_part::parts {
struct Material;
struct PartInfo;
}  // namespace ombric_part::parts

namespace ombric_render::gpu {
class Device;
}  // namespace ombric_render::gpu

namespace ombric_sketch::editor {
class Editor;
}  // namespace ombric_sketch::editor
namespace ombric_sketch::editor::host {
struct Command;
}  // namespace ombric_sketch::editor::host
namespace ombric_sketch::model {
struct Constraint;
struct Sketch;
}  // namespace ombric_sketch::model
namespace ombric_sketch::sketch3d::model {
struct Sketch3;
}  // namespace ombric_sketch::sketch3d::model
namespace ombric_sketch::solver {
struct Definition;
}  // namespace ombric_sketch::solver

namespace tarnel_fe::app {
struct Cx;
}  // namespace tarnel_fe::app
namespace tarnel_fe::bridge {
struct Bridge;
}  // namespace tarnel_fe::bridge
namespace tarnel_fe::engine::agent_sketch {
struct Open;
}  // namespace tarnel_fe::engine::agent_sketch
namespace tarnel_fe::engine::asm_ {
class AsmDoc;
struct AsmFacts;
struct MateFact;
struct PartFact;
struct Placing;
}  // namespace tarnel_fe::engine::asm_
namespace tarnel_fe::engine::asm_::agent {
struct Context;
}  // namespace tarnel_fe::engine::asm_::agent
namespace tarnel_fe::engine::command {
struct Command;
}  // namespace tarnel_fe::engine::command
namespace tarnel_fe::engine::design {
struct DesignDoc;
struct Health;
}  // namespace tarnel_fe::engine::design
namespace tarnel_fe::engine::facts {
struct FeatureRow;
}  // namespace tarnel_fe::engine::facts
namespace tarnel_fe::engine::files {
struct Entry;
struct RecoveredSet;
}  // namespace tarnel_fe::engine::files
namespace tarnel_fe::engine::hole {
struct Chosen;
}  // namespace tarnel_fe::engine::hole
namespace tarnel_fe::engine::shot {
struct View;
}  // namespace tarnel_fe::engine::shot
namespace tarnel_fe::keys {
struct Gui;
struct Input;
}  // namespace tarnel_fe::keys
namespace tarnel_fe::model {
struct Feature;
struct Model;
}  // namespace tarnel_fe::model
namespace tarnel_fe::model::geom {
struct Mesh3;
}  // namespace tarnel_fe::model::geom
namespace tarnel_fe::props {
struct Act;
struct Mem;
struct Panel;
}  // namespace tarnel_fe::props
namespace tarnel_fe::state {
class AppState;
struct EditRow;
struct Seams;
}  // namespace tarnel_fe::state
namespace tarnel_fe::state::action {
class Action;
}  // namespace tarnel_fe::state::action
namespace tarnel_fe::state::agent {
struct Bridge;
}  // namespace tarnel_fe::state::agent
namespace tarnel_fe::state::asm_import {
struct Importing;
}  // namespace tarnel_fe::state::asm_import
namespace tarnel_fe::state::asm_insert {
struct Insert;
}  // namespace tarnel_fe::state::asm_insert
namespace tarnel_fe::state::asm_mate {
struct Mating;
}  // namespace tarnel_fe::state::asm_mate
namespace tarnel_fe::state::command {
struct AsideRecord;
struct Engine;
}  // namespace tarnel_fe::state::command
namespace tarnel_fe::state::document {
struct Armed;
struct Document;
struct SketchPlane;
struct Target;
}  // namespace tarnel_fe::state::document
namespace tarnel_fe::state::repair {
struct Key;
// A reference repair in progress.
struct Repairing;
}  // namespace tarnel_fe::state::repair
namespace tarnel_fe::terminal {
struct Live;
}  // namespace tarnel_fe::terminal
namespace tarnel_fe::theme {
struct Palette;
}  // namespace tarnel_fe::theme
namespace tarnel_fe::viewport {
struct CanvasInput;
struct CanvasMemory;
struct Region;
struct ViewState;
}  // namespace tarnel_fe::viewport
namespace tarnel_fe::viewport::gpu {
class Panel;
struct View;
}  // namespace tarnel_fe::viewport::gpu
namespace tarnel_fe::viewport::renderer {
class Painter;
struct Palette;
}  // namespace tarnel_fe::viewport::renderer
