#include "outline.hpp"

#include <algorithm>
#include <cmath>

namespace kadrun::nexa_render {
namespace {

// The hull is of the rows' outermost corners; every other corner of a row lies within
// a pixel of the line between them, and the edge sums of a triangle err by far less than
// a pixel, so a margin of two pixels keeps every covered centre inside.
constexpr float margin = 2.0f;

struct Vertex {
    float x = 0, y = 0;
};

// Twice the signed area of (o, a, b), with y as the first coordinate and x the second:
// positive when b turns towards larger x from the line o-a.
double turn(Vertex o, Vertex a, Vertex b) {
    return (double{a.y} - o.y) * (double{b.x} - o.x) - (double{a.x} - o.x) * (double{b.y} - o.y);
}

// The chain of the hull on one side, for vertices in order of y: `outward` is -1 for the
// side of least x, +1 for the side of largest x.
std::vector<Vertex> side_chain(const std::vector<Vertex>& vertices, int outward) {
    std::vector<Vertex> chain;
    for (const Vertex& v : vertices) {
        while (chain.size() >= 2 && turn(chain[chain.size() - 2], chain.back(), v) * outward >= 0) chain.pop_back();
        chain.push_back(v);
    }
    return chain;
}

// The x of a chain at height y (within the chain's span of y).
float chain_x(const std::vector<Vertex>& chain, float y) {
    for (std::size_t i = 1; i < chain.size(); ++i) {
        const Vertex a = chain[i - 1], b = chain[i];
        if (y > b.y) continue;
        if (!(b.y > a.y)) return a.x;
        return a.x + (b.x - a.x) * ((y - a.y) / (b.y - a.y));
    }
    return chain.back().x;
}

// The least (outward -1) or largest (+1) x of a chain over the heights from `low` to
// `high`: a convex chain takes it at an end of that range or at a vertex inside it.
float extreme_x(const std::vector<Vertex>& chain, float low, float high, int outward) {
    low = std::max(low, chain.front().y), high = std::min(high, chain.back().y);
    float best = chain_x(chain, low);
    const auto better = [outward](float a, float b) { return outward < 0 ? std::min(a, b) : std::max(a, b); };
    best = better(best, chain_x(chain, high));
    for (const Vertex& v : chain)
        if (v.y >= low && v.y <= high) best = better(best, v.x);
    return best;
}

}  // namespace

Outline::Outline(int size)
    : size_(size), least_(static_cast<std::size_t>(size)), most_(static_cast<std::size_t>(size)),
      used_(static_cast<std::size_t>(size), 0) {}

void Outline::add(ScreenPoint p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    // Far outside the picture the edge sums round by whole pixels, more than the margin
    // allows for; the fitted view keeps every corner inside it, so this is a fallback.
    const auto size = static_cast<float>(size_);
    if (!(p.y >= 0 && p.y < size && p.x >= -size && p.x < 2 * size)) {
        anywhere_ = true;
        return;
    }
    const auto row = std::min(static_cast<std::size_t>(p.y), used_.size() - 1);
    if (!used_[row]) {
        used_[row] = 1, least_[row] = most_[row] = {p.x, p.y};
        return;
    }
    if (p.x < least_[row].x) least_[row] = {p.x, p.y};
    if (p.x > most_[row].x) most_[row] = {p.x, p.y};
}

std::vector<Outline::Span> Outline::spans() const {
    std::vector<Span> spans(static_cast<std::size_t>(size_));
    if (anywhere_) {
        for (Span& span : spans) span = {0, size_ - 1};
        return spans;
    }
    std::vector<Vertex> left, right;
    for (std::size_t row = 0; row < used_.size(); ++row)
        if (used_[row]) left.push_back({least_[row].x, least_[row].y}), right.push_back({most_[row].x, most_[row].y});
    if (left.empty()) return spans;  // nothing to draw: every row empty
    // Within a row the two corners need not be in order of y; the chains want them so.
    const auto by_y = [](Vertex a, Vertex b) { return a.y < b.y; };
    std::stable_sort(left.begin(), left.end(), by_y);
    std::stable_sort(right.begin(), right.end(), by_y);
    // The lowest and highest corners close the hull; both chains span them.
    const Vertex top = std::min(left.front(), right.front(), by_y);
    const Vertex bottom = std::max(left.back(), right.back(), by_y);
    left.insert(left.begin(), top), left.push_back(bottom);
    right.insert(right.begin(), top), right.push_back(bottom);
    const auto left_chain = side_chain(left, -1), right_chain = side_chain(right, +1);
    for (int row = 0; row < size_; ++row) {
        const float y = static_cast<float>(row) + 0.5f;
        if (y < top.y - margin || y > bottom.y + margin) continue;
        const float low = extreme_x(left_chain, y - margin, y + margin, -1) - margin;
        const float high = extreme_x(right_chain, y - margin, y + margin, +1) + margin;
        // Pixel centres from low to high.
        const float first = std::max(0.0f, std::ceil(low - 0.5f));
        const float last = std::min(static_cast<float>(size_ - 1), std::floor(high - 0.5f));
        if (first <= last) spans[static_cast<std::size_t>(row)] = {static_cast<int>(first), static_cast<int>(last)};
    }
    return spans;
}

}  // namespace kadrun::nexa_render
