// The file action dispatcher: one branch per `FileAction`, Save As… and Rename… of the tab in front, the
// waiting notice and fallback of a browser picker that does not answer; and the once-per-frame road of the
// queued asks to the platform's panels and of their answers back into file actions. Interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/state/doc_id.hpp"
#include "tarnel_fe/state/files.hpp"

namespace tarnel_fe::state::files {

// Runs one file action. False for the actions whose operations come with a later build (the assembly-file
// services, sketch insertion, the examples page): the caller hands those on.
bool file(AppState& state, FileAction action);

// Removes a kept design's file and marks its name removed in the kept record (Choice `RemoveKept`).
void remove_kept_design(AppState& state, const Path& path);

// Save As… and Rename… of the tab in front.
void save_as_front(AppState& state);
void rename_front(AppState& state);

// A browser picker that did not answer: the notice with its way out, and the fallback itself.
// `drop_picker_waiting` removes the notices whose button gives up waiting (`NotShown`), in order.
void picker_waiting(AppState& state, const Ask& ask, DocId doc);
void picker_failed(AppState& state, const Ask& ask, DocId doc, act::PickerFail reason);
void drop_picker_waiting(AppState& state);
// The sentence of a picker failure's reason.
std::string_view picker_reason(act::PickerFail reason);

// ---- asks and panels, once per frame ----

// The file name the ask suggests; "" for the asks without one.
std::string suggested_name(const Ask& ask);
// A save panel: a cancelled one abandons the close or quit waiting on it.
bool saves(const Ask& ask);
// An ask only a platform whose files go through a browser answers; the desktop drops it.
bool browser_only(const Ask& ask);
// The extension a save panel puts on its file ("part", "asm", "zip", an export's or a sketch's), "" for
// the panels that open or choose a folder.
std::string_view panel_extension(const Ask& ask);
// The path a panel answers with: the typed text made absolute against the panel's folder, with the save
// panel's extension added to a name with none (and ".part" to a design's name with another); none for an
// empty text.
std::optional<Path> panel_path(const Ask& ask, std::string_view typed, const Path& folder);
// The file action that answers the ask with a chosen path; none for the asks that take no answer.
std::optional<FileAction> panel_answer(const Ask& ask, const Path& path);

// Takes the whole ask list. A window started minimised shows no panel: every ask is parked and none comes
// back. Asks only a browser answers are dropped.
std::vector<Ask> take_asks(AppState& state);
// A panel closed: its answer runs under the panic guard; without one a save panel runs `PanelClosed`.
void panel_answered(AppState& state, const Ask& ask, std::optional<FileAction> answer);
// The whole road with a platform that answers at once (`show` gives the answer, none when cancelled).
void answer_asks(AppState& state, const std::function<std::optional<FileAction>(const Ask&)>& show);

}  // namespace tarnel_fe::state::files
