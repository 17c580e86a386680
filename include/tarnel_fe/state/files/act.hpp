// The file actions that menus, panels, notices and sheets produce (`FileAction`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tarnel_fe/state/files/ask.hpp"
#include "tarnel_fe/state/files/choice.hpp"
#include "tarnel_fe/state/files/names.hpp"

namespace tarnel_fe::state::files {

namespace act {
// Stamps out an action that carries no data. The defaulted equality makes two values of the same
// empty type compare equal, and it is needed because `FileAction`, a `std::variant`, can be
// compared with == only when each alternative can. The expansion ends without a semicolon, so the
// place of use supplies it.
#define TNFE_FILE_ACTION_EMPTY(Name)                              \
  struct Name {                                                   \
    friend bool operator==(const Name&, const Name&) = default;   \
  }
// The first alternative of `FileAction`, so its index is 0 and a default-constructed `FileAction`
// holds `Open`, not an empty state.
TNFE_FILE_ACTION_EMPTY(Open);
// The path is an owned value, so the action stays valid while it waits to be handled.
struct OpenFile {
  Path path;
  friend bool operator==(const OpenFile&, const OpenFile&) = default;
};
TNFE_FILE_ACTION_EMPTY(SaveAs);
struct SaveAsTo {
  Path path;
  friend bool operator==(const SaveAsTo&, const SaveAsTo&) = default;
};
TNFE_FILE_ACTION_EMPTY(Rename);
// Carries only the text, not the document; what a commit of the tab-title field does is kept
// apart, in `Files::title_mode`.
struct CommitName {
  std::string text;
  friend bool operator==(const CommitName&, const CommitName&) = default;
};
TNFE_FILE_ACTION_EMPTY(CancelName);
struct Reveal {
  Path path;
  friend bool operator==(const Reveal&, const Reveal&) = default;
};
TNFE_FILE_ACTION_EMPTY(Import);
struct ImportFile {
  Path path;
  friend bool operator==(const ImportFile&, const ImportFile&) = default;
};
struct Export {
  Format format = Format::Stl;
  friend bool operator==(const Export&, const Export&) = default;
};
struct ExportTo {
  // Repeats the format of `Export`, since a `FileAction` holds one alternative at a time and
  // nothing carries over from an earlier action.
  Path path;
  Format format = Format::Stl;
  friend bool operator==(const ExportTo&, const ExportTo&) = default;
};
struct ExportPart {
  Format format = Format::Stl;
  BodyKey body;
  friend bool operator==(const ExportPart&, const ExportPart&) = default;
};
// The body comes before the format here, the reverse of `ExportPart`; positional initialisers have
// to follow each type's own order.
struct ExportPartTo {
  Path path;
  BodyKey body;
  Format format = Format::Stl;
  friend bool operator==(const ExportPartTo&, const ExportPartTo&) = default;
};
TNFE_FILE_ACTION_EMPTY(SaveCopy);
struct SaveCopyTo {
  Path path;
  // The copy must be a new file: a file at the path, even one made meanwhile, is never written over.
  bool fresh = false;
  // `fresh` takes part in equality: two copies to the same path are different actions when just
  // one of them must be a new file.
  friend bool operator==(const SaveCopyTo&, const SaveCopyTo&) = default;
};
TNFE_FILE_ACTION_EMPTY(Revert);
struct SheetChoice {
  Choice choice;
  friend bool operator==(const SheetChoice&, const SheetChoice&) = default;
};
TNFE_FILE_ACTION_EMPTY(PanelClosed);
TNFE_FILE_ACTION_EMPTY(ClearRecent);
struct SketchIn {
  SketchFile kind = SketchFile::Dxf;
  friend bool operator==(const SketchIn&, const SketchIn&) = default;
};
struct SketchInFrom {
  Path path;
  SketchFile kind = SketchFile::Dxf;
  friend bool operator==(const SketchInFrom&, const SketchInFrom&) = default;
};
// Has the same field as `SketchIn`, so only the type tells the direction; an unset kind means
// `Dxf` in both.
struct SketchOut {
  SketchFile kind = SketchFile::Dxf;
  friend bool operator==(const SketchOut&, const SketchOut&) = default;
};
struct SketchOutTo {
  Path path;
  SketchFile kind = SketchFile::Dxf;
  friend bool operator==(const SketchOutTo&, const SketchOutTo&) = default;
};
struct Locate {
  std::string name;
  // A default `DocId` is the number 0, not a "no document" mark, so whoever builds the action has
  // to fill it in.
  DocId doc;
  friend bool operator==(const Locate&, const Locate&) = default;
};
// Carries the name and document of `Locate` again, with the path beside them, so it can be handled
// without the earlier action.
struct Relink {
  std::string name;
  Path path;
  DocId doc;
  friend bool operator==(const Relink&, const Relink&) = default;
};
struct SkipMissing {
  std::string name;
  DocId doc;
  friend bool operator==(const SkipMissing&, const SkipMissing&) = default;
};
TNFE_FILE_ACTION_EMPTY(SavePack);
struct SavePackTo {
  Path path;
  friend bool operator==(const SavePackTo&, const SavePackTo&) = default;
};
struct SaveInFolder {
  Path folder;
  friend bool operator==(const SaveInFolder&, const SaveInFolder&) = default;
};
struct RowGoesTo {
  Path path;
  std::size_t row = 0;
  friend bool operator==(const RowGoesTo&, const RowGoesTo&) = default;
};
struct NotWritten {
  Path path;
  // None and an empty string are different values here and compare unequal; `FolderNotWritten` has
  // a plain string and cannot make that distinction.
  std::optional<std::string> reason;
  friend bool operator==(const NotWritten&, const NotWritten&) = default;
};
struct Written {
  Path path;
  friend bool operator==(const Written&, const Written&) = default;
};
// Same shape as `Written` and `GoneBehind`. Variant equality compares the index first, so
// `Written` (32) and `ChangedBehind` (33) for one path are never equal.
struct ChangedBehind {
  Path path;
  friend bool operator==(const ChangedBehind&, const ChangedBehind&) = default;
};
struct GoneBehind {
  Path path;
  friend bool operator==(const GoneBehind&, const GoneBehind&) = default;
};
struct OpenPicked {
  Path path;
  friend bool operator==(const OpenPicked&, const OpenPicked&) = default;
};
TNFE_FILE_ACTION_EMPTY(NewFromExample);
struct OpenKept {
  Path path;
  friend bool operator==(const OpenKept&, const OpenKept&) = default;
};
TNFE_FILE_ACTION_EMPTY(OpenAllKept);
struct AskRemoveKept {
  Path path;
  friend bool operator==(const AskRemoveKept&, const AskRemoveKept&) = default;
};
struct AskFolder {
  Path path;
  std::string name;
  friend bool operator==(const AskFolder&, const AskFolder&) = default;
};
struct Arrived {
  // The file bytes live inside the action: copying it copies every file's contents, and equality
  // compares paths and bytes pair by pair, in order. Move it where the files may be large.
  std::vector<std::pair<Path, std::vector<std::uint8_t>>> files;
  friend bool operator==(const Arrived&, const Arrived&) = default;
};
struct Remounted {
  Path path;
  friend bool operator==(const Remounted&, const Remounted&) = default;
};
struct FolderLocked {
  Path path;
  friend bool operator==(const FolderLocked&, const FolderLocked&) = default;
};
// A different action from `Remounted`, though the names and the field nearly match: their indices
// are 44 and 42.
struct Remount {
  Path path;
  friend bool operator==(const Remount&, const Remount&) = default;
};
struct FolderWritten {
  Path path;
  friend bool operator==(const FolderWritten&, const FolderWritten&) = default;
};
struct FolderNotWritten {
  Path path;
  std::string reason;
  friend bool operator==(const FolderNotWritten&, const FolderNotWritten&) = default;
};
struct HeldRead {
  DocId doc;
  // Order counts in equality: the same designs listed in another order make a different action.
  std::vector<Path> designs;
  friend bool operator==(const HeldRead&, const HeldRead&) = default;
};
// Why a browser picker failed: another picker is open, not right after a click or key, it didn't show, it
// didn't open.
enum class PickerFail : std::uint8_t { OtherOpen = 0, NoGesture = 1, NotShown = 2, NotOpened = 3 };
struct PickerFailed {
  // The whole request by value, because the frame loop empties `Files::asks` and the request could
  // not be looked up there later.
  Ask ask;
  DocId doc;
  PickerFail reason = PickerFail::OtherOpen;
  friend bool operator==(const PickerFailed&, const PickerFailed&) = default;
};
struct PickerWaiting {
  Ask ask;
  DocId doc;
  friend bool operator==(const PickerWaiting&, const PickerWaiting&) = default;
};
struct SavePicked {
  Path path;
  Ask ask;
  DocId doc;
  bool flag = false;
  friend bool operator==(const SavePicked&, const SavePicked&) = default;
};
// The last alternative, index 51. Since the index is the action's number, a type inserted earlier
// in the variant renumbers those after it; one added at the end leaves them as they are.
TNFE_FILE_ACTION_EMPTY(StopWaiting);
#undef TNFE_FILE_ACTION_EMPTY
}  // namespace act

// One file action; its index is the action's number.
using FileAction =
    std::variant<act::Open, act::OpenFile, act::SaveAs, act::SaveAsTo, act::Rename, act::CommitName, act::CancelName,
                 act::Reveal, act::Import, act::ImportFile, act::Export, act::ExportTo, act::ExportPart,
                 act::ExportPartTo, act::SaveCopy, act::SaveCopyTo, act::Revert, act::SheetChoice, act::PanelClosed,
                 act::ClearRecent, act::SketchIn, act::SketchInFrom, act::SketchOut, act::SketchOutTo, act::Locate,
                 act::Relink, act::SkipMissing, act::SavePack, act::SavePackTo, act::SaveInFolder, act::RowGoesTo,
                 act::NotWritten, act::Written, act::ChangedBehind, act::GoneBehind, act::OpenPicked,
                 act::NewFromExample, act::OpenKept, act::OpenAllKept, act::AskRemoveKept, act::AskFolder,
                 act::Arrived, act::Remounted, act::FolderLocked, act::Remount, act::FolderWritten,
                 act::FolderNotWritten, act::HeldRead, act::PickerFailed, act::PickerWaiting, act::SavePicked,
                 act::StopWaiting>;

// The actions the shell itself builds, by their plain names.
using act::Import;
using act::Open;
using act::Reveal;
using act::SaveAs;
using act::SaveCopy;
using act::SheetChoice;

}  // namespace tarnel_fe::state::files
