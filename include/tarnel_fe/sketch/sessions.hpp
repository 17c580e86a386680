// The window's registry of sketch sessions: at most one open 2D sketch session per document with its own
// step history, the one open 3D sketch, the receipt of the last finished sketch and a few memos. Every
// sketch-mode piece reaches the open sketch through `session` or `session_mut`, and a new session becomes
// the open one only through `host`. GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_core/sketch3_mode.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/sketch/offers.hpp"
#include "tarnel_fe/sketch/steps.hpp"
#include "tarnel_fe/sketch/verb.hpp"
#include "tarnel_fe/state/doc_id.hpp"
#include "tarnel_fe/state/document.hpp"

namespace tarnel_fe::sketch {

using state::document::DocId;

// Why a sketch cannot lie where it was asked to.
inline constexpr std::string_view NO_PLANE = "Pick a plane or a flat face to sketch on";

// The sketch just finished in a document: its feature and the window's undo length right after.
struct Finished {
  DocId doc;
  std::uint64_t feature = 0;
  std::size_t undo_length = 0;

  friend bool operator==(const Finished&, const Finished&) = default;
};

// The item of a document whose rename is pending.
struct Renaming {
  DocId doc;
  std::uint64_t id = 0;

  friend bool operator==(const Renaming&, const Renaming&) = default;
};

// The last finish that updated a sketch other features use: the sketch's name, the finish message, where.
struct Receipt {
  std::string title;
  std::string text;
  DocId doc;
  std::size_t undo_length = 0;

  friend bool operator==(const Receipt&, const Receipt&) = default;
};

// What the verbs offered for the picks depend on: the focused relation, the picks in order, the document,
// the editor's change count, whether a value is being typed, and the armed tool.
struct VerbsKey {
  std::optional<std::uint64_t> focus;
  std::vector<ombric_sketch::editor::Selection> picks;
  DocId doc;
  std::uint64_t revision = 0;
  bool entry = false;
  ombric_sketch::editor::Tool tool = ombric_sketch::editor::Tool::Select;

  friend bool operator==(const VerbsKey&, const VerbsKey&) = default;
};

// Single-slot caches of derived lists, each used by one caller at a time: the verbs offered for the picks
// with the key they were computed for, and the open sketch's fix offers. Readers of a constant state refill
// them (GUI thread only).
struct Memo {
  mutable std::optional<std::pair<VerbsKey, std::vector<SketchVerb>>> verbs;
  mutable std::optional<FixCache> fixes;
};

struct Sessions {
  std::optional<Finished> finished;
  std::optional<Renaming> renaming;
  std::optional<std::pair<DocId, ombric_core::sketch3_mode::Sketch3Session>> three;
  std::optional<Receipt> receipt;
  std::map<DocId, ombric_core::sketch_mode::SketchSession> sessions;
  std::map<DocId, Steps> steps;
  // Documents whose sketch card lists the sketch's relations.
  std::set<DocId> relations_shown;
  // The parameter a re-opened dimension's value follows, by document, while its entry is open.
  std::map<DocId, std::string> followed;
  Memo memo;

  // Whether the document's open 3D sketch is the window's one.
  bool three_of(DocId doc) const { return three && three->first == doc; }
};

// The open 2D session of the document in front while it is in Sketch mode; none otherwise. A front index
// outside a non-empty tab list raises base::InternalError.
const ombric_core::sketch_mode::SketchSession* session(const state::AppState& app);
ombric_core::sketch_mode::SketchSession* session_mut(state::AppState& app);

// Makes the session the open one of the document in front, with snaps to the model and the shown sketches,
// a fresh history and the plane's framing; "Sketches need a design" without a design in front, or the
// framing's refusal, and then nothing is stored. Sessions and histories of closed tabs are dropped here.
std::expected<SketchFrame, std::string> host(state::AppState& app, ombric_core::sketch_mode::SketchSession session);

// The base of the document's sketch history while it is in Sketch mode with an open session whose history
// holds a step; none otherwise (nothing drawn yet).
std::optional<std::uint64_t> drawn(const state::AppState& app, DocId doc);

// The framing of the session's plane: a standard plane's own, else named by the face, datum or corner it
// lies on; "Pick a plane or a flat face to sketch on" for a plane that is none of those.
std::expected<SketchFrame, std::string> frame(const state::AppState& app, const ombric_part::part::Part& part,
                                              const ombric_core::sketch_mode::SketchSession& session);
// The same for a placement and the plane it resolved to.
std::expected<SketchFrame, std::string> frame_of(const state::AppState& app, const ombric_part::part::Part& part,
                                                 const ombric_part::feature::Placement& placement,
                                                 const ombric_sketch::plane::SketchPlane& plane);

// The sketch features shown in the model, in feature order: the part's visibility entry decides, else a
// sketch is shown while no feature uses it.
std::vector<std::uint64_t> shown_sketches(const ombric_part::part::Part& part);

// For a new aligned, horizontal or vertical distance between two points of the sketch: the word of its
// measuring direction and of the next toggle's ("aligned", "horizontal", "vertical"), skipping directions
// that measure nothing; none when no other direction measures anything.
std::optional<std::pair<std::string_view, std::string_view>> axes(
    const ombric_sketch::editor::Editor& editor, const ombric_sketch::editor::host::DimensionEntry& entry);

}  // namespace tarnel_fe::sketch
