// The native panels file actions queue (`Ask`).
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

namespace ask {
// The first alternative of `Ask`, so a default-constructed `Ask` is an `Open` without a start
// folder.
struct Open {
  std::optional<Path> start;
  // Paths compare here with `Path`'s own ==, not with `same_path` as in the `choice` structs.
  friend bool operator==(const Open&, const Open&) = default;
};
// Carries no document id: `save_as` takes the answer for the tab in front when it arrives.
struct SaveAs {
  // Only a suggestion. `panel_path` completes what is typed: "Bracket" becomes "Bracket.part", and
  // "Bracket.v2" becomes "Bracket.v2.part".
  std::string name;
  std::optional<Path> start;
  friend bool operator==(const SaveAs&, const SaveAs&) = default;
};
struct SaveGone {
  std::string name;
  // Not optional, unlike the other save panels: a file that went away had a folder to start in.
  Path start;
  std::string message;
  friend bool operator==(const SaveGone&, const SaveGone&) = default;
};
// Same members as `SaveAs`; only the variant's alternative tells them apart, so equal members
// still make unequal asks.
struct SaveCopy {
  std::string name;
  std::optional<Path> start;
  friend bool operator==(const SaveCopy&, const SaveCopy&) = default;
};
struct Reveal {
  Path path;
  friend bool operator==(const Reveal&, const Reveal&) = default;
};
struct SaveAsm {
  std::string name;
  std::optional<Path> start;
  std::string message{};
  friend bool operator==(const SaveAsm&, const SaveAsm&) = default;
};
struct SaveFolder {
  std::string name;
  std::optional<Path> start;
  std::string message{};
  friend bool operator==(const SaveFolder&, const SaveFolder&) = default;
};
struct Locate {
  DocId doc;
  std::string name;
  std::optional<Path> start;
  friend bool operator==(const Locate&, const Locate&) = default;
};
struct SaveRow {
  // A position, not a document id: it means the same row only while the rows keep their order.
  std::size_t row = 0;
  std::string name;
  std::optional<Path> start;
  friend bool operator==(const SaveRow&, const SaveRow&) = default;
};
struct SaveAsmCopy {
  std::string name;
  std::optional<Path> start;
  friend bool operator==(const SaveAsmCopy&, const SaveAsmCopy&) = default;
};
struct SavePack {
  std::string name;
  std::optional<Path> start;
  std::string text;
  friend bool operator==(const SavePack&, const SavePack&) = default;
};
// Without members, two of these are equal whenever they are compared.
struct Import {
  friend bool operator==(const Import&, const Import&) = default;
};
struct InsertFile {
  friend bool operator==(const InsertFile&, const InsertFile&) = default;
};
struct Export {
  std::string name;
  // Decides the file's extension: `ThreeMf` is 1 in both `Format` and `OutputKind`, so
  // `format_extension` gives "3mf" and a typed "gear" becomes "gear.3mf".
  Format format = Format::Stl;
  std::optional<Path> start;
  friend bool operator==(const Export&, const Export&) = default;
};
struct ExportPart {
  std::string name;
  Format format = Format::Stl;
  std::optional<Path> start;
  // Required here, while `export_to` takes an optional body: an `Export` has none to pass and so
  // stands for the whole design.
  BodyKey body;
  friend bool operator==(const ExportPart&, const ExportPart&) = default;
};
struct SketchIn {
  SketchFile kind = SketchFile::Dxf;
  friend bool operator==(const SketchIn&, const SketchIn&) = default;
};
struct SketchOut {
  std::string name;
  SketchFile kind = SketchFile::Dxf;
  friend bool operator==(const SketchOut&, const SketchOut&) = default;
};
struct Reopen {
  Path path;
  friend bool operator==(const Reopen&, const Reopen&) = default;
};
struct InsertAgain {
  Path path;
  friend bool operator==(const InsertAgain&, const InsertAgain&) = default;
};
struct Remount {
  Path path;
  bool flag = false;
  friend bool operator==(const Remount&, const Remount&) = default;
};
struct WriteBack {
  // The key of the write: `written`, `not_written` and `take_writing` find it by path alone, so
  // one path has one write in flight.
  Path path;
  // Owned by the ask, so copying an ask copies the whole file and comparing two may read all of
  // it.
  std::vector<std::uint8_t> bytes;
  // None differs from 0, which is a possible value; test for presence, not for zero.
  std::optional<std::uint64_t> disk;
  friend bool operator==(const WriteBack&, const WriteBack&) = default;
};
struct GrantFolder {
  Path path;
  // The design files the assembly there places.
  std::vector<std::string> what;
  friend bool operator==(const GrantFolder&, const GrantFolder&) = default;
};
struct WriteFolder {
  std::string name;
  bool flag = false;
  friend bool operator==(const WriteFolder&, const WriteFolder&) = default;
};
struct ReadHeld {
  DocId doc;
  // None and an empty text are different values and make two asks unequal.
  std::optional<std::string> reason;
  std::vector<Path> paths;
  bool flag = false;
  friend bool operator==(const ReadHeld&, const ReadHeld&) = default;
};
struct ForgetPicker {
  friend bool operator==(const ForgetPicker&, const ForgetPicker&) = default;
};
struct Download {
  // Only the name travels in this ask; unlike `WriteBack` it holds no bytes.
  std::string name;
  friend bool operator==(const Download&, const Download&) = default;
};
}  // namespace ask

// A request for a native panel, shown by the platform once per frame. Asks from `Reopen` on belong to
// platforms whose files go through a browser; the desktop leaves them unanswered.
using Ask = std::variant<ask::Open, ask::SaveAs, ask::SaveGone, ask::SaveCopy, ask::Reveal, ask::SaveAsm,
                         ask::SaveFolder, ask::Locate, ask::SaveRow, ask::SaveAsmCopy, ask::SavePack, ask::Import,
                         ask::InsertFile, ask::Export, ask::ExportPart, ask::SketchIn, ask::SketchOut, ask::Reopen,
                         ask::InsertAgain, ask::Remount, ask::WriteBack, ask::GrantFolder, ask::WriteFolder,
                         ask::ReadHeld, ask::ForgetPicker, ask::Download>;

}  // namespace tarnel_fe::state::files
