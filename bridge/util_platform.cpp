// ZELUtil's operations that read the main queue or the device. They are the bridge's, which
// runs on the platform; the rest of ZELUtil (validation/util.cpp) is text logic alone.

#include <cstdint>
#include <functional>
#include <utility>

#include "platform/dispatch/main_queue.h"
#include "platform/foundation/numeric.h"
#include "platform/uikit/device.h"
#include "validation/util.h"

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
  const int64_t idiom =
      device.respondsToSelector("userInterfaceIdiom") ? device.userInterfaceIdiom() : 0;
  double base = 160;
  if (idiom == 1) {
    base = 132;
  } else if (idiom == 0) {
    base = 163;
  }
  const float perInch = static_cast<float>(base * scale);
  return {scale, static_cast<double>(perInch)};
}

}  // namespace

void ZELUtil::runOnMainThread(std::function<void()> block, float delay) {
  const float nanoseconds = delay * 1.0e9f;
  dispatch_after(dispatch_time(saturatingTruncate<int64_t>(static_cast<double>(nanoseconds))),
                 std::move(block));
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
