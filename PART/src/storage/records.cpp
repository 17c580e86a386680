// The record kinds of the design text: tag, description and fields with what each field expects.
#include <algorithm>
#include <string>

#include "ombric_part/storage.hpp"

namespace ombric_part::storage {

namespace record_table {

using FK = FieldKind;

// Wording for what a field expects, shared so that equal fields read alike. These are only texts:
// changing one does not change what a reader accepts.
constexpr std::string_view WHOLE = "a whole number";
constexpr std::string_view FEATURE_ID = "a feature id (a whole number)";
constexpr std::string_view ONE_WORD = "one word";
constexpr std::string_view TEXT = "text";
constexpr std::string_view SOME_TEXT = "some text";
constexpr std::string_view NAME = "a name (letters, digits and _, not starting with a digit)";
constexpr std::string_view EXPRESSION = "an expression such as 4 mm or Width / 2";
constexpr std::string_view IDS = "whole numbers joined by commas";
// The "-" keeps the place of an empty list, so the fields after it do not shift.
constexpr std::string_view OPTIONAL_IDS = "- or whole numbers joined by commas";
constexpr std::string_view BYTE = "a whole number from 0 to 255";
// The dot joins two whole numbers and is not a decimal point: 2.0 is index 0 of feature 2.
constexpr std::string_view BODY = "a body as feature.index, such as 2.0";
constexpr std::string_view CURVE = "a curve: line, arc or spline, then its numbers";
constexpr std::string_view FLAG = "0 or 1";

// Each array lists a record's fields in the order they are written. Word and Rest fields carry a
// text for what they expect; Feature, Link and Reference fields leave it empty. A Rest field takes
// what remains of the line, so it must come last and there can be only one.
constexpr RecordField NEXT_FIELDS[] = {{"id", FK::Word, WHOLE}};
// The expected text is the literal version, so it has to change along with the version that is
// accepted.
constexpr RecordField NAMES_FIELDS[] = {{"version", FK::Word, "2"}};
// The id is a plain Word here because this record introduces the feature. Records that refer to an
// existing one, such as N or C, use FK::Feature instead.
constexpr RecordField F_FIELDS[] = {
    {"id", FK::Word, "a whole number above 0"}, {"kind", FK::Word, "a feature kind"}, {"fields", FK::Rest, TEXT}};
// Shared by S, S3 and K. The record itself holds just the number of lines, not the text.
constexpr RecordField BLOCK_FIELDS[] = {{"line count", FK::Word, WHOLE}};
constexpr RecordField DL_FIELDS[] = {{"feature", FK::Feature, {}},
                                     {"pick", FK::Word, ONE_WORD},
                                     {"axis", FK::Rest, "an axis: along, points, planes, datum or normal, then its words"}};
// The fourth value on the feature field narrows it to one kind of feature, here sketch3d. Rows
// without it name no kind.
constexpr RecordField L3_FIELDS[] = {{"feature", FK::Feature, {}, "sketch3d"},
                                     {"key", FK::Word, WHOLE},
                                     {"kind", FK::Word, "vertex, edge or face"},
                                     {"reference", FK::Reference, {}}};
constexpr RecordField SB_FIELDS[] = {{"feature", FK::Feature, {}}};
// The seeds are separate words, hence a Rest field. Lists joined by commas, as in L or CFGS, fit
// in one Word.
constexpr RecordField TS_FIELDS[] = {{"feature", FK::Feature, {}}, {"seeds", FK::Rest, "whole numbers"}};
constexpr RecordField SC_FIELDS[] = {{"feature", FK::Feature, {}},
                                     {"bodies", FK::Rest, "feature.index words, such as 2.0 3.0"}};
// The path is a Rest field because it may contain spaces.
constexpr RecordField DP_FIELDS[] = {{"feature", FK::Feature, {}, "derived"}, {"path", FK::Rest, TEXT}};
constexpr RecordField DLAST_FIELDS[] = {{"feature", FK::Feature, {}, "derived"}, {"path", FK::Rest, SOME_TEXT}};
constexpr RecordField APP_FIELDS[] = {{"name", FK::Word, ONE_WORD}, {"value", FK::Rest, SOME_TEXT}};
constexpr RecordField N_FIELDS[] = {{"feature", FK::Feature, {}}, {"name", FK::Rest, SOME_TEXT}};
// The expression comes last because it may span several words: "4 mm" is two, "Width / 2" is
// three.
constexpr RecordField B_FIELDS[] = {
    {"feature", FK::Feature, {}}, {"number", FK::Word, ONE_WORD}, {"expression", FK::Rest, EXPRESSION}};
constexpr RecordField V_FIELDS[] = {{"name", FK::Word, NAME}, {"value", FK::Rest, EXPRESSION}};
constexpr RecordField VK_FIELDS[] = {{"name", FK::Word, NAME}};
constexpr RecordField VC_FIELDS[] = {{"name", FK::Word, NAME}, {"comment", FK::Rest, SOME_TEXT}};
// The reference is not the last field, so it cannot be a Rest. The entity ids after it are joined
// by commas to stay one word.
constexpr RecordField L_FIELDS[] = {{"feature", FK::Feature, {}, "sketch"},
                                    {"kind", FK::Word, "face or edge"},
                                    {"reference", FK::Reference, {}},
                                    {"entities", FK::Word, IDS}};
// Uses a plain id instead of FK::Feature because the feature it names has been deleted.
constexpr RecordField DEL_FIELDS[] = {{"feature", FK::Word, FEATURE_ID}, {"name", FK::Rest, SOME_TEXT}};
constexpr RecordField R_FIELDS[] = {{"position", FK::Word, WHOLE}};
// Shared by ID and FROM, so a change here affects both records.
constexpr RecordField ID_FIELDS[] = {{"id", FK::Word, ONE_WORD}};
constexpr RecordField U_FIELDS[] = {{"units", FK::Word, "mm, cm, m or in"}};
constexpr RecordField PN_FIELDS[] = {{"name", FK::Rest, SOME_TEXT}};
constexpr RecordField PROP_FIELDS[] = {{"name", FK::Word, NAME}, {"value", FK::Rest, TEXT}};
// The density stands first so that a material name of several words can take the rest of the line.
constexpr RecordField MAT_FIELDS[] = {{"density", FK::Word, "a number"}, {"name", FK::Rest, TEXT}};
// The region is one word, such as 5,7,9, followed by three separate numbers. The curve is last
// because how many numbers it has depends on whether it is a line, an arc or a spline.
constexpr RecordField RS_FIELDS[] = {
    {"feature", FK::Word, FEATURE_ID},
    {"region", FK::Word, "a region as its sketch entity ids joined by commas, such as 5,7,9"},
    {"wire", FK::Word, WHOLE},
    {"entity", FK::Word, WHOLE},
    {"part", FK::Word, WHOLE},
    {"curve", FK::Rest, CURVE}};
constexpr RecordField C_FIELDS[] = {
    {"feature", FK::Feature, {}}, {"red", FK::Word, BYTE}, {"green", FK::Word, BYTE}, {"blue", FK::Word, BYTE}};
constexpr RecordField FOLDER_FIELDS[] = {
    {"first feature", FK::Word, FEATURE_ID}, {"last feature", FK::Word, FEATURE_ID}, {"name", FK::Rest, SOME_TEXT}};
constexpr RecordField CFGS_FIELDS[] = {{"configuration", FK::Word, NAME}, {"features", FK::Word, IDS}};
// One record carries one parameter and its value, so a configuration that sets three parameters
// takes three records.
constexpr RecordField CFG_FIELDS[] = {
    {"configuration", FK::Word, NAME}, {"parameter", FK::Word, NAME}, {"value", FK::Rest, EXPRESSION}};
// The old name comes first; swapping the two would reverse the rename without any error, as both
// expect the same syntax.
constexpr RecordField CFGWAS_FIELDS[] = {{"old name", FK::Word, NAME}, {"new name", FK::Word, NAME}};
// Expects any one word, where the other configuration records ask for a name.
constexpr RecordField ACT_FIELDS[] = {{"configuration", FK::Word, ONE_WORD}};
constexpr RecordField VIS_FIELDS[] = {{"feature", FK::Word, FEATURE_ID}, {"visible", FK::Word, FLAG}};
constexpr RecordField NEXTL_FIELDS[] = {{"id", FK::Word, WHOLE}};
// The link id is a plain Word because this record introduces the link; XLP, XLAST, XLB and XC
// refer back to it with FK::Link. Occurrence, target and entities may each be "-", which keeps all
// ten fields in place.
constexpr RecordField XL_FIELDS[] = {{"link", FK::Word, WHOLE},
                                     {"sketch", FK::Word, FEATURE_ID},
                                     {"state", FK::Word, "live, locked or broken"},
                                     {"assembly id", FK::Word, ONE_WORD},
                                     {"occurrence", FK::Word, OPTIONAL_IDS},
                                     {"target", FK::Word, OPTIONAL_IDS},
                                     {"part id", FK::Word, ONE_WORD},
                                     {"kind", FK::Word, "face or edge"},
                                     {"reference", FK::Reference, {}},
                                     {"entities", FK::Word, OPTIONAL_IDS}};
// The path, the last known path and the reason are free text, and a record has room for only one
// such field at its end. So each has its own record beside XL.
constexpr RecordField XLP_FIELDS[] = {{"link", FK::Link, {}}, {"path", FK::Rest, TEXT}};
constexpr RecordField XLAST_FIELDS[] = {{"link", FK::Link, {}}, {"path", FK::Rest, SOME_TEXT}};
constexpr RecordField XLB_FIELDS[] = {{"link", FK::Link, {}}, {"reason", FK::Rest, TEXT}};
constexpr RecordField XC_FIELDS[] = {{"link", FK::Link, {}}, {"curve", FK::Rest, CURVE}};
constexpr RecordField A_FIELDS[] = {{"feature", FK::Word, FEATURE_ID}, {"fields", FK::Rest, TEXT}};
constexpr RecordField PR_FIELDS[] = {{"body", FK::Word, BODY}, {"fields", FK::Rest, TEXT}};
constexpr RecordField BCOL_FIELDS[] = {
    {"body", FK::Word, BODY}, {"red", FK::Word, BYTE}, {"green", FK::Word, BYTE}, {"blue", FK::Word, BYTE}};
// Faces are written with a colon and bodies with a dot: 2:1 is face 1 of feature 2, while 2.1 is
// the body with index 1 of that feature.
constexpr RecordField FCOL_FIELDS[] = {{"face", FK::Word, "a face as feature:face, such as 2:1"},
                                       {"red", FK::Word, BYTE},
                                       {"green", FK::Word, BYTE},
                                       {"blue", FK::Word, BYTE}};
constexpr RecordField BVIS_FIELDS[] = {{"body", FK::Word, BODY}, {"visible", FK::Word, FLAG}};
constexpr RecordField J_FIELDS[] = {
    {"name", FK::Word, NAME}, {"connector", FK::Rest, "a connector: face, edge, vertex or plane, then its words"}};

// Each row ties a tag to its description and field array. Tags must be unique, because the lookup
// stops at the first match and a repeated one would never be found. Shared beginnings such as S,
// S3 and SB do no harm, as whole tags are compared. Descriptions are written to fit inside
// parentheses after the tag, with no capital or full stop.
constexpr RecordKind RECORDS[] = {
    {"NEXT", "the next feature id", NEXT_FIELDS},
    {"NAMES", "how a wall's inside faces are named", NAMES_FIELDS},
    {"F", "a feature", F_FIELDS},
    {"S", "a sketch's text", BLOCK_FIELDS},
    {"S3", "a 3D sketch's text", BLOCK_FIELDS},
    {"K", "a body's text", BLOCK_FIELDS},
    {"DL", "a feature's direction", DL_FIELDS},
    {"L3", "a 3D sketch's link", L3_FIELDS},
    {"SB", "a feature's separate bodies", SB_FIELDS},
    {"TS", "a feature's tangent seeds", TS_FIELDS},
    {"SC", "a feature's scope", SC_FIELDS},
    {"DP", "a derived part's source path", DP_FIELDS},
    {"DLAST", "where a derived part's source was last found", DLAST_FIELDS},
    {"APP", "an app's record", APP_FIELDS},
    {"N", "a feature's name", N_FIELDS},
    {"B", "a feature's bound number", B_FIELDS},
    {"V", "a parameter", V_FIELDS},
    {"VK", "a key parameter", VK_FIELDS},
    {"VC", "a parameter's comment", VC_FIELDS},
    {"L", "a sketch's link", L_FIELDS},
    {"DEL", "a deleted feature's name", DEL_FIELDS},
    {"R", "the rollback bar", R_FIELDS},
    {"ID", "the part's id", ID_FIELDS},
    {"FROM", "the part it was copied from", ID_FIELDS},
    {"U", "the part's units", U_FIELDS},
    {"PN", "the part's name", PN_FIELDS},
    {"PROP", "a part property", PROP_FIELDS},
    {"MAT", "the part's material", MAT_FIELDS},
    {"RS", "a region a sketch edit took", RS_FIELDS},
    {"C", "a feature's colour", C_FIELDS},
    {"FOLDER", "a folder", FOLDER_FIELDS},
    {"CFGS", "a configuration's suppressed features", CFGS_FIELDS},
    {"CFG", "a configuration", CFG_FIELDS},
    {"CFGWAS", "a configuration's old name", CFGWAS_FIELDS},
    {"ACT", "the active configuration", ACT_FIELDS},
    {"VIS", "a feature's visibility", VIS_FIELDS},
    {"NEXTL", "the next link id", NEXTL_FIELDS},
    {"XL", "an in-context link", XL_FIELDS},
    {"XLP", "an in-context link's assembly path", XLP_FIELDS},
    {"XLAST", "where an in-context link's assembly was last found", XLAST_FIELDS},
    {"XLB", "why an in-context link is broken", XLB_FIELDS},
    {"XC", "an in-context link's kept curve", XC_FIELDS},
    {"A", "who made a feature", A_FIELDS},
    {"PR", "a part's record", PR_FIELDS},
    {"BCOL", "a part's colour", BCOL_FIELDS},
    {"FCOL", "a face's colour", FCOL_FIELDS},
    {"BVIS", "a part's visibility", BVIS_FIELDS},
    {"J", "a connector", J_FIELDS},
};
// Adding or removing a row stops the build until this number is updated too. It counts rows only
// and would not notice a repeated tag.
static_assert(std::size(RECORDS) == 48);

}  // namespace record_table

using record_table::RECORDS;

// A view of the constant table, which lasts for the whole run, so callers may keep it and pointers
// to its rows.
std::span<const RecordKind> records() { return RECORDS; }

// Gives null for a tag not in the table. The match is exact and case-sensitive, so "pn" does not
// find PN.
const RecordKind* record(std::string_view tag) {
  // Searches row by row and compares only the tag member; over an array the result is a plain
  // pointer.
  const auto* found = std::ranges::find(RECORDS, tag, &RecordKind::tag);
  // The end pointer is not a row and must not be read, so it becomes null before it leaves this
  // function.
  return found == std::end(RECORDS) ? nullptr : found;
}

// Builds a readable name for messages: "PN" gives "PN (the part's name)". An unknown tag comes
// back unchanged, so callers need not look it up first.
std::string record_name(std::string_view tag) {
  const RecordKind* row = record(tag);
  if (row == nullptr) return std::string(tag);
  std::string out;
  // The 3 covers the space and the two parentheses. For PN that is 2 + 15 + 3 = 20 characters, so
  // the appends below need no further allocation.
  out.reserve(tag.size() + row->description.size() + 3);
  out.append(tag).append(" (").append(row->description).append(")");
  return out;
}

}  // namespace ombric_part::storage
