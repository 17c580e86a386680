// The dispatcher: one list of handlers in the order they see an action. The window's own state changes
// here; the command flow, repair, the overlays, files and the design's settings each handle their kinds,
// and what no handler takes is refused as a later build's.
#include <algorithm>
#include <span>
#include <string>

#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/analysis.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/asm.hpp"
#include "tarnel_fe/state/asm_insert.hpp"
#include "tarnel_fe/state/asm_mate.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/design/settings.hpp"
#include "tarnel_fe/state/files/saving.hpp"
#include "tarnel_fe/state/guard.hpp"
#include "tarnel_fe/state/labs.hpp"
#include "tarnel_fe/state/repair.hpp"

namespace tarnel_fe::state {

namespace ac = action;

namespace {

constexpr std::string_view kLaterBuild = "Comes in a later build";

// The payload of the kind the switch picked.
template <class K>
const K& dispatch_as(const ac::Action& a) {
  // Dereferences unchecked: K must be the kind the action holds, as the case label or an earlier
  // test ensures, since get_if returns null for any other.
  return *ac::get_if<K>(&a);
}

}  // namespace

// The kinds the window owns, and the window's first step of Finish and Edit (which go on to the modules);
// false for the kinds it leaves to the modules.
bool AppState::handle_window(const ac::Action& a) {
  using namespace ac;
  // Null when no document is in front; each case below has to allow for it.
  auto* doc = front_doc();
  switch (a.index()) {
    case kind_index<SelectTab>:
      // An index past the last tab changes nothing, but the action still counts as taken.
      if (const auto& k = dispatch_as<SelectTab>(a); k.index < tabs.size()) front = k.index;
      return true;
    case kind_index<NextTab>:
    case kind_index<PreviousTab>:
      if (tabs.size() < 2) {
        run(FlashPrompt{"One tab is open \u00b7 \u2318N or \u2318O opens another"});
      } else {
        // Wraps at both ends. With three tabs and the first in front, PreviousTab gives (0 + 3 -
        // 1) % 3 = 2; adding the size before subtracting keeps the unsigned value from going below
        // zero.
        front = holds_alternative<NextTab>(a) ? (front + 1) % tabs.size() : (front + tabs.size() - 1) % tabs.size();
      }
      return true;
    case kind_index<Hover>:
      if (doc) doc->hovered = dispatch_as<Hover>(a).item;
      return true;
    case kind_index<SetParam>:
      if (const auto& k = dispatch_as<SetParam>(a); doc) {
        doc->set(document::Target{document::target::Param{k.name}}, k.value);
      }
      return true;
    case kind_index<SetValue>:
      if (const auto& k = dispatch_as<SetValue>(a); doc) {
        doc->set(document::Target{document::target::Command{k.name}}, k.value);
      }
      return true;
    case kind_index<CommitValue>: {
      const auto& k = dispatch_as<CommitValue>(a);
      commit_value(k.target, k.formula, k.value, k.previous);
      return true;
    }
    case kind_index<SetSketchPlane>:
      if (doc) doc->sketch_plane = dispatch_as<SetSketchPlane>(a).plane;
      return true;
    case kind_index<Select>:
    case kind_index<ToggleSelect>:
    case kind_index<AddSelect>:
    case kind_index<ClearSelection>:
      // Without a document the action ends here. With one it goes on to the modules, and
      // handle_window_after can use doc without a null check.
      return doc == nullptr;
    case kind_index<Choose>:
      // Goes on only while a command is armed, which handle_window_after relies on when it
      // dereferences armed.
      return doc == nullptr || !doc->armed;
    case kind_index<Finish>:
      // In a sketch, Finish first drops the armed command, then returns false so that the modules
      // carry out the finish itself.
      if (doc != nullptr && doc->mode == document::Mode::Sketch) doc->armed.reset();
      return false;
    case kind_index<StopJob>:
      stop_job(doc);
      return true;
    case kind_index<Rebuild>:
      rebuild_front(doc);
      return true;
    case kind_index<FocusCard>:
      // The first press opens a closed card; if it is already open, or a task occupies it, the
      // request becomes one for focus.
      if (!ui.card_open && !card_task()) {
        ui.card_open = true;
      } else {
        card_focus = true;
      }
      return true;
    case kind_index<OpenCard>:
      // Ignored while a task has the card or a sketch is being edited, though still taken.
      if (!card_task() && !(doc && doc->mode == document::Mode::Sketch)) ui.card_open = true;
      return true;
    case kind_index<CloseCard>:
      ui.card_open = false;
      return true;
    case kind_index<OpenValue>:
      open_value = dispatch_as<OpenValue>(a).target;
      return true;
    case kind_index<OpenPalette>:
    case kind_index<OpenMore>:
      // An empty string means open with nothing typed; no value at all means closed, which is what
      // ClosePalette sets. Testing for emptiness would confuse the two.
      ui.palette_query = std::string();
      ui.palette_more = holds_alternative<OpenMore>(a);
      ui.palette_list_kind = ui::PaletteList::All;
      return true;
    case kind_index<OpenList>:
      ui.palette_query = std::string();
      ui.palette_more = false;
      ui.palette_list_kind = dispatch_as<OpenList>(a).list;
      return true;
    case kind_index<ClosePalette>:
      ui.palette_query.reset();
      return true;
    case kind_index<ToggleAllTools>:
      // Open or closed is whether the filter has a value, so an empty filter still counts as open.
      if (ui.all_tools_filter) {
        ui.all_tools_filter.reset();
      } else {
        ui.all_tools_filter = std::string();
      }
      return true;
    case kind_index<CloseAllTools>:
      ui.all_tools_filter.reset();
      return true;
    case kind_index<ToggleKeySheet>:
      ui.key_sheet = !ui.key_sheet;
      return true;
    case kind_index<ToggleSettings>:
      ui.settings = !ui.settings;
      return true;
    case kind_index<ToggleAppMenu>:
      ui.app_menu = !ui.app_menu;
      return true;
    case kind_index<ToggleToolbar>:
      ui.toolbar_shown = !ui.toolbar_shown;
      return true;
    case kind_index<ShowLicences>:
      ui.licences_sheet = true;
      return true;
    case kind_index<ShowAbout>:
      ui.about_sheet = true;
      return true;
    case kind_index<DocProps>:
      // Turning the sheet on needs a front document that has a design; otherwise this leaves it
      // off.
      ui.document_properties = dispatch_as<DocProps>(a).on && doc != nullptr && has_design(doc->id);
      // The two panels don't stay open together: showing the properties closes the settings.
      if (ui.document_properties) ui.settings = false;
      return true;
    case kind_index<CloseOverlay>:
      close_overlay();
      return true;
    case kind_index<ToggleNavigator>:
      // A narrow window has a drawer with its own flag, so toggling it leaves the wide layout's
      // choice as it was.
      if (ui.narrow) {
        nav_state.drawer_open = !nav_state.drawer_open;
      } else {
        ui.navigator_shown = !ui.navigator_shown;
      }
      return true;
    case kind_index<SetNavSegment>:
      nav_segment = dispatch_as<SetNavSegment>(a).segment;
      // Picking a segment also reveals the navigator, so the choice isn't made out of sight.
      ui.navigator_shown = true;
      return true;
    case kind_index<SetTheme>:
      settings.theme = dispatch_as<SetTheme>(a).theme;
      return true;
    case kind_index<SetKeys>:
      settings.keys = dispatch_as<SetKeys>(a).keys;
      return true;
    case kind_index<SetMouse>:
      settings.mouse = dispatch_as<SetMouse>(a).mouse;
      return true;
    case kind_index<SetTrackpad>:
      settings.trackpad = dispatch_as<SetTrackpad>(a).trackpad;
      return true;
    case kind_index<SetGrid>: {
      const auto& k = dispatch_as<SetGrid>(a);
      settings.grid = k.shown;
      // The action carries both grid and snap, so the toast waits for a real change of snap;
      // showing or hiding the grid alone says nothing.
      if (settings.snap != k.snap) {
        settings.snap = k.snap;
        toast(k.snap ? "Snap to grid on" : "Snap to grid off");
      }
      return true;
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
      return true;
    }
    case kind_index<ColourByComponent>: {
      const bool on = dispatch_as<ColourByComponent>(a).on;
      settings.colour_by_component = on;
      toast(on ? "Each part in a colour of its own, to tell them apart"
               : "Each part in its own colours, as its design has them");
      return true;
    }
    case kind_index<DismissStartCard>:
      ui.start_card = false;
      return true;
    case kind_index<Nav>:
      // When no navigator is connected, or it declines, this returns false and the action travels
      // on down the handlers.
      return seams.navigator.nav && seams.navigator.nav(*this, dispatch_as<Nav>(a).action);
    case kind_index<DismissFirstFix>:
      first_fix_hint = 0.0;
      hint_marker.reset();
      return true;
    case kind_index<Terminal>:
      run_terminal(dispatch_as<Terminal>(a).action, now);
      return true;
    case kind_index<Bridge>:
      bridge.run(dispatch_as<Bridge>(a).action);
      return true;
    case kind_index<View>:
      if (doc) doc->view_request = dispatch_as<View>(a).request;
      return true;
    case kind_index<ShowOnlyBody>:
      // A failure is shown to the user with the design module's own words, and the action counts
      // as taken either way.
      if (auto shown = design::show_only_body(*this, dispatch_as<ShowOnlyBody>(a).key); !shown) refuse(shown.error());
      return true;
    case kind_index<Fit>:
      if (doc) doc->view_request = viewport::nav::ViewRequest{viewport::nav::ViewRequest::Fit{}};
      return true;
    case kind_index<SetStyle>:
      if (doc) doc->camera.style = dispatch_as<SetStyle>(a).style;
      return true;
    case kind_index<ShowOrigin>:
      if (doc) {
        doc->origin_shown = dispatch_as<ShowOrigin>(a).on;
        doc->view_flag = 0;
        // The standard planes follow: on or off, none hidden one by one.
        doc->camera.plane_mode = doc->origin_shown ? viewport::nav::PlaneMode::On : viewport::nav::PlaneMode::Off;
        doc->camera.hidden_planes = 0;
      }
      return true;
    case kind_index<ShowPlane>: {
      const auto& k = dispatch_as<ShowPlane>(a);
      design::show_plane(*this, k.plane, k.on);
      return true;
    }
    case kind_index<Window>:
      // Queued, not carried out here.
      window_commands.push_back(dispatch_as<Window>(a).request);
      return true;
    case kind_index<StartDemoJob>:
      job = job::Job::demo(now);
      return true;
    case kind_index<Toast>:
      toast(dispatch_as<Toast>(a).text);
      return true;
    case kind_index<DismissToast>: {
      const std::uint64_t id = dispatch_as<DismissToast>(a).id;
      // An id that is no longer listed removes nothing, so dismissing a toast twice does no harm.
      std::erase_if(notices, [&](const ui::Toast& t) { return t.id == id; });
      return true;
    }
    case kind_index<FlashPrompt>:
      flash(dispatch_as<FlashPrompt>(a).text);
      return true;
    case kind_index<Refuse>:
      refuse(dispatch_as<Refuse>(a).text);
      return true;
    case kind_index<FieldRefused>:
      refuse(dispatch_as<FieldRefused>(a).text);
      return true;
    case kind_index<NotYet>:
      toast(not_yet(dispatch_as<NotYet>(a).verb));
      return true;
    case kind_index<Print>:
      // The kind is for the labs gate and the bar.
      return true;
    case kind_index<Edit>:
      if (doc == nullptr) return true;
      // The feature becomes the whole selection before the modules see Edit, so they find it
      // already selected. Returning false is what passes the action on to them.
      doc->selection = {document::Item{document::Item::Feature{dispatch_as<Edit>(a).feature}}};
      return false;
    default:
      return false;
  }
}

// The window's own rules for the selection family, Choose, Undo and Redo, when no module took them.
bool AppState::handle_window_after(const ac::Action& a) {
  using namespace ac;
  auto* doc = front_doc();
  switch (a.index()) {
    case kind_index<Select>:
    case kind_index<ToggleSelect>:
    case kind_index<AddSelect>:
      if (const auto* k = get_if<Select>(&a)) {
        // Select replaces the whole selection, where the other two kinds change it item by item.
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
      // Runs after the change so that the command's slots are filled from the new selection;
      // ClearSelection does the same.
      if (seams.command.refill_slots) seams.command.refill_slots(*this);
      return true;
    case kind_index<ClearSelection>:
      doc->selection.clear();
      if (seams.command.refill_slots) seams.command.refill_slots(*this);
      return true;
    case kind_index<Choose>: {
      const auto& k = dispatch_as<Choose>(a);
      // armed has a value at dispatch because handle_window lets Choose through only then. Choices
      // are appended, so earlier ones stay in the list.
      doc->armed->choices.emplace_back(k.name, k.index);
      return true;
    }
    case kind_index<Undo>:
    case kind_index<Redo>:
      // An open repair is dropped before the history moves under it.
      if (doc != nullptr && doc->repairing) doc->repairing.reset();
      undo(holds_alternative<Redo>(a));
      return true;
    default:
      return false;
  }
}

namespace {

// The last handler: whatever no handler took is refused as a later build's.
bool dispatch_later_build(AppState& state, const ac::Action& a) {
  // Returns true for whatever arrives, so an action that nobody took ends in a visible refusal and
  // not in silence.
  state.refuse(guard::words(ac::kind_name(a)) + " \u00b7 " + std::string(kLaterBuild));
  return true;
}

using DispatchHandler = bool (*)(AppState&, const ac::Action&);

// Who sees an action, in order; the first that takes it ends the dispatch. The window takes its own kinds
// first; the modules follow; then the window's rules for the kinds the modules may take first (the selection
// family, Choose, Undo, Redo); and last the refusal of what comes in a later build.
constexpr DispatchHandler kDispatchHandlers[] = {
    [](AppState& s, const ac::Action& a) { return s.handle_window(a); },
    asm_::handle,
    asm_insert::handle,
    asm_mate::handle,
    command::handle,
    repair::handle,
    analysis::handle,
    files::handle,
    design::handle,
    [](AppState& s, const ac::Action& a) { return s.seams.sketch.sketch_action && s.seams.sketch.sketch_action(s, a); },
    [](AppState& s, const ac::Action& a) { return s.handle_window_after(a); },
    dispatch_later_build,
};

}  // namespace

// Every kind has its handler now: none is left for the last one alone.
std::span<const std::size_t> later_kinds() { return {}; }

void AppState::apply(const ac::Action& a) {
  for (const DispatchHandler handler : kDispatchHandlers) {
    // Stops at the first handler that returns true. A handler that changes state and returns
    // false, as Finish and Edit do in handle_window, lets later ones act on that change.
    if (handler(*this, a)) return;
  }
}

// Looks for something to stop in a fixed order: the document's engine or preview, then an assembly
// being opened, then the window's own job. Only the first one found is dealt with.
void AppState::stop_job(document::Document* doc) {
  using namespace ac;
  const Stopped stopped = doc && seams.part.stop_design ? seams.part.stop_design(*this, doc->id) : Stopped::Nothing;
  // Nothing is announced from here when the engine was stopped, and a window job is left alone.
  if (stopped == Stopped::Engine) return;
  if (stopped == Stopped::Preview) {
    toast("Preview stopped \u00b7 Done still builds it");
  } else if (doc && doc->model.kind == model::ModelKind::Assembly && seams.assembly.asm_running &&
             seams.assembly.asm_running(*this, doc->id)) {
    run(Refuse{"An assembly's open runs to its end \u00b7 it can't be stopped"});
  } else if (job) {
    // Taken out and cleared before the messages are made. Moving from an optional leaves it
    // holding a value, so without the reset the job would still seem to be running.
    const job::Job taken = std::move(*job);
    job.reset();
    if (const auto at = taken.step(now)) {
      // With 8 steps and 3 done, the toast reads 3 and 5 not up to date, and offers a rebuild.
      const std::size_t left = taken.steps.size() - at->first;
      toast_with("Stopped after " + std::to_string(at->first) + " \u00b7 " + std::to_string(left) + " not up to date",
                 std::pair{std::string("Rebuild \u2318B"), Action{Rebuild{}}});
    } else {
      // No step to report at this time, so the message falls back on the job's title.
      toast("Stopped \u00b7 " + taken.title);
    }
  } else {
    run(FlashPrompt{"Nothing is running"});
  }
}

// Refuses for the demo and for assemblies, then prefers the real engine, and only when that gives
// no answer starts a job built from the feature list.
void AppState::rebuild_front(document::Document* doc) {
  using namespace ac;
  if (doc == nullptr) return;
  if (demo()) {
    run(Refuse{"Demo \u2014 not on the kernel yet"});
  } else if (doc->model.kind == model::ModelKind::Assembly) {
    // Tests whether there is an answer, not what it is: an answer of false, meaning out of date,
    // still enters this branch. Only a missing one, from an absent hook or an empty result,
    // reaches the job below.
    run(Refuse{"Rebuild \u00b7 " + std::string(kLaterBuild)});
  } else if (const auto current = seams.part.up_to_date ? seams.part.up_to_date(*this, doc->id) : std::nullopt) {
    const bool sketching = doc->mode == document::Mode::Sketch;
    if (*current) {
      run(FlashPrompt{doc->name + (sketching ? " is up to date \u00b7 the open sketch joins it at Done"
                                             : " was up to date \u00b7 rebuilt as it is")});
    }
    // An up-to-date design is still rebuilt, except while a sketch is open, when the message alone
    // is given. An out-of-date one is rebuilt in either mode.
    if (!(*current && sketching) && seams.part.rebuild) seams.part.rebuild(*this, doc->id);
  } else {
    std::vector<std::string> steps;
    // The job's steps are the feature titles in model order, so a model without features gives an
    // empty list.
    for (const auto& f : doc->model.features) steps.push_back(f.title());
    job = job::Job::rebuild(doc->name, std::move(steps), now);
  }
}

}  // namespace tarnel_fe::state
