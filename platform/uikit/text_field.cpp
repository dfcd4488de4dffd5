/*
 * Adds a delegate and a list of control-event targets to the shared text input model. The model
 * makes the edits and calls back through the overrides here: the delegate can refuse a change it
 * is asked about, and a finished change goes out as an editing-changed event. Delegate and targets
 * are held weakly, so someone else must keep them alive.
 */
#include "platform/uikit/text_field.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/headless/text_input_impl.h"
#include "platform/headless/uikit.h"

namespace zel {

namespace {

class TextFieldImpl : public TextInputImpl {
 public:
  using TextInputImpl::TextInputImpl;

  struct Target {
    std::weak_ptr<void> target;
    // The address is kept apart from the weak pointer so that a removal can still match a target
    // already released.
    const void* identity;  // compared only
    std::any action;
    UIControlEvents events;
    std::function<void(UITextField&)> send;
  };

  UITextField& field() const { return static_cast<UITextField&>(*owner); }

  bool shouldChangeText(NSRange range, const std::u16string& replacement) override {
    auto d = delegate.lock();
    // The locked pointer keeps the delegate alive during the call. Without a delegate the edit is
    // allowed.
    return !d || d->textFieldShouldChangeCharactersInRange(field(), range, replacement);
  }
  void textDidChange() override {
    field().sendActionsForControlEvents(UIControlEventEditingChanged);
  }
  void didBeginEditing() override {
    if (auto d = delegate.lock()) d->textFieldDidBeginEditing(field());
  }
  void didEndEditing() override {
    if (auto d = delegate.lock()) d->textFieldDidEndEditing(field());
  }

  std::weak_ptr<UITextFieldDelegate> delegate;
  std::vector<Target> targets;
};

TextFieldImpl& fieldImpl(const UITextField& field) {
  // The cast holds because the constructor gives each field a TextFieldImpl.
  return static_cast<TextFieldImpl&>(field.impl());
}

}  // namespace

UITextField::UITextField(CGRect frame) : UIView(std::make_unique<TextFieldImpl>(frame)) {}

std::shared_ptr<UITextFieldDelegate> UITextField::delegate() const {
  return fieldImpl(*this).delegate.lock();
}

void UITextField::setDelegate(const std::shared_ptr<UITextFieldDelegate>& delegate) {
  fieldImpl(*this).delegate = delegate;
}

void UITextField::addTarget(std::weak_ptr<void> target, std::any action, UIControlEvents events,
                            std::function<void(UITextField&)> send) {
  // Read before the weak pointer is moved away below.
  const void* identity = target.lock().get();
  fieldImpl(*this).targets.push_back(
      {std::move(target), identity, std::move(action), events, std::move(send)});
}

void UITextField::removeTarget(const void* target, UIControlEvents events,
                               const std::function<bool(const std::any&)>& isAction) {
  std::vector<TextFieldImpl::Target>& targets = fieldImpl(*this).targets;
  for (TextFieldImpl::Target& t : targets) {
    // Clears only the given bits: a pair added for 0x30000 and removed for 0x20000 still hears
    // 0x10000. Pairs left with no bits are erased below.
    if ((target == nullptr || t.identity == target) && isAction(t.action)) t.events &= ~events;
  }
  targets.erase(std::remove_if(targets.begin(), targets.end(),
                               [](const TextFieldImpl::Target& t) { return t.events == 0; }),
                targets.end());
}

void UITextField::sendActionsForControlEvents(UIControlEvents events) {
  // Released targets are forgotten; the rest are called from a copy, so an action may add or
  // remove targets while the event is being sent.
  std::vector<TextFieldImpl::Target>& targets = fieldImpl(*this).targets;
  targets.erase(std::remove_if(targets.begin(), targets.end(),
                               [](const TextFieldImpl::Target& t) { return t.target.expired(); }),
                targets.end());
  // A target removed by an earlier action still gets this event from the copy; one added meanwhile
  // waits for the next event.
  std::vector<TextFieldImpl::Target> matching;
  for (const TextFieldImpl::Target& t : targets) {
    if ((t.events & events) != 0) matching.push_back(t);
  }
  for (const TextFieldImpl::Target& t : matching) t.send(*this);
}

ZEL_HEADLESS_TEXT_INPUT_MEMBERS(UITextField)

std::size_t HeadlessTextField::targetCount(const UITextField& field, UIControlEvents events) {
  const std::vector<TextFieldImpl::Target>& targets = fieldImpl(field).targets;
  return static_cast<std::size_t>(
      std::count_if(targets.begin(), targets.end(), [&](const TextFieldImpl::Target& t) {
        // Expired targets stay in the list until the next send prunes them, so they are left out
        // here.
        return (t.events & events) != 0 && !t.target.expired();
      }));
}

}  // namespace zel
