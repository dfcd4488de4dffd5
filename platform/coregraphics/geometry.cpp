#include "platform/coregraphics/geometry.h"

#include <algorithm>

namespace zel {
namespace {

struct Span {
  double min, max;
};

// Negative sizes extend the rect the other way, as CoreGraphics standardises rects.
Span span(double origin, double length) {
  return length < 0 ? Span{origin + length, origin} : Span{origin, origin + length};
}

}  // namespace

bool CGRectIntersectsRect(const CGRect& a, const CGRect& b) {
  Span ax = span(a.origin.x, a.size.width), ay = span(a.origin.y, a.size.height);
  Span bx = span(b.origin.x, b.size.width), by = span(b.origin.y, b.size.height);
  // Strict comparisons: an empty rect, a rect that only touches, or NaN shares no area.
  bool empty = !(ax.min < ax.max && ay.min < ay.max && bx.min < bx.max && by.min < by.max);
  if (empty) return false;
  return std::max(ax.min, bx.min) < std::min(ax.max, bx.max) &&
         std::max(ay.min, by.min) < std::min(ay.max, by.max);
}

}  // namespace zel
