// The command table: every command of the application, sorted by the bytes of its id.
#include <array>

#include "ombric_core/commands.hpp"

namespace ombric_core::commands {
namespace {

using namespace std::string_view_literals;
using P = ombric_part::schema::PickType;
using K = NeedKind;
using T = NeedKind::Tag;

constexpr NeedKind pick(P type) { return {T::Pick, type}; }
constexpr NeedKind view_edge(P type) { return {T::ViewEdge, type}; }

constexpr Alternative a1[] = {Alternative()};
constexpr Need n2_0[] = {{K{T::Occurrence}, {1, std::nullopt}}};
constexpr Alternative a2[] = {Alternative(n2_0), Alternative()};
constexpr Alternative a5[] = {Alternative()};
constexpr Need n6_0[] = {{K{T::Occurrence}, {1, std::nullopt}}};
constexpr Alternative a6[] = {Alternative(n6_0)};
constexpr Need n8_1[] = {{K{T::HoleFeature}, {1, std::nullopt}}};
constexpr Alternative a8[] = {Alternative(), Alternative(n8_1)};
constexpr Need n9_0[] = {{K{T::OccurrencePick}, {2, 2}}};
constexpr Alternative a9[] = {Alternative(n9_0)};
constexpr Need n10_1[] = {{K{T::Occurrence}, {1, 1}}};
constexpr Alternative a10[] = {Alternative(), Alternative(n10_1)};
constexpr Need n11_0[] = {{K{T::Occurrence}, {1, std::nullopt}}};
constexpr Alternative a11[] = {Alternative(n11_0)};
constexpr Need n13_0[] = {{K{T::Occurrence}, {1, 1}}};
constexpr Need n13_1[] = {{K{T::Occurrence}, {1, 1}}, {K{T::HoleSet}, {1, 1}}};
constexpr Alternative a13[] = {Alternative(n13_0), Alternative(n13_1)};
constexpr Need n19_0[] = {{view_edge(P::CircularEdge), {1, std::nullopt}}};
constexpr Alternative a19[] = {Alternative(n19_0)};
constexpr Need n21_0[] = {{view_edge(P::Edge), {1, 2}}};
constexpr Alternative a21[] = {Alternative(n21_0)};
constexpr Need n23_0[] = {{view_edge(P::CircularEdge), {1, 1}}};
constexpr Alternative a23[] = {Alternative(n23_0)};
constexpr Need n24_0[] = {{K{T::View}, {1, std::nullopt}}};
constexpr Alternative a24[] = {Alternative(n24_0), Alternative()};
constexpr Alternative a25[] = {Alternative()};
constexpr Need n26_0[] = {{K{T::View}, {1, 1}}};
constexpr Alternative a26[] = {Alternative(n26_0)};
constexpr Need n27_0[] = {{K{T::View}, {1, 1}}, {K{T::CutLine}, {1, 1}}};
constexpr Need n27_1[] = {{K{T::ModelSection}, {1, 1}}};
constexpr Alternative a27[] = {Alternative(n27_0), Alternative(n27_1)};
constexpr Need n28_0[] = {{K{T::Dimension}, {1, 1}}};
constexpr Alternative a28[] = {Alternative(n28_0)};
constexpr Need n29_0[] = {{K{T::Design}, {1, 1}}};
constexpr Alternative a29[] = {Alternative(n29_0)};
constexpr Need n42_0[] = {{K{T::ExplodeStep}, {1, 1}}};
constexpr Alternative a42[] = {Alternative(n42_0)};
constexpr Alternative a46[] = {Alternative()};
constexpr Need n51_0[] = {{pick(P::Face), {1, 1}}};
constexpr Need n51_1[] = {{pick(P::Vertex), {1, 1}}};
constexpr Alternative a51[] = {Alternative(n51_0), Alternative(n51_1)};
constexpr Need n72_0[] = {{K{T::TappedHole}, {1, 1}}};
constexpr Alternative a72[] = {Alternative(n72_0)};
constexpr Need n76_0[] = {{pick(P::Face), {1, 1}}};
constexpr Alternative a76[] = {Alternative(n76_0)};
constexpr Need n79_0[] = {{K{T::GhostOnRoundEdge}, {1, 1}}};
constexpr Alternative a79[] = {Alternative(n79_0)};
constexpr Need n80_0[] = {{K{T::Part}, {2, std::nullopt}}};
constexpr Alternative a80[] = {Alternative(n80_0)};
constexpr Need n81_0[] = {{K{T::ActiveSection}, {1, 1}}};
constexpr Alternative a81[] = {Alternative(n81_0)};
constexpr Need n82_0[] = {{K{T::InspectResult}, {1, 1}}};
constexpr Alternative a82[] = {Alternative(n82_0)};
constexpr Need n83_0[] = {{pick(P::Body), {1, std::nullopt}}};
constexpr Need n83_1[] = {{K{T::Part}, {1, std::nullopt}}};
constexpr Alternative a83[] = {Alternative(n83_0), Alternative(n83_1)};
constexpr Need n84_0[] = {{pick(P::Entity), {1, 2}}};
constexpr Alternative a84[] = {Alternative(n84_0)};
constexpr Need n85_0[] = {{K{T::Part}, {1, std::nullopt}}};
constexpr Alternative a85[] = {Alternative(n85_0)};
constexpr Need n87_0[] = {{K{T::ActiveSection}, {1, 1}}, {K{T::Plane}, {1, 1}}};
constexpr Alternative a87[] = {Alternative(n87_0)};
constexpr Alternative a88[] = {Alternative()};
constexpr Need n89_0[] = {{K{T::Plane}, {1, 1}}};
constexpr Need n89_1[] = {{pick(P::Plane), {1, 1}}};
constexpr Need n89_2[] = {{pick(P::CylindricalFace), {1, 1}}};
constexpr Alternative a89[] = {Alternative(n89_0), Alternative(n89_1), Alternative(n89_2)};
constexpr Need n92_0[] = {{K{T::Dimension}, {1, 1}}};
constexpr Alternative a92[] = {Alternative(n92_0)};
constexpr Need n93_0[] = {{K{T::AmbiguousMark}, {1, 1}}};
constexpr Alternative a93[] = {Alternative(n93_0)};
constexpr Need n95_0[] = {{K{T::AmbiguousMark}, {1, 1}}};
constexpr Alternative a95[] = {Alternative(n95_0)};
constexpr Need n96_0[] = {{K{T::AnchorChip}, {1, 1}}};
constexpr Alternative a96[] = {Alternative(n96_0)};
constexpr Need n103_0[] = {{pick(P::Edge), {1, std::nullopt}}};
constexpr Need n103_1[] = {{pick(P::Face), {1, std::nullopt}}};
constexpr Alternative a103[] = {Alternative(n103_0), Alternative(n103_1)};
constexpr Need n106_0[] = {{pick(P::Region), {1, std::nullopt}}};
constexpr Need n106_1[] = {{pick(P::Sketch), {1, 1}}};
constexpr Need n106_2[] = {{pick(P::Plane), {1, 1}}};
constexpr Alternative a106[] = {Alternative(n106_0), Alternative(n106_1), Alternative(n106_2)};
constexpr Need n108_0[] = {{pick(P::Edge), {1, std::nullopt}}};
constexpr Need n108_1[] = {{pick(P::Face), {1, std::nullopt}}};
constexpr Alternative a108[] = {Alternative(n108_0), Alternative(n108_1)};
constexpr Need n109_0[] = {{pick(P::Plane), {1, 1}}};
constexpr Need n109_1[] = {{K{T::SketchPoint}, {1, std::nullopt}}};
constexpr Need n109_2[] = {{pick(P::Vertex), {1, std::nullopt}}};
constexpr Alternative a109[] = {Alternative(n109_0), Alternative(n109_1), Alternative(n109_2)};
constexpr Need n110_0[] = {{pick(P::Feature), {1, std::nullopt}}, {pick(P::Direction), {1, 1}}};
constexpr Need n110_1[] = {{pick(P::Body), {1, std::nullopt}}, {pick(P::Direction), {1, 1}}};
constexpr Alternative a110[] = {Alternative(n110_0), Alternative(n110_1)};
constexpr Need n112_0[] = {{pick(P::Plane), {1, 1}}};
constexpr Need n112_1[] = {{pick(P::Line), {1, 1}}, {pick(P::Point), {1, 1}}};
constexpr Need n112_2[] = {{pick(P::Face), {2, 2}}};
constexpr Need n112_3[] = {{pick(P::Point), {3, 3}}};
constexpr Alternative a112[] = {Alternative(n112_0), Alternative(n112_1), Alternative(n112_2), Alternative(n112_3)};
constexpr Need n114_0[] = {{pick(P::Region), {1, 1}}, {pick(P::Axis), {1, 1}}};
constexpr Alternative a114[] = {Alternative(n114_0)};
constexpr Need n116_0[] = {{pick(P::Face), {1, std::nullopt}}};
constexpr Need n116_1[] = {{pick(P::Body), {1, 1}}};
constexpr Alternative a116[] = {Alternative(n116_0), Alternative(n116_1)};
constexpr Need n117_0[] = {{K{T::Plane}, {1, 1}}};
constexpr Need n117_1[] = {{pick(P::Plane), {1, 1}}};
constexpr Need n117_2[] = {{pick(P::Sketch), {1, 1}}};
constexpr Alternative a117[] = {Alternative(n117_0), Alternative(n117_1), Alternative(n117_2)};
constexpr Need n120_0[] = {{K{T::Part}, {1, 1}}};
constexpr Alternative a120[] = {Alternative(n120_0)};
constexpr Need n121_0[] = {{pick(P::Face), {1, 1}}};
constexpr Alternative a121[] = {Alternative(n121_0)};
constexpr Need n123_0[] = {{K{T::OversizePart}, {1, 1}}};
constexpr Alternative a123[] = {Alternative(n123_0)};
constexpr Need n127_0[] = {{K{T::OversizePart}, {1, 1}}};
constexpr Alternative a127[] = {Alternative(n127_0)};
constexpr Need n135_0[] = {{K{T::AllBrokenReferencesFocused}, {1, 1}}};
constexpr Alternative a135[] = {Alternative(n135_0)};
constexpr Need n137_0[] = {{K{T::Card}, {1, 1}}};
constexpr Alternative a137[] = {Alternative(n137_0)};
constexpr Need n138_0[] = {{K{T::AllCardsShown}, {1, 1}}};
constexpr Alternative a138[] = {Alternative(n138_0)};
constexpr Need n140_0[] = {{K{T::Card}, {1, 1}}};
constexpr Alternative a140[] = {Alternative(n140_0)};
constexpr Need n144_0[] = {{K{T::Card}, {1, 1}}};
constexpr Alternative a144[] = {Alternative(n144_0)};
constexpr Alternative a152[] = {Alternative()};
constexpr Need n155_0[] = {{K{T::ReplacingSection}, {1, 1}}};
constexpr Alternative a155[] = {Alternative(n155_0)};
constexpr Alternative a158[] = {Alternative()};
constexpr Need n159_0[] = {{K{T::SketchPoint}, {1, 1}}};
constexpr Alternative a159[] = {Alternative(n159_0)};
constexpr Alternative a160[] = {Alternative()};
constexpr Need n163_0[] = {{K{T::SketchEntity}, {1, std::nullopt}}};
constexpr Need n163_1[] = {{K{T::ArmedTool}, {1, 1}}};
constexpr Alternative a163[] = {Alternative(n163_0), Alternative(n163_1)};
constexpr Need n165_0[] = {{K{T::SketchEntity}, {1, 2}}};
constexpr Alternative a165[] = {Alternative(n165_0)};
constexpr Alternative a171[] = {Alternative()};
constexpr Need n174_0[] = {{K{T::SketchEntity}, {1, std::nullopt}}};
constexpr Need n174_1[] = {{K{T::SketchLoop}, {1, 1}}};
constexpr Alternative a174[] = {Alternative(n174_0), Alternative(n174_1)};
constexpr Need n178_0[] = {{pick(P::Edge), {1, std::nullopt}}};
constexpr Need n178_1[] = {{pick(P::Face), {1, 1}}};
constexpr Alternative a178[] = {Alternative(n178_0), Alternative(n178_1)};
constexpr Alternative a179[] = {Alternative()};
constexpr Alternative a182[] = {Alternative()};

constexpr std::array<Command, 215> rows{{
    {std::nullopt, Area::App, "app.settings"sv,
     "Settings\xE2\x80\xA6"
     ""sv,
     std::nullopt, std::nullopt, std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt,
     false},
    {std::nullopt, Area::Assembly, "asm.bom"sv, "BOM"sv, std::nullopt, std::nullopt, "none"sv, Needs(a1), std::nullopt,
     std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Assembly, "asm.check_fit"sv, "Check fit"sv, std::nullopt, std::nullopt,
     "parts (checks those) | none (checks all); opens the Inspect overlay with Check fit armed"sv, Needs(a2),
     std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Assembly, "asm.delete"sv, "Delete"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Assembly, "asm.edit"sv, "Edit"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Assembly, "asm.explode"sv, "Explode"sv, std::nullopt, std::nullopt, "none"sv, Needs(a5),
     std::nullopt, std::nullopt, std::nullopt, true},
    {std::nullopt, Area::Assembly, "asm.fix"sv, "Fix"sv, std::nullopt, std::nullopt, "parts (toggles Fix / Unfix)"sv,
     Needs(a6), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Assembly, "asm.group"sv, "Group selected parts"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, true},
    {std::nullopt, Area::Assembly, "asm.insert"sv, "Insert"sv, std::nullopt, std::nullopt,
     "none | Hole features (becomes Fastener in n holes)"sv, Needs(a8), std::nullopt, std::nullopt, std::nullopt,
     false},
    {std::nullopt, Area::Assembly, "asm.mate"sv, "Mate"sv, std::nullopt, std::nullopt,
     "two faces or edges on two parts (type inferred; M again cycles the readings)"sv, Needs(a9),
     "Pick a face or edge on each part"sv, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Assembly, "asm.mates"sv, "Mates"sv, std::nullopt, std::nullopt,
     "none (with a part selected: only its mates)"sv, Needs(a10), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Assembly, "asm.move"sv, "Move"sv, std::nullopt, std::nullopt,
     "parts (moves within their freedom)"sv, Needs(a11), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Assembly, "asm.open_design"sv, "Open its design in a tab"sv, std::nullopt, std::nullopt,
     std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Assembly, "asm.pattern"sv, "Pattern"sv, std::nullopt, std::nullopt,
     "a seed part (+ a hole set: follows the holes)"sv, Needs(a13), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Assembly, "asm.pattern.mirror"sv, "Mirror"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "compare.next_change"sv, "Next change"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "compare.previous"sv, "Previous"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "compare.text_diff"sv, "Text diff"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "compare.view"sv, "View"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt,
     "Overlay \xE2\x86\x92"
     " Side by side \xE2\x86\x92"
     " Slider"sv,
     std::nullopt, false},
    {std::nullopt, Area::Drawing, "drawing.centre_mark"sv, "Centre mark"sv, std::nullopt, std::nullopt,
     "circular edges"sv, Needs(a19), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Drawing, "drawing.delete"sv, "Delete"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Drawing, "drawing.dimension"sv, "Dimension"sv, std::nullopt, std::nullopt,
     "1\xE2\x80\x93"
     "2 edges in a view"sv,
     Needs(a21), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Drawing, "drawing.dimension.auto"sv, "Auto dimension"sv, std::nullopt, std::nullopt,
     std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, true},
    {std::nullopt, Area::Drawing, "drawing.hole_callout"sv, "Hole callout"sv, std::nullopt, std::nullopt,
     "a hole edge in a view"sv, Needs(a23), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Drawing, "drawing.model_dims"sv, "Model dims"sv, std::nullopt, std::nullopt,
     "views (none: every view)"sv, Needs(a24), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Drawing, "drawing.note"sv, "Note"sv, std::nullopt, std::nullopt,
     "none (leader to the selection)"sv, Needs(a25), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Drawing, "drawing.projected"sv, "Projected"sv, std::nullopt, std::nullopt, "a view"sv,
     Needs(a26), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Drawing, "drawing.section"sv, "Section"sv, std::nullopt, std::nullopt,
     "a view + a cut line | a model section (Section A)"sv, Needs(a27), std::nullopt, std::nullopt, std::nullopt,
     false},
    {std::nullopt, Area::Drawing, "drawing.tolerance"sv, "Tolerance"sv, std::nullopt, std::nullopt, "a dimension"sv,
     Needs(a28), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Drawing, "drawing.views"sv, "Views"sv, std::nullopt, "o1-drawing"sv,
     "a part or assembly (suggested front, top, right and iso)"sv, Needs(a29), std::nullopt, std::nullopt, std::nullopt,
     false},
    {std::nullopt, Area::Drawing, "drawing.views.detail"sv, "Detail view"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, true},
    {"Find"sv, Area::Edit, "edit.filter_tree"sv, "Filter the tree"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Edit, "edit.more"sv, "More"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Edit, "edit.nudge"sv, "Nudge the selected sketch geometry or annotation"sv, std::nullopt,
     std::nullopt, std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Edit, "edit.redo"sv, "Redo"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Edit, "edit.search"sv, "Search commands, or ask the agent"sv, std::nullopt, std::nullopt,
     std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Edit, "edit.select_all"sv, "Select all"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Edit, "edit.stop"sv, "Stop the running job or the agent's turn"sv, std::nullopt, std::nullopt,
     std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Edit, "edit.undo"sv, "Undo"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Assembly, "explode.auto_explode"sv, "Auto-explode"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, true},
    {std::nullopt, Area::Assembly, "explode.next_step"sv, "Next step"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, true},
    {std::nullopt, Area::Assembly, "explode.previous_step"sv, "Previous step"sv, std::nullopt, std::nullopt,
     std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, true},
    {std::nullopt, Area::Assembly, "explode.remove_step"sv, "Remove step"sv, std::nullopt, std::nullopt, "a step"sv,
     Needs(a42), std::nullopt, std::nullopt, std::nullopt, true},
    {std::nullopt, Area::Options, "extrude.opt.add"sv, "Add"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "extrude.opt.intersect"sv, "Intersect"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "extrude.opt.mid_plane"sv, "Mid-plane"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "extrude.opt.new_part"sv, "New part"sv, std::nullopt, std::nullopt,
     "makes a new part in this design (interaction \xC2\xA7"
     "7.1)"sv,
     Needs(a46), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "extrude.opt.remove"sv, "Remove"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "extrude.opt.reverse"sv, "Reverse"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "extrude.opt.thin_wall"sv, "Thin wall"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "extrude.opt.through_all"sv, "Through all"sv, std::nullopt, std::nullopt,
     std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "extrude.opt.up_to"sv,
     "Up to\xE2\x80\xA6"
     ""sv,
     std::nullopt, std::nullopt, "a face or vertex"sv, Needs(a51), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "fastener.opt.flip"sv, "Flip"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "fastener.opt.nut_and_washer"sv, "Nut and washer below"sv, std::nullopt, std::nullopt,
     std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "fastener.opt.this_hole_only"sv, "This hole only"sv, std::nullopt, std::nullopt,
     std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt,
     "all matching holes \xE2\x86\x94"
     " this hole"sv,
     false},
    {std::nullopt, Area::Options, "fastener.opt.washer"sv, "Washer"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::File, "file.close_tab"sv, "Close tab"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::File, "file.close_window"sv, "Close window"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::File, "file.duplicate"sv, "Duplicate"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::File, "file.import"sv,
     "Import\xE2\x80\xA6"
     ""sv,
     std::nullopt, std::nullopt, std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt,
     false},
    {std::nullopt, Area::File, "file.new_assembly"sv, "New assembly"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::File, "file.new_design"sv, "New design"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::File, "file.new_from_starter"sv,
     "New from starter\xE2\x80\xA6"
     ""sv,
     std::nullopt, std::nullopt, std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt,
     false},
    {std::nullopt, Area::File, "file.open"sv,
     "Open\xE2\x80\xA6"
     ""sv,
     std::nullopt, std::nullopt, std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt,
     false},
    {std::nullopt, Area::File, "file.print"sv,
     "Print\xE2\x80\xA6"
     ""sv,
     std::nullopt, std::nullopt, std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt,
     false},
    {std::nullopt, Area::File, "file.save"sv, "Save"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::File, "file.send_to_bambu"sv, "Send to Bambu Studio"sv, std::nullopt, std::nullopt,
     std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "fillet.opt.tangent_chain"sv, "Tangent chain"sv, std::nullopt, std::nullopt,
     std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, "on by default"sv, false},
    {std::nullopt, Area::Options, "global.back"sv, "Back out one level"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "global.commit"sv, "Commit corner primary"sv, std::nullopt, std::nullopt,
     std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "global.next_region"sv, "Next region"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Help, "help.keys"sv, "Keys for this mode"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "hole.opt.print_threads"sv, "Print threads"sv, std::nullopt, std::nullopt,
     "Tapped type"sv, Needs(a72), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "hole.opt.reverse"sv, "Reverse"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "hole.opt.seat"sv, "Seat"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt,
     "None \xE2\x86\x92"
     " Counterbore \xE2\x86\x92"
     " Countersink"sv,
     std::nullopt, false},
    {std::nullopt, Area::Options, "hole.opt.through_all"sv, "Through all"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "hole.opt.up_to"sv,
     "Up to\xE2\x80\xA6"
     ""sv,
     std::nullopt, std::nullopt, "a face"sv, Needs(a76), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "hole_callout.opt.one_line"sv, "One line"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "hole_callout.opt.reverse"sv, "Reverse"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "insert.opt.flip"sv, "Flip"sv, std::nullopt, std::nullopt,
     "live only while the ghost is snapped to a round edge"sv, Needs(a79), std::nullopt, std::nullopt, std::nullopt,
     false},
    {std::nullopt, Area::Inspect, "inspect.check_fit"sv, "Check fit"sv, "Fit"sv, std::nullopt, "two or more parts"sv,
     Needs(a80), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Inspect, "inspect.flip_side"sv, "Flip side"sv, "Flip"sv, std::nullopt, "an active section"sv,
     Needs(a81), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Inspect, "inspect.keep_as_check"sv, "Keep as check"sv, "Keep"sv, std::nullopt,
     "a measurement or a fit result"sv, Needs(a82), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Inspect, "inspect.mass_cg"sv, "Mass & CG"sv, "Mass"sv, std::nullopt, "bodies | parts"sv,
     Needs(a83), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Inspect, "inspect.measure"sv, "Measure"sv, std::nullopt, std::nullopt,
     "1\xE2\x80\x93"
     "2 entities"sv,
     Needs(a84), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Inspect, "inspect.overhangs"sv, "Overhangs"sv, std::nullopt, std::nullopt,
     "parts (30\xC2\xB0"
     " from horizontal, both readings shown)"sv,
     Needs(a85), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Inspect, "inspect.panel"sv, "Inspect panel: Measure, Mass, Fit"sv, std::nullopt, std::nullopt,
     std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Inspect, "inspect.quarter_cut"sv, "Quarter cut"sv, "Quarter"sv, std::nullopt,
     "an active section + a second plane"sv, Needs(a87), std::nullopt, std::nullopt, std::nullopt, true},
    {std::nullopt, Area::View, "inspect.save_view"sv, "Save view"sv, std::nullopt, std::nullopt,
     "none (camera + active section)"sv, Needs(a88), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Inspect, "inspect.section"sv, "Section"sv, std::nullopt, std::nullopt,
     "plane | planar face | cylindrical face (cuts through its axis)"sv, Needs(a89),
     "Pick a plane or face to cut with"sv, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "markup.arrow"sv, "Arrow"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "markup.cloud"sv, "Cloud"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "markup.dimension_callout"sv, "Dimension callout"sv, std::nullopt, std::nullopt,
     "a dimension ('\xE2\x86\x92"
     " 180')"sv,
     Needs(a92), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "markup.next_anchor"sv, "Next anchor"sv, std::nullopt, std::nullopt,
     "a mark with several candidate anchors"sv, Needs(a93), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "markup.pen"sv, "Pen"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "markup.previous_anchor"sv, "Previous anchor"sv, std::nullopt, std::nullopt,
     "a mark with several candidate anchors"sv, Needs(a95), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "markup.remove_anchor"sv, "Remove anchor"sv, std::nullopt, std::nullopt,
     "an anchor chip"sv, Needs(a96), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "markup.text"sv, "Text"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "mate.opt.flip_alignment"sv, "Flip alignment"sv, std::nullopt, std::nullopt,
     std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "mate.opt.limits"sv, "Limits"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, true},
    {std::nullopt, Area::Part, "model.rebuild"sv, "Rebuild"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "move.opt.stop_at_contact"sv, "Stop at contact"sv, std::nullopt, std::nullopt,
     std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, "on by default"sv, false},
    {std::nullopt, Area::Options, "note.opt.general_note"sv, "General note"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Part, "part.chamfer"sv, "Chamfer"sv, std::nullopt, std::nullopt, "edges | faces"sv,
     Needs(a103), "Pick edges or faces to bevel"sv, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Part, "part.delete"sv, "Delete"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Part, "part.edit"sv, "Edit"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Part, "part.extrude"sv, "Extrude"sv, std::nullopt, std::nullopt,
     "closed region(s) | sketch | planar face"sv, Needs(a106), "Pick a profile, a sketch or a flat face"sv,
     std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Part, "part.extrude.cut"sv, "Cut"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Part, "part.fillet"sv, "Fillet"sv, std::nullopt, std::nullopt, "edges | faces"sv, Needs(a108),
     "Pick edges or faces to round"sv, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Part, "part.hole"sv, "Hole"sv, std::nullopt, std::nullopt,
     "planar face | sketch points | vertices"sv, Needs(a109), "Pick a face, then click hole centres"sv, std::nullopt,
     std::nullopt, false},
    {std::nullopt, Area::Part, "part.pattern"sv, "Pattern"sv, std::nullopt, std::nullopt,
     "features | bodies (the seed), then an edge or axis"sv, Needs(a110), "Pick what to repeat"sv, std::nullopt,
     std::nullopt, false},
    {std::nullopt, Area::Part, "part.pattern.mirror"sv, "Mirror"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Part, "part.plane"sv, "Plane"sv, std::nullopt, std::nullopt,
     "planar face (offset) | line + point (normal) | two faces (mid-plane) | three points"sv, Needs(a112),
     "Pick a face, or points and lines, to place a plane"sv, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Part, "part.plane.axis"sv, "Axis"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Part, "part.revolve"sv, "Revolve"sv, std::nullopt, std::nullopt,
     "sketch region + axis (sketch line, edge or axis)"sv, Needs(a114), "Pick a profile, then an axis"sv, std::nullopt,
     std::nullopt, false},
    {std::nullopt, Area::Part, "part.revolve.cut"sv, "Revolve cut"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Part, "part.shell"sv, "Shell"sv, std::nullopt, std::nullopt, "faces to leave open | a body"sv,
     Needs(a116), "Pick the faces to leave open"sv, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Part, "part.sketch"sv, "Sketch"sv, std::nullopt, std::nullopt,
     "plane | planar face | a sketch (opens it)"sv, Needs(a117), "Pick a plane or flat face to sketch on"sv,
     std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "pattern.opt.reverse"sv, "Reverse"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::File, "print.colours"sv, "Colours"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::File, "print.copies"sv, "Copies"sv, std::nullopt, std::nullopt,
     "a part (count from the BOM's Make = Print)"sv, Needs(a120), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::File, "print.down_face"sv, "Down face"sv, std::nullopt, std::nullopt,
     "a face, clicked in the sheet's bed preview (saved on the part as Print orientation)"sv, Needs(a121), std::nullopt,
     std::nullopt, std::nullopt, false},
    {std::nullopt, Area::File, "print.layout"sv, "Layout"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt,
     "As laid out for print \xE2\x86\x94"
     " As assembled"sv,
     std::nullopt, false},
    {std::nullopt, Area::File, "print.let_bambu_cut"sv, "Let Bambu cut"sv, std::nullopt, std::nullopt,
     "a part that doesn't fit the plate"sv, Needs(a123), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::File, "print.next_issue"sv, "Next issue"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::File, "print.overhangs"sv, "Overhangs"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt,
     "opens the per-part overhang list and frames every region; O again closes it"sv, false},
    {std::nullopt, Area::File, "print.printer"sv, "Printer"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt,
     "X1 Carbon \xE2\x86\x92"
     " A1 mini \xE2\x86\x92"
     " A1 \xE2\x86\x92"
     " P1S"sv,
     std::nullopt, false},
    {std::nullopt, Area::File, "print.split"sv, "Split"sv, std::nullopt, std::nullopt,
     "a part that doesn't fit the plate"sv, Needs(a127), std::nullopt, std::nullopt, std::nullopt, true},
    {std::nullopt, Area::Review, "repair.clear_reference"sv, "Clear reference"sv, "Clear"sv, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "repair.edit_feature"sv, "Edit feature"sv, "Edit"sv, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "repair.next_broken"sv, "Next broken"sv, "Next"sv, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "repair.previous"sv, "Previous"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "repair.propagate"sv, "Propagate"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt,
     "on by default; reuses the new reference in every feature that used the old one"sv, false},
    {std::nullopt, Area::Review, "repair.skip"sv, "Skip"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "repair.suppress"sv, "Suppress"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "repair.use_all_done"sv, "Use all, Done"sv, "Use all"sv, std::nullopt,
     "every broken reference focused once"sv, Needs(a135), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "repair.view"sv, "View"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt,
     "Ghost in place \xE2\x86\x94"
     " Side by side"sv,
     std::nullopt, false},
    {std::nullopt, Area::Review, "review.accept"sv, "Accept"sv, std::nullopt, std::nullopt,
     "the current card (staged until Done)"sv, Needs(a137), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "review.accept_all_done"sv, "Accept all, Done"sv, std::nullopt, std::nullopt,
     "every card shown at least once"sv, Needs(a138), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "review.changes"sv, "Review agent changes"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "review.edit_first"sv, "Edit first"sv, std::nullopt, std::nullopt,
     "the current card"sv, Needs(a140), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "review.markup"sv, "Markup"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "review.next_card"sv, "Next card"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "review.previous_card"sv, "Previous card"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "review.reject"sv, "Reject"sv, std::nullopt, std::nullopt,
     "the current card (asks why, in its thread)"sv, Needs(a144), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "review.repair"sv, "Repair references"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {"Agent"sv, Area::Review, "review.resume_agent"sv, "Resume a paused agent"sv, std::nullopt, std::nullopt,
     std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Edit, "review.send_to_agent"sv, "Send to Agent"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "review.view"sv, "View"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt,
     "Overlay \xE2\x86\x92"
     " Side by side \xE2\x86\x92"
     " Slider"sv,
     std::nullopt, false},
    {std::nullopt, Area::Options, "revolve.opt.add"sv, "Add"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "revolve.opt.intersect"sv, "Intersect"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "revolve.opt.mid_plane"sv, "Mid-plane"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "revolve.opt.new_part"sv, "New part"sv, std::nullopt, std::nullopt,
     "makes a new part in this design (interaction \xC2\xA7"
     "7.1)"sv,
     Needs(a152), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "revolve.opt.remove"sv, "Remove"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "revolve.opt.reverse"sv, "Reverse"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "section_view.opt.keep_replaced_view"sv, "Keep replaced view"sv, std::nullopt,
     std::nullopt, "a model section that replaces a view looking the same way"sv, Needs(a155), std::nullopt,
     std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "section_view.opt.reverse"sv, "Reverse"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "shell.opt.outward"sv, "Outward"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.arc"sv, "Arc"sv, std::nullopt, std::nullopt, "none"sv, Needs(a158),
     std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.arc.tangent"sv, "Tangent arc"sv, std::nullopt, std::nullopt, "an endpoint"sv,
     Needs(a159), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.circle"sv, "Circle"sv, std::nullopt, std::nullopt, "none"sv, Needs(a160),
     std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.coincident"sv, "Coincident (Concentric on two circles)"sv, std::nullopt,
     std::nullopt, std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.constraint_badges"sv,
     "Constraint badges: Hover \xE2\x86\x92"
     " All \xE2\x86\x92"
     " Off"sv,
     std::nullopt, std::nullopt, std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt,
     false},
    {std::nullopt, Area::Sketch, "sketch.construction"sv, "Construction"sv, std::nullopt, std::nullopt,
     "entities (toggles them) | an armed tool (toggles its line type)"sv, Needs(a163), std::nullopt, std::nullopt,
     std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.delete"sv, "Delete"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.dimension"sv, "Dimension"sv, std::nullopt, std::nullopt,
     "1\xE2\x80\x93"
     "2 entities (places the dimension at once)"sv,
     Needs(a165), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.dimension.suggest"sv, "Suggest dimensions"sv, std::nullopt, std::nullopt,
     std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, true},
    {std::nullopt, Area::Sketch, "sketch.driven_driving"sv,
     "Driven \xE2\x86\x94"
     " driving"sv,
     std::nullopt, std::nullopt, std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt,
     false},
    {std::nullopt, Area::Sketch, "sketch.equal"sv, "Equal"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.fix"sv, "Fix"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.horizontal"sv, "Horizontal"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.line"sv, "Line"sv, std::nullopt, std::nullopt, "none (draws; chains)"sv,
     Needs(a171), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.midpoint"sv, "Midpoint"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.mirror_symmetric"sv, "Mirror / Symmetric"sv, std::nullopt, std::nullopt,
     std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.offset"sv, "Offset"sv, std::nullopt, std::nullopt,
     "entities | a loop | projected edges"sv, Needs(a174), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.parallel"sv, "Parallel"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.perpendicular"sv, "Perpendicular"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.point"sv, "Point"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.project"sv, "Project"sv, std::nullopt, std::nullopt,
     "model edges | a face (outer loop)"sv, Needs(a178), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.rectangle"sv, "Rectangle"sv, std::nullopt, std::nullopt, "none"sv, Needs(a179),
     std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.rectangle.centre"sv, "Centre rectangle"sv, std::nullopt, std::nullopt,
     std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.tangent"sv, "Tangent"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.trim"sv, "Trim"sv, std::nullopt, std::nullopt,
     "none (click or drag across segments)"sv, Needs(a182), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.trim.extend"sv, "Extend"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.unlink"sv, "Unlink"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.vertical"sv, "Vertical"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "tolerance.opt.show_limits"sv, "Show limits"sv, std::nullopt, std::nullopt,
     std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::View, "view.fit_all"sv, "Fit all"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::View, "view.fit_selection"sv, "Fit selection, or the hovered face"sv, std::nullopt,
     std::nullopt, std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::View, "view.full_screen"sv, "Enter full screen"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::View, "view.hide_selected"sv, "Hide selected"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::View, "view.home_view"sv, "Home view"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::View, "view.inspector"sv, "Show / hide properties"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::View, "view.navigator"sv, "Show / hide navigator"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::View, "view.normal_to"sv, "Normal to selection; again flips"sv, std::nullopt, std::nullopt,
     std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::View, "view.orbit"sv,
     "Orbit 15\xC2\xB0"
     "; a sheet pans"sv,
     std::nullopt, std::nullopt, std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt,
     false},
    {std::nullopt, Area::View, "view.pan"sv, "Pan 10 % of the view"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::View, "view.panel_segment"sv,
     "Model \xC2\xB7"
     " Project \xC2\xB7"
     " Notes"sv,
     std::nullopt, std::nullopt, std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt,
     false},
    {std::nullopt, Area::View, "view.parameters"sv, "Parameters"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::View, "view.previous_view"sv, "Previous view"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::View, "view.projection"sv,
     "Orthographic \xE2\x86\x94"
     " Perspective"sv,
     std::nullopt, std::nullopt, std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt,
     false},
    {std::nullopt, Area::View, "view.roll"sv,
     "Roll 90\xC2\xB0"
     ""sv,
     std::nullopt, std::nullopt, std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt,
     false},
    {std::nullopt, Area::View, "view.show_hidden"sv, "Show hidden"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {"Standard Views"sv, Area::View, "view.standard_view"sv, "Front, Back, Left, Right, Top, Bottom, Iso"sv,
     std::nullopt, std::nullopt, std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt,
     false},
    {std::nullopt, Area::View, "view.terminal"sv, "Show / hide terminal"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {"Text Size"sv, Area::View, "view.text_bigger"sv, "Text bigger"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {"Text Size"sv, Area::View, "view.text_default"sv, "Text default size"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {"Text Size"sv, Area::View, "view.text_smaller"sv, "Text smaller"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::View, "view.toolbar"sv, "Show / hide toolbar"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::View, "view.zoom_in"sv, "Zoom in, toward the pointer"sv, std::nullopt, std::nullopt,
     std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::View, "view.zoom_out"sv, "Zoom out, toward the pointer"sv, std::nullopt, std::nullopt,
     std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Window, "window.document_tab"sv,
     "Document tab 1\xE2\x80\x93"
     "8, last tab"sv,
     std::nullopt, std::nullopt, std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt,
     false},
    {std::nullopt, Area::Window, "window.next_tab"sv, "Next document tab"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Window, "window.next_window"sv, "Next project window"sv, std::nullopt, std::nullopt,
     std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Window, "window.previous_tab"sv, "Previous document tab"sv, std::nullopt, std::nullopt,
     std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
}};

constexpr bool ascending() {
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (!(rows[i - 1].id < rows[i].id)) return false;
  }
  return true;
}
static_assert(ascending(), "the lookup needs the ids strictly ascending");

}  // namespace

std::span<const Command> table() { return rows; }

}  // namespace ombric_core::commands
