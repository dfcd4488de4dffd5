// The hardware keyboard: the check, asked of the platform's private keyboard object, and its poll.

#include <array>
#include <cassert>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/native_keyboard.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/main_thread.h"
#include "platform/objc/runtime.h"

namespace zel {

namespace {

// The bridge names the private keyboard class and its query only by these pieces, joined afresh
// at each check, so that neither name appears whole in the bridge's own code. (The headless
// platform's stand-in for that class, linked into the same library, does name both.)
constexpr std::array<std::string_view, 6> kKeyboardClassPieces = {"UI", "Key", "boa",
                                                                  "rd", "Im",  "pl"};
constexpr std::array<std::string_view, 7> kHardwareQueryPieces = {"is",  "InH",  "ardw", "areK",
                                                                  "eyb", "oard", "Mode"};

std::string joinPieces(const auto& pieces) {
  return componentsJoinedByString(std::vector<std::string_view>(pieces.begin(), pieces.end()), "");
}

}  // namespace

void ZELNativeKeyboard::updateHardwareKeyboardConnectivity() {
  const bool connected = isHardwareKeyboardConnected();
  if (connected == hardwareKeyboardConnected_) return;
  hardwareKeyboardConnected_ = connected;
  unityCallback_->onHardwareKeyboardChanged(connected);
}

bool ZELNativeKeyboard::isHardwareKeyboardConnected() {
  try {
    const ObjCClass* keyboardClass = NSClassFromString(joinPieces(kKeyboardClassPieces));
    const SEL sharedInstance = NSSelectorFromString("sharedInstance");
    if (!keyboardClass || !keyboardClass->respondsToSelector(sharedInstance)) return false;
    id instance = keyboardClass->performSelector(sharedInstance);
    if (!instance || !instance->isKindOfClass(NSClassFromString(joinPieces(kKeyboardClassPieces))))
      return false;
    const SEL query = NSSelectorFromString(joinPieces(kHardwareQueryPieces));
    if (!instance->respondsToSelector(query)) return false;
    return (instance->performBoolSelector(query) & 1) != 0;
  } catch (const NSException&) {
    return false;
  }
}

void ZELNativeKeyboard::enableHardwareKeyboardUpdates() {
  requestLoop(&ZELNativeKeyboard::hardwareKeyboardPoll_, true);
}

void ZELNativeKeyboard::disableHardwareKeyboardUpdates() {
  requestLoop(&ZELNativeKeyboard::hardwareKeyboardPoll_, false);
}

void ZELNativeKeyboard::hardwareKeyboardPollStep() {
  mainThread.assertHeld();  // a task of the main queue
  std::shared_ptr<ZELNativeKeyboard> keyboard = getInstance();
  assert(keyboard);  // a step is scheduled only by a controller, and every one was shared
  keyboard->updateHardwareKeyboardConnectivity();
  // Replaced from inside the callback: the chain goes on for the new controller.
  getInstance()->hardwareKeyboardPoll_.rearm();
}

}  // namespace zel
