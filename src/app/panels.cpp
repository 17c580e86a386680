// The window's file panels and file sheet.
#include "tarnel_fe/app/panels.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "../engine/files/paths.hpp"
#include "cadkernel/vfs.hpp"
#include "tarnel_fe/platform.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/files/actions.hpp"

namespace tarnel_fe::app::panels {

namespace {

namespace ask = files::ask;
namespace efiles = engine::files;
namespace ac = state::action;

constexpr float kPanelWidth = 560;

// The panel's title and the label of its answering button.
std::pair<std::string, std::string> words_of(const files::Ask& a) {
  return std::visit(
      []<class K>(const K& k) -> std::pair<std::string, std::string> {
        if constexpr (std::is_same_v<K, ask::Open>) {
          return {"Open", "Open"};
        } else if constexpr (std::is_same_v<K, ask::SaveAs> || std::is_same_v<K, ask::SaveGone> ||
                             std::is_same_v<K, ask::SaveAsm>) {
          return {"Save As", "Save"};
        } else if constexpr (std::is_same_v<K, ask::SaveCopy> || std::is_same_v<K, ask::SaveAsmCopy>) {
          return {"Save a Copy", "Save"};
        } else if constexpr (std::is_same_v<K, ask::SaveFolder>) {
          return {"Choose a Folder for " + k.name, "Choose"};
        } else if constexpr (std::is_same_v<K, ask::Locate>) {
          return {"Locate " + k.name, "Open"};
        } else if constexpr (std::is_same_v<K, ask::SaveRow>) {
          return {"Save " + k.name, "Save"};
        } else if constexpr (std::is_same_v<K, ask::SavePack>) {
          return {"Save as a Pack", "Save"};
        } else if constexpr (std::is_same_v<K, ask::Import> || std::is_same_v<K, ask::InsertFile>) {
          return {"Import", "Import"};
        } else if constexpr (std::is_same_v<K, ask::Export> || std::is_same_v<K, ask::ExportPart>) {
          return {"Export", "Export"};
        } else if constexpr (std::is_same_v<K, ask::SketchIn>) {
          return {"Insert into the Sketch", "Insert"};
        } else if constexpr (std::is_same_v<K, ask::SketchOut>) {
          return {"Export the Sketch", "Export"};
        } else {
          return {"", ""};
        }
      },
      a);
}

// The folder the ask names, if any.
std::optional<files::Path> start_of_ask(const files::Ask& a) {
  return std::visit(
      []<class K>(const K& k) -> std::optional<files::Path> {
        if constexpr (requires { k.start; }) {
          std::optional<files::Path> start(k.start);
          if (start && start->empty()) return std::nullopt;
          return start;
        } else {
          return std::nullopt;
        }
      },
      a);
}

bool is_there(const files::Path& path) {
  const auto there = cadkernel::vfs::exists(path);
  return there && *there;
}

bool escape_pressed() { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false); }

// A full-window shade under a modal box, which takes the clicks meant for what lies under it.
void shade(const char* id, float width, float height) {
  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize({width, height});
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 56));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::Begin(id, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoFocusOnAppearing);
  ImGui::End();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
}

void begin_box(const char* id, float x, float y, float width) {
  ImGui::SetNextWindowPos({x, y});
  ImGui::SetNextWindowSize({width, 0});
  ImGui::SetNextWindowFocus();
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {18, 16});
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 10});
  ImGui::Begin(id, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_AlwaysAutoResize);
}

void end_box() {
  ImGui::End();
  ImGui::PopStyleVar(2);
}

// Buttons in a row against the right edge, the last rightmost (on the line of the item before when
// `beside`); the index of the one clicked.
std::optional<std::size_t> right_buttons(const std::vector<std::string>& labels, bool beside) {
  const ImGuiStyle& style = ImGui::GetStyle();
  float total = 0;
  for (const auto& label : labels) total += ImGui::CalcTextSize(label.c_str()).x + style.FramePadding.x * 2 + 8;
  const float right = ImGui::GetWindowContentRegionMax().x;
  if (beside) {
    ImGui::SameLine(std::max(right - total + 8, ImGui::GetCursorPosX()));
  } else {
    ImGui::SetCursorPosX(std::max(right - total + 8, ImGui::GetCursorPosX()));
  }
  std::optional<std::size_t> clicked;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) ImGui::SameLine();
    if (ImGui::Button(labels[i].c_str())) clicked = i;
  }
  return clicked;
}

}  // namespace

FilePanel panel_for(const state::AppState& state, const files::Ask& a) {
  FilePanel panel{a};
  std::tie(panel.title, panel.confirm) = words_of(a);
  if (const auto* gone = std::get_if<ask::SaveGone>(&a)) panel.message = gone->message;
  if (const auto* assembly = std::get_if<ask::SaveAsm>(&a)) panel.message = assembly->message;
  if (const auto* folder = std::get_if<ask::SaveFolder>(&a)) panel.message = folder->message;
  if (const auto* pack = std::get_if<ask::SavePack>(&a)) panel.message = pack->text;
  panel.folder = start_of_ask(a).value_or(state.files.documents_dir.value_or(state.files.home_dir.value_or("/")));
  std::string text = panel.folder;
  if (!text.ends_with('/')) text += '/';
  const std::string_view ext = files::panel_extension(a);
  if (!ext.empty()) {
    const std::string name = efiles::file_safe(files::suggested_name(a));
    if (!name.empty()) text += name + "." + std::string(ext);
  }
  const std::size_t n = std::min(text.size(), panel.text.size() - 1);
  std::memcpy(panel.text.data(), text.data(), n);
  panel.text[n] = '\0';
  return panel;
}

