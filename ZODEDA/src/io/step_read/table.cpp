// The STEP instance table: the scan of the data section, value rendering for messages, and the typed
// accessors every STEP reader takes its values through.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>

#include "base/numtext.hpp"
#include "base/try.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/io/step_read.hpp"

namespace cadkernel::io::step_read {
namespace {

// Bytes of input between two progress reports and cancel checks.
constexpr std::size_t CHECKPOINT = 65536;

void render_text(std::string_view s, std::string& out) {
  out += '"';
  for (const char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void render_into(const Arg& a, std::string& out);

void render_list(const std::vector<Arg>& items, std::string& out) {
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    render_into(items[i], out);
  }
  out += ']';
}

void render_into(const Arg& a, std::string& out) {
  std::visit(
      [&]<class K>(const K& v) {
        if constexpr (std::is_same_v<K, Arg::Ref>) {
          out += fmt::format("Ref({})", v.id);
        } else if constexpr (std::is_same_v<K, Arg::Real>) {
          out += "Real(" + base::debug(v.v) + ")";
        } else if constexpr (std::is_same_v<K, Arg::Int>) {
          out += fmt::format("Int({})", v.v);
        } else if constexpr (std::is_same_v<K, Arg::Str>) {
          out += "Str(";
          render_text(v.s, out);
          out += ')';
        } else if constexpr (std::is_same_v<K, Arg::Enum>) {
          out += "Enum(";
          render_text(v.s, out);
          out += ')';
        } else if constexpr (std::is_same_v<K, Arg::List>) {
          out += "List(";
          render_list(v.items, out);
          out += ')';
        } else if constexpr (std::is_same_v<K, std::shared_ptr<const Arg::Typed>>) {
          out += "Typed(";
          render_text(v->keyword, out);
          out += ", ";
          render_list(v->args, out);
          out += ')';
        } else if constexpr (std::is_same_v<K, Arg::Null>) {
          out += "Null";
        } else {
          out += "Star";
        }
      },
      a.kind);
}

// One instance at the cursor, just after its '#'; without parts when the lexer keeps nothing.
Result<std::pair<std::uint64_t, Entity>> instance(Lexer& lx) {
  BASE_ASSIGN_OR_RETURN(const std::uint64_t id, lx.uint());
  BASE_TRY(lx.eat('='));
  lx.skip();
  Entity e;
  // An opening parenthesis here means a complex instance: `#7=(A(1)B(2));` gives the parts A and B
  // in file order. A simple one, `#7=A(1);`, gives exactly one part. `#7=();` is accepted too and
  // gives none, so parts must be tested before parts[0] is taken from an arbitrary id.
  if (lx.pos < lx.text.size() && lx.text[lx.pos] == '(') {
    ++lx.pos;
    for (;;) {
      lx.skip();
      if (lx.pos < lx.text.size() && lx.text[lx.pos] == ')') {
        ++lx.pos;
        break;
      }
      BASE_ASSIGN_OR_RETURN(std::string name, lx.ident());
      BASE_ASSIGN_OR_RETURN(auto args, lx.args());
      if (lx.keep) e.parts.push_back(Part{std::move(name), std::move(args)});
    }
  } else {
    BASE_ASSIGN_OR_RETURN(std::string name, lx.ident());
    BASE_ASSIGN_OR_RETURN(auto args, lx.args());
    if (lx.keep) e.parts.push_back(Part{std::move(name), std::move(args)});
  }
  BASE_TRY(lx.eat(';'));
  return std::pair{id, std::move(e)};
}

}  // namespace

// One atomic pointer per table slot: null until the instance is first parsed. A parse that loses the race to
// install its result drops it, so every caller sees the same instance.
struct Reader::Parsed {
  explicit Parsed(std::size_t n) : slots(std::make_unique<std::atomic<const Entity*>[]>(n)), count(n) {}
  Parsed(const Parsed&) = delete;
  Parsed& operator=(const Parsed&) = delete;
  ~Parsed() {
    // Frees whatever was installed; a slot never parsed holds null, which delete ignores. Relaxed
    // loads are enough only because no other thread may still use the reader while it is being
    // destroyed.
    for (std::size_t i = 0; i < count; ++i) delete slots[i].load(std::memory_order_relaxed);
  }
  std::unique_ptr<std::atomic<const Entity*>[]> slots;
  std::size_t count = 0;
};

// Defaulted here, below Parsed, because destroying or replacing the held Parsed needs its complete
// type.
Reader::Reader() = default;
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;
Reader::~Reader() = default;

Error err(std::string_view message) { return Error::invalid_input(fmt::format("STEP: {}", message)); }

Error chain_error(std::uint64_t id) { return err("#{}: reference chain too long or cyclic", id); }

std::string render(const Arg& a) {
  std::string out;
  render_into(a, out);
  return out;
}

const Part* Entity::find(std::string_view name) const {
  for (const Part& p : parts)
    if (p.name == name) return &p;
  return nullptr;
}

// Strips typed wrappers around a single value, so LENGTH_MEASURE(2.5) gives 2.5, nested or not. A
// wrapper with no argument or several stops the loop and is refused as it stands. Integers are
// accepted and converted to double, so those beyond 2^53 may be rounded.
Result<double> num(const Arg& a) {
  const Arg* v = &a;
  while (const auto* t = v->as<Arg::Typed>()) {
    if (t->args.size() != 1) break;
    v = &t->args[0];
  }
  if (const auto* r = v->as<Arg::Real>()) return r->v;
  if (const auto* i = v->as<Arg::Int>()) return static_cast<double>(i->v);
  return std::unexpected(err("expected a number, found {}", render(*v)));
}

Result<bool> flag(const Arg& a) {
  if (const auto* e = a.as<Arg::Enum>()) {
    if (e->s == "T") return true;
    if (e->s == "F") return false;
  }
  return std::unexpected(err("expected .T. or .F., found {}", render(a)));
}

// The span points into the argument's own storage, so it must not outlive the instance that holds
// it. An empty list is a success with an empty span.
Result<std::span<const Arg>> list(const Arg& a) {
  if (const auto* l = a.as<Arg::List>()) return std::span<const Arg>(l->items);
  return std::unexpected(err("expected a list, found {}", render(a)));
}

Result<std::uint64_t> reference(const Arg& a) {
  if (const auto* r = a.as<Arg::Ref>()) return r->id;
  return std::unexpected(err("expected a reference, found {}", render(a)));
}

// Finds the instance by binary search and parses it on first use. The index found in table is also
// the index into parsed_->slots, so the table must stay sorted and unchanged once scan has
// returned. The pointer stays valid as long as the reader's Parsed lives, since an installed
// instance is never replaced.
Result<const Entity*> Reader::ent(std::uint64_t id) const {
  const auto it = std::lower_bound(table.begin(), table.end(), id, [](const Slot& s, std::uint64_t v) { return s.id < v; });
  if (it == table.end() || it->id != id || !parsed_) return std::unexpected(err("missing instance #{}", id));
  std::atomic<const Entity*>& slot = parsed_->slots[static_cast<std::size_t>(it - table.begin())];
  // The acquire load pairs with the release in the exchange below, so a thread that sees the
  // pointer also sees the finished Entity.
  if (const Entity* e = slot.load(std::memory_order_acquire)) return e;
  // The scan has checked the record's syntax; parsing it again cannot fail differently.
  Lexer lx{text_, it->at};
  BASE_ASSIGN_OR_RETURN(auto inst, instance(lx));
  auto made = std::make_unique<const Entity>(std::move(inst.second));
  const Entity* expected = nullptr;
  if (slot.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel, std::memory_order_acquire))
    return made.release();
  // A failed exchange has written the winner's pointer into expected; the local copy is freed by
  // made.
  return expected;
}

// Reads just the keyword, without arguments and without filling the slot, which makes it a cheap
// filter before ent. Empty stands for a missing id, an unreadable record and a complex instance
// alike, so a caller that wants complex instances must let the empty name through.
std::string Reader::keyword(std::uint64_t id) const {
  const auto it = std::lower_bound(table.begin(), table.end(), id, [](const Slot& s, std::uint64_t v) { return s.id < v; });
  if (it == table.end() || it->id != id) return {};
  Lexer lx{text_, it->at};
  if (!lx.uint() || !lx.eat('=')) return {};
  lx.skip();
  if (lx.pos < lx.text.size() && lx.text[lx.pos] == '(') return {};
  auto name = lx.ident();
  return name ? std::move(*name) : std::string();
}

Result<const Arg*> Reader::arg(std::uint64_t id, std::size_t index) const {
  BASE_ASSIGN_OR_RETURN(const Entity* e, ent(id));
  if (e->parts.empty() || index >= e->parts[0].args.size())
    return std::unexpected(err("#{}: missing argument {}", id, index));
  return &e->parts[0].args[index];
}

Result<Reader> Reader::scan(std::string&& text, const control::Control& control) {
  // The text moves into shared storage before it is scanned, because the reader keeps a view of
  // it: the characters stay put when the Reader is moved, and owned_ keeps them alive.
  auto owned = std::make_shared<const std::string>(std::move(text));
  BASE_ASSIGN_OR_RETURN(Reader r, scan(std::string_view(*owned), control));
  r.owned_ = std::move(owned);
  return r;
}

Result<Reader> Reader::scan(std::string_view text, const control::Control& control) {
  const std::size_t data = text.find("DATA;");
  if (data == std::string_view::npos) return std::unexpected(err("no DATA section"));
  Lexer lx{text, data + 5};
  // This pass keeps no arguments; it checks the syntax of the records and notes where each begins,
  // so the table costs an id and an offset per instance.
  lx.keep = false;
  Reader out;
  out.text_ = text;
  bool ordered = true;
  std::size_t checkpoint = 0;
  for (;;) {
    if (lx.pos >= checkpoint) {
      if (control.cancelled()) return std::unexpected(Error::cancelled());
      control.report(lx.pos, text.size(), 4);
      checkpoint = lx.pos + CHECKPOINT;
    }
    lx.skip();
    if (lx.pos >= text.size()) return std::unexpected(err("unexpected input at byte {}", text.size()));
    const char c = text[lx.pos];
    if (c == 'E') {
      // While ordered holds, the ids are strictly ascending and thus already sorted and unique.
      // Otherwise the sort brings equal ids together for adjacent_find: 10, 30, 20, 30 sorts to
      // 10, 20, 30, 30 and is refused.
      if (!ordered) {
        std::stable_sort(out.table.begin(), out.table.end(), [](const Slot& a, const Slot& b) { return a.id < b.id; });
        const auto twice = std::adjacent_find(out.table.begin(), out.table.end(),
                                              [](const Slot& a, const Slot& b) { return a.id == b.id; });
        if (twice != out.table.end()) return std::unexpected(err("#{} is defined twice", twice->id));
      }
      out.table.shrink_to_fit();
      // Sized after the table is final, since slots match table entries by position.
      out.parsed_ = std::make_unique<Parsed>(out.table.size());
      control.report(text.size(), text.size(), 4);
      return out;
    }
    if (c != '#') return std::unexpected(err("unexpected input at byte {}", lx.pos));
    ++lx.pos;
    // The offset just after the '#' is where ent and keyword start lexing.
    const std::size_t at = lx.pos;
    BASE_ASSIGN_OR_RETURN(auto inst, instance(lx));
    if (!out.table.empty() && inst.first <= out.table.back().id) {
      if (inst.first == out.table.back().id) return std::unexpected(err("#{} is defined twice", inst.first));
      ordered = false;
    }
    out.table.push_back(Slot{inst.first, at});
  }
}

}  // namespace cadkernel::io::step_read
