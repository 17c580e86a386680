// The dispatcher: one branch per action kind. The window's own state changes here; handlers of the command
// flow, sketch mode, files, assemblies, the navigator and the relay go through the `later` seam, and refuse
// as a later build's while it does not take them.
#include <algorithm>
#include <variant>

#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/guard.hpp"
#include "tarnel_fe/state/labs.hpp"

namespace tarnel_fe::state {

namespace ac = action;

namespace {

constexpr std::string_view kLaterBuild = "Comes in a later build";

}  // namespace

void AppState::apply(const ac::Action& a) {
  auto* doc = front_doc();
  const auto by_later = [&] { return seams.later && seams.later(*this, a); };
  const auto later_or_refuse = [&] {
    if (!by_later()) refuse(guard::words(ac::kind_name(a)) + " \u00b7 " + std::string(kLaterBuild));
  };
  std::visit(
      [&]<class K>(const K& k) {
        using namespace ac;
        if constexpr (std::is_same_v<K, SelectTab>) {
          if (k.index < tabs.size()) front = k.index;
        } else if constexpr (std::is_same_v<K, NextTab> || std::is_same_v<K, PreviousTab>) {
          if (tabs.size() < 2) {
            run(FlashPrompt{"One tab is open \u00b7 \u2318N or \u2318O opens another"});
          } else {
            front = std::is_same_v<K, NextTab> ? (front + 1) % tabs.size() : (front + tabs.size() - 1) % tabs.size();
          }
        } else if constexpr (std::is_same_v<K, Hover>) {
          if (doc) doc->hovered = k.item;
        } else if constexpr (std::is_same_v<K, SetParam>) {
          if (doc) doc->set(document::Target{document::target::Param{k.name}}, k.value);
        } else if constexpr (std::is_same_v<K, SetValue>) {
          if (doc) doc->set(document::Target{document::target::Command{k.name}}, k.value);
        } else if constexpr (std::is_same_v<K, CommitValue>) {
          commit_value(k.target, k.formula, k.value, k.previous);
        } else if constexpr (std::is_same_v<K, SetSketchPlane>) {
          if (doc) doc->sketch_plane = k.plane;
        } else if constexpr (std::is_same_v<K, Select> || std::is_same_v<K, ToggleSelect> ||
                             std::is_same_v<K, AddSelect>) {
          if (doc == nullptr || by_later()) return;
          if constexpr (std::is_same_v<K, Select>) {
            doc->selection = {k.item};
          } else if constexpr (std::is_same_v<K, ToggleSelect>) {
            const auto it = std::ranges::find(doc->selection, k.item);
            if (it != doc->selection.end()) {
              doc->selection.erase(it);
            } else {
              doc->selection.push_back(k.item);
            }
          } else {
            doc->selection.push_back(k.item);
          }
          if (seams.refill_slots) seams.refill_slots(*this);
        } else if constexpr (std::is_same_v<K, ClearSelection>) {
          if (doc == nullptr || by_later()) return;
          doc->selection.clear();
          if (seams.refill_slots) seams.refill_slots(*this);
        } else if constexpr (std::is_same_v<K, Choose>) {
          if (doc == nullptr || !doc->armed || by_later()) return;
          doc->armed->choices.emplace_back(k.name, k.index);
        } else if constexpr (std::is_same_v<K, Finish>) {
          if (doc != nullptr && doc->mode == document::kSketchMode) doc->armed.reset();
          later_or_refuse();
        } else if constexpr (std::is_same_v<K, Undo> || std::is_same_v<K, Redo>) {
          if (by_later()) return;
          if (doc != nullptr && doc->repairing) doc->repairing.reset();
          undo(std::is_same_v<K, Redo>);
        } else if constexpr (std::is_same_v<K, StopJob>) {
          const std::uint8_t stopped = doc && seams.stop_design ? seams.stop_design(*this, doc->id) : 0;
          if (stopped == 1) return;
          if (stopped == 2) {
            toast("Preview stopped \u00b7 Done still builds it");
          } else if (doc && doc->model.kind == model::ModelKind::Assembly && seams.asm_running &&
                     seams.asm_running(*this, doc->id)) {
            run(Refuse{"An assembly's open runs to its end \u00b7 it can't be stopped"});
          } else if (job) {
            const job::Job taken = std::move(*job);
            job.reset();
            if (const auto at = taken.step(now)) {
              const std::size_t left = taken.steps.size() - at->first;
              toast_with(
                  "Stopped after " + std::to_string(at->first) + " \u00b7 " + std::to_string(left) + " not up to date",
                  std::pair{std::string("Rebuild \u2318B"), Action{Rebuild{}}});
            } else {
              toast("Stopped \u00b7 " + taken.title);
            }
          } else {
            run(FlashPrompt{"Nothing is running"});
          }
        } else if constexpr (std::is_same_v<K, Rebuild>) {
          if (doc == nullptr) return;
          if (demo()) {
            run(Refuse{"Demo \u2014 not on the kernel yet"});
          } else if (doc->model.kind == model::ModelKind::Assembly) {
            run(Refuse{"Rebuild \u00b7 " + std::string(kLaterBuild)});
          } else if (const auto current = seams.up_to_date ? seams.up_to_date(*this, doc->id) : std::nullopt) {
            const bool sketching = doc->mode == document::kSketchMode;
            if (*current) {
              run(FlashPrompt{doc->name + (sketching ? " is up to date \u00b7 the open sketch joins it at Done"
                                                     : " was up to date \u00b7 rebuilt as it is")});
            }
            if (!(*current && sketching) && seams.rebuild) seams.rebuild(*this, doc->id);
          } else {
            std::vector<std::string> steps;
            for (const auto& f : doc->model.features) steps.push_back(f.title());
            job = job::Job::rebuild(doc->name, std::move(steps), now);
          }
        } else if constexpr (std::is_same_v<K, FocusCard>) {
          if (!ui.card_open && !card_task()) {
            ui.card_open = true;
          } else {
            card_focus = true;
          }
        } else if constexpr (std::is_same_v<K, OpenCard>) {
          if (!card_task() && !(doc && doc->mode == document::kSketchMode)) ui.card_open = true;
        } else if constexpr (std::is_same_v<K, CloseCard>) {
          ui.card_open = false;
        } else if constexpr (std::is_same_v<K, OpenValue>) {
          open_value = k.target;
        } else if constexpr (std::is_same_v<K, OpenPalette> || std::is_same_v<K, OpenMore>) {
          ui.palette_query = std::string();
          ui.palette_more = std::is_same_v<K, OpenMore>;
          ui.palette_list_kind = 3;
        } else if constexpr (std::is_same_v<K, OpenList>) {
          ui.palette_query = std::string();
          ui.palette_more = false;
          ui.palette_list_kind = k.list;
        } else if constexpr (std::is_same_v<K, ClosePalette>) {
          ui.palette_query.reset();
        } else if constexpr (std::is_same_v<K, ToggleAllTools>) {
          if (ui.all_tools_filter) {
            ui.all_tools_filter.reset();
          } else {
            ui.all_tools_filter = std::string();
          }
        } else if constexpr (std::is_same_v<K, CloseAllTools>) {
          ui.all_tools_filter.reset();
        } else if constexpr (std::is_same_v<K, ToggleKeySheet>) {
          ui.key_sheet = !ui.key_sheet;
        } else if constexpr (std::is_same_v<K, ToggleSettings>) {
          ui.settings = !ui.settings;
        } else if constexpr (std::is_same_v<K, ToggleAppMenu>) {
          ui.app_menu = !ui.app_menu;
        } else if constexpr (std::is_same_v<K, ToggleToolbar>) {
          ui.toolbar_shown = !ui.toolbar_shown;
        } else if constexpr (std::is_same_v<K, ShowLicences>) {
          ui.licences_sheet = true;
        } else if constexpr (std::is_same_v<K, ShowAbout>) {
          ui.about_sheet = true;
        } else if constexpr (std::is_same_v<K, DocProps>) {
          ui.document_properties = k.on && doc != nullptr && has_design(doc->id);
          if (ui.document_properties) ui.settings = false;
        } else if constexpr (std::is_same_v<K, CloseOverlay>) {
          close_overlay();
        } else if constexpr (std::is_same_v<K, ToggleNavigator>) {
          if (ui.narrow) {
            navigator_drawer = !navigator_drawer;
          } else {
            ui.navigator_shown = !ui.navigator_shown;
          }
        } else if constexpr (std::is_same_v<K, SetNavSegment>) {
          nav_segment = k.segment;
          ui.navigator_shown = true;
        } else if constexpr (std::is_same_v<K, SetTheme>) {
          settings.theme = k.theme;
        } else if constexpr (std::is_same_v<K, SetKeys>) {
          settings.keys = k.keys;
        } else if constexpr (std::is_same_v<K, SetMouse>) {
          settings.mouse = k.mouse;
        } else if constexpr (std::is_same_v<K, SetTrackpad>) {
          settings.trackpad = k.trackpad;
        } else if constexpr (std::is_same_v<K, SetGrid>) {
          settings.grid = k.shown;
          if (settings.snap != k.snap) {
            settings.snap = k.snap;
            toast(k.snap ? "Snap to grid on" : "Snap to grid off");
          }
        } else if constexpr (std::is_same_v<K, SetBadges>) {
          settings.badges = k.badges;
          switch (k.badges) {
            case prefs::Badges::Selection:
              toast("Motion badges show on the parts you pick");
              break;
            case prefs::Badges::Always:
              toast("Motion badges show on every part that moves");
              break;
            case prefs::Badges::Never:
              toast("Motion badges hidden \u00b7 the tree and the parts list say what moves");
              break;
          }
        } else if constexpr (std::is_same_v<K, ColourByComponent>) {
          settings.colour_by_component = k.on;
          toast(k.on ? "Each part in a colour of its own, to tell them apart"
                     : "Each part in its own colours, as its design has them");
        } else if constexpr (std::is_same_v<K, DismissStartCard>) {
          ui.start_card = false;
        } else if constexpr (std::is_same_v<K, DismissFirstFix>) {
          first_fix_hint = 0.0;
        } else if constexpr (std::is_same_v<K, Terminal>) {
          run_terminal(k.action, now);
        } else if constexpr (std::is_same_v<K, View>) {
          if (doc) doc->view_request = k.request;
        } else if constexpr (std::is_same_v<K, Fit>) {
          if (doc) doc->view_request = viewport::nav::ViewRequest{viewport::nav::ViewRequest::Fit{}};
        } else if constexpr (std::is_same_v<K, SetStyle>) {
          if (doc) doc->style = k.style;
        } else if constexpr (std::is_same_v<K, ShowOrigin>) {
          if (doc) {
            doc->origin_shown = k.on;
            doc->view_flag = 0;
          }
        } else if constexpr (std::is_same_v<K, Window>) {
          window_commands.push_back(k.request);
        } else if constexpr (std::is_same_v<K, StartDemoJob>) {
          job = job::Job::demo(now);
        } else if constexpr (std::is_same_v<K, Toast>) {
          toast(k.text);
        } else if constexpr (std::is_same_v<K, DismissToast>) {
          std::erase_if(notices, [&](const ui::Toast& t) { return t.id == k.id; });
        } else if constexpr (std::is_same_v<K, FlashPrompt>) {
          flash(k.text);
        } else if constexpr (std::is_same_v<K, Refuse> || std::is_same_v<K, FieldRefused>) {
          refuse(k.text);
        } else if constexpr (std::is_same_v<K, NotYet>) {
          toast(not_yet(k.verb));
        } else if constexpr (std::is_same_v<K, Print>) {
          // The kind is for the labs gate and the bar.
        } else if constexpr (std::is_same_v<K, Edit>) {
          if (doc) {
            doc->selection = {document::Item{document::Item::Feature{k.feature}}};
            later_or_refuse();
          }
        } else {
          later_or_refuse();
        }
      },
      static_cast<const ac::ActionVariant&>(a));
}

}  // namespace tarnel_fe::state
