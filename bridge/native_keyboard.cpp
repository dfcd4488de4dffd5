// The controller's core: the shared instance, its setup, and the update loop with the keyboard
// state machine.

#include "bridge/native_keyboard.h"

#include <cassert>
#include <new>
#include <type_traits>
#include <utility>

#include "bridge/out_of_memory.h"
#include "bridge/util_platform.h"
#include "platform/foundation/main_thread.h"
#include "platform/foundation/mutex.h"
#include "platform/foundation/process_info.h"
#include "platform/foundation/thread.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/view.h"
#include "validation/text_validator.h"

namespace zel {

namespace {

constexpr double kHiddenViewWidth = 250;
constexpr double kHiddenViewHeight = 50;
// How long a show or hide may wait for the system keyboard before the engine is told anyway.
constexpr double kPendingTimeLimit = 1.5;
// Far more requests than an engine posts between two steps, superseded ones let go; past it, a
// flood gives way oldest first, so a step's work and the queue's memory stay bounded.
constexpr uint64_t kEventQueueCapacity = 64;

// The shared controller, read from any thread.
struct SharedInstance {
  Mutex lock;
  std::shared_ptr<ZELNativeKeyboard> keyboard ZEL_GUARDED_BY(lock);
};

SharedInstance& sharedInstance() {
  static SharedInstance shared;
  return shared;
}

double now() { return NSProcessInfo::processInfo().systemUptime(); }

}  // namespace

void ZELNativeKeyboard::requestLoop(ZELRepeatingStep ZELNativeKeyboard::*loop, bool enable) {
  const bool first = (this->*loop).request(enable);
  if (NSThread::isMainThread()) {
    mainThread.assertHeld();
    if (!retired_) (this->*loop).applyRequests();
    return;
  }
  if (!first) return;  // the application already scheduled takes this one too
  // Unrun, it takes back what it stood for, so that a later request schedules one again.
  runOwnStep(
      0,
      [loop](ZELNativeKeyboard& keyboard) {
        mainThread.assertHeld();
        (keyboard.*loop).applyRequests();
      },
      [this, loop] { (this->*loop).cancelRequests(); });
}

void ZELNativeKeyboard::requestStep(ZELRequestStep ZELNativeKeyboard::*kind, float delay,
                                    void (*step)(ZELNativeKeyboard&)) {
  const dispatch_time_t deadline = ZELUtil::dispatchTimeAfter(delay);
  if (!(this->*kind).request(deadline)) return;  // the step waiting takes this one
  runRequestStep(kind, deadline, step);
}

void ZELNativeKeyboard::runRequestStep(ZELRequestStep ZELNativeKeyboard::*kind,
                                       dispatch_time_t deadline, void (*step)(ZELNativeKeyboard&)) {
  ZELRequestStep& requests = this->*kind;
  runOwnStepAt(
      deadline,
      [kind, step](ZELNativeKeyboard& keyboard) {
        mainThread.assertHeld();  // a task of the main queue
        step(keyboard);
        const std::optional<dispatch_time_t> newest = (keyboard.*kind).ran();
        if (!newest) return;
        try {
          keyboard.runRequestStep(kind, *newest, step);
        } catch (const std::bad_alloc&) {
          logOutOfMemory(kEventOutOfMemory);  // the kind is free again: the step was unrun
        }
      },
      // Unrun, it frees its kind, so that a later request schedules one again.
      [&requests] { requests.dropped(); });
}

void ZELNativeKeyboard::runOwnStep(float delay, std::function<void(ZELNativeKeyboard&)> step,
                                   std::function<void()> unrun) {
  runOwnStepAt(ZELUtil::dispatchTimeAfter(delay), std::move(step), std::move(unrun));
}

void ZELNativeKeyboard::runOwnStepAt(dispatch_time_t deadline,
                                     std::function<void(ZELNativeKeyboard&)> step,
                                     std::function<void()> unrun) {
  // Goes with the task, run or not; holds the controller, which every one is made shared
  // (initialize), until then.
  struct Task {
    std::shared_ptr<ZELNativeKeyboard> keyboard;
    std::function<void(ZELNativeKeyboard&)> step;
    std::function<void()> unrun;
    bool ran = false;
    ~Task() {
      if (!ran && unrun) unrun();
    }
  };
  std::shared_ptr<Task> task;
  try {
    task = std::make_shared<Task>();
  } catch (...) {
    if (unrun) unrun();  // from here on, the task calls it
    throw;
  }
  task->keyboard = shared_from_this();
  task->step = std::move(step);
  task->unrun = std::move(unrun);
  dispatch_after(deadline, [task] {
    mainThread.assertHeld();  // a task of the main queue
    if (task->keyboard->retired_) return;
    task->step(*task->keyboard);
    task->ran = true;
  });
}

void ZELNativeKeyboard::retire() {
  retired_ = true;
  const std::shared_ptr<ZELNativeKeyboard> self = shared_from_this();
  NSNotificationCenter::defaultCenter().removeObserver(self);
  // Delegates and targets first, so that giving up the focus, which commits a composition and
  // so changes the text, tells this controller nothing either.
  const auto detach = [&self](auto& view) {
    view->setDelegate(nullptr);
    view->setMyDelegate(nullptr);
    if constexpr (std::is_base_of_v<UITextField, std::decay_t<decltype(*view)>>) {
      view->removeTarget(self, &ZELNativeKeyboard::textFieldDidChange,
                         UIControlEventEditingChanged);
    }
    if (view->isFirstResponder()) view->resignFirstResponder();
  };
  detach(singleLineView_);
  detach(multilineView_);
  for (auto& [type, view] : autofillViews_) detach(view);
}

void ZELNativeKeyboard::setCompositionCallback(ZELCompositionChangedCallback onCompositionChanged) {
  // Stored at once: a flood of settings queues one announcement, not a task each.
  if (!unityCallback_->setCompositionChanged(onCompositionChanged)) return;
  // Unrun, it takes the announcement back, so that a later setting schedules one again.
  runOwnStep(
      0,
      [](ZELNativeKeyboard& keyboard) {
        mainThread.assertHeld();
        keyboard.unityCallback_->announceComposition(keyboard.lastCompositionRange_);
      },
      [callback = unityCallback_] { callback->cancelAnnouncement(); });
}

ZELNativeKeyboard::ZELNativeKeyboard() = default;
ZELNativeKeyboard::~ZELNativeKeyboard() = default;

void ZELNativeKeyboard::initialize(const ZELEngineCallbacks& callbacks) {
  mainThread.assertHeld();  // the engine initialises on the main thread
  std::make_shared<ZELNativeKeyboard>()->initWithOnTextEditUpdate(callbacks);
}

std::shared_ptr<ZELNativeKeyboard> ZELNativeKeyboard::getInstance() {
  SharedInstance& shared = sharedInstance();
  MutexLock lock(shared.lock);
  return shared.keyboard;
}

void ZELNativeKeyboard::initWithOnTextEditUpdate(const ZELEngineCallbacks& callbacks) {
  std::shared_ptr<ZELNativeKeyboard> self = shared_from_this();

  unityEventQueue_ = std::make_shared<ZELThreadsafeQueue>(kEventQueueCapacity);
  unityCallback_ = std::make_shared<ZELUnityCallback>(callbacks);
  textValidator_ = std::make_shared<ZELTextValidator>();
  state_ = KeyboardState::Hidden;

  viewY_ = 0;
  window_ = UIApplication::sharedApplication().keyWindow();

  singleLineView_ = std::make_shared<ZELSingleLineView>(nextHiddenViewFrame());
  singleLineView_->setDelegate(self);
  singleLineView_->setMyDelegate(self);
  singleLineView_->addTarget(self, &ZELNativeKeyboard::textFieldDidChange,
                             UIControlEventEditingChanged);
  parkHiddenView(singleLineView_);

  multilineView_ = std::make_shared<ZELMultilineView>(nextHiddenViewFrame());
  multilineView_->setDelegate(self);
  multilineView_->setMyDelegate(self);
  parkHiddenView(multilineView_);

  currentView_ = singleLineView_;
  autofillViews_.clear();

  UITextInputAssistantItem& shortcut = singleLineView_->inputAssistantItem();
  originalLeadingBarButtonGroups_ = shortcut.leadingBarButtonGroups();
  originalTrailingBarButtonGroups_ = shortcut.trailingBarButtonGroups();

  NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
  center.addObserver(self, &ZELNativeKeyboard::onKeyboardDidShow, UIKeyboardDidShowNotification);
  center.addObserver(self, &ZELNativeKeyboard::onKeyboardDidHide, UIKeyboardDidHideNotification);
  center.addObserver(self, &ZELNativeKeyboard::onKeyboardDidChangeFrame,
                     UIKeyboardDidChangeFrameNotification);
  center.addObserver(self, &ZELNativeKeyboard::onKeyboardWillHide, UIKeyboardWillHideNotification);

  // Only a controller that is wholly set up becomes the shared one: an engine thread posting a
  // request meanwhile reaches the previous controller, never one without its queue.
  std::shared_ptr<ZELNativeKeyboard> previous;
  {
    SharedInstance& shared = sharedInstance();
    MutexLock lock(shared.lock);
    previous = std::exchange(shared.keyboard, self);
  }
  // The previous controller goes here, outside the lock, calling nothing from now on, whatever
  // tasks of its own are still pending.
  if (previous) previous->retire();
  previous.reset();

  // The first check. An initialisation made from inside the hardware keyboard callback of the
  // first check of another one (an engine that re-initialises when it hears of the keyboard)
  // takes the answer being reported as told: reporting it again would call the engine back into
  // the same initialisation without end.
  static bool reportingFirstCheck = false;  // main thread only, like initialisation
  if (reportingFirstCheck) {
    hardwareKeyboardConnected_ = isHardwareKeyboardConnected();
    return;
  }
  reportingFirstCheck = true;
  updateHardwareKeyboardConnectivity();
  reportingFirstCheck = false;
}

CGRect ZELNativeKeyboard::nextHiddenViewFrame() const {
  return CGRectMake(-2 * kHiddenViewWidth, viewY_, kHiddenViewWidth, kHiddenViewHeight);
}

void ZELNativeKeyboard::parkHiddenView(const std::shared_ptr<UIView>& view) {
  if (window_) window_->addSubview(view);
  viewY_ -= static_cast<int32_t>(kHiddenViewHeight);
}

void ZELNativeKeyboard::enableUpdates() { requestLoop(&ZELNativeKeyboard::updateLoop_, true); }

void ZELNativeKeyboard::disableUpdates() { requestLoop(&ZELNativeKeyboard::updateLoop_, false); }

void ZELNativeKeyboard::updateStep() {
  mainThread.assertHeld();  // a task of the main queue
  std::shared_ptr<ZELNativeKeyboard> keyboard = getInstance();
  assert(keyboard);  // a step is scheduled only by a controller, and every one was shared
  keyboard->update();
  // An engine that initialised anew from inside a callback of this step has the chain go on for
  // the new controller, as it would had it done so between two steps.
  keyboard = getInstance();
  // A stopping loop still sees through what is queued or current.
  keyboard->updateLoop_.rearm(keyboard->unityEventQueue_->getCount() == 0 &&
                              !keyboard->currentEvent_);
}

void ZELNativeKeyboard::update() {
  // What engine threads post from here on waits for the next step, so threads that keep posting
  // cannot keep the main thread in this one.
  const uint64_t mark = unityEventQueue_->enqueuedCount();
  switch (state_) {
    case KeyboardState::SwitchingView:
      // The previous view's keyboard must go before the new view takes the focus.
      updateKeyboardVisibility();
      if (keyboardVisible_) return;
      state_ = KeyboardState::PendingShow;
      currentView_->requestFocus();
      currentView_->refreshInputViews();
      return;
    case KeyboardState::PendingShow:
      updateKeyboardVisibility();
      if (!keyboardVisible_ && now() - pendingStartTime_ <= kPendingTimeLimit) {
        currentView_->requestFocus();
        return;
      }
      state_ = KeyboardState::Shown;
      unityCallback_->onKeyboardShow();
      if (retired_) return;  // the engine initialised anew from inside the callback
      break;
    case KeyboardState::PendingHide:
      updateKeyboardVisibility();
      if (keyboardVisible_ && now() - pendingStartTime_ <= kPendingTimeLimit) {
        currentView_->loseFocus();
        return;
      }
      visibleStartTime_ = now();
      state_ = KeyboardState::Hidden;
      unityCallback_->onKeyboardHide();
      if (retired_) return;
      break;
    case KeyboardState::Hidden:
    case KeyboardState::Shown:
      break;
  }

  // A request the engine posted from inside the callback above, or from a callback during the
  // drain, is drained here too: it was posted on the main thread.
  currentEvent_ = nullptr;
  while (std::shared_ptr<ZELIUnityEvent> event = popEvent(mark)) {
    currentEvent_ = event;
    // A request whose text does not fit once more (into the view, as the last one exchanged) is
    // dropped and stays current until the next drain, like one of no known type; the loop and
    // the requests after it go on.
    try {
      // The queue is open to any event: one that claims a type it does not have is skipped too.
      switch (static_cast<EventType>(event->getType())) {
        case EventType::TextEditUpdate:
          if (auto textEdit = std::dynamic_pointer_cast<ZELTextEditUpdateEvent>(event))
            processTextEditUpdateEvent(textEdit);
          currentEvent_ = nullptr;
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
    } catch (const std::bad_alloc&) {
      logOutOfMemory(kEventOutOfMemory);
    }
    // A request's handling can call the engine (the text a hide's commit left, the end of a
    // composition), and the engine can initialise anew from there.
    if (retired_) return;
  }

  updateKeyboardHeight();
}

std::shared_ptr<ZELIUnityEvent> ZELNativeKeyboard::popEvent(uint64_t mark) {
  return unityEventQueue_->dequeueUpTo(mark);
}

}  // namespace zel
