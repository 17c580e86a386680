// Exports of part designs and sketches, and the outputs list: the exported files of each open design with
// whether they still match it, re-made in place with one click.
#include <fmt/core.h>

#include "../../engine/files/paths.hpp"
#include "base/white_space.hpp"
#include "cadkernel/vfs.hpp"
#include "ombric_core/export.hpp"
#include "ombric_core/messages.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/navigator/look.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/files/opening.hpp"
#include "tarnel_fe/state/files/saving.hpp"

namespace tarnel_fe::state::files {

namespace {

namespace files_ = engine::files;
namespace vfs = cadkernel::vfs;

// Shared by every export that goes through export_bytes, so a file re-made from the outputs list
// gets the same fineness as its first export.
constexpr std::uint8_t kMeshFineness = 1;
constexpr std::string_view kRebuilding = "Rebuilding \u00b7 it can be made once it lands";

void export_notice(AppState& state, std::string text) { state.run(action::Action{action::Toast{std::move(text)}}); }

// An edit not yet settled, a stop under way or an incomplete build each make an export wait,
// because the results could lag behind the part.
bool rebuilding(const engine::design::DesignDoc& engine) {
  return !design::settled(engine) || engine.stopping.has_value() || !design::fully_built(engine);
}

// export_bytes casts one Format to the other by number. This stops the build if Obj gets a
// different number in the two enums, as when a format is inserted before it in only one of them.
static_assert(static_cast<std::uint8_t>(Format::Obj) == static_cast<std::uint8_t>(ombric_core::export_::Format::Obj));

std::expected<std::vector<std::uint8_t>, std::string> export_bytes(const ombric_part::part::Part& part, Format format,
                                                                   std::optional<BodyKey> body,
                                                                   std::string_view name) {
  // No body means no key list, which asks for the whole design. With a body, the span points into
  // the by-value parameter and so is valid only until this function returns.
  const std::optional<std::span<const BodyKey>> keys =
      body ? std::optional<std::span<const BodyKey>>(std::span<const BodyKey>(&*body, 1)) : std::nullopt;
  return ombric_core::export_::export_named(part, static_cast<ombric_core::export_::Format>(format), kMeshFineness,
                                            keys, name);
}

void hand_download(AppState& state, const std::string& file, const std::string& bytes, bool done_notice) {
  const auto& save_file = state.files.platform.save_file;
  // A platform without a save_file hook is treated as having no queue, which gives the user the
  // same notice as a browser that took no download.
  const platform::Queued answer = save_file ? save_file(file, bytes) : platform::Queued::NoQueue;
  if (answer == platform::Queued::Taken) {
    if (done_notice) {
      state.toast_done("Downloaded " + file, "", std::nullopt);
    } else {
      state.toast_with("Downloaded " + file, std::nullopt);
    }
  } else if (answer == platform::Queued::NoQueue) {
    export_notice(state, file + " \u00b7 the browser took no download");
  }
}

}  // namespace

// The table is indexed by the enum's number, so its order has to follow OutputKind: number 2 gives
// "step". A number past the end gives an empty view. The strings also serve as keys, since outputs
// compares them with the kind stored in each export record.
std::string_view format_extension(OutputKind kind) {
  static constexpr std::string_view kExtensions[] = {"stl", "3mf", "step", "obj", "pdf"};
  const auto at = std::to_underlying(kind);
  return at < std::size(kExtensions) ? kExtensions[at] : std::string_view();
}

// The checks go from cheap to final: a design must exist, the picked body must still be there, the
// build must be finished, and broken features must be accepted. Only then is a path asked for or
// the file made and downloaded.
void export_design(AppState& state, Format format, std::optional<BodyKey> body, bool confirmed) {
  const auto* front = state.front_doc();
  if (front == nullptr) return;
  const DocId doc = front->id;
  std::string name = front->name;
  const auto* engine = design::design_of(state, doc);
  if (engine == nullptr) {
    export_notice(state, name + " is a demo, not on the kernel yet: it can't be exported");
    return;
  }
  const auto& part = engine->part();
  // The body needs an index that also lies within the last result's body list. Testing the index
  // against that list catches a body the part still knows but the latest build no longer holds.
  if (body) {
    const auto at = part.body_index(*body);
    const auto* last = part.results.empty() ? nullptr : &part.results.back();
    const bool found = at && last != nullptr && last->bodies && *at < last->bodies->size();
    if (!found) {
      export_notice(state, name + " \u00b7 that part is gone since it was picked");
      return;
    }
    // A single body adds its name to the suggestion: body "Lid" of "Box" becomes "Box - Lid".
    name += " - " + part.part_name(*body);
  }
  if (rebuilding(*engine)) {
    export_notice(state, name + "." + std::string(format_extension(format)) + " \u00b7 " + std::string(kRebuilding));
    return;
  }
  // The sheet's button carries the format and body, so that the same export can be started again
  // with confirmed set, which passes this test.
  if (auto sheet = broken_sheet(state, doc, choice::ExportAnyway{format, body}); sheet && !confirmed) {
    state.files.sheet = std::move(*sheet);
    return;
  }
  // Without a download queue the export stops at a question; export_to does the work once a path
  // is known.
  if (!state.files.platform.download_queue) {
    if (body) {
      state.files.asks.push_back(ask::ExportPart{name, format, start_of(state, doc), *body});
    } else {
      state.files.asks.push_back(ask::Export{name, format, start_of(state, doc)});
    }
    return;
  }
  const std::string file = files_::file_safe(base::trim(name)) + "." + std::string(format_extension(format));
  const auto bytes = export_bytes(part, format, body, files_::title_of(file));
  if (!bytes) {
    export_notice(state, file + " not made \u00b7 " + bytes.error());
    return;
  }
  hand_download(state, file, std::string(bytes->begin(), bytes->end()), true);
}

// Opens the local helper to callers outside this file, with the same fineness and body rules. It
// makes the bytes only: no checks for a rebuild or broken features, and nothing written.
std::expected<std::vector<std::uint8_t>, std::string> exported_bytes(const ombric_part::part::Part& part, Format format,
                                                                     std::optional<BodyKey> body,
                                                                     std::string_view name) {
  return export_bytes(part, format, body, name);
}

void export_to(AppState& state, Format format, const Path& path, std::optional<BodyKey> body) {
  const auto* front = state.front_doc();
  if (front == nullptr) return;
  const DocId doc = front->id;
  const auto* engine = design::design_of(state, doc);
  if (engine == nullptr) return;
  const auto& part = engine->part();
  const std::string name = files_::name_of(path);
  // The key of the content being exported is stored with the file. outputs later compares it with
  // the design's current key to tell a stale file from a current one.
  const std::uint64_t stamp = part.content_key();
  // A single-body export passes neither folder nor design to write_output. The outputs list
  // matches records by extension alone, so a one-body file recorded for the design would be taken
  // for an export of the whole.
  const std::optional<Path> folder = body ? std::nullopt : state.files.app_dir;
  const std::optional<Path> design = body ? std::nullopt : file_of(state, doc);
  const auto bytes = export_bytes(part, format, body, files_::title_of(path));
  if (!bytes) {
    export_notice(state, name + " not made \u00b7 " + bytes.error());
    return;
  }
  if (auto why = files_::write_output(folder, design, path, *bytes, stamp)) {
    export_notice(state, name + " not made \u00b7 " + *why);
    return;
  }
  // The records are read again after the write, so the outputs list can show the new file.
  read_records(state, doc);
  state.toast_done("Exported " + name + " \u00b7 " + file_place(state, path), "",
                   reveal_notice(state, path));
}

// Sums up the broken features in one sentence, or returns nothing when no row is broken. carry is
// the choice placed behind Export Anyway, which lets both the export command and the outputs list
// use the same sheet.
std::optional<Sheet> broken_sheet(const AppState& state, DocId doc, Choice carry) {
  const auto* engine = design::design_of(state, doc);
  if (engine == nullptr) return std::nullopt;
  const auto& part = engine->part();
  std::vector<std::string> names;
  // Turns false at the first broken row that has no name. Later broken rows are then left out of
  // the names, while rows broken only by an upstream feature are still counted.
  bool walking = true;
  std::size_t dependents = 0;
  using RowState = ombric_core::browser::RowState;
  for (const auto& row : engine->facts.rows) {
    const auto& value = row.state.value;
    if (std::holds_alternative<RowState::Broken>(value) || std::holds_alternative<RowState::AlsoBroken>(value)) {
      if (!walking) continue;
      // A feature the part knows nothing of has no name (the label would say "a deleted feature").
      auto name = navigator::look::name(part, row.id);
      if (!name && (part.state.find(row.id) || part.state.deleted_names.contains(row.id))) {
        name = part.feature_label(row.id);
      }
      if (name) {
        names.push_back(std::move(*name));
      } else {
        walking = false;
      }
    } else if (std::holds_alternative<RowState::BrokenUpstream>(value)) {
      ++dependents;
    }
  }
  std::string subject;
  std::string verb = "is";
  std::string pronoun = "it";
  if (names.empty()) {
    if (dependents == 0) return std::nullopt;
    subject = fmt::format("{} {}", dependents, dependents == 1 ? "feature" : "features");
  } else if (names.size() == 1) {
    subject = names[0];
  } else {
    verb = "are";
    pronoun = "them";
    // Two names are both written out; from three on only the first is. With Hole, Fillet and Shell
    // broken, the subject is "Hole and 2 more".
    subject = names.size() == 2 ? names[0] + " and " + names[1] : fmt::format("{} and {} more", names[0], names.size() - 1);
  }
  std::string clause;
  // Dependents are counted and not named. Two broken features with three others built on them give
  // ", and the 3 features that build on them".
  if (dependents == 1) clause = ", and the feature that builds on " + pronoun;
  if (dependents >= 2) clause = fmt::format(", and the {} features that build on {}", dependents, pronoun);
  Sheet sheet;
  sheet.title = subject + " " + verb + " broken";
  sheet.text = "The export will be missing " + pronoun + clause + ".";
  sheet.buttons = {{"Export Anyway", std::move(carry)}, {"Cancel", choice::Cancel{}}};
  return sheet;
}

// Each design gets a 3MF and a STEP row whether or not they were ever exported. Other documents
// get a single row with a note, and make_output_asked relies on that note to refuse them.
std::vector<Output> outputs(const AppState& state) {
  std::vector<Output> out;
  for (const auto& tab : state.tabs) {
    const auto* engine = design::design_of(state, tab.id);
    if (engine != nullptr) {
      const Saved* record = state.files.record(tab.id);
      for (const OutputKind kind : {OutputKind::ThreeMf, OutputKind::Step}) {
        Output row{tab.name + "." + std::string(format_extension(kind)), std::nullopt, std::nullopt, tab.id,
                   OutputState::NotMade, kind};
        if (record != nullptr) {
          for (const auto& made : record->outputs) {
            // The first record of the right kind decides the row. If its file is gone or can't be
            // checked, the row stays NotMade and later records are not tried.
            if (made.kind != format_extension(kind)) continue;
            const auto there = vfs::exists(made.path);
            if (there && *there) {
              row.path = made.path;
              // Any difference in the content key makes the file stale; the date of the file plays
              // no part.
              row.state = made.stamp != engine->part().content_key() ? OutputState::Stale : OutputState::UpToDate;
            }
            break;
          }
        }
        out.push_back(std::move(row));
      }
    } else if (tab.model.kind == model::ModelKind::Drawing) {
      out.push_back(Output{tab.name + ".pdf", "Drawings come in a later build", std::nullopt, tab.id,
                           OutputState::NotMade, OutputKind::Pdf});
    } else {
      out.push_back(Output{tab.name + ".step", state.not_a_design_of(tab.id), std::nullopt, tab.id,
                           OutputState::NotMade, OutputKind::Step});
    }
  }
  return out;
}

// Re-makes an output at its recorded path, or passes on to a first export when there is none. The
// row is looked up anew, so path and state reflect the disk at the moment of the click.
void make_output_asked(AppState& state, DocId doc, OutputKind kind, bool confirmed) {
  std::optional<Output> row;
  for (auto& o : outputs(state)) {
    if (o.doc == doc && o.kind == kind) {
      row = std::move(o);
      break;
    }
  }
  if (!row) return;
  if (row->note) {
    export_notice(state, row->name + " \u00b7 " + *row->note);
    return;
  }
  const auto* engine = design::design_of(state, doc);
  if (engine == nullptr) return;
  if (rebuilding(*engine)) {
    export_notice(state, row->name + " \u00b7 " + std::string(kRebuilding));
    return;
  }
  // The choice carries the document's number and the extension as plain values, enough to name
  // this output again after the sheet is answered.
  auto sheet = broken_sheet(state, doc, choice::MakeOutput{doc.value, std::string(format_extension(kind))});
  if (confirmed) sheet.reset();
  const auto bring_front = [&] {
    if (const auto tab = state.tab_of(doc)) state.front = *tab;
  };
  // The design is brought forward first, so the sheet appears over the document it speaks of.
  if (sheet) {
    bring_front();
    state.files.sheet = std::move(*sheet);
    return;
  }
  // export_design works on the front document, so this one must be in front before the call. It is
  // told confirmed, because broken features were already dealt with above.
  if (!row->path) {
    bring_front();
    export_design(state, static_cast<Format>(kind), std::nullopt, true);
    return;
  }
  const Path path = *row->path;
  const auto& part = engine->part();
  const auto bytes = export_bytes(part, static_cast<Format>(kind), std::nullopt, files_::title_of(path));
  std::optional<std::string> why = bytes ? std::nullopt : std::optional(bytes.error());
  // Runs only while why is empty, which also means bytes holds a value and may be dereferenced.
  if (!why) why = files_::write_output(state.files.app_dir, file_of(state, doc), path, *bytes, part.content_key());
  if (why) {
    export_notice(state, row->name + " not made \u00b7 " + *why);
    return;
  }
  read_records(state, doc);
  // row is a copy taken before the write, so it still tells the old state: a stale file is
  // reported as "Updated", a current one that was written again as "Made".
  state.toast_done(std::string(row->state == OutputState::Stale ? "Updated" : "Made") + " " + files_::name_of(path) + " \u00b7 " +
                       file_place(state, path),
                   "", reveal_notice(state, path));
}

// With no download queue only the file's stem and kind are kept for the question, and the bytes
// made here are dropped; export_sketch_to makes them again.
void export_sketch(AppState& state, SketchFile kind) {
  if (!state.seams.sketch.sketch_export) return;
  auto made = state.seams.sketch.sketch_export(state, kind);
  if (!made) {
    export_notice(state, std::move(made.error()));
    return;
  }
  const std::string& file = made->first;
  if (!state.files.platform.download_queue) {
    const std::string stem = files_::name_of(file).empty() ? file : files_::title_of(file);
    state.files.asks.push_back(ask::SketchOut{stem, kind});
    return;
  }
  hand_download(state, file, std::string(made->second.begin(), made->second.end()), false);
}

// The sketch is exported anew at this point, so the file holds its state when the path was chosen.
// The file goes straight to the backend, with no content stamp, unlike design exports.
void export_sketch_to(AppState& state, SketchFile kind, const Path& path) {
  const std::string name = files_::name_of(path);
  if (!state.seams.sketch.sketch_export) return;
  const auto made = state.seams.sketch.sketch_export(state, kind);
  if (!made) {
    export_notice(state, name + " not made \u00b7 " + made.error());
    return;
  }
  const std::optional<Path> folder = files_::parent_folder(path);
  const auto backend = vfs::backend();
  if (folder) {
    // The folder is created if needed, and a failure here ends the export before the target is
    // touched.
    if (auto made_dir = backend->create_dir_all(*folder); !made_dir) {
      export_notice(state, name + " not made \u00b7 " + ombric_core::messages::io_why(made_dir.error()));
      return;
    }
  }
  // Atomically: a failed write leaves the file that was there whole.
  if (auto written = backend->write_atomic(path, made->second); !written) {
    export_notice(state, name + " not made \u00b7 " + ombric_core::messages::io_why(written.error()));
    return;
  }
  state.toast_with("Exported " + name + " \u00b7 " + (folder ? files_::shown(*folder) : std::string()),
                   reveal_notice(state, path));
}

}  // namespace tarnel_fe::state::files
