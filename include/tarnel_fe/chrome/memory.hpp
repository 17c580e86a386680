// What the chrome keeps in a GUI toolkit context from frame to frame: one record of each type per context,
// made on first use and dropped when the context shuts down.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <unordered_map>

namespace tarnel_fe::chrome::memory {

template <class T>
std::unordered_map<ImGuiContext*, T>& records() {
  static std::unordered_map<ImGuiContext*, T> kept;
  return kept;
}

template <class T>
T& kept(ImGuiContext& ctx) {
  auto& all = records<T>();
  auto it = all.find(&ctx);
  if (it == all.end()) {
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_Shutdown;
    hook.Callback = [](ImGuiContext* c, ImGuiContextHook*) { records<T>().erase(c); };
    ImGui::AddContextHook(&ctx, &hook);
    it = all.emplace(&ctx, T{}).first;
  }
  return it->second;
}

}  // namespace tarnel_fe::chrome::memory
