#pragma once
// The main screen, the device, and the headless device's settings.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace zel {

class UIWindow;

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
  double scale() const;
  double nativeScale() const;
};

class UIDevice {
 public:
  static UIDevice& currentDevice();
  // respondsToSelector: for "userInterfaceIdiom"; any other name answers false.
  bool respondsToSelector(const std::string& selector) const;
  int64_t userInterfaceIdiom() const;
  std::string systemVersion() const;  // the device setting, "17.0" by default
  // @available(iOS major.minor, *)
  bool isOperatingSystemAtLeastVersion(int major, int minor) const;
};

// How the private hardware keyboard lookup behaves.
enum class HardwareKeyboardLookup {
  Ok,
  ClassMissing,        // the private class is not registered
  WrongInstanceClass,  // its shared instance is of another class
  QueryMissing,        // the instance does not answer the query
  Raises,              // the lookup raises a platform exception
};

// What the simulated device is like. Every field has the default of a phone. The headless
// platform reads these at each use; changing the window size resizes the key window, and
// changing keyWindow makes the application have a key window or none.
struct DeviceSettings {
  double scale = 3.0;
  double nativeScale = 3.0;
  int64_t idiom = 0;  // phone
  bool answersIdiom = true;
  double windowWidth = 390;
  double windowHeight = 844;
  double keyboardHeight = 336;
  double accessoryHeight = 0;  // > 0 gives every text input a platform accessory view
  double animationSeconds = 0.25;
  std::string systemVersion = "17.0";
  bool keyWindow = true;
  bool hardwareKeyboardAttached = false;
  bool smartPunctuation = true;  // the player's keyboard setting; false turns it off everywhere
  HardwareKeyboardLookup hardwareKeyboardLookup = HardwareKeyboardLookup::Ok;
};

// The simulated device (not part of UIKit: the sim and tests drive it; the bridge never does).
// Its settings may be read from any thread (the screen's scale and the idiom are, by pixel and
// point conversions on engine threads); they are changed on the main thread.
class HeadlessDevice {
 public:
  static HeadlessDevice& shared();
  DeviceSettings settings() const;  // a copy, consistent as a whole
  // Applies new settings; a change of the hardware keyboard attaches or detaches it (the system
  // keyboard reacts as documented in keyboard.h).
  void apply(const DeviceSettings& settings);
  // Back to the defaults, with a new empty key window and no keyboard, first responder or
  // pending keyboard animation. Call after MainLoop::reset().
  void reset();

 private:
  HeadlessDevice();
  friend class UIApplication;
  mutable std::mutex lock_;  // guards settings_ and window_
  DeviceSettings settings_;
  std::shared_ptr<UIWindow> window_;  // the application's window, key when settings_.keyWindow
};

}  // namespace zel
