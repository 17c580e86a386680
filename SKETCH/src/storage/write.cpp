// Writing the "SKETCH 1" text: one pass over the document's tables in a fixed order, into one string.
#include <set>
#include <string>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/storage.hpp"
#include "storage/fields.hpp"

namespace ombric_sketch::model {

namespace {

using storage::append_number;
using storage::append_u64;

// Collects the whole text in one string. A line is made by tag, then any number of field calls
// that each put a space in front, then end. Fields carry no names, so their order alone gives them
// meaning.
struct Writer {
  std::string out;

  void tag(char t, std::uint64_t id) {
    out += t;
    out += ' ';
    append_u64(out, id);
  }
  void id(std::uint64_t v) {
    out += ' ';
    append_u64(out, v);
  }
  void number(double v) {
    out += ' ';
    append_number(out, v);
  }
  // Free text goes out as hex, so spaces or line breaks inside it can't split a field or a line.
  void text(std::string_view bytes) {
    out += ' ';
    out += storage::hex(bytes);
  }
  // Writes the bytes as they are, so the caller must pass a word without spaces or line breaks.
  void word(std::string_view w) {
    out += ' ';
    out += w;
  }
  void end() { out += '\n'; }

  void entity(std::uint64_t key, const Entity& e) {
    if (const auto* l = e.as<Entity::Line>()) {
      tag('L', key);
      id(l->start);
      id(l->end);
    } else if (const auto* c = e.as<Entity::Circle>()) {
      tag('C', key);
      id(c->center);
      number(c->radius);
    } else if (const auto* a = e.as<Entity::Arc>()) {
      tag('A', key);
      id(a->center);
      id(a->start);
      id(a->end);
    } else if (const auto* s = e.as<Entity::Spline>()) {
      tag('S', key);
      id(s->degree);
      // Only the number of points is written. Knots and weights follow the point ids without
      // counts of their own.
      id(s->points.size());
      if (s->points.empty()) out += ' ';  // the empty id list between two spaces
      for (const std::uint64_t p : s->points) id(p);
      for (const double k : s->knots) number(k);
      for (const double w : s->weights) number(w);
    } else if (const auto* o = e.as<Entity::Ellipse>()) {
      tag('O', key);
      id(o->center);
      id(o->major);
      number(o->minor);
      // The two end ids are optional and no flag announces them: an ellipse line has either three
      // fields after its key or five.
      if (o->ends) {
        id(o->ends->first);
        id(o->ends->second);
      }
    } else if (const auto* t = e.as<Entity::Text>()) {
      tag('T', key);
      id(t->anchor);
      number(t->angle);
      number(t->height);
      text(t->font);
      text(t->text);
      // Counts are nested here: the number of contours, then for each contour its number of points
      // and their coordinates. One contour of three points gives "1 3" and six numbers.
      id(t->contours.size());
      for (const auto& contour : t->contours) {
        id(contour.size());
        for (const Vec2 p : contour) {
          number(p.x);
          number(p.y);
        }
      }
    }
    end();
  }

  // A std::set iterates in ascending order, so equal sets give identical lines whatever the order
  // of insertion.
  void ids(char t, const std::set<std::uint64_t>& set) {
    for (const std::uint64_t v : set) {
      tag(t, v);
      end();
    }
  }

  void group(std::uint64_t key, const group::Group& g) {
    using group::GroupKind;
    const auto& kind = g.kind.kind;
    if (const auto* b = std::get_if<GroupKind::Block>(&kind)) {
      tag('B', key);
      id(b->insertion);
      text(b->name);
      id(g.members.size());
      for (const std::uint64_t m : g.members) id(m);
      // The relations follow each other on the same line with nothing but spaces between them.
      // That stays readable because each keyword fixes its fields and an offset carries its own
      // pair count.
      id(b->relations.size());
      for (const Constraint& c : b->relations) {
        out += ' ';
        storage::append_constraint_words(out, c);
      }
      end();
      return;
    }
    tag('G', key);
    // Points at the pattern's own list rather than copying it, and stays null for kinds without
    // sources, which then write a count of 0.
    const std::vector<std::uint64_t>* sources = nullptr;
    if (std::holds_alternative<GroupKind::Rectangle>(kind)) {
      word("rectangle");
      // The 0 fills the place where other kinds write their guide, direction or center, so the G
      // lines share one layout.
      id(0);
    } else if (std::holds_alternative<GroupKind::Slot>(kind)) {
      word("slot");
      id(0);
    } else if (const auto* p = std::get_if<GroupKind::Polygon>(&kind)) {
      word("polygon");
      id(p->guide);
    } else if (const auto* l = std::get_if<GroupKind::LinearPattern>(&kind)) {
      word("linear");
      id(l->direction);
      sources = &l->sources;
    } else if (const auto* c = std::get_if<GroupKind::CircularPattern>(&kind)) {
      word("circular");
      id(c->center);
      sources = &c->sources;
    }
    // Sources are counted but members are not: the members are whatever remains up to the end of
    // the line. A linear pattern along 8 with sources 3, 4 and members 5, 6 reads "linear 8 2 3 4
    // 5 6".
    id(sources != nullptr ? sources->size() : 0);
    if (sources != nullptr)
      for (const std::uint64_t s : *sources) id(s);
    for (const std::uint64_t m : g.members) id(m);
    end();
  }
};

}  // namespace

// The order of the sections is part of the format. Points come before the entities that name them
// by id, and groups come last.
std::string Sketch::to_text() const {
  Writer w;
  w.out += "SKETCH 1\n";
  w.out += "I ";
  append_u64(w.out, next_id);
  w.end();
  for (const auto& [key, p] : points) {
    w.tag('P', key);
    w.number(p.x);
    w.number(p.y);
    w.end();
  }
  for (const auto& [key, e] : entities) w.entity(key, e);
  for (const auto& [key, c] : constraints) {
    w.tag('K', key);
    w.out += ' ';
    storage::append_constraint_words(w.out, c);
    w.end();
  }
  for (const auto& [key, p] : dimension_positions) {
    w.tag('N', key);
    w.number(p.x);
    w.number(p.y);
    w.end();
  }
  w.ids('X', construction);
  w.ids('Y', linked);
  w.ids('U', lost);
  w.ids('D', driven);
  w.ids('Z', ordinate);
  for (const auto& [key, kind] : conic_kinds) {
    w.tag('R', key);
    // Any kind other than Parabola is written as "conic".
    w.word(kind == conic::ConicKind::Parabola ? "parabola" : "conic");
    w.end();
  }
  for (const auto& [key, name] : kept_names) {
    w.tag('W', key);
    w.word(name.noun);
    w.id(name.number);
    w.end();
  }
  for (const auto& [key, p] : pictures) {
    w.tag('Q', key);
    w.text(p.image);
    w.id(p.pixel_width);
    w.id(p.pixel_height);
    w.number(p.origin.x);
    w.number(p.origin.y);
    w.number(p.width);
    w.number(p.angle);
    w.number(p.opacity);
    w.word(p.locked ? "1" : "0");
    w.end();
  }
  for (const auto& [key, line] : text_along) {
    w.tag('F', key);
    w.id(line);
    w.end();
  }
  for (const auto& [key, formula] : expressions) {
    w.tag('E', key);
    w.text(formula);
    w.end();
  }
  for (const auto& [key, name] : dimension_names) {
    w.tag('M', key);
    w.word(name);
    w.end();
  }
  for (const auto& [key, g] : groups) w.group(key, g);
  // A member of a local object is not moved implicitly on return, so without std::move the whole
  // text would be copied.
  return std::move(w.out);
}

}  // namespace ombric_sketch::model
