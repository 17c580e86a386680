// A binary space partition tree of tagged planar polygons: each node holds the polygons in its plane, its
// subtrees what lies in front of and behind it, polygons crossing a plane cut in two. Built and freed without
// recursion, so a tree as deep as its polygon count is fine.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tarnel_fe::viewport::bsp {

using P3 = std::array<double, 3>;
using A3 = std::array<float, 3>;

struct Segment {
  P3 a{};
  P3 b{};
  std::uint32_t id = 0;
  friend bool operator==(const Segment&, const Segment&) = default;
};

template <class Tag>
struct Poly {
  std::vector<P3> points;
  // One per point, interpolated at cuts.
  std::vector<A3> attrs;
  std::vector<Segment> segments;
  // Points p with normal · p = d.
  P3 normal{};
  double d = 0.0;
  Tag tag{};
  friend bool operator==(const Poly&, const Poly&) = default;
};

template <class Tag>
struct Node {
  std::vector<Poly<Tag>> polys;
  P3 normal{};
  double d = 0.0;
  std::unique_ptr<Node> front;
  std::unique_ptr<Node> back;

  Node() = default;
  Node(Node&&) noexcept = default;
  Node& operator=(Node&&) noexcept = default;
  // Frees the subtrees one node at a time.
  ~Node() {
    std::vector<std::unique_ptr<Node>> stack;
    if (front) stack.push_back(std::move(front));
    if (back) stack.push_back(std::move(back));
    while (!stack.empty()) {
      std::unique_ptr<Node> n = std::move(stack.back());
      stack.pop_back();
      if (n->front) stack.push_back(std::move(n->front));
      if (n->back) stack.push_back(std::move(n->back));
    }
  }
};

// Points within this distance of a plane (model units) lie on it.
inline constexpr double ON_PLANE = 1e-4;
// At most this many splitter candidates per node; spanning polygons weigh this much in their score.
inline constexpr std::size_t SPLIT_CANDIDATES = 12;
inline constexpr int SPAN_WEIGHT = 8;

