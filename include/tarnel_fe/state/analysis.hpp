// The overlays of a part tab (Repair, Print and Inspect): which one the bar shows, its slots' check marks,
// why a slot is dimmed, pressing a slot, Esc, opening Inspect, and the findings cache that keeps the
// analyses' results until the design changes. GUI thread only; the front tab always.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_core/form/values.hpp"
#include "ombric_core/measure.hpp"
#include "ombric_part/feature/named.hpp"
#include "ombric_part/feature/refs.hpp"
#include "ombric_part/print_check.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/state/analysis/tab.hpp"
#include "tarnel_fe/state/doc_id.hpp"

namespace tarnel_fe::state::analysis {

// Face classes of an analysis, as (scene face, class), or the sentence why there are none.
using Classes = std::variant<std::vector<std::pair<std::size_t, std::uint8_t>>, std::string>;

// The pull of the draft analysis: its direction and what it is square to.
struct Pull {
  std::array<double, 3> direction{0, 0, 1};
  std::string label;
  friend bool operator==(const Pull&, const Pull&) = default;
};

// What the draft analysis is keyed by: the pull direction and the least draft in degrees.
struct DraftKey {
  std::array<double, 3> pull{};
  double degrees = 1;
  friend bool operator==(const DraftKey&, const DraftKey&) = default;
};

// The draft readout: the face count of each class 0 to 3 (or why there is none), the pull's label and the
// least draft in degrees.
struct Draft {
  std::variant<std::array<std::pair<std::uint8_t, std::size_t>, 4>, std::string> counts;
  std::string pull;
  double degrees = 1;
  friend bool operator==(const Draft&, const Draft&) = default;
};

// The mass readout: what was weighed, its volume in cm³, its mass in grams when every part has a material,
// the centre of gravity in the design's unit, and the materials used or why the mass is missing.
struct Mass {
  std::string title;
  double volume = 0;
  std::optional<double> mass;
  std::array<double, 3> centre{};
  std::string line;
  friend bool operator==(const Mass&, const Mass&) = default;
};

// Two parts that overlap, by name, and the overlap's volume in mm³.
struct Overlap {
  std::string first;
  std::string second;
  double volume = 0;
  friend bool operator==(const Overlap&, const Overlap&) = default;
};

// The print issues of a design, or the sentence why it was not checked.
using PrintIssues = std::variant<std::vector<ombric_part::print_check::PrintIssue>, std::string>;
// Per part with a solid in the last build: the solid's index among the build's solids and its up direction.
using Ups = std::vector<std::pair<std::size_t, std::array<double, 3>>>;

// The findings of the analyses for one (tab, landed result) pair.
struct Found {
  struct Key {
    bool valid = false;
    document::DocId doc;
    std::uint64_t landed = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };
  Key key;
  std::optional<std::vector<std::pair<std::string, std::vector<std::string>>>> entity_check;
  std::optional<std::vector<std::string>> twins;
  std::optional<std::pair<std::vector<ombric_part::feature::BodyKey>, Mass>> mass;
  std::optional<std::variant<std::vector<Overlap>, std::string>> overlaps;
  std::optional<PrintIssues> print_issues;
  std::optional<Classes> overhangs;
  // The shaded scenes the viewport shows: the draft one under its key, the overhang one.
  std::optional<std::pair<DraftKey, std::shared_ptr<const ombric_core::scene::Scene>>> draft_scene;
  std::shared_ptr<const ombric_core::scene::Scene> overhang_scene;
  std::optional<std::pair<DraftKey, Classes>> draft;
};

// The window's one findings cache, lent out to one borrower at a time.
class FoundCell {
 public:
  class Borrow {
   public:
    explicit Borrow(FoundCell& cell);
    ~Borrow();
    Borrow(Borrow&& other) noexcept : cell_(other.cell_) { other.cell_ = nullptr; }
    Borrow& operator=(Borrow&&) = delete;
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;
    Found& operator*() const { return cell_->value_; }
    Found* operator->() const { return &cell_->value_; }

   private:
    FoundCell* cell_;
  };
  // A second borrow while one is out raises the internal-error exception.
  Borrow borrow() { return Borrow(*this); }
  bool lent() const { return lent_; }

