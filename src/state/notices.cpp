// Notices: raising one (cleaned, replacing its equals), the transient notice of a written output, dropping
// the notes without a button, and closing one level of the open sheets.
#include <algorithm>

#include "tarnel_fe/state.hpp"

namespace tarnel_fe::state {

void AppState::toast(std::string text) { toast_with(std::move(text), std::nullopt); }

// Drops the backticks and swaps the letter Ø for the diameter sign, so "`Hole` Ø5" becomes "Hole
// ⌀5".
std::string cleaned_notice(std::string_view text) {
  std::string cleaned;
  cleaned.reserve(text.size());
  for (char c : text) {
    if (c != '`') cleaned += c;
  }
  for (std::size_t at = cleaned.find("\u00d8"); at != std::string::npos; at = cleaned.find("\u00d8", at)) {
    // Ø takes two bytes in UTF-8, hence the 2. The sign put in does not contain Ø, so the search
    // can go on from the same place.
    cleaned.replace(at, 2, "\u2300");
  }
  return cleaned;
}

void AppState::toast_with(std::string text, std::optional<std::pair<std::string, action::Action>> button) {
  std::string cleaned = cleaned_notice(text);
  // Compared after cleaning and across all documents. A repeated notice moves to the end with a
  // new id and time instead of appearing twice.
  std::erase_if(notices, [&](const ui::Toast& t) { return t.text == cleaned; });
  ++notice_counter;
  ui::Toast t;
  if (const auto* doc = front_doc()) t.document = doc->id;
  t.text = std::move(cleaned);
  t.button = std::move(button);
  t.id = notice_counter;
  t.time = now;
  notices.push_back(std::move(t));
}

void AppState::toast_done(std::string headline, std::string_view detail,
                          std::optional<std::pair<std::string, action::Action>> button) {
  std::optional<DocId> doc;
  if (const auto* d = front_doc()) doc = d->id;
  // Only transient notices of the same front document are replaced; with no document in front,
  // those raised without one are.
  std::erase_if(notices, [&](const ui::Toast& t) { return t.transient && t.document == doc; });
  headline += detail;
  toast_with(std::move(headline), std::move(button));
  // This is the notice toast_with has just added at the end. Without detail it is transient and
  // poll removes it after 6 seconds; with detail it does not expire there.
  notices.back().transient = detail.empty();
}

void AppState::drop_notes() {
  std::erase_if(notices, [](const ui::Toast& t) { return !t.button; });
}

// Closes one level for each call, the first open one in this order, so with the palette open over
// the settings the palette goes first. With nothing open, the last text is cleared.
void AppState::close_overlay() {
  if (ui.palette_query) {
    ui.palette_query.reset();
  } else if (ui.all_tools_filter) {
    ui.all_tools_filter.reset();
  } else if (ui.app_menu) {
    ui.app_menu = false;
  } else if (ui.settings) {
    ui.settings = false;
  } else if (ui.document_properties) {
    ui.document_properties = false;
  } else if (open_design_table) {
    open_design_table.reset();
  } else if (ui.key_sheet) {
    ui.key_sheet = false;
  } else if (ui.licences_sheet) {
    ui.licences_sheet = false;
  } else if (ui.about_sheet) {
    ui.about_sheet = false;
  } else {
    ui.last_text.reset();
  }
}

}  // namespace tarnel_fe::state
