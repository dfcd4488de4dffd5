#pragma once
// The simulated device and its settings, which the screen, the device, the application's key
// window and the system keyboard of the headless UIKit follow.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/mutex.h"

namespace zel {

class UIWindow;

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

// The simulated device (the sim and tests drive it; the app never does). Its settings may be
// read from any thread (the screen's scale and the idiom are, by pixel and point conversions on
// engine threads); they are changed on the main thread.
class HeadlessDevice {
 public:
  static HeadlessDevice& shared();
  DeviceSettings settings() const;  // a copy, consistent as a whole
  // Applies new settings; a change of the hardware keyboard attaches or detaches it (the system
  // keyboard reacts as documented in system_keyboard.h).
  void apply(const DeviceSettings& settings);
  // Back to the defaults, with a new empty key window and no keyboard, first responder or
  // pending keyboard animation. Call after MainLoop::reset().
  void reset();
  // The application's window (UIApplication's keyWindow): none while the keyWindow setting is
  // off.
  std::shared_ptr<UIWindow> keyWindow() const;

 private:
  HeadlessDevice();
  mutable Mutex lock_;
  DeviceSettings settings_ ZEL_GUARDED_BY(lock_);
  // The application's window, key when settings_.keyWindow.
  std::shared_ptr<UIWindow> window_ ZEL_GUARDED_BY(lock_);
};

}  // namespace zel