 private:
  Found value_;
  bool lent_ = false;
};

// ---- queries ----
const Inspect* inspecting(const AppState& state);
bool inspect_on(const AppState& state, std::string_view name);
// "Repair", else "Print", else "Inspect"; none while a sketch is open or a command is armed.
std::optional<std::string> overlay_mode(const AppState& state);
bool overlay_on(const AppState& state, std::string_view name);
std::optional<std::string> overlay_why(const AppState& state, std::string_view name);
std::optional<std::string> overlay_blocked(const AppState& state);
bool picking_down_face(const AppState& state);
bool print_on(const AppState& state);
// The selected bodies that are parts of the front design, in selection order (one selected twice counts
// twice); empty without a design.
std::vector<ombric_part::feature::BodyKey> picked_parts(const AppState& state);
// "A", "A and B", "A, B and C"; the first `count` names.
std::string listed(std::span<const std::string> names, std::size_t count);

// ---- operations ----
void open_inspect(AppState& state, std::optional<std::string> name);
void overlay_slot(AppState& state, std::string_view name);
// Done on the open overlay; false when none took it.
bool overlay_done(AppState& state);
// Esc on the overlays; false when none took it.
bool overlay_cancel(AppState& state);
// Stores the section on the front tab and says so; `picked` when it came from a pick.
void cut_at(AppState& state, Section section, bool picked);
// Cuts by a standard plane through the middle of what the tab shows.
void cut_by(AppState& state, ombric_core::form::StandardPlane plane);

// ---- sections ----
// The Section key: the sketch's plane while sketching, else Inspect's Section; with a section, off.
void section_key(AppState& state);
// Cuts by the plane of the pick (needs a part design).
void cut_by_pick(AppState& state, const ombric_core::selection::item::Item& item);
void arm_section_pick(AppState& state);
// Opens Inspect over the section to change it.
void edit_section(AppState& state);
void section_off(AppState& state);
void section_offset(AppState& state, double offset);
// While the section pick is armed: the pick gives a plane (it becomes the section), or it is an edge or a
// vertex (refused).
bool section_takes(const AppState& state, const ombric_core::selection::item::Item& item);
bool section_refuses(const AppState& state, const ombric_core::selection::item::Item& item);
// Both in one: true when the pick went to the section (cut by or refused) and not to the selection.
bool section_pick(AppState& state, const ombric_core::selection::item::Item& item);
// The standard plane the section is; none when there is no section or it is not a standard one.
std::optional<ombric_core::form::StandardPlane> cut_standard(const AppState& state);
// The plane the viewport cuts by: unit normal s and d, removing every p with s·p + d > 0; zeros for a
// normal that has no direction.
std::optional<std::array<double, 4>> section_planes(const AppState& state);
// The plane of a pick: a face's, a datum plane's or a standard plane's (origin, normal).
std::optional<std::pair<std::array<double, 3>, std::array<double, 3>>> plane_at(
    const engine::design::DesignDoc& design, const ombric_core::selection::item::Item& item);
// `plane_at`, else through the axis of a picked cylindrical face, facing the viewer.
std::optional<std::pair<std::array<double, 3>, std::array<double, 3>>> cut_through(
    const AppState& state, const ombric_core::selection::item::Item& item);

// The scene the viewport draws for the front design: plain, or shaded by the draft analysis or the overhang
// classes; none before the design's scene is built. A shaded scene is made once and handed out after.
std::shared_ptr<const ombric_core::scene::Scene> shown_scene(AppState& state);

// ---- findings ----
// The cache for the front design, emptied when its key changed.
FoundCell::Borrow found(AppState& state);
// Per part of the last build: its name and what is wrong with its body.
std::vector<std::pair<std::string, std::vector<std::string>>> entity_check(AppState& state);

// ---- mass, measurement, twins and fit ----
// The mass and centre of the picked parts, else of every part; none without a design or parts.
std::optional<Mass> mass(AppState& state);
// The material's name and density in g/cm³, in the design unit's decimals (more for a small density).
std::string material_words(const ombric_part::parts::Material& material, ombric_part::feature::LengthUnit unit);
// The measurement of the last one or two model picks while Inspect shows "Measure"; none otherwise.
std::optional<std::expected<ombric_core::measure::Readout, std::string>> measured(const AppState& state);
// A sentence per part that is a copy of another.
std::vector<std::string> twins(AppState& state);
// The parts that overlap, or the part library's refusal.
std::variant<std::vector<Overlap>, std::string> overlaps(AppState& state);

// ---- print check ----
Ups ups(const ombric_part::part::Part& design);
// The part's check, once per up direction (parts that print the same way up share a run); with several
// directions each run keeps the faces of its own parts.
PrintIssues print_check(const ombric_part::part::Part& design, const Ups& ups);
// An overhang without its faces that lie on the bed, worded anew; none when no face is left. Other issues
// pass unchanged.
std::optional<ombric_part::print_check::PrintIssue> off_its_bed(const ombric_part::part::Part& design, const Ups& ups,
                                                                ombric_part::print_check::PrintIssue issue);
// The message with the feature's display name, without backquotes, with "⌀" for "Ø".
ombric_part::print_check::PrintIssue in_words(const ombric_part::part::Part& design,
                                              ombric_part::print_check::PrintIssue issue);
std::vector<ombric_part::print_check::PrintIssue> print_issues_of(
    const ombric_part::part::Part& design, const Ups& ups, std::vector<ombric_part::print_check::PrintIssue> issues);
// The front design's issues (kept until the design lands again).
PrintIssues print_issues(AppState& state);
// The overhang classes of every part against its up direction (kept); the overhanging scene faces.
Classes classes(AppState& state);
std::variant<std::vector<std::size_t>, std::string> overhangs(AppState& state);
// Lays the face's part on that face as one undo step; a face that is not flat is refused and asked again.
void lay_on(AppState& state, const ombric_part::feature::FaceRef& face);
// While the down-face pick is armed, a face pick becomes the selection and its part is laid on it.
bool down_face_takes(AppState& state, const ombric_core::selection::item::Item& item);
// "Down face", "Overhangs" and "Next issue" of the overlay bar while Print is on.
void print_slot(AppState& state, std::string_view name);

// ---- draft analysis ----
// The pull: square to the first selected plane or flat face that can be named, else up.
Pull pull(const AppState& state);
// The key and the classes of the front design's draft analysis (kept until the design lands again).
std::pair<DraftKey, Classes> draft_classes(AppState& state);
// The readout while Inspect shows "Draft analysis"; none otherwise.
std::optional<Draft> draft(AppState& state);
// The least draft of Inspect, 0 or more and under 90 degrees; anything else is refused.
void set_draft_deg(AppState& state, double degrees);

// The overlays' handler of actions: opening Inspect, the section and the least draft; false for any other.
bool handle(AppState& state, const action::Action& action);
// Hands the shell the overlay mode, the Section key and the plane a pick cuts through.
void install(Seams& seams);

}  // namespace tarnel_fe::state::analysis
