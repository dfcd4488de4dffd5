#pragma once
// The hidden multi-line input: a text view. It is never an autofill view.

#include <cstdint>

#include "platform/uikit/text_view.h"
#include "views/hidden_input_view.h"

namespace zel {

class ZELMultilineView : public ZELHiddenInputView<UITextView, ZELMultilineViewDelegate> {
 public:
  explicit ZELMultilineView(CGRect frame) : ZELHiddenInputView(frame) {}  // initWithFrame:

  int64_t getAutofillType() override { return 0; }
};

}  // namespace zel
