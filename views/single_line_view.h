#pragma once
// The hidden single-line input: a text field, also the kind of view made for each autofill type.

#include <cstdint>

#include "platform/uikit/text_field.h"
#include "views/hidden_input_view.h"

namespace zel {

class ZELSingleLineView : public ZELHiddenInputView<UITextField, ZELSingleLineViewDelegate> {
 public:
  explicit ZELSingleLineView(CGRect frame) : ZELHiddenInputView(frame) {}  // initWithFrame:

  int64_t getAutofillType() override { return autofillType_; }
  void setAutofillType(int64_t autofillType) { autofillType_ = autofillType; }

 private:
  int64_t autofillType_ = 0;  // 0: no autofill
};

}  // namespace zel
