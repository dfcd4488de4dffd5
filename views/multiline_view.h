#pragma once
// The hidden multi-line input: a text view that draws nothing and swallows touches.

#include <memory>

#include "platform/uikit/text_view.h"
#include "views/input_view.h"

namespace zel {

class ZELMultilineView : public UITextView, public ZELInputView {
 public:
  explicit ZELMultilineView(CGRect frame);  // initWithFrame:

  void drawRect(CGRect rect) override;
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
  int64_t getAutofillType() override;  // always 0
  UITextInputView& textInput() override { return *this; }

  std::shared_ptr<ZELMultilineViewDelegate> myDelegate() const { return myDelegate_.lock(); }
  void setMyDelegate(const std::shared_ptr<ZELMultilineViewDelegate>& d) { myDelegate_ = d; }

 private:
  std::weak_ptr<ZELMultilineViewDelegate> myDelegate_;
};

}  // namespace zel
