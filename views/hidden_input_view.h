#pragma once
// What both hidden views are: a platform text input that draws nothing, swallows touches,
// reports every press of the delete key to its non-owning delegate, and passes the controller's
// requests straight to the platform.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/foundation/main_thread.h"
#include "views/input_view.h"

namespace zel {

template <class PlatformInput, class Delegate>
class ZELHiddenInputView : public PlatformInput, public ZELInputView {
 public:
  // The most edits a view's undo history keeps: well beyond what a player takes back, and a
  // bound on what a long session of typing costs.
  static constexpr uint64_t kLevelsOfUndo = 1000;

  explicit ZELHiddenInputView(CGRect frame) : PlatformInput(frame) {  // initWithFrame:
    this->undoManager()->setLevelsOfUndo(kLevelsOfUndo);
  }

  // The view is never seen: there is nothing to draw.
  void drawRect(CGRect rect) override { (void)rect; }

  // Reported on every press, also when there was nothing to delete or the deletion was refused;
  // but not while marked text exists, when the key is the input method's own backspace.
  void deleteBackward() override {
    mainThread.assertHeld();  // the keyboard's keys arrive on the main thread
    const bool composing = this->markedTextRange().has_value();
    PlatformInput::deleteBackward();
    if (composing) return;
    if (auto delegate = myDelegate()) delegate->textFieldDidDelete();
  }

  // Touches are consumed here and not passed on: the view takes no action of its own on them.
  void touchesBegan(const std::set<UITouch*>& touches, UIEvent* event) override {
    (void)touches, (void)event;
  }
  void touchesMoved(const std::set<UITouch*>& touches, UIEvent* event) override {
    (void)touches, (void)event;
  }
  void touchesEnded(const std::set<UITouch*>& touches, UIEvent* event) override {
    (void)touches, (void)event;
  }

  void changeKeyboardType(int64_t keyboardType) override { this->setKeyboardType(keyboardType); }
  void changeAutocorrectionType(int64_t autocorrectionType) override {
    this->setAutocorrectionType(autocorrectionType);
  }
  void changeSecureTextEntry(bool secure) override { this->setSecureTextEntry(secure); }
  void changeAutocapitalizationType(int64_t autocapitalizationType) override {
    this->setAutocapitalizationType(autocapitalizationType);
  }
  void changeReturnKeyType(int64_t returnKeyType) override {
    this->setReturnKeyType(returnKeyType);
  }
  void changeSmartQuotesType(int64_t smartQuotesType) override {
    this->setSmartQuotesType(smartQuotesType);
  }
  void changeSmartDashesType(int64_t smartDashesType) override {
    this->setSmartDashesType(smartDashesType);
  }

  // Programmatic: no delegate question and no change event.
  void changeText(const std::u16string& text) override { this->setText(text); }

  // Offsets from the beginning of the text, in UTF-16 units; the platform decides what an
  // offset outside the text means.
  void changeSelection(int32_t start, int32_t end) override {
    auto from = this->positionFromPosition(this->beginningOfDocument(), int64_t{start});
    auto to = this->positionFromPosition(this->beginningOfDocument(), int64_t{end});
    this->setSelectedTextRange(this->textRangeFromPosition(from, to));
  }

  void requestFocus() override { this->becomeFirstResponder(); }
  void loseFocus() override { this->resignFirstResponder(); }
  void refreshInputViews() override { this->reloadInputViews(); }
  UITextInputAssistantItem& getShortcut() override { return this->inputAssistantItem(); }
  std::shared_ptr<UIView> getAccesoryView() override { return this->inputAccessoryView(); }
  const std::u16string& getText() override { return this->text(); }
  std::optional<UITextRange> getMarkedTextRange() override { return this->markedTextRange(); }

  // Non-owning: a released delegate is never called.
  std::shared_ptr<Delegate> myDelegate() const { return myDelegate_.lock(); }
  void setMyDelegate(const std::shared_ptr<Delegate>& d) { myDelegate_ = d; }

 private:
  std::weak_ptr<Delegate> myDelegate_;
};

}  // namespace zel
