// The writer of the "ASSEMBLY 4" text: one pass over the assembly into one growing buffer, records in their
// fixed order, lists in list order and maps in key order, so equal assemblies give equal bytes.
#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "ombric_sketch/model.hpp"

#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/storage.hpp"

namespace ombric_assembly::assembly {

namespace {

using storage::put_frame;
using storage::put_ids;
using storage::put_range;
using storage::put_real;

// Wraps a string it does not own, so that string must outlive it. A record is built as tag, then
// fields, then end: tag adds no space, while each field method puts one space before its value.
// Writers append to out directly where a character must join the field before it.
struct TextOut {
  std::string& out;

  TextOut& tag(std::string_view t) {
    out += t;
    return *this;
  }
  TextOut& word(std::string_view w) {
    out += ' ';
    out += w;
    return *this;
  }
  TextOut& id(std::uint64_t v) {
    // The largest 64-bit value has 20 decimal digits, so 24 bytes hold any v and to_chars cannot
    // run out of room; ec therefore goes unread.
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, v);
    out += ' ';
    out.append(digits, end);
    return *this;
  }
  TextOut& flag(bool v) { return word(v ? "1" : "0"); }
  TextOut& real(double v) {
    out += ' ';
    put_real(out, v);
    return *this;
  }
  TextOut& frame(const model::Frame& f) {
    out += ' ';
    put_frame(out, f);
    return *this;
  }
  // Callers pass '/' where the list is a path of ids and keep ',' where it is a plain set of ids,
  // so the two kinds of field look different in the text.
  TextOut& ids(std::span<const std::uint64_t> list, char separator = ',') {
    out += ' ';
    put_ids(out, list, separator);
    return *this;
  }
  void end() { out += '\n'; }
};

// Whatever is neither Part nor Sub becomes "design". The last branch of write_instance makes the
// same assumption with std::get, which throws on any other alternative, so a new kind of source
// needs both places changed.
std::string_view source_word(const model::Source& s) {
  if (std::holds_alternative<model::Source::Part>(s.kind)) return "part";
  if (std::holds_alternative<model::Source::Sub>(s.kind)) return "sub";
  return "design";
}

void write_instance(TextOut& w, const model::Instance& i) {
  // These fields have the same order for each kind of source. What follows the source's id depends
  // on the word written here: a part has its configuration, a sub one flag, a design part its
  // configuration and its part. The path closes the line in all three cases.
  w.tag("C").id(i.id).word(source_word(i.source)).flag(i.fixed).flag(i.suppressed).frame(i.placement);
  w.word(i.source.id());
  if (const auto* p = std::get_if<model::Source::Part>(&i.source.kind)) {
    // A "-" takes the place of an absent configuration, so the number of fields does not depend on
    // it.
    w.word(p->config ? std::string_view(*p->config) : "-");
  } else if (const auto* s = std::get_if<model::Source::Sub>(&i.source.kind)) {
    w.flag(s->flexible);
  } else {
    const auto& d = std::get<model::Source::DesignPart>(i.source.kind);
    w.word(d.config ? std::string_view(*d.config) : "-").word(d.part.display());
  }
  w.word(i.source.path()).end();
}

// A last-known path is a hint; one that could not be read back is left out.
bool writable_rest(std::string_view text) {
  // A line break ends a record, so a path holding one would spill into a second line, and an empty
  // path would leave the record without its last field.
  return !text.empty() && text.find_first_of("\r\n") == std::string_view::npos;
}

void write_instance_records(TextOut& w, const model::Instance& i, const Assembly& a) {
  // Records after this one repeat the instance's id, because they are written in a separate pass
  // after all the C lines. COL and LOOK appear just when there is something to say; ORD is written
  // for each instance. Colour channels go through id and so come out as decimal numbers.
  if (i.color) w.tag("COL").id(i.id).id(i.color->r).id(i.color->g).id(i.color->b).end();
  if (i.keep_accents || i.follow_source) w.tag("LOOK").id(i.id).flag(i.keep_accents).flag(i.follow_source).end();
  w.tag("ORD").id(i.id).id(i.ordinal).end();
  if (const auto last = a.last_paths.find(i.id); last != a.last_paths.end() && writable_rest(last->second))
    w.tag("LAST").id(i.id).word(last->second).end();
  for (const auto& [path, frame] : i.flex) w.tag("FX").id(i.id).ids(path, '/').frame(frame).end();
}

// Writes one mate end as a single field: the path, a colon, then the target. A target named "top"
// ends in ":top", an ad hoc one in ":*", a lost one in ":?". The colon and what follows are
// appended straight to out, since word would put a space inside the field.
void write_end(TextOut& w, const model::ConnRef& end) {
  w.ids(end.path, '/');
  w.out += ':';
  if (const auto* named = std::get_if<model::Target::Named>(&end.target.kind))
    w.out += named->name;
  else
    w.out += std::holds_alternative<model::Target::Adhoc>(end.target.kind) ? '*' : '?';
}

// The M line holds what a mate has in any case; J, LOST, LIM, DRIVEN, CLK and BIND lines follow it
// when needed and repeat the mate's id.
void write_mate(TextOut& w, const model::Mate& m, const State& s) {
  w.tag("M").id(m.id).word(ombric_part::feature::name(m.kind)).flag(m.suppressed).flag(m.flip);
  // One field with three forms: the value if set, else the range if the mate's kind has a limit,
  // else "-". A range on a kind without a limit is not placed here but gets its own LIM line
  // below.
  if (m.value) {
    w.real(*m.value);
  } else if (model::info(m.kind).limit.has_value() && m.range) {
    w.out += ' ';
    put_range(w.out, *m.range);
  } else {
    w.word("-");
  }
  // Four fixed slots: a, b, then up to two extra ends. A missing one stays null and is passed
  // over, so with one extra end the slots are a, b, extra, null.
  const model::ConnRef* ends[4] = {&m.a, &m.b, nullptr, nullptr};
  for (std::size_t k = 0; k < 2 && k < m.extra_ends.size(); ++k) ends[2 + k] = &m.extra_ends[k];
  for (const auto* end : ends)
    if (end != nullptr) write_end(w, *end);
  w.end();
  for (std::size_t k = 0; k < 4; ++k) {
    if (ends[k] == nullptr) continue;
    // The slot letter comes from the position in ends, so the order of that array must keep
    // matching model::End. A "*" or "?" on the M line says too little, so the J or LOST line gives
    // the connector or what was lost. A named end needs no second line.
    const auto slot = model::letter(static_cast<model::End>(k));
    if (const auto* adhoc = std::get_if<model::Target::Adhoc>(&ends[k]->target.kind))
      w.tag("J").id(m.id).word(slot).word(storage::connector_text(adhoc->connector)).end();
    else if (const auto* lost = std::get_if<model::Target::Lost>(&ends[k]->target.kind))
      w.tag("LOST").id(m.id).word(slot).word(lost->what).end();
  }
  if (m.range && !model::info(m.kind).limit.has_value()) {
    w.tag("LIM").id(m.id);
    w.out += ' ';
    put_range(w.out, *m.range);
    w.end();
  }
  if (m.driven) w.tag("DRIVEN").id(m.id).end();
  // A clocking of zero, or one on a mate of another kind, leaves no line.
  if (m.kind == model::MateKind::Fastened && m.clocking != 0.0) w.tag("CLK").id(m.id).real(m.clocking).end();
  // The expression is kept in the state under the mate's id and not in the mate, hence the lookup.
  if (const auto bound = s.mate_exprs.find(m.id); bound != s.mate_exprs.end())
    w.tag("BIND").id(m.id).word(bound->second).end();
}

void write_params(TextOut& w, const State& s) {
  for (const auto& [name, formula] : s.params) w.tag("PAR").word(name).word(formula).end();
  for (const auto& name : s.key_params) w.tag("PARK").word(name).end();
  for (const auto& [name, path] : s.named_designs) w.tag("DES").word(name).word(path).end();
}

void write_explode(TextOut& w, const model::ExplodeStep& x) {
  const auto& d = x.direction;
  w.tag("X").id(x.id).real(d.x).real(d.y).real(d.z).real(x.distance).ids(x.instances).end();
}

void write_study(TextOut& w, const model::MotionStudy& m) {
  w.tag("MS").id(m.id).real(m.length).end();
  for (const auto& t : m.tracks) {
    w.tag("MT").id(m.id).id(t.mate);
    // The first key needs a space to part it from the mate's id, later ones a comma, so two keys
    // read " t0:v0,t1:v1". A track without keys ends right after the mate's id.
    char separator = ' ';
    for (const auto& [time, value] : t.keys) {
      w.out += separator;
      put_real(w.out, time);
      w.out += ':';
      put_real(w.out, value);
      separator = ',';
    }
    w.end();
  }
}

// Returns the writer so that calls nest: vec(vec(w, origin), axis) writes the origin first, then
// the axis.
TextOut& vec(TextOut& w, const model::Vec3& v) { return w.real(v.x).real(v.y).real(v.z); }

// A curve pattern's edge as one field: its connector text with the spaces as "~".
std::string edge_field(const ombric_part::feature::EdgeRef& edge) {
  // Spaces part the fields of a P line, so an edge written with its own spaces would count as
  // several fields and shift the seeds behind it.
  auto text = storage::connector_text(ombric_part::interface::Connector::Edge{edge});
  std::ranges::replace(text, ' ', '~');
  return text;
}

void write_pattern(TextOut& w, const model::ComponentPattern& p) {
  w.tag("P").id(p.id).word(p.kind.word());
  // The kind's word on the line tells which fields come next. The last branch takes any kind not
  // named above and writes an instance and a feature, so a new kind with other members needs its
  // own branch. The seeds follow in each case.
  std::visit(
      [&w](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, model::PatternKind::Linear>) {
          vec(w, k.direction).real(k.spacing).id(k.count);
        } else if constexpr (std::is_same_v<K, model::PatternKind::Circular>) {
          vec(vec(w, k.origin), k.axis).id(k.count).real(k.angle);
        } else if constexpr (std::is_same_v<K, model::PatternKind::Mirror>) {
          vec(vec(w, k.origin), k.normal);
        } else if constexpr (std::is_same_v<K, model::PatternKind::Curve>) {
          w.id(k.instance).real(k.spacing).id(k.count).flag(k.align).word(edge_field(k.edge));
        } else {
          w.id(k.instance).id(k.feature);
        }
      },
      p.kind.kind);
  w.ids(p.seeds).end();
  if (!p.skip.empty()) w.tag("SKIP").id(p.id).ids(p.skip).end();
}

