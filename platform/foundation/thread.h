#pragma once
// NSThread: which thread the caller is on.

namespace zel {

class NSThread {
 public:
  // +[NSThread isMainThread]: whether the caller runs on the main thread, the one that runs the
  // main queue.
  static bool isMainThread();
};

}  // namespace zel
