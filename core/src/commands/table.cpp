// The command table: every command of the application, sorted by the bytes of its id.
#include <array>

#include "ombric_core/commands.hpp"

namespace ombric_core::commands {
namespace {

using namespace std::string_view_literals;
using P = ombric_part::schema::PickType;
using K = NeedKind;
using T = NeedKind::Tag;

// Builds a need for something picked in the model. These are the kinds that part_has judges by
// their pick type.
constexpr NeedKind pick(P type) { return {T::Pick, type}; }
// Builds a need for an edge picked in a drawing view. The type still tells circular edges from
// others, but part_has passes it whatever the type, because its tag is not Pick.
constexpr NeedKind view_edge(P type) { return {T::ViewEdge, type}; }

// The number in a name is the zero-based position of its row in ROWS: A1 belongs to row 1,
// asm.bom. An alternative without needs asks for nothing, which differs from a row whose list of
// alternatives is empty: takes() describes the first as "none" and gives no answer for the second,
// since that row has no text either. When a row is inserted, the later names no longer match their
// positions; the lookup does not depend on them.
constexpr Alternative A1[] = {Alternative()};
// The name reads row 2, alternative 0. The pair after the kind holds the least and the most count,
// and nullopt leaves the top open, so one part or any larger number will do.
constexpr Need N2_0[] = {{K{T::Occurrence}, {1, std::nullopt}}};
// Alternatives stand for the "|" of the row's text, in the same order: selected parts first, then
// nothing, which checks them all.
constexpr Alternative A2[] = {Alternative(N2_0), Alternative()};
// Row 5, asm.explode, starts with nothing selected.
constexpr Alternative A5[] = {Alternative()};
// Row 6, asm.fix, accepts a whole selection of parts, so the top stays open.
constexpr Need N6_0[] = {{K{T::Occurrence}, {1, std::nullopt}}};
// There is no empty alternative here: with no part selected there is nothing to toggle.
constexpr Alternative A6[] = {Alternative(N6_0)};
// The name ends in _1 because alternative 0 of row 8 is empty and needs no array of its own.
// Several hole features may come together, as the row's text speaks of n holes.
constexpr Need N8_1[] = {{K{T::HoleFeature}, {1, std::nullopt}}};
// The empty alternative comes first, as in the text "none | Hole features": a plain insert on the
// one hand, a fastener for the selected holes on the other.
constexpr Alternative A8[] = {Alternative(), Alternative(N8_1)};
// Equal bounds ask for an exact count. A mate joins two picks, so one is too few and three are too
// many.
constexpr Need N9_0[] = {{K{T::OccurrencePick}, {2, 2}}};
// The single alternative leaves the type of mate out: by the row's text it is inferred from the
// two picks, so no need is listed per type.
constexpr Alternative A9[] = {Alternative(N9_0)};
// Only one part may be given, since the row narrows the list to the mates of that part.
constexpr Need N10_1[] = {{K{T::Occurrence}, {1, 1}}};
// Both forms open the same list; the part only filters it. The array for the part is alternative
// 1, after the empty one.
constexpr Alternative A10[] = {Alternative(), Alternative(N10_1)};
// Row 11, asm.move, takes any number of parts from one upward, the same bounds as asm.fix.
constexpr Need N11_0[] = {{K{T::Occurrence}, {1, std::nullopt}}};
// Moving needs a selection, so no empty alternative is offered.
constexpr Alternative A11[] = {Alternative(N11_0)};
// The seed of the pattern is a single part. This form leaves out the hole set.
constexpr Need N13_0[] = {{K{T::Occurrence}, {1, 1}}};
// Needs inside one array belong together, like the "+" in the text: the seed part and one hole
// set, which the pattern then follows.
constexpr Need N13_1[] = {{K{T::Occurrence}, {1, 1}}, {K{T::HoleSet}, {1, 1}}};
// The second alternative contains the first. With a part alone only N13_0 is complete; adding a
// hole set completes N13_1.
constexpr Alternative A13[] = {Alternative(N13_0), Alternative(N13_1)};
// A centre mark belongs to a circle, so the pick is narrowed to circular edges in a view; several
// can be marked in one go.
constexpr Need N19_0[] = {{view_edge(P::CircularEdge), {1, std::nullopt}}};
// Straight edges meet no alternative of this row.
constexpr Alternative A19[] = {Alternative(N19_0)};
// The bounds 1 and 2 mirror the text: a dimension can come from a single edge or lie between two.
// Three edges exceed the top.
constexpr Need N21_0[] = {{view_edge(P::Edge), {1, 2}}};
// One alternative covers both cases, because the count varies and the kind does not.
constexpr Alternative A21[] = {Alternative(N21_0)};
// A callout describes one hole, so unlike the centre mark above it takes exactly one circular
// edge.
constexpr Need N23_0[] = {{view_edge(P::CircularEdge), {1, 1}}};
// The text says "a hole edge", while the need can only express a circular edge in a view.
constexpr Alternative A23[] = {Alternative(N23_0)};
// One or more chosen views limit the command to those views.
constexpr Need N24_0[] = {{K{T::View}, {1, std::nullopt}}};
// The empty alternative carries a meaning of its own here: by the text, no view selected stands
// for every view.
constexpr Alternative A24[] = {Alternative(N24_0), Alternative()};
// The note can be placed with nothing selected. The leader mentioned in the text is an extra and
// not a need.
constexpr Alternative A25[] = {Alternative()};
// A projected view is derived from one parent view, hence exactly one.
constexpr Need N26_0[] = {{K{T::View}, {1, 1}}};
// Without a view there is nothing to project from, so this is the only alternative.
constexpr Alternative A26[] = {Alternative(N26_0)};
// The cut line alone is not enough: this form is complete only with the view as well, one of each.
constexpr Need N27_0[] = {{K{T::View}, {1, 1}}, {K{T::CutLine}, {1, 1}}};
// A section that already exists in the model brings its own cut, so this form needs neither a view
// nor a cut line.
constexpr Need N27_1[] = {{K{T::ModelSection}, {1, 1}}};
// The two ways to a section view exclude each other in the text, so they stand as separate
// alternatives and not as one array of three needs.
constexpr Alternative A27[] = {Alternative(N27_0), Alternative(N27_1)};
// Tolerance acts on one dimension at a time. Row 92 asks for the same kind from the markup tools.
constexpr Need N28_0[] = {{K{T::Dimension}, {1, 1}}};
// Row 28, drawing.tolerance, has no form that starts without a dimension.
constexpr Alternative A28[] = {Alternative(N28_0)};
// One kind covers both words of the text, "a part or assembly", so there is no second alternative
// for the assembly.
constexpr Need N29_0[] = {{K{T::Design}, {1, 1}}};
// Row 29, drawing.views, is a row that also fills the field before its text; the needs are
// independent of that field.
constexpr Alternative A29[] = {Alternative(N29_0)};
// Exactly one step is removed per call.
constexpr Need N42_0[] = {{K{T::ExplodeStep}, {1, 1}}};
// The neighbouring rows for the next and previous step carry no needs; only removal names its
// step.
constexpr Alternative A42[] = {Alternative(N42_0)};
// Row 46, extrude.opt.new_part, has a text that describes an effect and not an input, so the
// matching alternative is empty.
constexpr Alternative A46[] = {Alternative()};
// Up to one face: part_has passes this kind only when the last result of the part has a body.
constexpr Need N51_0[] = {{pick(P::Face), {1, 1}}};
// The vertex has its own array because a different kind means a different alternative; listing it
// beside the face would ask for both.
constexpr Need N51_1[] = {{pick(P::Vertex), {1, 1}}};
// Either pick ends the extrusion, the face or the vertex, as the "or" in the text says.
constexpr Alternative A51[] = {Alternative(N51_0), Alternative(N51_1)};
// This is a state of the hole being edited, written as a need: the option applies when the hole is
// of the tapped type.
constexpr Need N72_0[] = {{K{T::TappedHole}, {1, 1}}};
// With another hole type no alternative is met. part_has does not look at this kind, so its answer
// for it is true.
constexpr Alternative A72[] = {Alternative(N72_0)};
// The hole option takes a face only, while the like-named extrude option in row 51 also takes a
// vertex.
constexpr Need N76_0[] = {{pick(P::Face), {1, 1}}};
// A part whose last result holds no body has no face to offer, so part_has fails this need there.
constexpr Alternative A76[] = {Alternative(N76_0)};
// Another state in place of a pick: the ghost must be snapped to a round edge at that moment.
constexpr Need N79_0[] = {{K{T::GhostOnRoundEdge}, {1, 1}}};
// Because this is the only alternative, the option has no form for a ghost that hangs free.
constexpr Alternative A79[] = {Alternative(N79_0)};
// Fit is checked between parts, so the lower bound is 2 and the top is open. One part falls short,
// five are fine.
constexpr Need N80_0[] = {{K{T::Part}, {2, std::nullopt}}};
// Compare row 2, asm.check_fit, which opens the same check from one part or from none; this row
// wants the parts already chosen.
constexpr Alternative A80[] = {Alternative(N80_0)};
// The section must be active already; the command changes it and does not create one.
constexpr Need N81_0[] = {{K{T::ActiveSection}, {1, 1}}};
// Row 87 begins with the same need and adds a second one.
constexpr Alternative A81[] = {Alternative(N81_0)};
// A single kind stands for both sorts of result named in the text, the measurement and the fit.
constexpr Need N82_0[] = {{K{T::InspectResult}, {1, 1}}};
// Keeping needs a result to keep, so there is no empty alternative.
constexpr Alternative A82[] = {Alternative(N82_0)};
// Bodies are picked in the model, so part_has requires a body in the last result for them.
constexpr Need N83_0[] = {{pick(P::Body), {1, std::nullopt}}};
// Parts use a plain tag and not a pick, so part_has lets them through without looking at the
// bodies.
constexpr Need N83_1[] = {{K{T::Part}, {1, std::nullopt}}};
// A selection is meant to be all bodies or all parts: the two kinds sit in separate alternatives,
// each open at the top.
constexpr Alternative A83[] = {Alternative(N83_0), Alternative(N83_1)};
// One entity is measured by itself, two against each other. Entity is the broad pick type and
// still needs a body in the last result.
constexpr Need N84_0[] = {{pick(P::Entity), {1, 2}}};
// The open choice of entity keeps this to one alternative; faces, edges and vertices are not
// listed apart.
constexpr Alternative A84[] = {Alternative(N84_0)};
// Each selected part can be examined in one run, so the count has no upper bound.
constexpr Need N85_0[] = {{K{T::Part}, {1, std::nullopt}}};
// The angle in the row's text is information for the user and plays no role in the need.
constexpr Alternative A85[] = {Alternative(N85_0)};
// The two needs add up: the existing section gives the first cut and the plane gives the second.
// Neither alone completes the alternative.
constexpr Need N87_0[] = {{K{T::ActiveSection}, {1, 1}}, {K{T::Plane}, {1, 1}}};
// Since the active section is part of the only alternative, this command comes after
// inspect.section in use.
constexpr Alternative A87[] = {Alternative(N87_0)};
// What gets saved, the camera and the active section, is not a selection, so nothing is asked for.
constexpr Alternative A88[] = {Alternative()};
// The tag Plane and the pick type Plane are different kinds. Set against the text "plane | planar
// face | cylindrical face", the tag stands for the plane itself.
constexpr Need N89_0[] = {{K{T::Plane}, {1, 1}}};
// The pick type Plane takes the place of "planar face" in the text. part_has passes it even for a
// part without a body.
constexpr Need N89_1[] = {{pick(P::Plane), {1, 1}}};
// A cylindrical face cuts through its axis. Unlike the two plane forms, this one needs a body in
// the last result.
constexpr Need N89_2[] = {{pick(P::CylindricalFace), {1, 1}}};
// The order matches the text word for word; keep the two aligned when a way to cut is added.
constexpr Alternative A89[] = {Alternative(N89_0), Alternative(N89_1), Alternative(N89_2)};
// Same kind and bounds as N28_0 for drawing.tolerance, held in an array of its own so that either
// row can change alone.
constexpr Need N92_0[] = {{K{T::Dimension}, {1, 1}}};
// The callout writes a new value against an existing dimension, so a dimension must be given.
constexpr Alternative A92[] = {Alternative(N92_0)};
// Stepping through anchors makes sense only for a mark that has several candidates, so the kind
// asks for an ambiguous mark and not for any mark.
constexpr Need N93_0[] = {{K{T::AmbiguousMark}, {1, 1}}};
// Row 93 steps forward and row 95 steps back; a change to the need of one normally applies to the
// other.
constexpr Alternative A93[] = {Alternative(N93_0)};
// The partner of N93_0 with identical content. Row 94, the pen, lies between them because the ids
// are sorted.
constexpr Need N95_0[] = {{K{T::AmbiguousMark}, {1, 1}}};
// Row 95, markup.previous_anchor.
constexpr Alternative A95[] = {Alternative(N95_0)};
// The chip stands for one anchor of a mark, and exactly one is removed at a time.
constexpr Need N96_0[] = {{K{T::AnchorChip}, {1, 1}}};
// Removal works on the chip and not on the mark, so no alternative takes a mark.
constexpr Alternative A96[] = {Alternative(N96_0)};
// Edges are open at the top, so one chamfer can cover a whole set of them.
constexpr Need N103_0[] = {{pick(P::Edge), {1, std::nullopt}}};
// Faces are open at the top as well, in contrast to row 178, where a single face is asked for.
constexpr Need N103_1[] = {{pick(P::Face), {1, std::nullopt}}};
// Edges and faces are two alternatives. No array here lists both, so the table describes no mixed
// form.
constexpr Alternative A103[] = {Alternative(N103_0), Alternative(N103_1)};
// Several closed regions may be extruded together. part_has wants a sketch feature whose result
// lists at least one region.
constexpr Need N106_0[] = {{pick(P::Region), {1, std::nullopt}}};
// A whole sketch is one pick. For part_has the sketch feature is enough, even when its result
// lists no region, so this form can pass where the regions fail.
constexpr Need N106_1[] = {{pick(P::Sketch), {1, 1}}};
// The "planar face" of the text is asked for as a plane pick, which part_has passes in an empty
// part.
constexpr Need N106_2[] = {{pick(P::Plane), {1, 1}}};
// Because the plane form passes in any part, testing all three with part_has always leaves at
// least one open.
constexpr Alternative A106[] = {Alternative(N106_0), Alternative(N106_1), Alternative(N106_2)};
// Fillet has the same needs as the chamfer in row 103, but keeps its own arrays.
constexpr Need N108_0[] = {{pick(P::Edge), {1, std::nullopt}}};
// The face form mirrors N103_1; a change to what can be bevelled does not reach this array by
// itself.
constexpr Need N108_1[] = {{pick(P::Face), {1, std::nullopt}}};
// Row 108, part.fillet, whose hint asks for edges or faces to round.
constexpr Alternative A108[] = {Alternative(N108_0), Alternative(N108_1)};
// One flat face to start from; the hole centres are clicked afterwards and so are not part of the
// need.
constexpr Need N109_0[] = {{pick(P::Plane), {1, 1}}};
// Sketch points have a tag of their own and are not a model pick, so part_has does not check that
// a sketch exists.
constexpr Need N109_1[] = {{K{T::SketchPoint}, {1, std::nullopt}}};
// Each vertex can hold a hole centre, so the count is open. Vertices need a body, unlike the two
// forms before.
constexpr Need N109_2[] = {{pick(P::Vertex), {1, std::nullopt}}};
// With a face the centres are still to come; with points or vertices the selection already holds
// them.
constexpr Alternative A109[] = {Alternative(N109_0), Alternative(N109_1), Alternative(N109_2)};
// The seed and the direction belong together. A part with only a sketch passes the feature need in
// part_has but fails the direction, which wants a body in the last result.
constexpr Need N110_0[] = {{pick(P::Feature), {1, std::nullopt}}, {pick(P::Direction), {1, 1}}};
// The seed is made of bodies here, so both needs hang on the same condition in part_has: a body in
// the last result.
constexpr Need N110_1[] = {{pick(P::Body), {1, std::nullopt}}, {pick(P::Direction), {1, 1}}};
// The alternatives differ only in the seed. Mirroring has a similar pair in commands.cpp, with a
// plane in place of the direction.
constexpr Alternative A110[] = {Alternative(N110_0), Alternative(N110_1)};
// One flat face gives an offset plane.
constexpr Need N112_0[] = {{pick(P::Plane), {1, 1}}};
// Line and point are one pick each and must come together: the plane passes through the point,
// normal to the line.
constexpr Need N112_1[] = {{pick(P::Line), {1, 1}}, {pick(P::Point), {1, 1}}};
// Two faces have a plane midway between them. The exact count separates this form from the offset,
// which uses one.
constexpr Need N112_2[] = {{pick(P::Face), {2, 2}}};
// Three points fix a plane. Equal bounds of 3 say so, since two points leave it free to turn.
constexpr Need N112_3[] = {{pick(P::Point), {3, 3}}};
// Four ways to build a plane, in the order of the text. Only the first passes part_has without a
// body, because lines, faces and points are all looked for on one.
constexpr Alternative A112[] = {Alternative(N112_0), Alternative(N112_1), Alternative(N112_2), Alternative(N112_3)};
// A profile and an axis are both required. In part_has the region decides: it implies a sketch
// feature, and a sketch is already enough for the axis.
constexpr Need N114_0[] = {{pick(P::Region), {1, 1}}, {pick(P::Axis), {1, 1}}};
// Extrude in row 106 takes several regions, a sketch or a face; revolve has this one form with a
// single region.
constexpr Alternative A114[] = {Alternative(N114_0)};
// The faces named here are the ones left open, and there can be several of them.
constexpr Need N116_0[] = {{pick(P::Face), {1, std::nullopt}}};
// Picking one body instead is the form without faces to leave open.
constexpr Need N116_1[] = {{pick(P::Body), {1, 1}}};
// Faces and body are alternatives and not a pair, so a face selection does not have to name its
// body too.
constexpr Alternative A116[] = {Alternative(N116_0), Alternative(N116_1)};
// As in row 89, the plain tag stands for the plane and the pick type in the next array for the
// planar face.
constexpr Need N117_0[] = {{K{T::Plane}, {1, 1}}};
// This is the flat face form. Being a plane pick, it does not depend on a body in part_has.
constexpr Need N117_1[] = {{pick(P::Plane), {1, 1}}};
// Choosing an existing sketch opens it, by the row's text, so this form makes no new one.
constexpr Need N117_2[] = {{pick(P::Sketch), {1, 1}}};
// Three single picks: a sketch lies on one plane, so no form here allows more than one.
constexpr Alternative A117[] = {Alternative(N117_0), Alternative(N117_1), Alternative(N117_2)};
// The count of copies is set for one part at a time.
constexpr Need N120_0[] = {{K{T::Part}, {1, 1}}};
// The number itself comes from elsewhere, as the text explains; the need names only the part.
constexpr Alternative A120[] = {Alternative(N120_0)};
// A part rests on one face, so the count is exact.
constexpr Need N121_0[] = {{pick(P::Face), {1, 1}}};
// The text places the click in the bed preview. The need does not carry that; it states a face and
// nothing more.
constexpr Alternative A121[] = {Alternative(N121_0)};
// The kind holds the condition itself: the part must be too large for the plate, not merely be a
// part.
constexpr Need N123_0[] = {{K{T::OversizePart}, {1, 1}}};
// Row 127, print.split, answers the same situation in another way and asks for the same thing.
constexpr Alternative A123[] = {Alternative(N123_0)};
// Repeats N123_0 for the row that splits the part inside the application's own commands.
constexpr Need N127_0[] = {{K{T::OversizePart}, {1, 1}}};
// Row 127, print.split; its last field is true, unlike that of row 123.
constexpr Alternative A127[] = {Alternative(N127_0)};
// A condition on progress: every broken reference has to have been focused once. The pair {1, 1}
// reads as "this holds", since there is nothing to count.
constexpr Need N135_0[] = {{K{T::AllBrokenReferencesFocused}, {1, 1}}};
// With no empty alternative, the row offers no form for finishing before all references were seen.
constexpr Alternative A135[] = {Alternative(N135_0)};
// The current card is the single target; accepting is staged until the review is done.
constexpr Need N137_0[] = {{K{T::Card}, {1, 1}}};
// Rows 140 and 144 ask for a card as well, so the three decisions on a card share one requirement.
constexpr Alternative A137[] = {Alternative(N137_0)};
// Like N135_0 this is a condition and not a selection: each card must have been shown at least
// once.
constexpr Need N138_0[] = {{K{T::AllCardsShown}, {1, 1}}};
// Accepting everything depends on what was shown, and so does not name a card.
constexpr Alternative A138[] = {Alternative(N138_0)};
// Same need as accepting and rejecting, for the row that edits before deciding.
constexpr Need N140_0[] = {{K{T::Card}, {1, 1}}};
// Row 140, review.edit_first.
constexpr Alternative A140[] = {Alternative(N140_0)};
// The reason for a rejection is asked for afterwards, by the text, and is not an input here.
constexpr Need N144_0[] = {{K{T::Card}, {1, 1}}};
// Row 144, review.reject.
constexpr Alternative A144[] = {Alternative(N144_0)};
// Row 152, revolve.opt.new_part, repeats the case of row 46: the text tells what the option does,
// and nothing has to be selected.
constexpr Alternative A152[] = {Alternative()};
// The kind already includes the whole condition of the text, a model section that replaces a view
// looking the same way.
constexpr Need N155_0[] = {{K{T::ReplacingSection}, {1, 1}}};
// When no view is replaced there is nothing to keep, hence no other alternative.
constexpr Alternative A155[] = {Alternative(N155_0)};
// A drawing tool starts empty-handed. Rows 160, 171, 179 and 182 do the same.
constexpr Alternative A158[] = {Alternative()};
// The arc continues from an existing endpoint, so exactly one sketch point is given, where row 109
// accepts many.
constexpr Need N159_0[] = {{K{T::SketchPoint}, {1, 1}}};
// The plain arc in row 158 needs nothing; the tangent form depends on the point.
constexpr Alternative A159[] = {Alternative(N159_0)};
// Row 160, sketch.circle, in the same pattern as the arc.
constexpr Alternative A160[] = {Alternative()};
// Existing entities are toggled together, so any number from one upward is fine.
constexpr Need N163_0[] = {{K{T::SketchEntity}, {1, std::nullopt}}};
// With a tool armed the toggle applies to what will be drawn next. That is a state, so the bounds
// are 1 and 1.
constexpr Need N163_1[] = {{K{T::ArmedTool}, {1, 1}}};
// One command, two targets: drawn entities or the armed tool.
constexpr Alternative A163[] = {Alternative(N163_0), Alternative(N163_1)};
// One entity gives its own size, two give the relation between them. The bounds equal those of
// drawing.dimension, but the kind is a sketch entity and not an edge in a view.
constexpr Need N165_0[] = {{K{T::SketchEntity}, {1, 2}}};
// The dimension is placed at once from the selection, so the selection has to be there and no
// empty form is listed.
constexpr Alternative A165[] = {Alternative(N165_0)};
// Lines chain from click to click once the tool is running; starting it takes no selection.
constexpr Alternative A171[] = {Alternative()};
// Any number of entities can be offset in one step.
constexpr Need N174_0[] = {{K{T::SketchEntity}, {1, std::nullopt}}};
// A loop is a unit of its own, so one is enough and one is the limit.
constexpr Need N174_1[] = {{K{T::SketchLoop}, {1, 1}}};
// Loose entities and a closed loop are kept apart because their bounds differ: open at the top
// against exactly one.
constexpr Alternative A174[] = {Alternative(N174_0), Alternative(N174_1)};
// Model edges are picked in the part and not in the sketch, so part_has requires a body before
// they can be projected.
constexpr Need N178_0[] = {{pick(P::Edge), {1, std::nullopt}}};
// One face contributes its outer loop, which is why the face is single while edges may be many.
constexpr Need N178_1[] = {{pick(P::Face), {1, 1}}};
// Both forms lean on existing solid geometry; in a part without a body part_has turns down each of
// them.
constexpr Alternative A178[] = {Alternative(N178_0), Alternative(N178_1)};
// Row 179, sketch.rectangle, starts without a selection.
constexpr Alternative A179[] = {Alternative()};
// Segments are clicked or dragged across after the tool starts, so they are not needs.
constexpr Alternative A182[] = {Alternative()};

// Rows must stay sorted by the bytes of the id, because command() halves its way through them. A
// dot sorts before an underscore, so hole.opt.up_to precedes hole_callout.opt.one_line, and a
// shorter id precedes its extensions. Non-ASCII text is written as UTF-8 bytes, with the literal
// split after an escape: a hex escape swallows following hex digits, so "\x93" directly before "2"
// would read as one number. Change 215 with the number of rows. For part.pattern.mirror takes()
// answers before it looks here, so the needs of that row are not the ones reported.
constexpr std::array<Command, 215> ROWS{{
    {std::nullopt, Area::App, "app.settings"sv,
     "Settings\xE2\x80\xA6"
     ""sv,
     std::nullopt, std::nullopt, std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt,
     false},
    {std::nullopt, Area::Assembly, "asm.bom"sv, "BOM"sv, std::nullopt, std::nullopt, "none"sv, Needs(A1), std::nullopt,
     std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Assembly, "asm.check_fit"sv, "Check fit"sv, std::nullopt, std::nullopt,
     "parts (checks those) | none (checks all); opens the Inspect overlay with Check fit armed"sv, Needs(A2),
     std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Assembly, "asm.delete"sv, "Delete"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Assembly, "asm.edit"sv, "Edit"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Assembly, "asm.explode"sv, "Explode"sv, std::nullopt, std::nullopt, "none"sv, Needs(A5),
     std::nullopt, std::nullopt, std::nullopt, true},
    {std::nullopt, Area::Assembly, "asm.fix"sv, "Fix"sv, std::nullopt, std::nullopt, "parts (toggles Fix / Unfix)"sv,
     Needs(A6), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Assembly, "asm.group"sv, "Group selected parts"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, true},
    {std::nullopt, Area::Assembly, "asm.insert"sv, "Insert"sv, std::nullopt, std::nullopt,
     "none | Hole features (becomes Fastener in n holes)"sv, Needs(A8), std::nullopt, std::nullopt, std::nullopt,
     false},
    {std::nullopt, Area::Assembly, "asm.mate"sv, "Mate"sv, std::nullopt, std::nullopt,
     "two faces or edges on two parts (type inferred; M again cycles the readings)"sv, Needs(A9),
     "Pick a face or edge on each part"sv, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Assembly, "asm.mates"sv, "Mates"sv, std::nullopt, std::nullopt,
     "none (with a part selected: only its mates)"sv, Needs(A10), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Assembly, "asm.move"sv, "Move"sv, std::nullopt, std::nullopt,
     "parts (moves within their freedom)"sv, Needs(A11), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Assembly, "asm.open_design"sv, "Open its design in a tab"sv, std::nullopt, std::nullopt,
     std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Assembly, "asm.pattern"sv, "Pattern"sv, std::nullopt, std::nullopt,
     "a seed part (+ a hole set: follows the holes)"sv, Needs(A13), std::nullopt, std::nullopt, std::nullopt, false},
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
     "circular edges"sv, Needs(A19), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Drawing, "drawing.delete"sv, "Delete"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Drawing, "drawing.dimension"sv, "Dimension"sv, std::nullopt, std::nullopt,
     "1\xE2\x80\x93"
     "2 edges in a view"sv,
     Needs(A21), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Drawing, "drawing.dimension.auto"sv, "Auto dimension"sv, std::nullopt, std::nullopt,
     std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, true},
    {std::nullopt, Area::Drawing, "drawing.hole_callout"sv, "Hole callout"sv, std::nullopt, std::nullopt,
     "a hole edge in a view"sv, Needs(A23), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Drawing, "drawing.model_dims"sv, "Model dims"sv, std::nullopt, std::nullopt,
     "views (none: every view)"sv, Needs(A24), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Drawing, "drawing.note"sv, "Note"sv, std::nullopt, std::nullopt,
     "none (leader to the selection)"sv, Needs(A25), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Drawing, "drawing.projected"sv, "Projected"sv, std::nullopt, std::nullopt, "a view"sv,
     Needs(A26), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Drawing, "drawing.section"sv, "Section"sv, std::nullopt, std::nullopt,
     "a view + a cut line | a model section (Section A)"sv, Needs(A27), std::nullopt, std::nullopt, std::nullopt,
     false},
    {std::nullopt, Area::Drawing, "drawing.tolerance"sv, "Tolerance"sv, std::nullopt, std::nullopt, "a dimension"sv,
     Needs(A28), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Drawing, "drawing.views"sv, "Views"sv, std::nullopt, "o1-drawing"sv,
     "a part or assembly (suggested front, top, right and iso)"sv, Needs(A29), std::nullopt, std::nullopt, std::nullopt,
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
     Needs(A42), std::nullopt, std::nullopt, std::nullopt, true},
    {std::nullopt, Area::Options, "extrude.opt.add"sv, "Add"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "extrude.opt.intersect"sv, "Intersect"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "extrude.opt.mid_plane"sv, "Mid-plane"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "extrude.opt.new_part"sv, "New part"sv, std::nullopt, std::nullopt,
     "makes a new part in this design (interaction \xC2\xA7"
     "7.1)"sv,
     Needs(A46), std::nullopt, std::nullopt, std::nullopt, false},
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
     std::nullopt, std::nullopt, "a face or vertex"sv, Needs(A51), std::nullopt, std::nullopt, std::nullopt, false},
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
     "Tapped type"sv, Needs(A72), std::nullopt, std::nullopt, std::nullopt, false},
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
     std::nullopt, std::nullopt, "a face"sv, Needs(A76), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "hole_callout.opt.one_line"sv, "One line"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "hole_callout.opt.reverse"sv, "Reverse"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "insert.opt.flip"sv, "Flip"sv, std::nullopt, std::nullopt,
     "live only while the ghost is snapped to a round edge"sv, Needs(A79), std::nullopt, std::nullopt, std::nullopt,
     false},
    {std::nullopt, Area::Inspect, "inspect.check_fit"sv, "Check fit"sv, "Fit"sv, std::nullopt, "two or more parts"sv,
     Needs(A80), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Inspect, "inspect.flip_side"sv, "Flip side"sv, "Flip"sv, std::nullopt, "an active section"sv,
     Needs(A81), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Inspect, "inspect.keep_as_check"sv, "Keep as check"sv, "Keep"sv, std::nullopt,
     "a measurement or a fit result"sv, Needs(A82), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Inspect, "inspect.mass_cg"sv, "Mass & CG"sv, "Mass"sv, std::nullopt, "bodies | parts"sv,
     Needs(A83), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Inspect, "inspect.measure"sv, "Measure"sv, std::nullopt, std::nullopt,
     "1\xE2\x80\x93"
     "2 entities"sv,
     Needs(A84), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Inspect, "inspect.overhangs"sv, "Overhangs"sv, std::nullopt, std::nullopt,
     "parts (30\xC2\xB0"
     " from horizontal, both readings shown)"sv,
     Needs(A85), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Inspect, "inspect.panel"sv, "Inspect panel: Measure, Mass, Fit"sv, std::nullopt, std::nullopt,
     std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Inspect, "inspect.quarter_cut"sv, "Quarter cut"sv, "Quarter"sv, std::nullopt,
     "an active section + a second plane"sv, Needs(A87), std::nullopt, std::nullopt, std::nullopt, true},
    {std::nullopt, Area::View, "inspect.save_view"sv, "Save view"sv, std::nullopt, std::nullopt,
     "none (camera + active section)"sv, Needs(A88), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Inspect, "inspect.section"sv, "Section"sv, std::nullopt, std::nullopt,
     "plane | planar face | cylindrical face (cuts through its axis)"sv, Needs(A89),
     "Pick a plane or face to cut with"sv, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "markup.arrow"sv, "Arrow"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "markup.cloud"sv, "Cloud"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "markup.dimension_callout"sv, "Dimension callout"sv, std::nullopt, std::nullopt,
     "a dimension ('\xE2\x86\x92"
     " 180')"sv,
     Needs(A92), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "markup.next_anchor"sv, "Next anchor"sv, std::nullopt, std::nullopt,
     "a mark with several candidate anchors"sv, Needs(A93), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "markup.pen"sv, "Pen"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "markup.previous_anchor"sv, "Previous anchor"sv, std::nullopt, std::nullopt,
     "a mark with several candidate anchors"sv, Needs(A95), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "markup.remove_anchor"sv, "Remove anchor"sv, std::nullopt, std::nullopt,
     "an anchor chip"sv, Needs(A96), std::nullopt, std::nullopt, std::nullopt, false},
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
     Needs(A103), "Pick edges or faces to bevel"sv, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Part, "part.delete"sv, "Delete"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Part, "part.edit"sv, "Edit"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Part, "part.extrude"sv, "Extrude"sv, std::nullopt, std::nullopt,
     "closed region(s) | sketch | planar face"sv, Needs(A106), "Pick a profile, a sketch or a flat face"sv,
     std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Part, "part.extrude.cut"sv, "Cut"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Part, "part.fillet"sv, "Fillet"sv, std::nullopt, std::nullopt, "edges | faces"sv, Needs(A108),
     "Pick edges or faces to round"sv, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Part, "part.hole"sv, "Hole"sv, std::nullopt, std::nullopt,
     "planar face | sketch points | vertices"sv, Needs(A109), "Pick a face, then click hole centres"sv, std::nullopt,
     std::nullopt, false},
    {std::nullopt, Area::Part, "part.pattern"sv, "Pattern"sv, std::nullopt, std::nullopt,
     "features | bodies (the seed), then an edge or axis"sv, Needs(A110), "Pick what to repeat"sv, std::nullopt,
     std::nullopt, false},
    {std::nullopt, Area::Part, "part.pattern.mirror"sv, "Mirror"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Part, "part.plane"sv, "Plane"sv, std::nullopt, std::nullopt,
     "planar face (offset) | line + point (normal) | two faces (mid-plane) | three points"sv, Needs(A112),
     "Pick a face, or points and lines, to place a plane"sv, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Part, "part.plane.axis"sv, "Axis"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Part, "part.revolve"sv, "Revolve"sv, std::nullopt, std::nullopt,
     "sketch region + axis (sketch line, edge or axis)"sv, Needs(A114), "Pick a profile, then an axis"sv, std::nullopt,
     std::nullopt, false},
    {std::nullopt, Area::Part, "part.revolve.cut"sv, "Revolve cut"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Part, "part.shell"sv, "Shell"sv, std::nullopt, std::nullopt, "faces to leave open | a body"sv,
     Needs(A116), "Pick the faces to leave open"sv, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Part, "part.sketch"sv, "Sketch"sv, std::nullopt, std::nullopt,
     "plane | planar face | a sketch (opens it)"sv, Needs(A117), "Pick a plane or flat face to sketch on"sv,
     std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "pattern.opt.reverse"sv, "Reverse"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::File, "print.colours"sv, "Colours"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::File, "print.copies"sv, "Copies"sv, std::nullopt, std::nullopt,
     "a part (count from the BOM's Make = Print)"sv, Needs(A120), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::File, "print.down_face"sv, "Down face"sv, std::nullopt, std::nullopt,
     "a face, clicked in the sheet's bed preview (saved on the part as Print orientation)"sv, Needs(A121), std::nullopt,
     std::nullopt, std::nullopt, false},
    {std::nullopt, Area::File, "print.layout"sv, "Layout"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt,
     "As laid out for print \xE2\x86\x94"
     " As assembled"sv,
     std::nullopt, false},
    {std::nullopt, Area::File, "print.let_bambu_cut"sv, "Let Bambu cut"sv, std::nullopt, std::nullopt,
     "a part that doesn't fit the plate"sv, Needs(A123), std::nullopt, std::nullopt, std::nullopt, false},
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
     "a part that doesn't fit the plate"sv, Needs(A127), std::nullopt, std::nullopt, std::nullopt, true},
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
     "every broken reference focused once"sv, Needs(A135), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "repair.view"sv, "View"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt,
     "Ghost in place \xE2\x86\x94"
     " Side by side"sv,
     std::nullopt, false},
    {std::nullopt, Area::Review, "review.accept"sv, "Accept"sv, std::nullopt, std::nullopt,
     "the current card (staged until Done)"sv, Needs(A137), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "review.accept_all_done"sv, "Accept all, Done"sv, std::nullopt, std::nullopt,
     "every card shown at least once"sv, Needs(A138), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "review.changes"sv, "Review agent changes"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "review.edit_first"sv, "Edit first"sv, std::nullopt, std::nullopt,
     "the current card"sv, Needs(A140), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "review.markup"sv, "Markup"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "review.next_card"sv, "Next card"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "review.previous_card"sv, "Previous card"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Review, "review.reject"sv, "Reject"sv, std::nullopt, std::nullopt,
     "the current card (asks why, in its thread)"sv, Needs(A144), std::nullopt, std::nullopt, std::nullopt, false},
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
     Needs(A152), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "revolve.opt.remove"sv, "Remove"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "revolve.opt.reverse"sv, "Reverse"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "section_view.opt.keep_replaced_view"sv, "Keep replaced view"sv, std::nullopt,
     std::nullopt, "a model section that replaces a view looking the same way"sv, Needs(A155), std::nullopt,
     std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "section_view.opt.reverse"sv, "Reverse"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Options, "shell.opt.outward"sv, "Outward"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.arc"sv, "Arc"sv, std::nullopt, std::nullopt, "none"sv, Needs(A158),
     std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.arc.tangent"sv, "Tangent arc"sv, std::nullopt, std::nullopt, "an endpoint"sv,
     Needs(A159), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.circle"sv, "Circle"sv, std::nullopt, std::nullopt, "none"sv, Needs(A160),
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
     "entities (toggles them) | an armed tool (toggles its line type)"sv, Needs(A163), std::nullopt, std::nullopt,
     std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.delete"sv, "Delete"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.dimension"sv, "Dimension"sv, std::nullopt, std::nullopt,
     "1\xE2\x80\x93"
     "2 entities (places the dimension at once)"sv,
     Needs(A165), std::nullopt, std::nullopt, std::nullopt, false},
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
     Needs(A171), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.midpoint"sv, "Midpoint"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.mirror_symmetric"sv, "Mirror / Symmetric"sv, std::nullopt, std::nullopt,
     std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.offset"sv, "Offset"sv, std::nullopt, std::nullopt,
     "entities | a loop | projected edges"sv, Needs(A174), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.parallel"sv, "Parallel"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.perpendicular"sv, "Perpendicular"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.point"sv, "Point"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.project"sv, "Project"sv, std::nullopt, std::nullopt,
     "model edges | a face (outer loop)"sv, Needs(A178), std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.rectangle"sv, "Rectangle"sv, std::nullopt, std::nullopt, "none"sv, Needs(A179),
     std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.rectangle.centre"sv, "Centre rectangle"sv, std::nullopt, std::nullopt,
     std::nullopt, std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.tangent"sv, "Tangent"sv, std::nullopt, std::nullopt, std::nullopt,
     std::span<const Alternative>{}, std::nullopt, std::nullopt, std::nullopt, false},
    {std::nullopt, Area::Sketch, "sketch.trim"sv, "Trim"sv, std::nullopt, std::nullopt,
     "none (click or drag across segments)"sv, Needs(A182), std::nullopt, std::nullopt, std::nullopt, false},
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

// Runs at compile time for the assertion below and costs nothing when the program starts.
constexpr bool ascending() {
  for (std::size_t i = 1; i < ROWS.size(); ++i) {
    // The strict comparison refuses equal ids as well as misplaced ones. Starting at 1 gives every
    // row a neighbour before it.
    if (!(ROWS[i - 1].id < ROWS[i].id)) return false;
  }
  return true;
}
// An id out of order stops the build instead of making a lookup miss. With 215 rows the search
// narrows through 108, 54, 27, 14, 7, 4 and 2 to 1, which is eight steps, and then tests one id
// for equality; a misplaced row could send any of those steps to the wrong half.
static_assert(ascending(), "the lookup needs the ids strictly ascending");

}  // namespace

// The view covers an array with static lifetime, so the row pointers that command() hands out stay
// valid for the whole run.
std::span<const Command> table() { return ROWS; }

}  // namespace ombric_core::commands
