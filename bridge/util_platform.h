#pragma once
// ZELUtil's operations that read the main queue or the device, which the bridge has and the text
// logic (validation/util.h) does not.

#include <functional>

#include "platform/dispatch/main_queue.h"

namespace zel::ZELUtil {

// The main queue's time `delay` seconds from now: the delay becomes nanoseconds by a
// single-precision multiplication truncated toward zero; one beyond the 64-bit range saturates
// and NaN counts as 0.
dispatch_time_t dispatchTimeAfter(float delay);
// Runs block once on the main thread at dispatchTimeAfter(delay), never inside this call.
void runOnMainThread(std::function<void()> block, float delay);

// Between the engine's pixels and points, by the current device's density.
double pixelToPoints(double pixels);
double pointsToPixels(double points);

}  // namespace zel::ZELUtil
