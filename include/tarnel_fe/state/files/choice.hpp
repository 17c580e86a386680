// The modal sheet (`Sheet`, `SheetRow`) and the answers of its buttons (`Choice`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tarnel_fe/state/files/names.hpp"

namespace tarnel_fe::state::files {

namespace choice {
struct Cancel {
  friend bool operator==(const Cancel&, const Cancel&) = default;
};
struct Save {
  DocId doc;
  friend bool operator==(const Save&, const Save&) = default;
};
struct DontSave {
  DocId doc;
  friend bool operator==(const DontSave&, const DontSave&) = default;
};
struct SaveAll {
  friend bool operator==(const SaveAll&, const SaveAll&) = default;
};
struct DontSaveAll {
  friend bool operator==(const DontSaveAll&, const DontSaveAll&) = default;
};
struct SaveInPlace {
  DocId doc;
  friend bool operator==(const SaveInPlace&, const SaveInPlace&) = default;
};
struct SaveAsFor {
  DocId doc;
  friend bool operator==(const SaveAsFor&, const SaveAsFor&) = default;
};
struct Revert {
  DocId doc;
  friend bool operator==(const Revert&, const Revert&) = default;
};
struct RemoveKept {
  Path path;
  friend bool operator==(const RemoveKept& a, const RemoveKept& b) {
    return engine::files::same_path(a.path, b.path);
  }
};
struct ToggleRow {
  std::size_t row = 0;
  friend bool operator==(const ToggleRow&, const ToggleRow&) = default;
};
struct ChangeRow {
  std::size_t row = 0;
  friend bool operator==(const ChangeRow&, const ChangeRow&) = default;
};
struct SaveAsmAll {
  DocId doc;
  friend bool operator==(const SaveAsmAll&, const SaveAsmAll&) = default;
};
struct SaveAsmRows {
  DocId doc;
  friend bool operator==(const SaveAsmRows&, const SaveAsmRows&) = default;
};
struct AskPack {
  DocId doc;
  friend bool operator==(const AskPack&, const AskPack&) = default;
};
struct Note {
  std::string text;
  friend bool operator==(const Note&, const Note&) = default;
};
struct GrantFolder {
  Path path;
  friend bool operator==(const GrantFolder& a, const GrantFolder& b) {
    return engine::files::same_path(a.path, b.path);
  }
};
struct RelinkOther {
  std::string name;
  Path path;
  DocId assembly;
  friend bool operator==(const RelinkOther& a, const RelinkOther& b) {
    return a.name == b.name && engine::files::same_path(a.path, b.path) && a.assembly == b.assembly;
  }
};
struct KeepAndClose {
  DocId doc;
  friend bool operator==(const KeepAndClose&, const KeepAndClose&) = default;
};
struct ExportAnyway {
  Format format = Format::Stl;
  std::optional<BodyKey> body;
  friend bool operator==(const ExportAnyway&, const ExportAnyway&) = default;
};
struct MakeOutput {
  std::uint64_t output = 0;
  std::string kind;
  friend bool operator==(const MakeOutput&, const MakeOutput&) = default;
};
struct SaveNamed {
  DocId doc;
  friend bool operator==(const SaveNamed&, const SaveNamed&) = default;
};
struct FinishAndSave {
  DocId doc;
  friend bool operator==(const FinishAndSave&, const FinishAndSave&) = default;
};
struct NameHeld {
  Path path;
  DocId assembly;
  bool close = false;
  friend bool operator==(const NameHeld& a, const NameHeld& b) {
    return engine::files::same_path(a.path, b.path) && a.assembly == b.assembly && a.close == b.close;
  }
};
}  // namespace choice

// The answer of a sheet button or row; compared by variant and payload.
using Choice = std::variant<choice::Cancel, choice::Save, choice::DontSave, choice::SaveAll, choice::DontSaveAll,
                            choice::SaveInPlace, choice::SaveAsFor, choice::Revert, choice::RemoveKept,
                            choice::ToggleRow, choice::ChangeRow, choice::SaveAsmAll, choice::SaveAsmRows,
                            choice::AskPack, choice::Note, choice::GrantFolder, choice::RelinkOther,
                            choice::KeepAndClose, choice::ExportAnyway, choice::MakeOutput, choice::SaveNamed,
                            choice::FinishAndSave, choice::NameHeld>;

// ---- the modal sheet ----

// One document in a sheet.
struct SheetRow {
  // Its file name, first.
  std::string title{};
  // "New", "Example copy", "Edited", "Saved".
  std::string state{};
  std::string place{};
  // When the row's destination can change: the design's path as the assembly names it, and where the
  // row's design will be written.
  std::optional<std::pair<std::string, Path>> change{};
  // Why the row cannot be unchecked.
  std::optional<std::string> locked{};
  DocId doc{};
  bool checked = false;
  friend bool operator==(const SheetRow&, const SheetRow&) = default;
};

// A modal question; at most one is shown.
struct Sheet {
  std::string title{};
  std::string text{};
  std::vector<SheetRow> rows{};
  // In display order; ⏎ answers the last.
  std::vector<std::pair<std::string, Choice>> buttons{};
  // A button set apart, such as "Don't Save" (⌘⌫).
  std::optional<std::pair<std::string, Choice>> extra{};
  // The design's name field and its text, when the sheet shows one.
  std::optional<std::string> name_field{};
  friend bool operator==(const Sheet&, const Sheet&) = default;
};

}  // namespace tarnel_fe::state::files
