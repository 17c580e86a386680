// One open assembly on the interface side: the worker that opens it, the document once landed with its
// scene, facts and placed files, the staged edit of a live command, and the counters behind the edited mark.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "cadkernel/math.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/measure.hpp"
#include "ombric_assembly/samples.hpp"
#include "ombric_core/assembly_doc.hpp"
#include "ombric_core/camera.hpp"
#include "ombric_core/picture.hpp"
#include "ombric_core/worker.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/asm.hpp"
#include "tarnel_fe/engine/asm/agent.hpp"
#include "tarnel_fe/engine/asm/mate.hpp"
#include "tarnel_fe/engine/asm/placing.hpp"
#include "tarnel_fe/engine/files.hpp"

namespace tarnel_fe::engine::asm_ {

// Builds a sample: its assembly and designs (the rest of the sample is not used), or why it failed.
using SampleBuilder = std::expected<ombric_assembly::samples::Sample, std::string> (*)();

// The one job an engine sends its worker: what to open.
struct Work {
  // A built sample whose designs are deemed to live in the folder.
  struct Sample {
    std::string folder;
    SampleBuilder build = nullptr;
  };
  // An assembly file, with the designs the window already has in memory by path.
  struct Open {
    std::string path;
    std::vector<std::pair<std::string, ombric_part::part::Part>> held;
  };
  struct Recovered {
    ombric_core::assembly_doc::Recovery recovery;
  };
  // The unzipped members of a pack and the folder its designs are held in.
  struct Pack {
    std::vector<ombric_core::assembly_doc::PackEntry> entries;
    std::string folder;
  };
  std::variant<Sample, Open, Recovered, Pack> kind;
};

using Moved = std::vector<std::pair<std::uint64_t, double>>;
using SceneRef = std::shared_ptr<const ombric_core::assembly_doc::AssemblyScene>;

// What a job delivers.
struct Landed {
  std::unique_ptr<ombric_core::assembly_doc::AssemblyDocument> doc;
  SceneRef scene;
  AsmFacts facts;
  std::vector<ombric_core::assembly_doc::Reference> refs;
  Moved moved;
  // The hash of the assembly's text before it was settled.
  std::uint64_t key = 0;
};

// The worker's answer to job `job`: the landed document or why it could not be opened.
struct Done {
  std::uint64_t job = 0;
  std::variant<Landed, std::string> outcome;
};

// A live edit shown in the document: `before` is the committed assembly, whole; the document's assembly is
// `before` with one unlabelled step per staged placement, the provisional one last.
struct Staging {
  ombric_assembly::assembly::Assembly before;
  // The instances the provisional placement added, while one is applied.
  std::optional<std::vector<std::uint64_t>> hover;
  std::uint64_t hover_mates = 0;
  std::uint64_t kept = 0;
  std::uint64_t mates = 0;
};

// Where a staged placement goes.
struct Seat {
  // At the origin, unturned, the first new instance fixed.
  struct Origin {};
  // The design's origin at the point, unturned.
  struct At {
    cadkernel::math::Vec3 point;
  };
  // Seated by smart mating on what the pointer ray hits.
  struct Snapped {
    cadkernel::math::Vec3 origin;
    cadkernel::math::Vec3 direction;
    bool flipped = false;
  };
  std::variant<Origin, At, Snapped> kind;
};

struct DesignKeyHash {
  std::size_t operator()(const files::DesignKey& key) const noexcept { return std::hash<std::uint64_t>{}(key.value); }
};

using AsmWorker = ombric_core::worker::Worker<Work, Done>;

// A drag of one placed part in progress: the live copy it solves on, the axis or plane it moves in, and the
// scene's matrices after its last step.
struct Dragging {
  ombric_core::assembly_doc::LiveDrag live;
  std::string label;
  // Its mates leave it exactly this one free axis.
  std::optional<ombric_core::assembly_doc::DragAxis> axis;
  cadkernel::math::Vec3 grab;
  // The normal of the plane the grab point moves in without an axis.
  cadkernel::math::Vec3 facing;
  // The hash of the assembly's text when the drag started.
  std::uint64_t start_key = 0;
  std::shared_ptr<const std::vector<ombric_core::camera::Mat4>> carried;
};

// What a drop did: nothing, moved (with the label, and whether a step was recorded), or refused.
namespace dropped {
struct Nothing {
  friend bool operator==(const Nothing&, const Nothing&) = default;
};
struct Moved {
  std::string label;
  // The document's history counter moved: an undo step was recorded.
  bool stepped = false;
  friend bool operator==(const Moved&, const Moved&) = default;
};
struct Refused {
  std::string why;
  friend bool operator==(const Refused&, const Refused&) = default;
};
}  // namespace dropped
using Dropped = std::variant<dropped::Nothing, dropped::Moved, dropped::Refused>;

// Where smart mating would seat a design that follows the pointer.
struct Snap {
  std::string kind;    // "Coincident"
  std::string target;  // the name of the part it seats on
  std::uint64_t mates = 0;