void write_configuration(TextOut& w, const std::string& name, const std::vector<model::Override>& overrides,
                         const State& s) {
  // The bare line keeps a configuration that has no overrides; without it such a configuration
  // would vanish from the text. Each override then has its own CFG line with the name repeated.
  w.tag("CFG").word(name).end();
  for (const auto& o : overrides) {
    w.tag("CFG").word(name);
    std::visit(
        [&w](const auto& k) {
          using K = std::decay_t<decltype(k)>;
          if constexpr (std::is_same_v<K, model::Override::Suppress>) {
            w.word("suppress").id(k.id).flag(k.suppressed);
          } else if constexpr (std::is_same_v<K, model::Override::PartConfig>) {
            w.word("config").id(k.instance).word(k.config ? std::string_view(*k.config) : "-");
          } else if constexpr (std::is_same_v<K, model::Override::Value>) {
            w.word("value").id(k.mate).real(k.value);
          } else {
            w.word("range").id(k.mate);
            // put_range gets the bare string, as on the mate lines, so the space before the field
            // is added by hand.
            w.out += ' ';
            put_range(w.out, k.range);
          }
        },
        o.kind);
    w.end();
  }
  if (const auto values = s.config_params.find(name); values != s.config_params.end())
    for (const auto& [param, value] : values->second) w.tag("CFGP").word(name).word(param).word(value).end();
}

