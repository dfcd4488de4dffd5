#pragma once
// Clearing a notification center between tests.

#include "platform/foundation/notification_center.h"

namespace zel {

class HeadlessNotificationCenter {
 public:
  // Forgets every observer; a post in progress delivers to none of them any more.
  static void removeAllObservers(NSNotificationCenter& center);
};

}  // namespace zel
