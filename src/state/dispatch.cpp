// The dispatcher: one branch per action kind. The window's own state changes here; handlers of the command
// flow, sketch mode, files, assemblies, the navigator and the relay go through the `later` seam, and refuse
// as a later build's while it does not take them.
#include <algorithm>
#include <string>

#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/guard.hpp"
#include "tarnel_fe/state/labs.hpp"

namespace tarnel_fe::state {

namespace ac = action;

namespace {

constexpr std::string_view kLaterBuild = "Comes in a later build";

// The payload of the kind the switch picked.
template <class K>
const K& dispatch_as(const ac::Action& a) {
  return *ac::get_if<K>(&a);
}

}  // namespace

// One case per kind the window owns, by the variant's index: a switch compiles to one table without
// instantiating anything for the kinds that go to the `later` seam.
void AppState::apply(const ac::Action& a) {
  using namespace ac;
  auto* doc = front_doc();
  const auto by_later = [&] { return seams.later && seams.later(*this, a); };
  const auto later_or_refuse = [&] {
    if (!by_later()) refuse(guard::words(kind_name(a)) + " \u00b7 " + std::string(kLaterBuild));
  };
  switch (a.index()) {
    case kind_index<SelectTab>:
      if (const auto& k = dispatch_as<SelectTab>(a); k.index < tabs.size()) front = k.index;
      return;
    case kind_index<NextTab>:
    case kind_index<PreviousTab>:
      if (tabs.size() < 2) {
        run(FlashPrompt{"One tab is open \u00b7 \u2318N or \u2318O opens another"});
      } else {
        front = holds_alternative<NextTab>(a) ? (front + 1) % tabs.size() : (front + tabs.size() - 1) % tabs.size();
      }
      return;
    case kind_index<Hover>:
      if (doc) doc->hovered = dispatch_as<Hover>(a).item;
      return;
    case kind_index<SetParam>:
      if (const auto& k = dispatch_as<SetParam>(a); doc) {
        doc->set(document::Target{document::target::Param{k.name}}, k.value);
      }
      return;
    case kind_index<SetValue>:
      if (const auto& k = dispatch_as<SetValue>(a); doc) {
        doc->set(document::Target{document::target::Command{k.name}}, k.value);
      }
      return;
    case kind_index<CommitValue>: {
      const auto& k = dispatch_as<CommitValue>(a);
      commit_value(k.target, k.formula, k.value, k.previous);
      return;
    }
    case kind_index<SetSketchPlane>:
      if (doc) doc->sketch_plane = dispatch_as<SetSketchPlane>(a).plane;
      return;
    case kind_index<Select>:
    case kind_index<ToggleSelect>:
    case kind_index<AddSelect>:
      if (doc == nullptr || by_later()) return;
      if (const auto* k = get_if<Select>(&a)) {
        doc->selection = {k->item};
      } else if (const auto* t = get_if<ToggleSelect>(&a)) {
        const auto it = std::ranges::find(doc->selection, t->item);
        if (it != doc->selection.end()) {
          doc->selection.erase(it);
        } else {
          doc->selection.push_back(t->item);
        }
      } else {
        doc->selection.push_back(dispatch_as<AddSelect>(a).item);
      }
      if (seams.refill_slots) seams.refill_slots(*this);
      return;
    case kind_index<ClearSelection>:
      if (doc == nullptr || by_later()) return;
      doc->selection.clear();
      if (seams.refill_slots) seams.refill_slots(*this);
      return;
    case kind_index<Choose>: {
      if (doc == nullptr || !doc->armed || by_later()) return;
      const auto& k = dispatch_as<Choose>(a);
      doc->armed->choices.emplace_back(k.name, k.index);
      return;
    }
    case kind_index<Finish>:
      if (doc != nullptr && doc->mode == document::kSketchMode) doc->armed.reset();
      later_or_refuse();
      return;
    case kind_index<Undo>:
    case kind_index<Redo>:
      if (by_later()) return;
      if (doc != nullptr && doc->repairing) doc->repairing.reset();
      undo(holds_alternative<Redo>(a));
      return;
    case kind_index<StopJob>:
      stop_job(doc);
      return;
    case kind_index<Rebuild>:
      rebuild_front(doc);
      return;
    case kind_index<FocusCard>:
      if (!ui.card_open && !card_task()) {
        ui.card_open = true;
      } else {
        card_focus = true;
      }
      return;
    case kind_index<OpenCard>:
      if (!card_task() && !(doc && doc->mode == document::kSketchMode)) ui.card_open = true;
      return;
    case kind_index<CloseCard>:
      ui.card_open = false;
      return;
    case kind_index<OpenValue>:
      open_value = dispatch_as<OpenValue>(a).target;
      return;
    case kind_index<OpenPalette>:
    case kind_index<OpenMore>:
      ui.palette_query = std::string();
      ui.palette_more = holds_alternative<OpenMore>(a);
      ui.palette_list_kind = 3;
      return;
    case kind_index<OpenList>:
      ui.palette_query = std::string();
      ui.palette_more = false;
      ui.palette_list_kind = dispatch_as<OpenList>(a).list;
      return;
    case kind_index<ClosePalette>:
      ui.palette_query.reset();
      return;
    case kind_index<ToggleAllTools>:
      if (ui.all_tools_filter) {
        ui.all_tools_filter.reset();
      } else {
        ui.all_tools_filter = std::string();
      }
      return;
    case kind_index<CloseAllTools>:
      ui.all_tools_filter.reset();
      return;
    case kind_index<ToggleKeySheet>:
      ui.key_sheet = !ui.key_sheet;
      return;
    case kind_index<ToggleSettings>:
      ui.settings = !ui.settings;
      return;
    case kind_index<ToggleAppMenu>:
      ui.app_menu = !ui.app_menu;
      return;
    case kind_index<ToggleToolbar>:
      ui.toolbar_shown = !ui.toolbar_shown;
      return;
    case kind_index<ShowLicences>:
      ui.licences_sheet = true;
      return;
    case kind_index<ShowAbout>:
      ui.about_sheet = true;
      return;
    case kind_index<DocProps>:
      ui.document_properties = dispatch_as<DocProps>(a).on && doc != nullptr && has_design(doc->id);
      if (ui.document_properties) ui.settings = false;
      return;
    case kind_index<CloseOverlay>:
      close_overlay();
      return;
    case kind_index<ToggleNavigator>:
      if (ui.narrow) {
        navigator_drawer = !navigator_drawer;
      } else {
        ui.navigator_shown = !ui.navigator_shown;
      }
      return;
    case kind_index<SetNavSegment>:
      nav_segment = dispatch_as<SetNavSegment>(a).segment;
      ui.navigator_shown = true;
      return;
    case kind_index<SetTheme>:
      settings.theme = dispatch_as<SetTheme>(a).theme;
      return;
    case kind_index<SetKeys>:
      settings.keys = dispatch_as<SetKeys>(a).keys;
      return;
    case kind_index<SetMouse>:
      settings.mouse = dispatch_as<SetMouse>(a).mouse;
      return;
    case kind_index<SetTrackpad>:
      settings.trackpad = dispatch_as<SetTrackpad>(a).trackpad;
      return;
    case kind_index<SetGrid>: {
      const auto& k = dispatch_as<SetGrid>(a);
      settings.grid = k.shown;
      if (settings.snap != k.snap) {
        settings.snap = k.snap;
        toast(k.snap ? "Snap to grid on" : "Snap to grid off");
      }
      return;
    }
    case kind_index<SetBadges>: {
      const auto& k = dispatch_as<SetBadges>(a);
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
      return;
    }
    case kind_index<ColourByComponent>: {
      const bool on = dispatch_as<ColourByComponent>(a).on;
      settings.colour_by_component = on;
      toast(on ? "Each part in a colour of its own, to tell them apart"
               : "Each part in its own colours, as its design has them");
      return;
    }
    case kind_index<DismissStartCard>:
      ui.start_card = false;
      return;
    case kind_index<DismissFirstFix>:
      first_fix_hint = 0.0;
      return;
    case kind_index<Terminal>:
      run_terminal(dispatch_as<Terminal>(a).action, now);
      return;
    case kind_index<View>:
      if (doc) doc->view_request = dispatch_as<View>(a).request;
      return;
    case kind_index<ShowOnlyBody>:
      if (auto shown = design::show_only_body(*this, dispatch_as<ShowOnlyBody>(a).key); !shown) refuse(shown.error());
      return;
    case kind_index<Fit>:
      if (doc) doc->view_request = viewport::nav::ViewRequest{viewport::nav::ViewRequest::Fit{}};
      return;
    case kind_index<SetStyle>:
      if (doc) doc->style = dispatch_as<SetStyle>(a).style;
      return;
    case kind_index<ShowOrigin>:
      if (doc) {
        doc->origin_shown = dispatch_as<ShowOrigin>(a).on;
        doc->view_flag = 0;
        // The standard planes follow: on or off, none hidden one by one.
        doc->camera.plane_mode = doc->origin_shown ? 1 : 0;
        doc->camera.hidden_planes = 0;
      }
      return;
    case kind_index<Window>:
      window_commands.push_back(dispatch_as<Window>(a).request);
      return;
    case kind_index<StartDemoJob>:
      job = job::Job::demo(now);
      return;
    case kind_index<Toast>:
      toast(dispatch_as<Toast>(a).text);
      return;
    case kind_index<DismissToast>: {
      const std::uint64_t id = dispatch_as<DismissToast>(a).id;
      std::erase_if(notices, [&](const ui::Toast& t) { return t.id == id; });
      return;
    }
    case kind_index<FlashPrompt>:
      flash(dispatch_as<FlashPrompt>(a).text);
      return;
    case kind_index<Refuse>:
      refuse(dispatch_as<Refuse>(a).text);
      return;
    case kind_index<FieldRefused>:
      refuse(dispatch_as<FieldRefused>(a).text);
      return;
    case kind_index<NotYet>:
      toast(not_yet(dispatch_as<NotYet>(a).verb));
      return;
    case kind_index<Print>:
      // The kind is for the labs gate and the bar.
      return;
    case kind_index<Edit>:
      if (doc) {
        doc->selection = {document::Item{document::Item::Feature{dispatch_as<Edit>(a).feature}}};
        later_or_refuse();
      }
      return;
    default:
      later_or_refuse();
      return;
  }
}

void AppState::stop_job(document::Document* doc) {
  using namespace ac;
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
      toast_with("Stopped after " + std::to_string(at->first) + " \u00b7 " + std::to_string(left) + " not up to date",
                 std::pair{std::string("Rebuild \u2318B"), Action{Rebuild{}}});
    } else {
      toast("Stopped \u00b7 " + taken.title);
    }
  } else {
    run(FlashPrompt{"Nothing is running"});
  }
}

void AppState::rebuild_front(document::Document* doc) {
  using namespace ac;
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
}

}  // namespace tarnel_fe::state
