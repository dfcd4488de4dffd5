#pragma once
// The interface through which the controller drives whichever hidden view is current, and the
// delegates through which the views report the delete key.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/text_input.h"
#include "platform/uikit/view.h"

namespace zel {

class ZELInputView {
 public:
  virtual ~ZELInputView() = default;
  virtual void changeKeyboardType(int64_t keyboardType) = 0;
  virtual void changeAutocorrectionType(int64_t autocorrectionType) = 0;
  virtual void changeSecureTextEntry(bool secure) = 0;
  virtual void changeAutocapitalizationType(int64_t autocapitalizationType) = 0;
  virtual void changeReturnKeyType(int64_t returnKeyType) = 0;
  virtual void changeSmartQuotesType(int64_t smartQuotesType) = 0;
  virtual void changeSmartDashesType(int64_t smartDashesType) = 0;
  virtual void changeText(const std::u16string& text) = 0;
  virtual void changeSelection(int32_t start, int32_t end) = 0;
  virtual void requestFocus() = 0;
  virtual void loseFocus() = 0;
  virtual void refreshInputViews() = 0;
  virtual UITextInputAssistantItem& getShortcut() = 0;
  virtual std::shared_ptr<UIView> getAccesoryView() = 0;
  virtual const std::u16string& getText() = 0;
  // The input method's provisional text, as the platform's markedTextRange; none without one.
  virtual std::optional<UITextRange> getMarkedTextRange() = 0;
  virtual int64_t getAutofillType() = 0;
};

class ZELSingleLineViewDelegate {
 public:
  virtual ~ZELSingleLineViewDelegate() = default;
  virtual void textFieldDidDelete() = 0;
};

class ZELMultilineViewDelegate {
 public:
  virtual ~ZELMultilineViewDelegate() = default;
  virtual void textFieldDidDelete() = 0;
};

}  // namespace zel
