/*
 * Schedules blocks on the main queue after a delay in seconds, and converts lengths between pixels
 * and points. Both conversions start from currentDensity, which combines the screen's scale with a
 * base density chosen by the device idiom.
 */
#include "bridge/util_platform.h"

#include <cstdint>
#include <functional>
#include <utility>

#include "platform/dispatch/main_queue.h"
#include "platform/foundation/numeric.h"
#include "platform/uikit/device.h"

namespace zel {

namespace {

// Pixels per inch of the current device, read afresh at each call.
struct Density {
  double scale;
  double perInch;
};

Density currentDensity() {
  const double scale = UIScreen::mainScreen().scale();
  UIDevice& device = UIDevice::currentDevice();
  // A device that doesn't answer the selector counts as idiom 0 and so gets base 163, not the 160
  // kept for idioms other than 0 and 1.
  const int64_t idiom =
      device.respondsToSelector("userInterfaceIdiom") ? device.userInterfaceIdiom() : 0;
  double base = 160;
  if (idiom == 1) {
    base = 132;
  } else if (idiom == 0) {
    base = 163;
  }
  // Idiom 0 at scale 2 gives 163 * 2 = 326; the product is rounded to single precision before
  // being widened again.
  const float perInch = static_cast<float>(base * scale);
  return {scale, static_cast<double>(perInch)};
}

}  // namespace

dispatch_time_t ZELUtil::dispatchTimeAfter(float delay) {
  const float nanoseconds = delay * 1.0e9f;
  return dispatch_time(saturatingTruncate<int64_t>(static_cast<double>(nanoseconds)));
}

void ZELUtil::runOnMainThread(std::function<void()> block, float delay) {
  dispatch_after(dispatchTimeAfter(delay), std::move(block));
}

double ZELUtil::pixelToPoints(double pixels) {
  const Density d = currentDensity();
  return ((pixels / d.perInch) * 72) / d.scale;
}

double ZELUtil::pointsToPixels(double points) {
  const Density d = currentDensity();
  return ((points / 72) * d.perInch) / d.scale;
}

}  // namespace zel
