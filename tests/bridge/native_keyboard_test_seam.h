#pragma once
// ZELNativeKeyboardTestSeam: how the tests reach what the controller keeps to itself. As its
// friend, it reads and writes the controller's fields under their own names and runs its
// main-thread operations directly.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "bridge/native_keyboard.h"

namespace zel {

class ZELNativeKeyboardTestSeam {
 public:
  explicit ZELNativeKeyboardTestSeam(ZELNativeKeyboard& keyboard) : k_(keyboard) {}

  // --- Fields -----------------------------------------------------------------------------
  const std::shared_ptr<ZELIUnityEvent>& currentEvent() const {
    mainThread.assertHeld();
    return k_.currentEvent_;
  }
  const std::shared_ptr<ZELUnityCallback>& unityCallback() const {
    mainThread.assertHeld();
    return k_.unityCallback_;
  }
  void setUnityCallback(std::shared_ptr<ZELUnityCallback> callback) {
    mainThread.assertHeld();
    k_.unityCallback_ = std::move(callback);
  }
  bool cancelUpdateWhenDone() const {
    mainThread.assertHeld();
    return k_.updateLoop_.cancelWhenDone();
  }
  bool hardwareKeyboardUpdatesEnabled() const {
    mainThread.assertHeld();
    return k_.hardwareKeyboardPoll_.enabled();
  }
  bool cancelHardwareKeyboardUpdateWhenDone() const {
    mainThread.assertHeld();
    return k_.hardwareKeyboardPoll_.cancelWhenDone();
  }
  const std::shared_ptr<UIWindow>& window() const {
    mainThread.assertHeld();
    return k_.window_;
  }
  void setWindow(std::shared_ptr<UIWindow> window) {
    mainThread.assertHeld();
    k_.window_ = std::move(window);
  }
  const AutofillViewMap& autofillViews() const {
    mainThread.assertHeld();
    return k_.autofillViews_;
  }
  int32_t viewY() const {
    mainThread.assertHeld();
    return k_.viewY_;
  }
  const std::shared_ptr<ZELSingleLineView>& singleLineView() const {
    mainThread.assertHeld();
    return k_.singleLineView_;
  }
  bool updatesEnabled() const {
    mainThread.assertHeld();
    return k_.updateLoop_.enabled();
  }
  int32_t lineType() const {
    mainThread.assertHeld();
    return k_.lineType_;
  }
  uint64_t characterLimit() const {
    mainThread.assertHeld();
    return k_.characterLimit_;
  }
  const std::shared_ptr<ZELInputView>& currentView() const {
    mainThread.assertHeld();
    return k_.currentView_;
  }
  const std::shared_ptr<ZELMultilineView>& multilineView() const {
    mainThread.assertHeld();
    return k_.multilineView_;
  }
  void setCurrentView(std::shared_ptr<ZELInputView> view) {
    mainThread.assertHeld();
    k_.currentView_ = std::move(view);
  }
  const UIBarButtonItemGroups& originalLeadingBarButtonGroups() const {
    mainThread.assertHeld();
    return k_.originalLeadingBarButtonGroups_;
  }
  const UIBarButtonItemGroups& originalTrailingBarButtonGroups() const {
    mainThread.assertHeld();
    return k_.originalTrailingBarButtonGroups_;
  }
  int32_t characterValidation() const {
    mainThread.assertHeld();
    return k_.characterValidation_;
  }
  bool emojisAllowed() const {
    mainThread.assertHeld();
    return k_.emojisAllowed_;
  }
  bool multiline() const {
    mainThread.assertHeld();
    return k_.multiline_;
  }
  void setKeyboardState(KeyboardState state) {
    mainThread.assertHeld();
    k_.state_ = state;
  }
  bool keyboardVisible() const {
    mainThread.assertHeld();
    return k_.keyboardVisible_;
  }
  void setKeyboardVisible(bool visible) {
    mainThread.assertHeld();
    k_.keyboardVisible_ = visible;
  }
  bool hardwareKeyboardConnected() const {
    mainThread.assertHeld();
    return k_.hardwareKeyboardConnected_;
  }
  const std::shared_ptr<ZELTextValidator>& textValidator() const {
    mainThread.assertHeld();
    return k_.textValidator_;
  }
  uint64_t currentKeyboardHeight() const {
    mainThread.assertHeld();
    return k_.currentKeyboardHeight_;
  }
  void setCurrentKeyboardHeight(uint64_t height) {
    mainThread.assertHeld();
    k_.currentKeyboardHeight_ = height;
  }
  double visibleStartTime() const {
    mainThread.assertHeld();
    return k_.visibleStartTime_;
  }
  void setVisibleStartTime(double time) {
    mainThread.assertHeld();
    k_.visibleStartTime_ = time;
  }
  double pendingStartTime() const {
    mainThread.assertHeld();
    return k_.pendingStartTime_;
  }
  void setPendingStartTime(double time) {
    mainThread.assertHeld();
    k_.pendingStartTime_ = time;
  }
  const std::optional<std::u16string>& lastText() const {
    mainThread.assertHeld();
    return k_.lastText_;
  }
  void setLastText(std::optional<std::u16string> text) {
    mainThread.assertHeld();
    k_.lastText_ = std::move(text);
  }
  int32_t lastSelectionStartPosition() const {
    mainThread.assertHeld();
    return k_.lastSelectionStartPosition_;
  }
  void setLastSelectionStartPosition(int32_t position) {
    mainThread.assertHeld();
    k_.lastSelectionStartPosition_ = position;
  }
  int32_t lastSelectionEndPosition() const {
    mainThread.assertHeld();
    return k_.lastSelectionEndPosition_;
  }
  void setLastSelectionEndPosition(int32_t position) {
    mainThread.assertHeld();
    k_.lastSelectionEndPosition_ = position;
  }
  const ZELAskedEdit& lastAskedEdit() const {
    mainThread.assertHeld();
    return k_.lastAskedEdit_;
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

  // --- Operations -------------------------------------------------------------------------
  void update() {
    mainThread.assertHeld();
    k_.update();
  }
  std::shared_ptr<ZELIUnityEvent> popEvent(uint64_t mark = UINT64_MAX) {
    mainThread.assertHeld();
    return k_.popEvent(mark);
  }
  void applyTextEditUpdate(const std::u16string& text, int32_t selectionStartPosition,
                           int32_t selectionEndPosition, bool forced) {
    mainThread.assertHeld();
    k_.applyTextEditUpdate(text, selectionStartPosition, selectionEndPosition, forced);
  }
  void setNewestTextEditUpdateEventSafe(std::shared_ptr<ZELTextEditUpdateEvent> event) {
    k_.setNewestTextEditUpdateEventSafe(std::move(event));
  }
  std::shared_ptr<ZELTextEditUpdateEvent> getNewestTextEditUpdateEventSafe() {
    return k_.getNewestTextEditUpdateEventSafe();
  }
  bool isHardwareKeyboardConnected() { return k_.isHardwareKeyboardConnected(); }
  std::shared_ptr<ZELSingleLineView> getViewForAutofill(int64_t autofillType) {
    mainThread.assertHeld();
    return k_.getViewForAutofill(autofillType);
  }

 private:
  ZELNativeKeyboard& k_;
};

}  // namespace zel
