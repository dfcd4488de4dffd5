#pragma once
// The hidden single-line input: a text field that draws nothing and swallows touches.

#include <memory>

#include "platform/uikit/text_field.h"
#include "views/input_view.h"

namespace zel {

class ZELSingleLineView : public UITextField, public ZELInputView {
 public:
  explicit ZELSingleLineView(CGRect frame);  // initWithFrame:

  void drawRect(CGRect rect) override;
  // The platform's deletion, then textFieldDidDelete to myDelegate on every press.
  void deleteBackward() override;
  void touchesBegan(const std::set<UITouch*>& touches, UIEvent* event) override;
  void touchesMoved(const std::set<UITouch*>& touches, UIEvent* event) override;
  void touchesEnded(const std::set<UITouch*>& touches, UIEvent* event) override;

  void changeKeyboardType(int64_t keyboardType) override;
  void changeAutocorrectionType(int64_t autocorrectionType) override;
  void changeSecureTextEntry(bool secure) override;
  void changeAutocapitalizationType(int64_t autocapitalizationType) override;
  void changeReturnKeyType(int64_t returnKeyType) override;
  void changeText(const std::u16string& text) override;
  void changeSelection(int32_t start, int32_t end) override;
  void requestFocus() override;
  void loseFocus() override;
  void refreshInputViews() override;
  UITextInputAssistantItem& getShortcut() override;
  std::shared_ptr<UIView> getAccesoryView() override;
  std::u16string getText() override;
  int64_t getAutofillType() override;
  UITextInputView& textInput() override { return *this; }

  // Non-owning: a released delegate is never called.
  std::shared_ptr<ZELSingleLineViewDelegate> myDelegate() const { return myDelegate_.lock(); }
  void setMyDelegate(const std::shared_ptr<ZELSingleLineViewDelegate>& d) { myDelegate_ = d; }
  int64_t autofillType() const { return autofillType_; }
  void setAutofillType(int64_t v) { autofillType_ = v; }

 private:
  std::weak_ptr<ZELSingleLineViewDelegate> myDelegate_;
  int64_t autofillType_ = 0;
};

}  // namespace zel
