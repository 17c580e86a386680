// What the navigator asks the window to do (`NavAction`), the navigator's own state (`NavState`, one `DocNav`
// per document) and the dispatcher that carries the actions out at the end of the frame, with the
// navigator's share of Esc and ⏎, opening examples and new designs, renames and the keeping of part
// visibility in documents that are not on the kernel.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_core/selection/item.hpp"
#include "ombric_part/feature/refs.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/state/doc_id.hpp"

namespace tarnel_fe::state::files {
enum class OutputKind : std::uint8_t;
}  // namespace tarnel_fe::state::files

namespace tarnel_fe::navigator::design {

// An undoable edit the tree makes to the front tab's part design.
struct DesignEdit {
  // Suppresses the feature, or unsuppresses it when it is suppressed.
  struct ToggleSuppress {
    std::uint64_t id = 0;
    friend bool operator==(const ToggleSuppress&, const ToggleSuppress&) = default;
  };
  // The same within the active configuration.
  struct ToggleConfigSuppress {
    std::uint64_t id = 0;
    friend bool operator==(const ToggleConfigSuppress&, const ToggleConfigSuppress&) = default;
  };
  // Deletes the feature, asking first when other features use it.
  struct Delete {
    std::uint64_t id = 0;
    friend bool operator==(const Delete&, const Delete&) = default;
  };
  struct SetBodyVisible {
    bool visible = true;
    ombric_part::feature::BodyKey key;
    friend bool operator==(const SetBodyVisible&, const SetBodyVisible&) = default;
  };
  // Shows or hides the feature's own geometry.
  struct SetFeatureVisible {
    bool visible = true;
    std::uint64_t id = 0;
    friend bool operator==(const SetFeatureVisible&, const SetFeatureVisible&) = default;
  };
  // Shows the body and hides every other.
  struct ShowOnlyBody {
    ombric_part::feature::BodyKey key;
    friend bool operator==(const ShowOnlyBody&, const ShowOnlyBody&) = default;
  };
  using Value =
      std::variant<ToggleSuppress, ToggleConfigSuppress, Delete, SetBodyVisible, SetFeatureVisible, ShowOnlyBody>;
  Value value;

  DesignEdit() = default;
  template <class V>
  requires(!std::same_as<std::remove_cvref_t<V>, DesignEdit> && std::is_constructible_v<Value, V&&>)
  DesignEdit(V&& v)  // NOLINT: a design edit is one of its variants
      : value(std::forward<V>(v)) {}
  friend bool operator==(const DesignEdit&, const DesignEdit&) = default;
};

}  // namespace tarnel_fe::navigator::design

namespace tarnel_fe::navigator::folders {

// A folder edit of the front tab's part design.
struct FolderVerb {
  // A new folder over the run of picked rows.
  struct New {
    friend bool operator==(const New&, const New&) = default;
  };
  // Suppresses (on) or unsuppresses every feature of the named folder.
  struct Suppress {
    std::string name;
    bool on = true;
    friend bool operator==(const Suppress&, const Suppress&) = default;
  };
  // Removes the folder; its features stay where they are.
  struct Remove {
    std::string name;
    friend bool operator==(const Remove&, const Remove&) = default;
  };
  using Value = std::variant<New, Suppress, Remove>;
  Value value;

  FolderVerb() = default;
  template <class V>
  requires(!std::same_as<std::remove_cvref_t<V>, FolderVerb> && std::is_constructible_v<Value, V&&>)
  FolderVerb(V&& v)  // NOLINT: a folder verb is one of its variants
      : value(std::forward<V>(v)) {}
  friend bool operator==(const FolderVerb&, const FolderVerb&) = default;
};

}  // namespace tarnel_fe::navigator::folders

namespace tarnel_fe::navigator::actions {

using ombric_core::selection::item::Item;
using state::document::DocId;

// The fixed group headings of the tree, in this order.
enum class TreeGroup : std::uint8_t { Params = 0, Origin = 1, Parts = 2, Mates = 3, Sheet = 4 };

// What a rename or a context menu is about.
struct Target {
  // A row that stands for a selectable thing.
  struct Pick {
    Item item;
    friend bool operator==(const Pick&, const Pick&) = default;
  };
  struct Plane {
    std::uint64_t id = 0;
    friend bool operator==(const Plane&, const Plane&) = default;
  };
  struct Group {
    TreeGroup group = TreeGroup::Params;
    friend bool operator==(const Group&, const Group&) = default;
  };
  struct Root {
    friend bool operator==(const Root&, const Root&) = default;
  };
  struct Folder {
    std::string name;
    friend bool operator==(const Folder&, const Folder&) = default;
  };
  struct AsmGroup {
    std::uint64_t id = 0;
    friend bool operator==(const AsmGroup&, const AsmGroup&) = default;
  };
  using Value = std::variant<Pick, Plane, Group, Root, Folder, AsmGroup>;
  Value value;
  friend bool operator==(const Target&, const Target&) = default;
};

struct Rename {
  std::string text;
  Target target;
  // The text field takes the keyboard on its next frame.
  bool focus = false;
  friend bool operator==(const Rename&, const Rename&) = default;
};

struct ContextMenu {
  Target target;
  std::array<float, 2> at{};
  friend bool operator==(const ContextMenu&, const ContextMenu&) = default;
};

// The start page's open drop-down.
enum class StartPop : std::uint8_t { Mouse = 0, Keys = 1 };

// The navigator's state of one document, keyed by section, folder name or id, never by row position.
struct DocNav {
  std::optional<std::size_t> rollback_drag;
  std::vector<TreeGroup> folded_groups;
  // Used trimmed.
  std::string filter;
  // Parts of the model record that `sync_parts` hid because the feature making them is not built.
  std::vector<std::size_t> hidden_unbuilt;
  std::vector<std::string> folded_folders;
  std::vector<std::uint64_t> expanded;
  bool failing_only = false;