  friend bool operator==(const Snap&, const Snap&) = default;
};

// "Use 'bracket.part'": the undo label of a relink to the path.
std::string relink_label(std::string_view path);
// The placement with one of X, Y, Z (mm) or Rx, Ry, Rz (degrees, Z-Y-X) set to the value; an index past 5
// rebuilds it from its own values.
cadkernel::math::Frame with_place(const cadkernel::math::Frame& placement, std::uint8_t index, double value);

// The 64-bit FNV-1a hash of the assembly's "ASSEMBLY 4" text without its "NEXT" line: the id counter stays
// where it was when an undo takes placed parts back, and an assembly back as it was saved is not edited.
std::uint64_t text_key(const ombric_assembly::assembly::Assembly& assembly);
// The same of a text.
std::uint64_t text_key_of(std::string_view text);
// The title of an assembly file: its stem, ".env" kept whole, "" for "..".
std::string title_of(std::string_view path);
// Copies of the ghosts drawn faded after the scene's items, their faces and edges numbered on from the last.
void append_ghosts(ombric_core::assembly_doc::AssemblyScene& scene,
                   const std::vector<ombric_core::assembly_doc::Item>& ghosts);
// The worker's job body: opens what the job names and lands it.
std::optional<Done> run(std::uint64_t job, Work work, std::atomic<bool>& stop);

class AsmDoc {
 public:
  std::unique_ptr<ombric_core::assembly_doc::AssemblyDocument> doc;
  AsmWorker worker;
  std::optional<std::uint64_t> saved_on_land;
  std::string title;
  SceneRef scene;
  std::vector<ombric_core::assembly_doc::Reference> refs;
  std::vector<ombric_core::assembly_doc::Reference> missing;
  std::optional<Staging> staged;
  // Ghosts of a staged mate's preview with their time stamp.
  std::optional<std::pair<std::vector<ombric_core::assembly_doc::Item>, double>> preview;
  std::unordered_map<files::DesignKey, std::uint64_t, DesignKeyHash> fed;
  // Normalised design file path -> its registry key.
  std::map<std::string, files::DesignKey> keys;
  std::vector<std::pair<std::string, std::string>> placed;
  AsmFacts facts;
  Moved moved;
  std::optional<std::string> failed;
  std::optional<std::string> notice;
  std::string_view state = "Opening";
  std::uint64_t job = 0;
  std::uint64_t redraws = 0;
  std::uint64_t edits = 0;
  std::uint64_t saved_key = 0;
  std::optional<std::pair<std::uint64_t, bool>> edited_memo;
  bool edited_on_land = false;
  std::optional<Dragging> dragging;

  // An engine opening the assembly file, its title the file's stem.
  static AsmDoc open(const std::string& path, std::vector<std::pair<std::string, ombric_part::part::Part>> held);
  // A fresh engine with its own worker running the job.
  static AsmDoc start(std::string title, Work work);
  // The empty engine around the worker.
  static AsmDoc idle(std::string title, AsmWorker worker);
  // A new empty assembly in the folder, landed at once; no job is sent.
  static AsmDoc new_(std::string folder, std::string title);

  // Whether the assembly differs from its file; hashes only when `edits` moved on or the memo was cleared.
  bool edited();
  // The committed assembly: the staging's `before` while something is staged. Needs the document.
  const ombric_assembly::assembly::Assembly& committed() const;

  // Takes the worker's answer; true when a landed document was adopted.
  bool poll();
  void adopt(Landed landed);
  std::optional<files::DesignKey> key_of(std::string_view path) const;
  // Whether this version of the design still has to be fed in.
  bool feeds(files::DesignKey key, std::uint64_t stamp) const;
  void feed(files::DesignKey key, std::uint64_t stamp, const ombric_part::part::Part& part,
            const ombric_core::picture::Pictures& pictures);
  // New scene, placed list and facts after any change.
  void redraw();

  // Applies the placement at once as unlabelled steps; the ids it added.
  std::expected<std::vector<std::uint64_t>, std::string> stage(const Placing& placing, const Seat& seat, bool hover);
  // Undoes the provisional placement; a staging with nothing kept is cancelled.
  void take_back();
  // The staged steps as one labelled step.
  std::expected<void, std::string> commit_staged(std::string_view label);
  void cancel_staged();
  // The label of the step undone (redone); none while the last step is a staged one.
  std::optional<std::string> undo(bool redo);
  // The current assembly as the start of its history.
  void steps_start_here();
  // The document assembly's history counter: a commit that changed nothing leaves it, while `edits` rises.
  std::optional<std::uint64_t> revision() const;

