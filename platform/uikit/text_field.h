/*
 * Declares a single-line text input that reports its editing to a delegate, which can veto a
 * change, and to any number of targets, which only hear of it afterwards. The field owns neither:
 * whoever sets a delegate or adds a target must keep it alive for as long as it should be called.
 */
#pragma once
// UITextField with its delegate and the editing-changed control event.

#include <functional>
#include <memory>

#include "platform/uikit/text_input.h"

namespace zel {

class UITextField;

// Each method has a default, so a delegate overrides only what it needs; one that leaves the first
// alone accepts each edit.
class UITextFieldDelegate {
 public:
  virtual ~UITextFieldDelegate() = default;
  virtual bool textFieldShouldChangeCharactersInRange(UITextField& textField, NSRange range,
                                                      const std::u16string& replacementString) {
    (void)textField, (void)range, (void)replacementString;
    return true;
  }
  virtual void textFieldDidBeginEditing(UITextField& textField) { (void)textField; }
  virtual void textFieldDidEndEditing(UITextField& textField) { (void)textField; }
};

using UIControlEvents = uint64_t;
// Events are bit masks: a target registered for several events is called when any of its bits is
// in the mask sent.
inline constexpr UIControlEvents UIControlEventEditingChanged = 0x20000;

class UITextField : public UITextInputView {
 public:
  explicit UITextField(CGRect frame);

  // Held weakly.
  std::shared_ptr<UITextFieldDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<UITextFieldDelegate>& d) { delegate_ = d; }

  // addTarget:action:forControlEvents:; the target is held weakly.
  template <class T>
  void addTarget(const std::shared_ptr<T>& target, void (T::*action)(UITextField&),
                 UIControlEvents events) {
    // The wrapper captures a weak pointer because a strong one, stored in the field's own target
    // list, would keep the target alive as long as the field. Locking it also holds the target for
    // the length of the call.
    std::weak_ptr<T> weak = target;
    addTargetImpl(std::weak_ptr<void>(target), events, [weak, action](UITextField& sender) {
      if (auto strong = weak.lock()) ((*strong).*action)(sender);
    });
  }
  void sendActionsForControlEvents(UIControlEvents events);

 protected:
  bool shouldChangeText(NSRange range, const std::u16string& replacement) override;
  void textDidChange() override;  // editing-changed
  void didBecomeFirstResponder() override;
  void didResignFirstResponder() override;

 private:
  friend class HeadlessTextField;  // counts the targets
  struct Target {
    // Type-erased, since targets of different classes share one list; it serves only to tell
    // whether the target still lives.
    std::weak_ptr<void> target;
    UIControlEvents events;
    std::function<void(UITextField&)> action;
  };
  void addTargetImpl(std::weak_ptr<void> target, UIControlEvents events,
                     std::function<void(UITextField&)> action);
  std::weak_ptr<UITextFieldDelegate> delegate_;
  std::vector<Target> targets_;
};

}  // namespace zel