  // Removes the first equal name, else appends it.
  void toggle_folder(const std::string& name);
  friend bool operator==(const DocNav&, const DocNav&) = default;
};

struct NavState {
  std::optional<Item> cursor;
  std::vector<std::pair<DocId, DocNav>> docs;
  std::optional<Rename> rename;
  // The features to delete and the features that use them.
  std::optional<std::pair<std::vector<std::uint64_t>, std::vector<std::uint64_t>>> pending_delete;
  std::optional<ContextMenu> menu;
  unsigned start_highlight = 0;
  std::optional<StartPop> start_pop;
  std::array<bool, 3> learned{};
  bool drawer_open = false;
  bool tree_focused = false;
  bool focus_filter = false;

  // A copy of the document's state, or an empty one.
  DocNav doc(DocId id) const;
  // The document's state, appended empty when absent.
  DocNav& doc_mut(DocId id);
};

struct NavAction {
  // No member initialiser: the variant below default-constructs its first kind while the action is
  // incomplete (it is value-initialised, so the group is Params).
  struct ToggleGroup {
    TreeGroup group;
    friend bool operator==(const ToggleGroup&, const ToggleGroup&) = default;
  };
  struct FocusRow {
    Item item;
    friend bool operator==(const FocusRow&, const FocusRow&) = default;
  };
  struct Unfocus {
    friend bool operator==(const Unfocus&, const Unfocus&) = default;
  };
  struct FilterTree {
    friend bool operator==(const FilterTree&, const FilterTree&) = default;
  };
  struct ToggleFailingOnly {
    friend bool operator==(const ToggleFailingOnly&, const ToggleFailingOnly&) = default;
  };
  struct StartRename {
    Target target;
    friend bool operator==(const StartRename&, const StartRename&) = default;
  };
  struct CommitRename {
    friend bool operator==(const CommitRename&, const CommitRename&) = default;
  };
  struct CancelRename {
    friend bool operator==(const CancelRename&, const CancelRename&) = default;
  };
  struct OpenMenu {
    Target target;
    std::array<float, 2> at{};
    friend bool operator==(const OpenMenu&, const OpenMenu&) = default;
  };
  struct CloseMenu {
    friend bool operator==(const CloseMenu&, const CloseMenu&) = default;
  };
  struct ConfirmDelete {
    friend bool operator==(const ConfirmDelete&, const ConfirmDelete&) = default;
  };
  struct CancelDelete {
    friend bool operator==(const CancelDelete&, const CancelDelete&) = default;
  };
  struct RollTo {
    std::size_t position = 0;
    friend bool operator==(const RollTo&, const RollTo&) = default;
  };
  struct DragRollback {
    std::optional<std::size_t> position;
    friend bool operator==(const DragRollback&, const DragRollback&) = default;
  };
  struct ToggleSuppressRow {
    std::size_t row = 0;
    friend bool operator==(const ToggleSuppressRow&, const ToggleSuppressRow&) = default;
  };
  struct DeleteFeature {
    std::uint64_t id = 0;
    friend bool operator==(const DeleteFeature&, const DeleteFeature&) = default;
  };
  struct SetPartVisible {
    std::size_t part = 0;
    bool visible = true;
    friend bool operator==(const SetPartVisible&, const SetPartVisible&) = default;
  };
  struct ShowOnlyPart {
    std::size_t part = 0;
    friend bool operator==(const ShowOnlyPart&, const ShowOnlyPart&) = default;
  };
  struct ShowAll {
    friend bool operator==(const ShowAll&, const ShowAll&) = default;
  };
  struct Design {
    design::DesignEdit edit;
    friend bool operator==(const Design&, const Design&) = default;
  };
  struct Folder {
    folders::FolderVerb verb;
    friend bool operator==(const Folder&, const Folder&) = default;
  };
  struct ToggleFolder {
    std::string name;
    friend bool operator==(const ToggleFolder&, const ToggleFolder&) = default;
  };
  struct ToggleExpanded {
    std::uint64_t id = 0;
    friend bool operator==(const ToggleExpanded&, const ToggleExpanded&) = default;
  };
  struct MoveFeature {
    std::optional<std::string> folder;
    std::size_t position = 0;
    std::uint64_t id = 0;
    friend bool operator==(const MoveFeature&, const MoveFeature&) = default;
  };
  struct ToggleKeyParam {
    std::size_t param = 0;
    friend bool operator==(const ToggleKeyParam&, const ToggleKeyParam&) = default;
  };
  struct SyncParts {
    friend bool operator==(const SyncParts&, const SyncParts&) = default;
  };
  struct SetDrawerOpen {
    bool open = false;
    friend bool operator==(const SetDrawerOpen&, const SetDrawerOpen&) = default;
  };
  struct OpenExample {
    friend bool operator==(const OpenExample&, const OpenExample&) = default;
  };
  struct HighlightExample {
    unsigned index = 0;
    friend bool operator==(const HighlightExample&, const HighlightExample&) = default;
  };
  struct SetStartPop {
    std::optional<StartPop> pop;
    friend bool operator==(const SetStartPop&, const SetStartPop&) = default;
  };
  struct MarkLearned {
    std::uint8_t lesson = 0;
    friend bool operator==(const MarkLearned&, const MarkLearned&) = default;
  };
  struct OpenNamed {
    std::string name;
    friend bool operator==(const OpenNamed&, const OpenNamed&) = default;
  };
  // Makes an untouched document the front tab or opens a fresh untitled design.
  struct NewDesign {
    friend bool operator==(const NewDesign&, const NewDesign&) = default;
  };
  struct MakeOutput {
    DocId doc;
    state::files::OutputKind kind{};
    friend bool operator==(const MakeOutput&, const MakeOutput&) = default;
  };
  // Deletes that mate of the front assembly alone, whatever else is selected; the rest of the selection stays.
  struct DeleteMate {
    std::uint64_t mate = 0;
    friend bool operator==(const DeleteMate&, const DeleteMate&) = default;
  };

