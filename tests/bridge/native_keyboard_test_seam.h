#pragma once
// ZELNativeKeyboardTestSeam: what the controller keeps to itself and nothing outside it shows,
// for the tests that must see it. Everything else a test observes where a user of the bridge can:
// the platform (the views in the key window, the focus, the keyboard's notifications), the
// engine's callbacks and the controller's public surface. As the controller's friend it reads
// the fields under their own names; the main thread's are read on the main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "bridge/native_keyboard.h"

namespace zel {

class ZELNativeKeyboardTestSeam {
 public:
  // The reference does not keep the controller alive. The controller must outlast the seam, and a
  // seam made before a reinitialisation still points at the old one.
  explicit ZELNativeKeyboardTestSeam(ZELNativeKeyboard& keyboard) : k_(keyboard) {}

  // --- The update step's own ----------------------------------------------------------------
  // The event the step holds until its next drain.
  const std::shared_ptr<ZELIUnityEvent>& currentEvent() const {
    mainThread.assertHeld();
    return k_.currentEvent_;
  }
  // The loops' flags, which change on the main thread only after a hop from another one.
  bool updatesEnabled() const {
    mainThread.assertHeld();
    return k_.updateLoop_.enabled();
  }
  bool hardwareKeyboardUpdatesEnabled() const {
    mainThread.assertHeld();
    return k_.hardwareKeyboardPoll_.enabled();
  }
  // When the pending show or hide began and the latest show began or hide ended: the waits and
  // the cancel rule count from them.
  double pendingStartTime() const {
    mainThread.assertHeld();
    return k_.pendingStartTime_;
  }
  double visibleStartTime() const {
    mainThread.assertHeld();
    return k_.visibleStartTime_;
  }

  // --- The view requests go to, and a recording double in its place -----------------------
  // A focus request on a view that has the focus, or a switch still waiting, leaves no trace on
  // the platform.
  const std::shared_ptr<ZELInputView>& currentView() const {
    mainThread.assertHeld();
    return k_.currentView_;
  }
  void setCurrentView(std::shared_ptr<ZELInputView> view) {
    mainThread.assertHeld();
    k_.currentView_ = std::move(view);
  }
  const std::shared_ptr<ZELMultilineView>& multilineView() const {
    mainThread.assertHeld();
    return k_.multilineView_;
  }

  // --- What a request set, beyond what typing shows -----------------------------------------
  int32_t lineType() const {
    mainThread.assertHeld();
    return k_.lineType_;
  }
  // As widened from the configuration: a negative limit is a huge one.
  uint64_t characterLimit() const {
    mainThread.assertHeld();
    return k_.characterLimit_;
  }

  // --- The keyboard as the notifications left it, before a step judges it -------------------
  uint64_t currentKeyboardHeight() const {
    mainThread.assertHeld();
    return k_.currentKeyboardHeight_;
  }
  bool keyboardVisible() const {
    mainThread.assertHeld();
    return k_.keyboardVisible_;
  }

  // --- The last exchange with the engine, and the question before a composition -------------
  const std::optional<std::u16string>& lastText() const {
    mainThread.assertHeld();
    return k_.lastText_;
  }
  int32_t lastSelectionStartPosition() const {
    mainThread.assertHeld();
    return k_.lastSelectionStartPosition_;
  }
  int32_t lastSelectionEndPosition() const {
    mainThread.assertHeld();
    return k_.lastSelectionEndPosition_;
  }
  const ZELAskedEdit& lastAskedEdit() const {
    mainThread.assertHeld();
    return k_.lastAskedEdit_;
  }

  // --- Operations no request reaches so ----------------------------------------------------
  // The view for an autofill type, made when first asked for: also for 0, which no request asks
  // for, and before any request, as saving credentials needs.
  std::shared_ptr<ZELSingleLineView> getViewForAutofill(int64_t autofillType) {
    mainThread.assertHeld();
    return k_.getViewForAutofill(autofillType);
  }

  // Whether initialisation has set up everything it sets before it shares the controller, up to
  // the shortcut bar's groups, saved last but for the notification observers. Read from an
  // engine thread while the test holds the main thread still inside initialisation, so it is
  // the one reading here that neither asserts the main thread nor is analysed.
  bool wholeController() const ZEL_NO_THREAD_SAFETY_ANALYSIS {
    return k_.unityEventQueue_ && k_.unityCallback_ && k_.textValidator_ && k_.singleLineView_ &&
           k_.multilineView_ && k_.currentView_ && k_.viewY_ == -100 &&
           !k_.originalLeadingBarButtonGroups_.empty();
  }

 private:
  // Being a reference, it cannot be pointed at another controller later, which also rules out
  // assigning one seam to another.
  ZELNativeKeyboard& k_;
};

}  // namespace zel
