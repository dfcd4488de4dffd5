#pragma once
// The main screen and the device.

#include <cstdint>
#include <string>

namespace zel {

enum class UIUserInterfaceIdiom : int64_t {
  Unspecified = -1,
  Phone = 0,
  Pad = 1,
  TV = 2,
  CarPlay = 3
};

class UIScreen {
 public:
  static UIScreen& mainScreen();
  // Points to pixels: the scale the screen is drawn at, and the screen's own.
  double scale() const;
  double nativeScale() const;
};

class UIDevice {
 public:
  static UIDevice& currentDevice();
  // NSObject's respondsToSelector:: whether the device implements the method of that name, as it
  // does userInterfaceIdiom from iOS 3.2 on.
  bool respondsToSelector(const std::string& selector) const;
  int64_t userInterfaceIdiom() const;
  std::string systemVersion() const;  // "17.0", "16.4.1"
};

}  // namespace zel
