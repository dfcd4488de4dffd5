// The controller's core: the shared instance, its setup, and the update loop with the keyboard
// state machine.

#include "bridge/native_keyboard.h"

#include <utility>

#include "platform/dispatch/main_queue.h"
#include "platform/foundation/process_info.h"
#include "platform/foundation/thread.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/view.h"
#include "validation/text_validator.h"
#include "validation/util.h"

namespace zel {

namespace {

constexpr double kHiddenViewWidth = 250;
constexpr double kHiddenViewHeight = 50;
constexpr float kUpdateInterval = 0.1f;
// How long a show or hide may wait for the system keyboard before the engine is told anyway.
constexpr double kPendingTimeLimit = 1.5;

std::mutex& sharedInstanceLock() {
  static std::mutex lock;
  return lock;
}

std::shared_ptr<ZELNativeKeyboard>& sharedInstanceSlot() {
  static std::shared_ptr<ZELNativeKeyboard> instance;
  return instance;
}

double now() { return NSProcessInfo::processInfo().systemUptime(); }

// The step held in updateHandler. It captures nothing, so a step scheduled by an earlier
// controller acts on whichever controller is shared when it runs.
void updateStep() {
  std::shared_ptr<ZELNativeKeyboard> keyboard = ZELNativeKeyboard::getInstance();
  if (!keyboard) return;
  keyboard->update();
  if (keyboard->cancelUpdateWhenDone() && keyboard->unityEventQueue()->getCount() == 0 &&
      !keyboard->currentEvent()) {
    keyboard->setCancelUpdateWhenDone(false);
    return;
  }
  ZELUtil::runOnMainThread(keyboard->updateHandler(), kUpdateInterval);
}

void enableUpdatesNow(ZELNativeKeyboard& keyboard) {
  if (keyboard.updatesEnabled()) return;
  keyboard.setUpdatesEnabled(true);
  if (keyboard.cancelUpdateWhenDone()) {
    // The loop has not stopped yet: keep its chain of steps rather than start a second one.
    keyboard.setCancelUpdateWhenDone(false);
    return;
  }
  std::shared_ptr<ZELNativeKeyboard> shared = ZELNativeKeyboard::getInstance();
  if (shared && shared->updateHandler()) ZELUtil::runOnMainThread(shared->updateHandler(), 0);
}

void disableUpdatesNow(ZELNativeKeyboard& keyboard) {
  if (!keyboard.updatesEnabled()) return;
  keyboard.setUpdatesEnabled(false);
  keyboard.setCancelUpdateWhenDone(true);
}

}  // namespace

void performOnMainThread(ZELNativeKeyboard& keyboard,
                         std::function<void(ZELNativeKeyboard&)> change) {
  std::shared_ptr<ZELNativeKeyboard> strong = keyboard.weak_from_this().lock();
  if (NSThread::isMainThread() || !strong) {
    change(keyboard);
    return;
  }
  dispatch_after(dispatch_time(0),
                 [strong = std::move(strong), change = std::move(change)] { change(*strong); });
}

ZELNativeKeyboard::ZELNativeKeyboard() = default;
ZELNativeKeyboard::~ZELNativeKeyboard() = default;

void ZELNativeKeyboard::initialize(ZELTextEditUpdateCallback onTextEditUpdate,
                                   ZELKeyboardShowCallback onKeyboardShow,
                                   ZELKeyboardHideCallback onKeyboardHide,
                                   ZELKeyboardDoneCallback onKeyboardDone,
                                   ZELKeyboardNextCallback onKeyboardNext,
                                   ZELKeyboardCancelCallback onKeyboardCancel,
                                   ZELSpecialKeyPressedCallback onKeyboardDelete,
                                   ZELKeyboardHeightChangedCallback onKeyboardHeightChanged,
                                   ZELHardwareKeyboardChangedCallback onHardwareKeyboardChanged) {
  auto keyboard = std::make_shared<ZELNativeKeyboard>();
  keyboard->initWithOnTextEditUpdate(
      onTextEditUpdate, onKeyboardShow, onKeyboardHide, onKeyboardDone, onKeyboardNext,
      onKeyboardCancel, onKeyboardDelete, onKeyboardHeightChanged, onHardwareKeyboardChanged);
}

std::shared_ptr<ZELNativeKeyboard> ZELNativeKeyboard::getInstance() {
  std::lock_guard<std::mutex> lock(sharedInstanceLock());
  return sharedInstanceSlot();
}

void ZELNativeKeyboard::initWithOnTextEditUpdate(
    ZELTextEditUpdateCallback onTextEditUpdate, ZELKeyboardShowCallback onKeyboardShow,
    ZELKeyboardHideCallback onKeyboardHide, ZELKeyboardDoneCallback onKeyboardDone,
    ZELKeyboardNextCallback onKeyboardNext, ZELKeyboardCancelCallback onKeyboardCancel,
    ZELSpecialKeyPressedCallback onKeyboardDelete,
    ZELKeyboardHeightChangedCallback onKeyboardHeightChanged,
    ZELHardwareKeyboardChangedCallback onHardwareKeyboardChanged) {
  std::shared_ptr<ZELNativeKeyboard> self = shared_from_this();

  setUnityEventQueue(std::make_shared<ZELThreadsafeQueue>());
  setUnityCallback(std::make_shared<ZELUnityCallback>(
      onTextEditUpdate, onKeyboardShow, onKeyboardHide, onKeyboardDone, onKeyboardNext,
      onKeyboardCancel, onKeyboardDelete, onKeyboardHeightChanged, onHardwareKeyboardChanged));
  setTextValidator(std::make_shared<ZELTextValidator>());
  setKeyboardState(KeyboardState::Hidden);

  setViewY(0);
  setWindow(UIApplication::sharedApplication().keyWindow());

  setSingleLineView(std::make_shared<ZELSingleLineView>(nextHiddenViewFrame()));
  singleLineView()->setDelegate(self);
  singleLineView()->setMyDelegate(self);
  singleLineView()->addTarget(self, &ZELNativeKeyboard::textFieldDidChange,
                              UIControlEventEditingChanged);
  parkHiddenView(singleLineView());

  setMultilineView(std::make_shared<ZELMultilineView>(nextHiddenViewFrame()));
  multilineView()->setDelegate(self);
  multilineView()->setMyDelegate(self);
  parkHiddenView(multilineView());

  setCurrentView(singleLineView());
  setAutofillViews({});

  UITextInputAssistantItem& shortcut = singleLineView()->inputAssistantItem();
  setOriginalLeadingBarButtonGroups(shortcut.leadingBarButtonGroups());
  setOriginalTrailingBarButtonGroups(shortcut.trailingBarButtonGroups());

  NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
  center.addObserver(self, &ZELNativeKeyboard::onKeyboardDidShow, UIKeyboardDidShowNotification);
  center.addObserver(self, &ZELNativeKeyboard::onKeyboardDidHide, UIKeyboardDidHideNotification);
  center.addObserver(self, &ZELNativeKeyboard::onKeyboardDidChangeFrame,
                     UIKeyboardDidChangeFrameNotification);
  center.addObserver(self, &ZELNativeKeyboard::onKeyboardWillHide, UIKeyboardWillHideNotification);

  setUpdateHandler(&updateStep);
  setHardwareKeyboardUpdateHandler(&ZELNativeKeyboard::hardwareKeyboardPollStep);

  // Only a controller that is wholly set up becomes the shared one: an engine thread posting a
  // request meanwhile reaches the previous controller, never one without its queue.
  std::shared_ptr<ZELNativeKeyboard> previous;
  {
    std::lock_guard<std::mutex> lock(sharedInstanceLock());
    previous = std::exchange(sharedInstanceSlot(), self);
  }
  // The previous controller goes here, outside the lock; its views stay in their window and,
  // holding it only weakly, call nothing from now on.
  previous.reset();

  // The first check. An initialisation made from inside the hardware keyboard callback of the
  // first check of another one (an engine that re-initialises when it hears of the keyboard)
  // takes the answer being reported as told: reporting it again would call the engine back into
  // the same initialisation without end.
  static bool reportingFirstCheck = false;  // main thread only, like initialisation
  std::shared_ptr<ZELNativeKeyboard> shared = getInstance();
  if (!shared) return;
  if (reportingFirstCheck) {
    shared->setHardwareKeyboardConnected(shared->isHardwareKeyboardConnected());
    return;
  }
  reportingFirstCheck = true;
  shared->updateHardwareKeyboardConnectivity();
  reportingFirstCheck = false;
}

CGRect ZELNativeKeyboard::nextHiddenViewFrame() const {
  return CGRectMake(-2 * kHiddenViewWidth, viewY(), kHiddenViewWidth, kHiddenViewHeight);
}

void ZELNativeKeyboard::parkHiddenView(const std::shared_ptr<UIView>& view) {
  if (window()) window()->addSubview(view);
  setViewY(viewY() - static_cast<int32_t>(kHiddenViewHeight));
}

void ZELNativeKeyboard::enableUpdates() { performOnMainThread(*this, enableUpdatesNow); }

void ZELNativeKeyboard::disableUpdates() { performOnMainThread(*this, disableUpdatesNow); }

void ZELNativeKeyboard::update() {
  // What engine threads post from here on waits for the next step, so threads that keep posting
  // cannot keep the main thread in this one.
  const uint64_t mark = unityEventQueue() ? unityEventQueue()->enqueuedCount() : 0;
  switch (keyboardState()) {
    case KeyboardState::SwitchingView:
      // The previous view's keyboard must go before the new view takes the focus.
      updateKeyboardVisibility();
      if (keyboardVisible()) return;
      setKeyboardState(KeyboardState::PendingShow);
      currentView()->requestFocus();
      currentView()->refreshInputViews();
      return;
    case KeyboardState::PendingShow:
      updateKeyboardVisibility();
      if (!keyboardVisible() && now() - pendingStartTime() <= kPendingTimeLimit) {
        currentView()->requestFocus();
        return;
      }
      setKeyboardState(KeyboardState::Shown);
      unityCallback()->onKeyboardShow();
      break;
    case KeyboardState::PendingHide:
      updateKeyboardVisibility();
      if (keyboardVisible() && now() - pendingStartTime() <= kPendingTimeLimit) {
        currentView()->loseFocus();
        return;
      }
      setVisibleStartTime(now());
      setKeyboardState(KeyboardState::Hidden);
      unityCallback()->onKeyboardHide();
      break;
    case KeyboardState::Hidden:
    case KeyboardState::Shown:
    default:
      break;
  }

  // A request the engine posted from inside the callback above, or from a callback during the
  // drain, is drained here too: it was posted on the main thread.
  setCurrentEvent(nullptr);
  while (std::shared_ptr<ZELIUnityEvent> event = popEvent(mark)) {
    setCurrentEvent(event);
    switch (static_cast<EventType>(event->getType())) {
      case EventType::TextEditUpdate:
        if (auto textEdit = std::dynamic_pointer_cast<ZELTextEditUpdateEvent>(event))
          processTextEditUpdateEvent(textEdit);
        setCurrentEvent(nullptr);
        break;
      case EventType::KeyboardShow:
        if (auto show = std::dynamic_pointer_cast<ZELKeyboardShowEvent>(event))
          processKeyboardShowEvent(show);
        break;
      case EventType::KeyboardHide:
        if (auto hide = std::dynamic_pointer_cast<ZELKeyboardHideEvent>(event))
          processKeyboardHideEvent(hide);
        break;
      default:
        // Skipped; it stays current until the next drain.
        break;
    }
  }

  updateKeyboardHeight();
}

std::shared_ptr<ZELIUnityEvent> ZELNativeKeyboard::popEvent(uint64_t mark) {
  if (!unityEventQueue() || unityEventQueue()->getCount() == 0) return nullptr;
  return unityEventQueue()->dequeueUpTo(mark);
}

}  // namespace zel