std::optional<files::Path> typed_answer(FilePanel& panel) {
  const auto path = files::panel_path(panel.ask, panel.text.data(), panel.folder);
  if (!path) return std::nullopt;
  if (!files::panel_extension(panel.ask).empty() && is_there(*path) &&
      !(panel.replacing && efiles::same_path(*panel.replacing, *path))) {
    panel.replacing = *path;
    return std::nullopt;
  }
  return path;
}

namespace {

// The typed text split at its last "/": the folder part (with the "/") and the name part.
std::pair<std::string_view, std::string_view> split_typed(std::string_view typed) {
  const auto slash = typed.rfind('/');
  if (slash == std::string_view::npos) return {{}, typed};
  return {typed.substr(0, slash + 1), typed.substr(slash + 1)};
}

}  // namespace

std::vector<std::pair<std::string, bool>> matches(FilePanel& panel, std::size_t most) {
  const std::string_view typed = panel.text.data();
  const auto [folder_part, name_part] = split_typed(typed);
  std::string folder(folder_part);
  if (!folder.starts_with('/')) folder = efiles::child(panel.folder, folder);
  if (folder != panel.listed) {
    panel.listed = folder;
    panel.entries.clear();
    if (auto listing = cadkernel::vfs::backend()->read_dir(folder)) {
      for (const auto& e : *listing) panel.entries.emplace_back(efiles::name_of(e.full_path), e.is_dir);
      std::sort(panel.entries.begin(), panel.entries.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second : a.first < b.first;
      });
    }
  }
  std::vector<std::pair<std::string, bool>> out;
  for (const auto& entry : panel.entries) {
    if (out.size() == most) break;
    if (entry.first.starts_with('.') && !name_part.starts_with('.')) continue;
    if (entry.first.starts_with(name_part)) out.push_back(entry);
  }
  return out;
}

std::string picked_text(std::string_view typed, const std::pair<std::string, bool>& entry) {
  return std::string(split_typed(typed).first) + entry.first + (entry.second ? "/" : "");
}

bool step(Desk& desk, state::AppState& state) {
  bool changed = false;
  if (auto answered = std::exchange(desk.answered, std::nullopt)) {
    files::panel_answered(state, answered->first, std::move(answered->second));
    changed = true;
  }
  for (auto& a : files::take_asks(state)) {
    if (const auto* shown = std::get_if<ask::Reveal>(&a)) {
      const auto why = desk.reveal ? desk.reveal(shown->path) : platform::reveal(shown->path);
      if (why) state.toast("Couldn't show " + efiles::name_of(shown->path) + " \u00b7 " + *why);
      continue;
    }
    desk.waiting.push_back(std::move(a));
  }
  if (!desk.open && !desk.waiting.empty()) {
    desk.open = panel_for(state, desk.waiting.front());
    desk.open->serial = ++desk.opened;
    desk.waiting.pop_front();
    changed = true;
  }
  desk.shown.set(desk.open.has_value());
  return changed;
}

void draw(Desk& desk, float width, float height, bool shaded) {
  if (!desk.open) return;
  FilePanel& panel = *desk.open;
  if (shaded) shade("##file panel shade", width, height);
  begin_box("##file panel", (width - kPanelWidth) / 2, height * 0.18f, kPanelWidth);
  ImGui::TextUnformatted(panel.title.c_str());
  if (!panel.message.empty()) {
    ImGui::PushTextWrapPos(kPanelWidth - 36);
    ImGui::TextUnformatted(panel.message.c_str());
    ImGui::PopTextWrapPos();
  }
  ImGui::SetNextItemWidth(kPanelWidth - 36);
  // The whole text selected when the panel comes up: typing replaces it.
  if (panel.focus) {
    ImGui::SetKeyboardFocusHere();
    panel.focus = false;
  }
  ImGui::PushID(static_cast<int>(panel.serial));
  const bool entered = ImGui::InputText("##path", panel.text.data(), panel.text.size(),
                                        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
  if (ImGui::IsItemEdited()) panel.replacing.reset();
  ImGui::PopID();
  // The folder's entries that match what is typed; a click takes one into the field.
  for (const auto& entry : matches(panel, 8)) {
    const std::string label = entry.first + (entry.second ? "/" : "");
    if (ImGui::Selectable(label.c_str())) {
      const std::string text = picked_text(panel.text.data(), entry);
      std::snprintf(panel.text.data(), panel.text.size(), "%s", text.c_str());
      panel.replacing.reset();
    }
  }
  if (panel.replacing) {
    const std::string line = "\u201c" + efiles::name_of(*panel.replacing) + "\u201d already exists. Replace it?";
    ImGui::TextUnformatted(line.c_str());
  }
  ImGui::Spacing();
  const auto clicked = right_buttons({"Cancel", panel.replacing ? std::string("Replace") : panel.confirm}, false);
  const bool cancel = clicked == std::size_t{0} || escape_pressed() || std::exchange(desk.escape, false);
  const bool answer = clicked == std::size_t{1} || entered || std::exchange(desk.enter, false);
  end_box();
  if (cancel) {
    desk.answered = std::pair{panel.ask, std::optional<files::FileAction>()};
    desk.open.reset();
  } else if (answer) {
    if (const auto path = typed_answer(panel)) {
      desk.answered = std::pair{panel.ask, files::panel_answer(panel.ask, *path)};
      desk.open.reset();
    } else {
      panel.focus = true;
    }
  }
}

}  // namespace tarnel_fe::app::panels