namespace detail {

enum class Side : std::uint8_t { On, Front, Back };

inline double distance(const P3& n, double d, const P3& p) { return n[0] * p[0] + n[1] * p[1] + n[2] * p[2] - d; }

inline Side side_of(double dist) { return dist > ON_PLANE ? Side::Front : dist < -ON_PLANE ? Side::Back : Side::On; }

// 0 on the plane, 1 front, 2 back, 3 both.
template <class Tag>
int spread(const Poly<Tag>& p, const P3& n, double d) {
  int s = 0;
  for (const P3& q : p.points) {
    const Side c = side_of(distance(n, d, q));
    s |= c == Side::Front ? 1 : c == Side::Back ? 2 : 0;
  }
  return s;
}

inline P3 lerp(const P3& a, const P3& b, double t) {
  return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

// Index of the splitter: the best of at most 12 sampled candidates, ties to the earlier.
template <class Tag>
std::size_t splitter(const std::vector<Poly<Tag>>& list) {
  const std::size_t n = list.size();
  if (n <= 2) return 0;
  const std::size_t step = std::max<std::size_t>(1, n / SPLIT_CANDIDATES);
  std::size_t best = 0;
  long best_score = 0;
  bool have = false;
  for (std::size_t k = 0, i = 0; k < SPLIT_CANDIDATES && i < n; ++k, i += step) {
    long front = 0, back = 0, spanning = 0;
    for (const Poly<Tag>& p : list) {
      const int s = spread(p, list[i].normal, list[i].d);
      front += s == 1;
      back += s == 2;
      spanning += s == 3;
    }
    const long score = std::labs(front - back) + SPAN_WEIGHT * spanning;
    if (!have || score < best_score) {
      best = i;
      best_score = score;
      have = true;
    }
  }
  return best;
}

// The two pieces of a polygon crossing the plane; a piece of fewer than three points is dropped.
template <class Tag>
void cut(Poly<Tag>&& p, const P3& n, double d, std::vector<Poly<Tag>>& front, std::vector<Poly<Tag>>& back) {
  const std::size_t k = p.points.size();
  std::vector<double> dist(k);
  std::vector<Side> cls(k);
  for (std::size_t i = 0; i < k; ++i) {
    dist[i] = distance(n, d, p.points[i]);
    cls[i] = side_of(dist[i]);
  }
  Poly<Tag> f, b;
  for (Poly<Tag>* piece : {&f, &b}) {
    piece->normal = p.normal;
    piece->d = p.d;
    piece->tag = p.tag;
  }
  const auto attr = [&](std::size_t i) { return i < p.attrs.size() ? p.attrs[i] : A3{}; };
  for (std::size_t i = 0; i < k; ++i) {
    const std::size_t j = (i + 1) % k;
    if (cls[i] != Side::Back) {
      f.points.push_back(p.points[i]);
      f.attrs.push_back(attr(i));
    }
    if (cls[i] != Side::Front) {
      b.points.push_back(p.points[i]);
      b.attrs.push_back(attr(i));
    }
    if ((cls[i] == Side::Front && cls[j] == Side::Back) || (cls[i] == Side::Back && cls[j] == Side::Front)) {
      const double t = dist[i] / (dist[i] - dist[j]);
      const P3 q = lerp(p.points[i], p.points[j], t);
      const auto tf = static_cast<float>(t);
      const A3 ai = attr(i), aj = attr(j);
      const A3 a{ai[0] + (aj[0] - ai[0]) * tf, ai[1] + (aj[1] - ai[1]) * tf, ai[2] + (aj[2] - ai[2]) * tf};
      f.points.push_back(q);
      f.attrs.push_back(a);
      b.points.push_back(q);
      b.attrs.push_back(a);
    }
  }
  for (Segment& s : p.segments) {
    const double da = distance(n, d, s.a), db = distance(n, d, s.b);
    const Side ca = side_of(da), cb = side_of(db);
    if ((ca == Side::Front && cb == Side::Back) || (ca == Side::Back && cb == Side::Front)) {
      const P3 q = lerp(s.a, s.b, da / (da - db));
      if (ca == Side::Front) {
        f.segments.push_back({s.a, q, s.id});
        b.segments.push_back({q, s.b, s.id});
      } else {
        f.segments.push_back({q, s.b, s.id});
        b.segments.push_back({s.a, q, s.id});
      }
    } else if ((ca == Side::Front || ca == Side::On) && cb != Side::Back) {
      f.segments.push_back(s);
    } else if ((ca == Side::Back && cb != Side::Front) || (ca == Side::On && cb == Side::Back)) {
      b.segments.push_back(s);
    }
  }
  if (f.points.size() >= 3) front.push_back(std::move(f));
  if (b.points.size() >= 3) back.push_back(std::move(b));
}

}  // namespace detail

// The tree of the polygons, or none for an empty list; `count` grows by the polygons stored in its nodes.
template <class Tag>
std::unique_ptr<Node<Tag>> build(std::vector<Poly<Tag>> polys, std::uint64_t& count) {
  std::unique_ptr<Node<Tag>> root;
  struct Work {
    std::vector<Poly<Tag>> list;
    std::unique_ptr<Node<Tag>>* slot;
  };
  std::vector<Work> stack;
  if (!polys.empty()) stack.push_back({std::move(polys), &root});
  while (!stack.empty()) {
    Work w = std::move(stack.back());
    stack.pop_back();
    std::vector<Poly<Tag>>& list = w.list;
    const std::size_t s = detail::splitter(list);
    auto node = std::make_unique<Node<Tag>>();
    node->normal = list[s].normal;
    node->d = list[s].d;
    Poly<Tag> split = std::move(list[s]);
    if (s + 1 != list.size()) list[s] = std::move(list.back());
    list.pop_back();
    node->polys.push_back(std::move(split));
    std::vector<Poly<Tag>> front, back;
    for (Poly<Tag>& p : list) {
      switch (detail::spread(p, node->normal, node->d)) {
        case 0:
          node->polys.push_back(std::move(p));
          break;
        case 1:
          front.push_back(std::move(p));
          break;
        case 2:
          back.push_back(std::move(p));
          break;
        default:
          detail::cut(std::move(p), node->normal, node->d, front, back);
      }
    }
    count += node->polys.size();
    Node<Tag>* made = node.get();
    *w.slot = std::move(node);
    // Front first: it is taken from the stack before the back.
    if (!back.empty()) stack.push_back({std::move(back), &made->back});
    if (!front.empty()) stack.push_back({std::move(front), &made->front});
  }
  return root;
}

}  // namespace tarnel_fe::viewport::bsp
