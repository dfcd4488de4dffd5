/*
 * Forwards to a controller's private fields and operations, one member at a time, through a
 * reference it keeps. Getters that return a reference show the live field, so a later step of the
 * controller changes what the caller sees. Setters write a single field and run none of the
 * controller's own transitions, so a test must bring related fields into line itself. The
 * operations run at once on the calling thread, and the seam takes no lock around them.
 */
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

// It has no state beyond the reference, so several seams over one controller see the same values.
class ZELNativeKeyboardTestSeam {
 public:
  // The reference does not keep the controller alive. The controller must outlast the seam, and a
  // seam made before a reinitialisation still points at the old one.
  explicit ZELNativeKeyboardTestSeam(ZELNativeKeyboard& keyboard) : k_(keyboard) {}

  // --- Fields -----------------------------------------------------------------------------
  const std::shared_ptr<ZELIUnityEvent>& currentEvent() const { return k_.currentEvent_; }
  // Copy the returned pointer to hold on to the present callback; a reference to it follows the
  // next assignment.
  const std::shared_ptr<ZELUnityCallback>& unityCallback() const { return k_.unityCallback_; }
  void setUnityCallback(std::shared_ptr<ZELUnityCallback> callback) {
    k_.unityCallback_ = std::move(callback);
  }
  // This flag and updatesEnabled() live in the update loop object, and the hardware keyboard has
  // its own pair in its poll, so the two can be enabled and cancelled separately.
  bool cancelUpdateWhenDone() const { return k_.updateLoop_.cancelWhenDone(); }
  bool hardwareKeyboardUpdatesEnabled() const { return k_.hardwareKeyboardPoll_.enabled(); }
  bool cancelHardwareKeyboardUpdateWhenDone() const {
    return k_.hardwareKeyboardPoll_.cancelWhenDone();
  }
  const std::shared_ptr<UIWindow>& window() const { return k_.window_; }
  void setWindow(std::shared_ptr<UIWindow> window) { k_.window_ = std::move(window); }
  const AutofillViewMap& autofillViews() const { return k_.autofillViews_; }
  int32_t viewY() const { return k_.viewY_; }
  const std::shared_ptr<ZELSingleLineView>& singleLineView() const { return k_.singleLineView_; }
  bool updatesEnabled() const { return k_.updateLoop_.enabled(); }
  int32_t lineType() const { return k_.lineType_; }
  uint64_t characterLimit() const { return k_.characterLimit_; }
  const std::shared_ptr<ZELInputView>& currentView() const { return k_.currentView_; }
  const std::shared_ptr<ZELMultilineView>& multilineView() const { return k_.multilineView_; }
  // Swaps the pointer and nothing else: no view gains or loses the focus, and neither text nor
  // traits are carried over. That lets a test slip in a view that wraps the current one.
  void setCurrentView(std::shared_ptr<ZELInputView> view) { k_.currentView_ = std::move(view); }
  const UIBarButtonItemGroups& originalLeadingBarButtonGroups() const {
    return k_.originalLeadingBarButtonGroups_;
  }
  const UIBarButtonItemGroups& originalTrailingBarButtonGroups() const {
    return k_.originalTrailingBarButtonGroups_;
  }
  int32_t characterValidation() const { return k_.characterValidation_; }
  bool emojisAllowed() const { return k_.emojisAllowed_; }
  bool multiline() const { return k_.multiline_; }
  // Changes the state alone. The pending and visible start times, the focus and the visibility
  // flag stay as they were, so a test of a timed transition has to set those as well.
  void setKeyboardState(KeyboardState state) { k_.state_ = state; }
  bool keyboardVisible() const { return k_.keyboardVisible_; }
  void setKeyboardVisible(bool visible) { k_.keyboardVisible_ = visible; }
  bool hardwareKeyboardConnected() const { return k_.hardwareKeyboardConnected_; }
  const std::shared_ptr<ZELTextValidator>& textValidator() const { return k_.textValidator_; }
  uint64_t currentKeyboardHeight() const { return k_.currentKeyboardHeight_; }
  // In points. Writing it sends no height report from here.
  void setCurrentKeyboardHeight(uint64_t height) { k_.currentKeyboardHeight_ = height; }
  double visibleStartTime() const { return k_.visibleStartTime_; }
  // In seconds on the scale of the process's system uptime, like the pending start time.
  void setVisibleStartTime(double time) { k_.visibleStartTime_ = time; }
  double pendingStartTime() const { return k_.pendingStartTime_; }
  void setPendingStartTime(double time) { k_.pendingStartTime_ = time; }
  // An empty optional means no text at all, which is different from holding an empty string.
  const std::optional<std::u16string>& lastText() const { return k_.lastText_; }
  void setLastText(std::optional<std::u16string> text) { k_.lastText_ = std::move(text); }
  int32_t lastSelectionStartPosition() const { return k_.lastSelectionStartPosition_; }
  void setLastSelectionStartPosition(int32_t position) {
    k_.lastSelectionStartPosition_ = position;
  }
  int32_t lastSelectionEndPosition() const { return k_.lastSelectionEndPosition_; }
  void setLastSelectionEndPosition(int32_t position) { k_.lastSelectionEndPosition_ = position; }
  const ZELAskedEdit& lastAskedEdit() const { return k_.lastAskedEdit_; }

  // --- Operations -------------------------------------------------------------------------
  void update() { k_.update(); }
  // The default mark is the largest value the type can hold, so no event's position can lie beyond
  // it.
  std::shared_ptr<ZELIUnityEvent> popEvent(uint64_t mark = UINT64_MAX) { return k_.popEvent(mark); }
  // Goes straight to the operation, without an event being queued here first.
  void applyTextEditUpdate(const std::u16string& text, int32_t selectionStartPosition,
                           int32_t selectionEndPosition, bool forced) {
    k_.applyTextEditUpdate(text, selectionStartPosition, selectionEndPosition, forced);
  }
  void setNewestTextEditUpdateEventSafe(std::shared_ptr<ZELTextEditUpdateEvent> event) {
    k_.setNewestTextEditUpdateEventSafe(std::move(event));
  }
  std::shared_ptr<ZELTextEditUpdateEvent> getNewestTextEditUpdateEventSafe() {
    return k_.getNewestTextEditUpdateEventSafe();
  }
  // Runs the controller's own check, whereas hardwareKeyboardConnected() just reads the stored
  // flag.
  bool isHardwareKeyboardConnected() { return k_.isHardwareKeyboardConnected(); }
  std::shared_ptr<ZELSingleLineView> getViewForAutofill(int64_t autofillType) {
    return k_.getViewForAutofill(autofillType);
  }

 private:
  // Being a reference, it cannot be pointed at another controller later, which also rules out
  // assigning one seam to another.
  ZELNativeKeyboard& k_;
};

}  // namespace zel