  // ---- held designs, relinking and saving ----
  // The key moves to the new path; nothing when the old path has none.
  void move_key(std::string_view old_path, std::string_view new_path);
  // Each placed path with its key.
  std::vector<std::pair<std::string, std::optional<files::DesignKey>>> placed_keys() const;
  // A new in-memory version of the design placed under the key.
  void hold_key(files::DesignKey key, const ombric_part::part::Part& part,
                const ombric_core::picture::Pictures& pictures);
  // A placed design's file read again as `text`.
  std::expected<ombric_core::assembly_doc::ReadAgain, std::string> read_again(std::string_view path,
                                                                             std::string_view text);
  // The missing design is no longer asked for.
  void skip(std::string_view path);
  // The found file takes the missing one's place.
  std::expected<void, std::string> relink(std::string_view missing_path, std::string_view found_path);
  // The placements of the design path point at another design.
  std::expected<void, std::string> relink_other(std::string_view path, std::string_view other);
  // The placements of a file point at its new place.
  std::expected<void, std::string> relink_own(std::string_view old_path, std::string_view new_path);
  // The design held in memory for the path, kept under the copy path and relinked to it.
  std::expected<void, std::string> keep_own_copy(std::string_view held_path, std::string_view copy_path);
  // The designs of the committed assembly that have no file yet.
  std::vector<ombric_core::assembly_doc::NewDesign> new_designs(std::string_view path) const;
  // The assembly file's text of a save of the committed assembly to the path; none while opening.
  std::optional<std::expected<std::string, std::string>> text_for(std::string_view path, bool remember) const;
  // The assembly's own name, else the title.
  std::string save_name() const;
  // A written save of the committed assembly.
  void saved(ombric_core::assembly_doc::SavePlan plan);
  // A written save that began at edit count `since`; edits made meanwhile stay marked.
  void saved_since(ombric_core::assembly_doc::SavePlan plan, std::uint64_t since);

  // ---- dragging placed parts ----
  std::expected<void, std::string> drag_start(std::uint64_t id, cadkernel::math::Vec3 grab,
                                              cadkernel::math::Vec3 facing, std::string label);
  // One step toward where the pointer ray points; nothing when it gives no target.
  void drag_to(cadkernel::math::Vec3 origin, cadkernel::math::Vec3 direction);
  Dropped drag_drop();

  // ---- snapping, the largest design, duplicating ----
  // The seat smart mating offers where the ray points; the design is held either way.
  std::optional<Snap> snap(const Placing& placing, cadkernel::math::Vec3 origin, cadkernel::math::Vec3 direction,
                           bool flipped);
  // The name and largest box side (mm) of the biggest built design placed.
  std::optional<std::pair<std::string, double>> largest() const;
  // Copies of the instances beside them with the mates among them, as one step.
  std::expected<ombric_assembly::assembly::Duplicated, std::string> duplicate(std::span<const std::uint64_t> ids,
                                                                              std::string_view label);

  // ---- mates from picks ----
  // The draft for editing the mates: the first one's ad-hoc ends as picks, the values they share.
  std::optional<mate::MateDraft> mate_draft(std::span<const std::uint64_t> ids) const;
  // The mate the draft means, previewed and, when it holds, staged in the document in place of any earlier one.
  mate::MateView stage_mate(const mate::MateDraft& draft, double now);
  // The staged mate committed as one step, the typed text first set as the listed mates' value.
  std::expected<void, std::string> commit_mate_following(std::string_view label, std::span<const std::uint64_t> ids,
                                                         std::optional<std::string_view> text);
  // The title of the likeliest mate kind of two picks on two parts, as last solved.
  std::optional<std::string> suggest(std::span<const mate::Pick> picks) const;

  // ---- pick readouts and measuring ----
  // What the face, edge or point picked on the occurrence is ("Edge · straight · 12.5 mm").
  std::optional<std::string> pick_readout(std::span<const std::uint64_t> path,
                                          const ombric_part::interface::Connector& reference) const;
  // The picks as measuring picks; none when one is not a face, edge or point found on a placed part.
  std::optional<std::vector<ombric_assembly::measure::AsmPick>> asm_picks(std::span<const mate::Pick> picks) const;
  // The inspector's rows for exactly two picks; empty for anything it can't measure.
  std::vector<std::pair<std::string, std::string>> measure(std::span<const mate::Pick> picks) const;
  // A measurement's lines and the points it marks.
  struct Measured {
    std::vector<std::string> lines;
    std::vector<cadkernel::math::Vec3> points;
    friend bool operator==(const Measured&, const Measured&) = default;
  };
  // The last two picks measured; none with nothing to measure, else the lines or why they can't be measured.
  std::optional<std::expected<Measured, std::string>> measured(std::span<const mate::Pick> picks) const;

  // ---- the agent's calls and readouts ----
  // The lines of one agent call run on a scratch copy, all or none; one undo step labelled `label` with the
  // agent's name as its second text. The answer of each line, or the refusal.
  std::expected<std::vector<std::string>, std::string> agent_call(
      std::string_view label, std::string_view agent, std::span<const std::pair<std::string, Placing>> designs,
      std::span<const agent::Invocation> lines, const agent::Resolver& resolver);
  // The faces, then the edges, of each body of the part at the occurrence path, with their readouts.
  std::vector<agent::FindRow> agent_picks(std::span<const std::uint64_t> path) const;
  // The clashes between placed parts; none while still opening.
  std::optional<std::vector<agent::ClashRow>> agent_interference() const;

  // "<title> is still opening · try again in a moment".
  std::string still_opening() const;
};

}  // namespace tarnel_fe::engine::asm_
