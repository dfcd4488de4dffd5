#pragma once
// RecordingView: stands in as the controller's current view. It forwards everything to a real
// hidden view and records what the controller sends it: the focus operations with their time,
// and the text and selection changes. Optionally changeSelection raises, as a failing platform
// would, and loseFocus keeps the focus, as a keyboard that never goes.

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/exception.h"
#include "platform/foundation/utf.h"
#include "tests/bridge/bridge_fixture.h"
#include "views/input_view.h"

namespace zel::testing {

class RecordingView : public ZELInputView {
 public:
  explicit RecordingView(std::shared_ptr<ZELInputView> inner) : inner_(std::move(inner)) {}

  // The text and selection changes, in order, as "text:…" and "selection:start,end".
  std::vector<std::string> sent;
  bool selectionRaises = false;
  bool keepsFocus = false;

  // The focus operations (requestFocus, loseFocus, refreshInputViews), in order.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& [name, time] : focus_) out.push_back(name);
    return out;
  }
  // Times, in hundredths of a second since the fixture's SetUp, of each call of that focus
  // operation.
  std::vector<int> times(const std::string& name) const {
    std::vector<int> out;
    for (const auto& [n, time] : focus_)
      if (n == name) out.push_back(int(std::lround(time * 100)));
    return out;
  }

  void requestFocus() override {
    recordFocus("requestFocus");
    inner_->requestFocus();
  }
  void loseFocus() override {
    recordFocus("loseFocus");
    if (!keepsFocus) inner_->loseFocus();
  }
  void refreshInputViews() override {
    recordFocus("refreshInputViews");
    inner_->refreshInputViews();
  }
  void changeText(const std::u16string& text) override {
    sent.push_back("text:" + utf16ToUtf8Lossy(text));
    inner_->changeText(text);
  }
  void changeSelection(int32_t start, int32_t end) override {
    sent.push_back("selection:" + std::to_string(start) + "," + std::to_string(end));
    if (selectionRaises) throw NSException(NSRangeException, "selection out of the text");
    inner_->changeSelection(start, end);
  }

  void changeKeyboardType(int64_t v) override { inner_->changeKeyboardType(v); }
  void changeAutocorrectionType(int64_t v) override { inner_->changeAutocorrectionType(v); }
  void changeSecureTextEntry(bool v) override { inner_->changeSecureTextEntry(v); }
  void changeAutocapitalizationType(int64_t v) override { inner_->changeAutocapitalizationType(v); }
  void changeReturnKeyType(int64_t v) override { inner_->changeReturnKeyType(v); }
  void changeSmartQuotesType(int64_t v) override { inner_->changeSmartQuotesType(v); }
  void changeSmartDashesType(int64_t v) override { inner_->changeSmartDashesType(v); }
  UITextInputAssistantItem& getShortcut() override { return inner_->getShortcut(); }
  std::shared_ptr<UIView> getAccesoryView() override { return inner_->getAccesoryView(); }
  const std::u16string& getText() override { return inner_->getText(); }
  std::optional<UITextRange> getMarkedTextRange() override { return inner_->getMarkedTextRange(); }
  int64_t getAutofillType() override { return inner_->getAutofillType(); }

 private:
  void recordFocus(std::string name) { focus_.emplace_back(std::move(name), secondsSinceSetUp()); }

  std::shared_ptr<ZELInputView> inner_;
  std::vector<std::pair<std::string, double>> focus_;
};

}  // namespace zel::testing
