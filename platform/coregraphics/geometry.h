#pragma once
// CoreGraphics rects, in points.

namespace zel {

struct CGPoint {
  double x = 0, y = 0;
  friend bool operator==(const CGPoint&, const CGPoint&) = default;
};
struct CGSize {
  double width = 0, height = 0;
  friend bool operator==(const CGSize&, const CGSize&) = default;
};
struct CGRect {
  CGPoint origin;
  CGSize size;
  friend bool operator==(const CGRect&, const CGRect&) = default;
};

inline CGRect CGRectMake(double x, double y, double w, double h) { return {{x, y}, {w, h}}; }
// True when the two rects share an area; empty rects intersect nothing.
bool CGRectIntersectsRect(const CGRect& a, const CGRect& b);

}  // namespace zel
