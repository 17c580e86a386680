// Evaluating whole parameter sets, the fixed-lookup entry points, and the name helpers of parameter texts.
#include <algorithm>
#include <string>

#include "base/ascii.hpp"
#include "ombric_part/params.hpp"

namespace ombric_part::params {

namespace {

// Longest chain of parameters read while evaluating one.
constexpr std::size_t MAX_CHAIN = 1000;

// Function names, length and angle units and the constant of the formula language. The match in
// `reserved` is exact and case-sensitive, so "Pi" is not reserved while "pi" is.
constexpr std::string_view RESERVED_WORDS[] = {"sin", "cos",   "tan",   "asin", "acos", "atan", "sqrt",
                                               "abs", "round", "floor", "ceil", "min",  "max",  "mm",
                                               "cm",  "m",     "in",    "ft",   "deg",  "rad",  "pi"};


std::string unknown(std::string_view name) { return "unknown parameter " + std::string(name); }

[[gnu::noinline]] std::unexpected<std::string> fail_chain() {
  // The limit is written out in the text, so a change to MAX_CHAIN has to be made here too.
  return std::unexpected(std::string("parameters nest more than 1000 deep"));
}

}  // namespace

// An empty text is no name, and a digit may stand anywhere but first: "_2x" passes, "2x" does not.
bool is_name(std::string_view text) {
  if (text.empty() || !(base::is_ascii_letter(text[0]) || text[0] == '_')) return false;
  return std::ranges::all_of(text, base::is_word_char);
}

bool reserved(std::string_view text) { return std::ranges::find(RESERVED_WORDS, text) != std::end(RESERVED_WORDS); }

// Splits at the first dot: "#12.depth" gives 12 and "depth". A second dot lands in the field,
// where `is_name` refuses it.
std::optional<std::pair<std::uint64_t, std::string>> feature_ref(std::string_view text) {
  if (text.empty() || text[0] != '#') return std::nullopt;
  const auto dot = text.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view id_text = text.substr(1, dot - 1);
  // One plus sign is let through, so "#+7.d" reads as 7. The emptiness test comes after it, so
  // that "#+.d" is refused for having no digits.
  if (!id_text.empty() && id_text[0] == '+') id_text.remove_prefix(1);
  if (id_text.empty()) return std::nullopt;
  std::uint64_t id = 0;
  for (const char c : id_text) {
    if (!base::is_ascii_digit(c)) return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since unsigned arithmetic would wrap silently to another id. With
    // id 1844674407370955161, a next digit 5 gives exactly UINT64_MAX and passes, while 6 is
    // refused.
    if (id > (UINT64_MAX - d) / 10) return std::nullopt;
    id = id * 10 + d;
  }
  const auto field = text.substr(dot + 1);
  if (!is_name(field)) return std::nullopt;
  return std::pair{id, std::string(field)};
}

namespace {

// The stack runs from the outermost parameter to the innermost. With a and b on it and a read
// again, the text is "cycle: a -> b -> a". The path starts where the evaluation started, even if
// the loop closes on a later name.
[[gnu::noinline]] std::unexpected<std::string> cycle(const std::vector<std::string>& stack, std::string_view name) {
  std::string path = "cycle: ";
  for (const auto& s : stack) {
    path += s;
    path += " -> ";
  }
  path += name;
  return std::unexpected(std::move(path));
}

[[gnu::noinline]] std::unexpected<std::string> feature_value(std::string_view name) {
  return std::unexpected(std::string(name) +
                         " is a feature's value; use it in a feature's expression, not in a parameter");
}

// Whether an error sentence of a parameter read names the parameter that failed: a parameter's own failure is
// named once, by the innermost parameter. Carried beside the sentence and matched instead of its words.
enum class ParamFailure : std::uint8_t { Unnamed, Named };

// The result must hold an error when this is called, as `result.error()` is read unconditionally.
[[gnu::noinline]] void name_error(QuantityResult& result, const std::string& name) {
  result = std::unexpected("parameter " + name + ": " + result.error());
}

// The memo of `value`: the caller's map of results.
struct MapMemo {
  const Params& params;
  Quantities& memo;
  struct Slot {
    const QuantityResult* cached = nullptr;
    const std::string* name = nullptr;  // the parameter's stored name, null when there is none
    const std::string* text = nullptr;
  };
  Slot find(std::string_view name) const {
    // The memo is asked before the parameters, so an entry the caller put there answers even for a
    // name the set lacks.
    if (const auto it = memo.find(name); it != memo.end()) return {&it->second};
    const auto p = params.find(name);
    if (p == params.end()) return {};
    return {nullptr, &p->first, &p->second};
  }
  // Needs a slot from a miss that found a parameter, because `name` is dereferenced. `value_in`
  // returns earlier for the other slots.
  void store(const Slot& slot, const QuantityResult& result) { memo.insert_or_assign(*slot.name, result); }
};

// The memo of a whole-set evaluation: results side by side with the parameters in name order.
struct FlatMemo {
  std::vector<const std::pair<const std::string, std::string>*> params;
  std::vector<std::optional<QuantityResult>> results;
  std::vector<std::string_view> names;  // the parameters' names, in order
  struct Slot {
    const QuantityResult* cached = nullptr;
    const std::string* name = nullptr;
    const std::string* text = nullptr;
    std::size_t index = 0;
  };
  Slot find(std::string_view name) const {
    // The binary search relies on `names` being sorted and on the three vectors sharing one index.
    const auto it = std::ranges::lower_bound(names, name);
    if (it == names.end() || *it != name) return {};
    const auto i = static_cast<std::size_t>(it - names.begin());
    if (results[i]) return {&*results[i]};
    return {nullptr, &params[i]->first, &params[i]->second, i};
  }
  void store(const Slot& slot, const QuantityResult& result) { results[slot.index] = result; }
};

template <class Memo>
struct Context {
  Memo& memo;
  std::vector<std::string>& stack;
  double unit;
  ParamFailure failure = ParamFailure::Unnamed;  // of the error value_in returned last
};

// Reads one parameter, recursing through the lookup for the names in its text. A refusal ahead of
// the push is neither stored nor named here. It leaves the failure Unnamed, so the parameter that
// did the reading puts its own name on it.
template <class Memo>
QuantityResult value_in(std::string_view name, Context<Memo>& ctx) {
  const auto slot = ctx.memo.find(name);
  // Stored errors are named: every result is stored after naming.
  ctx.failure = slot.cached != nullptr ? ParamFailure::Named : ParamFailure::Unnamed;
  if (slot.cached != nullptr) return *slot.cached;
  // A result is stored only after its text is evaluated, so a parameter still being read is a memo
  // miss. The stack is what stops the recursion from running round the loop.
  if (std::ranges::find(ctx.stack, name) != ctx.stack.end()) return cycle(ctx.stack, name);
  if (feature_ref(name)) return feature_value(name);
  if (slot.text == nullptr) return std::unexpected(unknown(name));
  // Refused like a cycle: not stored, so the parameter is read again from a shallower chain.
  if (ctx.stack.size() >= MAX_CHAIN) return fail_chain();

  ctx.stack.emplace_back(name);
  // The first error ends an evaluation, so a failed read's error is the evaluation's error.
  ParamFailure read = ParamFailure::Unnamed;
  // Each nested read overwrites `ctx.failure`, so the state belonging to a failed read is copied
  // into this call's own `read`. If a is "b + 1" and b is "x" with no x, b yields "parameter b:
  // unknown parameter x", and a passes that on without adding its name.
  const Lookup lookup = [c = &ctx, r = &read](std::string_view n) {
    auto answer = value_in(n, *c);
    if (!answer) *r = c->failure;
    return answer;
  };
  auto result = eval_quantity(*slot.text, lookup, ctx.unit);
  // Popped before storing or returning, on success and failure alike, so that a sibling read later
  // does not see this name as part of its chain.
  ctx.stack.pop_back();
  if (!result && read != ParamFailure::Named) name_error(result, *slot.name);
  ctx.failure = ParamFailure::Named;
  ctx.memo.store(slot, result);
  return result;
}

}  // namespace

// The memo and the stack belong to the caller, and results carry over between calls sharing a
// memo. Such calls must use the same parameters and unit, because a stored result is returned
// without being checked against either.
QuantityResult value(std::string_view name, const Params& params, Quantities& memo, std::vector<std::string>& stack,
                     double unit) {
  MapMemo map{params, memo};
  Context<MapMemo> ctx{map, stack, unit};
  return value_in(name, ctx);
}

Quantities evaluate_quantities(const Params& params, double unit) {
  FlatMemo flat;
  flat.params.reserve(params.size());
  flat.names.reserve(params.size());
  for (const auto& p : params) {
    flat.names.emplace_back(p.first);
    flat.params.push_back(&p);
  }
  // Sized once, before any evaluation: slots point into this vector, and a later resize could
  // leave those pointers dangling.
  flat.results.resize(params.size());
  std::vector<std::string> stack;
  Context<FlatMemo> ctx{flat, stack, unit};
  // A parameter already read as part of another's text is answered from the memo, so no text is
  // evaluated twice.
  for (const auto* p : flat.params) (void)value_in(p->first, ctx);
  Quantities out;
  // The results are moved out in name order, which makes the end the right hint for each
  // insertion.
  for (std::size_t i = 0; i < flat.params.size(); ++i)
    out.emplace_hint(out.end(), flat.params[i]->first, std::move(*flat.results[i]));
  return out;
}

// Drops the dimensions and keeps the numbers; errors are carried over under the same names.
Values evaluate(const Params& params, double unit) {
  Values out;
  for (auto& [name, q] : evaluate_quantities(params, unit)) {
    if (q)
      out.emplace(name, q->value);
    else
      out.emplace(name, std::unexpected(std::move(q.error())));
  }
  return out;
}

// Adapts a lookup of plain numbers: they enter the evaluation with no dimension, and lookup errors
// pass through unchanged.
QuantityResult eval(std::string_view text, const NumberLookup& lookup, double unit) {
  const Lookup quantities = [&lookup](std::string_view n) -> QuantityResult {
    auto v = lookup(n);
    if (!v) return std::unexpected(std::move(v.error()));
    return Quantity{*v, std::nullopt};
  };
  return eval_quantity(text, quantities, unit);
}

// A name with a stored error returns that error, which is distinct from a name that is absent. The
// scale 1.0 is the one for millimetres.
NumberResult eval_with_units(std::string_view text, const Values& values) {
  const NumberLookup lookup = [&values](std::string_view n) -> NumberResult {
    const auto it = values.find(n);
    if (it == values.end()) return std::unexpected(unknown(n));
    return it->second;
  };
  auto q = eval(text, lookup, 1.0);
  if (!q) return std::unexpected(std::move(q.error()));
  return q->value;
}

// Unlike `eval_with_units`, the values keep their dimensions on the way in, and the result keeps
// its own.
QuantityResult eval_quantity_with(std::string_view text, const Quantities& values) {
  const Lookup lookup = [&values](std::string_view n) -> QuantityResult {
    const auto it = values.find(n);
    if (it == values.end()) return std::unexpected(unknown(n));
    return it->second;
  };
  return eval_quantity(text, lookup, 1.0);
}

// Every name answers 1, so a text can be checked before its parameters exist. An unknown name is
// therefore no error here.
std::optional<std::string> check(std::string_view text) {
  const Lookup ones = [](std::string_view) -> QuantityResult { return Quantity{1.0, std::nullopt}; };
  auto q = eval_quantity(text, ones, 1.0);
  if (q) return std::nullopt;
  return std::move(q.error());
}

// Collects names by evaluating the text with a recording lookup. Names come in the order they are
// read, repeats included, and those read before a failure are still returned.
std::vector<std::string> names(std::string_view text) {
  std::vector<std::string> out;
  const Lookup record = [&out](std::string_view n) -> QuantityResult {
    out.emplace_back(n);
    return Quantity{1.0, std::nullopt};
  };
  (void)eval_quantity(text, record, 1.0);
  std::erase_if(out, [](const std::string& n) { return feature_ref(n).has_value(); });
  return out;
}

// Copies the text token by token and replaces whole words only: renaming w to h turns "w2 + w"
// into "w2 + h".
std::string rename(std::string_view text, std::string_view old, std::string_view new_) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    std::size_t j = i + 1;
    // A feature reference is copied in one piece, so the field in "#3.w" survives a renaming of
    // the parameter w.
    if (c == '#') {
      while (j < text.size() && (base::is_word_char(text[j]) || text[j] == '#' || text[j] == '.')) ++j;
      out += text.substr(i, j - i);
    } else if (base::is_ascii_digit(c) || c == '.') {
      // The number reader decides where the number ends; a letter after that point starts a word
      // of its own.
      j = i + number(text.substr(i)).size();
      out += text.substr(i, j - i);
    } else if (base::is_ascii_letter(c) || c == '_') {
      while (j < text.size() && base::is_word_char(text[j])) ++j;
      const auto word = text.substr(i, j - i);
      out += word == old ? new_ : word;
    } else {
      out += c;
    }
    i = j;
  }
  return out;
}

}  // namespace ombric_part::params