void write_cut(TextOut& w, const model::AsmCut& c) {
  w.tag("CUT").id(c.id).flag(c.suppressed).real(c.distance).frame(c.plane).ids(c.targets).end();
  const auto sketch = c.profile().to_text();
  // The sketch goes in as raw lines, so the S record states how many belong to it. "a\nb" has one
  // line break and no closing one, which makes 2; "a\nb\n" makes 2 as well. The missing break is
  // supplied after the sketch, so the next record starts on a new line.
  std::size_t lines = static_cast<std::size_t>(std::ranges::count(sketch, '\n'));
  if (!sketch.empty() && !sketch.ends_with('\n')) ++lines;
  w.tag("S").id(lines).end();
  w.out += sketch;
  if (sketch.empty() || !sketch.ends_with('\n')) w.end();
  if (c.series) w.tag("HS").id(c.id).id(*c.series).end();
}

void write_display_state(TextOut& w, const std::string& name, const model::DisplayState& d) {
  // As with configurations, the bare line keeps a display state that hides and colours nothing.
  // Hidden entries are paths of ids, while colours are keyed by a single id.
  w.tag("DS").word(name).end();
  for (const auto& path : d.hidden) w.tag("DS").word(name).word("hide").ids(path, '/').end();
  for (const auto& [id, c] : d.colors) w.tag("DS").word(name).word("col").id(id).id(c.r).id(c.g).id(c.b).end();
}