  // In declaration order.
  using Value = std::variant<ToggleGroup, FocusRow, Unfocus, FilterTree, ToggleFailingOnly, StartRename, CommitRename,
                             CancelRename, OpenMenu, CloseMenu, ConfirmDelete, CancelDelete, RollTo, DragRollback,
                             ToggleSuppressRow, DeleteFeature, SetPartVisible, ShowOnlyPart, ShowAll, Design, Folder,
                             ToggleFolder, ToggleExpanded, MoveFeature, ToggleKeyParam, SyncParts, SetDrawerOpen,
                             OpenExample, HighlightExample, SetStartPop, MarkLearned, OpenNamed, NewDesign, MakeOutput,
                             DeleteMate>;
  Value value;

  NavAction() = default;
  template <class V>
  requires(!std::same_as<std::remove_cvref_t<V>, NavAction> && std::is_constructible_v<Value, V&&>)
  NavAction(V&& v)  // NOLINT: a navigator action is one of its variants
      : value(std::forward<V>(v)) {}
  // Copies, moves, the destructor and `==` are compiled once, in actions.cpp, not in every file that copies one.
  NavAction(const NavAction& other);
  NavAction(NavAction&& other) noexcept;
  NavAction& operator=(const NavAction& other);
  NavAction& operator=(NavAction&& other) noexcept;
  ~NavAction();

  template <class V>
  bool is() const {
    return std::holds_alternative<V>(value);
  }
  friend bool operator==(const NavAction& a, const NavAction& b);
};

// Carries the action out on the front tab; false when there is no tab.
bool apply(state::AppState& app, const NavAction& action);

// The navigator's share of Esc and ⏎; true when it took the key.
bool esc(state::AppState& app);
bool enter(state::AppState& app);

// The target's name as the rename field starts with; none when it has none to edit.
std::optional<std::string> name_of(const state::AppState& app, const Target& target);
// Renames the target; nothing when the text is empty or the name already.
void rename(state::AppState& app, const Target& target, const std::string& text);

// Opens an example or starter by name, or brings its tab to the front.
void open(state::AppState& app, const std::string& name);
// A new empty part design in a new tab, titled "Untitled" or the next free "Untitled N".
void fresh_untitled(state::AppState& app);

// Hides the parts of the document's model record that no built feature makes, and shows again the ones it hid
// that are built now (a part hidden by hand stays hidden); `sync_parts(app)` does the front tab.
void sync_parts(state::AppState& app, DocId doc);
void sync_parts(state::AppState& app);
bool parts_out_of_sync(const state::AppState& app);
// A feature row below the rollback and not suppressed makes the part (every part when no row makes parts).
bool built(const model::Model& model, std::size_t part);

}  // namespace tarnel_fe::navigator::actions

namespace tarnel_fe::navigator {
// Fills the seams the navigator serves: its actions, Esc and ⏎, the waiting delete and part syncing.
void install(state::Seams& seams);
}  // namespace tarnel_fe::navigator
