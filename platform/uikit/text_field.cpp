/*
 * Turns the editing hooks of the text input base class into delegate calls and control events. A
 * typed edit first asks the delegate through shouldChangeText, and after the text has changed
 * textDidChange sends editing-changed to the registered targets. Delegate and targets are held
 * weakly, so either may vanish between events.
 */
#include "platform/uikit/text_field.h"

#include <algorithm>

#include "platform/headless/uikit.h"

namespace zel {

UITextField::UITextField(CGRect frame) : UITextInputView(frame) {}

void UITextField::addTargetImpl(std::weak_ptr<void> target, UIControlEvents events,
                                std::function<void(UITextField&)> action) {
  targets_.push_back({std::move(target), events, std::move(action)});
}

std::size_t HeadlessTextField::targetCount(const UITextField& field, UIControlEvents events) {
  // Expired targets are skipped here, not removed; they are erased at the next send.
  return static_cast<std::size_t>(std::count_if(
      field.targets_.begin(), field.targets_.end(), [&](const UITextField::Target& t) {
        return (t.events & events) != 0 && !t.target.expired();
      }));
}

void UITextField::sendActionsForControlEvents(UIControlEvents events) {
  // Released targets are forgotten; the rest are called from a copy, so an action may add or
  // remove targets while the event is being sent.
  targets_.erase(std::remove_if(targets_.begin(), targets_.end(),
                                [](const Target& t) { return t.target.expired(); }),
                 targets_.end());
  std::vector<Target> matching;
  for (const Target& t : targets_) {
    if ((t.events & events) != 0) matching.push_back(t);
  }
  // If an earlier action releases a later target, that target's entry is still called, but its
  // wrapper finds the weak pointer expired and does nothing.
  for (const Target& t : matching) t.action(*this);
}

bool UITextField::shouldChangeText(NSRange range, const std::u16string& replacement) {
  auto d = delegate();
  // Without a delegate each edit is allowed. The local strong pointer keeps the delegate alive
  // throughout its own call.
  return !d || d->textFieldShouldChangeCharactersInRange(*this, range, replacement);
}

void UITextField::textDidChange() { sendActionsForControlEvents(UIControlEventEditingChanged); }

void UITextField::didBecomeFirstResponder() {
  if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
}

void UITextField::didResignFirstResponder() {
  if (auto d = delegate()) d->textFieldDidEndEditing(*this);
}

}  // namespace zel