void write_check(TextOut& w, const kept::KeptCheck& k, const Assembly& a) {
  w.tag("CHK").id(k.id).real(k.gap).flag(k.flag);
  // A check without a scope writes "*", which keeps it apart from one whose scope is a list of
  // ids.
  if (k.scope)
    w.ids(*k.scope);
  else
    w.word("*");
  w.end();
  for (const auto& [pa, pb] : k.ignored_pairs) w.tag("CHKI").id(k.id).ids(pa, '/').ids(pb, '/').end();
  // Results are held by the assembly beside its state, under the check's id; a check with none
  // ends here.
  const auto result = a.check_results.find(k.id);
  if (result == a.check_results.end()) return;
  const auto& r = result->second;
  // The fingerprint is hexadecimal, padded to 16 digits: 255 gives 00000000000000ff.
  w.tag("CHKR").id(k.id).word(fmt::format("{:016x}", r.fingerprint));
  for (const auto count : r.counts) w.id(count);
  // A worst pair the text could not carry (a value that is not finite, an empty path) is a stale result:
  // it is written as none rather than as a line that would not read back.
  const auto& worst = r.worst;
  if (worst && std::isfinite(worst->value) && !worst->a.empty() && !worst->b.empty())
    w.real(worst->value).ids(worst->a, '/').ids(worst->b, '/');
  else
    w.word("-").word("-").word("-");
  w.end();
}

template <class T>
void write_names(TextOut& w, const std::vector<T>& items) {
  // The earlier records leave names out, and an N line gives just an id and a name, not the
  // section it belongs to. Items without a name get no line.
  for (const auto& item : items)
    if (!item.name.empty()) w.tag("N").id(item.id).word(item.name).end();
}

}  // namespace

std::string Assembly::to_text() const {
  const State& s = state;
  std::string out;
  // An estimate that saves regrowth, not a limit: 10 instances and 5 mates reserve 256 + 2000 +
  // 600 = 2856 bytes, and longer text still grows the string.
  out.reserve(256 + 200 * s.instances.size() + 120 * s.mates.size());
  TextOut w{out};
  out += "ASSEMBLY 4\n";
  w.tag("ID").word(s.id).end();
  w.tag("NEXT").id(next).end();
  if (!old_names) out += "NAMES 2\n";
  if (!s.name.empty()) w.tag("NAME").word(s.name).end();
  write_params(w, s);
  for (const auto& i : s.instances) write_instance(w, i);
  for (const auto& i : s.instances) write_instance_records(w, i, *this);
  for (const auto& m : s.mates) write_mate(w, m, s);
  for (const auto& x : s.explode_steps) write_explode(w, x);
  for (const auto& [key, number] : s.item_numbers) w.tag("ITEM").id(number).word(key).end();
  for (const auto& m : s.motion_studies) write_study(w, m);
  for (const auto& p : s.patterns) write_pattern(w, p);
  for (const auto& [name, overrides] : s.configurations) write_configuration(w, name, overrides, s);
  for (const auto& c : s.cuts) write_cut(w, c);
  for (const auto& path : s.hidden) w.tag("HIDE").ids(path, '/').end();
  for (const auto& [name, d] : s.display_states) write_display_state(w, name, d);
  for (const auto id : s.envelopes) w.tag("ENV").id(id).end();
  for (const auto& g : s.groups) w.tag("GROUP").id(g.id).ids(g.members).end();
  for (const auto& k : s.kept_checks) write_check(w, k, *this);
  // The active display state and configuration are named after the records that define them.
  if (s.active_display_state) w.tag("DSA").word(*s.active_display_state).end();
  if (s.active_configuration) w.tag("ACT").word(*s.active_configuration).end();
  write_names(w, s.instances);
  write_names(w, s.mates);
  write_names(w, s.explode_steps);
  write_names(w, s.patterns);
  write_names(w, s.cuts);
  write_names(w, s.motion_studies);
  write_names(w, s.groups);
  write_names(w, s.kept_checks);
  return out;
}

}  // namespace ombric_assembly::assembly
