// The writer of the "ASSEMBLY 4" text: one pass over the assembly into one growing buffer, records in their
// fixed order, lists in list order and maps in key order, so equal assemblies give equal bytes.
#include <charconv>

#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/storage.hpp"

namespace ombric_assembly::assembly {

namespace {

using storage::put_frame;
using storage::put_ids;
using storage::put_range;
using storage::put_real;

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
  TextOut& ids(std::span<const std::uint64_t> list, char separator = ',') {
    out += ' ';
    put_ids(out, list, separator);
    return *this;
  }
  void end() { out += '\n'; }
};

std::string_view source_word(const model::Source& s) {
  if (std::holds_alternative<model::Source::Part>(s.kind)) return "part";
  if (std::holds_alternative<model::Source::Sub>(s.kind)) return "sub";
  return "design";
}

void write_instance(TextOut& w, const model::Instance& i) {
  w.tag("C").id(i.id).word(source_word(i.source)).flag(i.fixed).flag(i.suppressed).frame(i.placement);
  w.word(i.source.id());
  if (const auto* p = std::get_if<model::Source::Part>(&i.source.kind)) {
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
  return !text.empty() && text.find_first_of("\r\n") == std::string_view::npos;
}

void write_instance_records(TextOut& w, const model::Instance& i, const Assembly& a) {
  if (i.color) w.tag("COL").id(i.id).id(i.color->r).id(i.color->g).id(i.color->b).end();
  if (i.keep_accents || i.follow_source) w.tag("LOOK").id(i.id).flag(i.keep_accents).flag(i.follow_source).end();
  w.tag("ORD").id(i.id).id(i.ordinal).end();
  if (const auto last = a.last_paths.find(i.id); last != a.last_paths.end() && writable_rest(last->second))
    w.tag("LAST").id(i.id).word(last->second).end();
  for (const auto& [path, frame] : i.flex) w.tag("FX").id(i.id).ids(path, '/').frame(frame).end();
}

void write_end(TextOut& w, const model::ConnRef& end) {
  w.ids(end.path, '/');
  w.out += ':';
  if (const auto* named = std::get_if<model::Target::Named>(&end.target.kind))
    w.out += named->name;
  else
    w.out += std::holds_alternative<model::Target::Adhoc>(end.target.kind) ? '*' : '?';
}

void write_mate(TextOut& w, const model::Mate& m, const State& s) {
  w.tag("M").id(m.id).word(ombric_part::feature::name(m.kind)).flag(m.suppressed).flag(m.flip);
  if (m.value) {
    w.real(*m.value);
  } else if (model::info(m.kind).limit.has_value() && m.range) {
    w.out += ' ';
    put_range(w.out, *m.range);
  } else {
    w.word("-");
  }
  const model::ConnRef* ends[4] = {&m.a, &m.b, nullptr, nullptr};
  for (std::size_t k = 0; k < 2 && k < m.extra_ends.size(); ++k) ends[2 + k] = &m.extra_ends[k];
  for (const auto* end : ends)
    if (end != nullptr) write_end(w, *end);
  w.end();
  for (std::size_t k = 0; k < 4; ++k) {
    if (ends[k] == nullptr) continue;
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
  if (m.kind == model::MateKind::Fastened && m.clocking != 0.0) w.tag("CLK").id(m.id).real(m.clocking).end();
  if (const auto bound = s.mate_exprs.find(m.id); bound != s.mate_exprs.end())
    w.tag("BIND").id(m.id).word(bound->second).end();
}

template <class T>
void write_names(TextOut& w, const std::vector<T>& items) {
  for (const auto& item : items)
    if (!item.name.empty()) w.tag("N").id(item.id).word(item.name).end();
}

}  // namespace

std::string Assembly::to_text() const {
  const State& s = state;
  std::string out;
  out.reserve(256 + 200 * s.instances.size() + 120 * s.mates.size());
  TextOut w{out};
  out += "ASSEMBLY 4\n";
  w.tag("ID").word(s.id).end();
  w.tag("NEXT").id(next).end();
  if (!old_names) out += "NAMES 2\n";
  if (!s.name.empty()) w.tag("NAME").word(s.name).end();
  for (const auto& i : s.instances) write_instance(w, i);
  for (const auto& i : s.instances) write_instance_records(w, i, *this);
  for (const auto& m : s.mates) write_mate(w, m, s);
  for (const auto& [key, number] : s.item_numbers) w.tag("ITEM").id(number).word(key).end();
  for (const auto& path : s.hidden) w.tag("HIDE").ids(path, '/').end();
  for (const auto id : s.envelopes) w.tag("ENV").id(id).end();
  for (const auto& g : s.groups) w.tag("GROUP").id(g.id).ids(g.members).end();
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
