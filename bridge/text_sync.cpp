// Text edit synchronisation between the engine's text field and the hidden input views.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "bridge/native_keyboard.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/log.h"
#include "platform/foundation/main_thread.h"
#include "validation/edit_model.h"
#include "validation/keyboard_configuration.h"
#include "validation/text_validator.h"

namespace zel {

namespace {

constexpr int32_t kDeleteKeyCode = 1;
constexpr float kFocusDelay = 0.1f;
constexpr float kReleaseDelay = 3.5f;

// 32-bit wrap-around arithmetic, without signed overflow.
int32_t add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t sub32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Offsets from the start of the text, cut to 32 bits. No selection reads as 0, 0.
ZELSelection readSelection(const UITextInput& view) {
  std::optional<UITextRange> range = view.selectedTextRange();
  if (!range) return {};
  const UITextPosition begin = view.beginningOfDocument();
  return {static_cast<int32_t>(view.offsetFromPosition(begin, range->start)),
          static_cast<int32_t>(view.offsetFromPosition(begin, range->end))};
}

ZELTextSpan insideText(NSRange range, std::size_t length) {
  const std::size_t location = static_cast<std::size_t>(std::min<uint64_t>(range.location, length));
  return {location, static_cast<std::size_t>(std::min<uint64_t>(range.length, length - location))};
}

std::optional<ZELTextSpan> spanOf(const std::optional<UITextRange>& range) {
  if (!range) return std::nullopt;
  const auto location = static_cast<std::size_t>(range->start.offset);
  return ZELTextSpan{location, static_cast<std::size_t>(range->end.offset) - location};
}

std::optional<UITextRange> textRange(const UITextInput& view, int64_t start, int64_t end) {
  return view.textRangeFromPosition(view.positionFromPosition(view.beginningOfDocument(), start),
                                    view.positionFromPosition(view.beginningOfDocument(), end));
}

void placeSelection(UITextInput& view, int32_t start, int32_t end) {
  view.setSelectedTextRange(textRange(view, start, end));
}

}  // namespace

ZELEditModel ZELNativeKeyboard::editModel() const {
  return ZELEditModel({lineType_, characterLimit_, emojisAllowed_});
}

template <class Input>
bool ZELNativeKeyboard::shouldChange(Input& view, NSRange range,
                                     const std::u16string& replacement) {
  if (cutting_) return true;  // the bridge's own cut, within an edit already judged
  const bool composing = view.markedTextRange().has_value();
  // Should this edit be a composition's first marked text, this is the text it replaces. A
  // secure input takes no marked text, and what it replaces (a password) is never kept; the
  // input method's own edits of its provisional text ask about nothing kept either.
  const ZELTextSpan edited = insideText(range, view.text().size());
  if (!composing) {
    if (view.isSecureTextEntry()) {
      lastAskedEdit_ = {};
    } else {
      const ZELSelection selection = readSelection(view);
      lastAskedEdit_ = {&view,
                        {edited, view.text().substr(edited.location, edited.length),
                         selection.start, selection.end}};
    }
  }

  const ZELEditDecision decision = editModel().decideEdit(
      {view.text(), edited, replacement, view.isFirstResponder(), composing});
  switch (decision.action) {
    case ZELEditAction::Apply:
      return true;
    case ZELEditAction::Done:
      unityCallback_->onKeyboardDone();
      return false;
    case ZELEditAction::Refuse:
      return false;
    case ZELEditAction::Cut:
      // Whether the edit is an input method's first marked text shows only once it is made.
      pendingCut_ = ZELPendingCut{&view, edited.location, replacement, decision.insertedLength};
      return true;
  }
  return false;
}

template <class Input>
std::optional<ZELComposition> ZELNativeKeyboard::followComposition(const Input& view) {
  const std::optional<UITextRange> marked = view.markedTextRange();
  const std::optional<ZELComposition>& current = composition_;
  if (!marked) {
    if (!current || current->view != &view) return std::nullopt;
    std::optional<ZELComposition> ended = current;
    composition_.reset();
    return ended;
  }
  if (current && current->view == &view) return std::nullopt;
  // The marked text replaced what the last question named, if it was this view's.
  const ZELEditQuestion* question =
      lastAskedEdit_.view == &view ? &lastAskedEdit_.question : nullptr;
  composition_ = ZELComposition{
      &view, ZELEditModel::compositionOrigin(view.text(), *spanOf(marked), question)};
  return std::nullopt;
}

template <class Input>
ZELEditAction ZELNativeKeyboard::settleCommit(Input& view, const ZELComposition& composition) {
  const ZELCompositionOrigin& origin = composition.origin;
  const ZELCommitDecision decision =
      editModel().decideCommit(origin, view.text(), view.isFirstResponder());
  switch (decision.action) {
    case ZELEditAction::Apply:
      break;
    case ZELEditAction::Cut:
      // The platform made the commit already.
      cutToFit(view, decision.committed.location, decision.insertedLength,
               decision.committed.length);
      break;
    case ZELEditAction::Refuse:
    case ZELEditAction::Done:
      // Back to the text and selection from before the composition.
      view.setText(origin.textBefore);
      placeSelection(view, origin.selectionStart, origin.selectionEnd);
      break;
  }
  return decision.action;
}

template <class Input>
void ZELNativeKeyboard::cutToFit(Input& view, std::size_t location, std::size_t kept,
                                 std::size_t length) {
  cutting_ = true;
  // Cleared however the edit ends, so that a cut that fails leaves later edits their handling.
  struct Cutting {
    bool& flag;
    ~Cutting() { flag = false; }
  } cutting{cutting_};
  view.replaceRange(textRange(view, static_cast<int64_t>(location + kept),
                              static_cast<int64_t>(location + length)),
                    u"");
}

// They are stored first, in the buffer lastText already has, and the engine is handed lastText,
// which is converted before the engine is called.
template <class Input>
void ZELNativeKeyboard::reportText(const Input& view) {
  assignLastText(view.text());
  const ZELSelection after = readSelection(view);
  lastSelectionStartPosition_ = after.start;
  lastSelectionEndPosition_ = after.end;
  unityCallback_->onTextEditUpdate(*lastText_, after.start, after.end);
}

void ZELNativeKeyboard::assignLastText(const std::u16string& text) {
  if (lastText_) {
    lastText_->assign(text);
  } else {
    lastText_.emplace(text);
  }
}

// Judges a composition's commit, validates the whole text after a change, writes a filtered
// result back, and reports the text and selection the view ends up with. placeCaret puts a caret
// (no selection) at an offset and may raise.
template <class Input, class PlaceCaret>
void ZELNativeKeyboard::handleChange(Input& view, PlaceCaret placeCaret) {
  const std::optional<UITextRange> marked = view.markedTextRange();
  const bool composing = marked.has_value();
  // The edit that cuts what the user's edit left is part of that edit: the handling of the
  // user's edit goes on with the text it leaves.
  if (cutting_) return;
  // An edit to cut that went in as plain text, not as marked text.
  if (std::optional<ZELPendingCut> cut = std::exchange(pendingCut_, std::nullopt)) {
    const std::u16string& text = view.text();
    if (cut->view == &view && !composing && cut->location <= text.size() &&
        text.compare(cut->location, cut->replacement.size(), cut->replacement) == 0) {
      cutToFit(view, cut->location, cut->insertedLength, cut->replacement.size());
    }
  }
  const std::optional<ZELComposition> ended = followComposition(view);
  // The end of a composition is told at once; a range only with the text it lies in, which
  // the engine does not hear while its own event is current.
  if (!composing || !currentEvent_) reportComposition(view.text(), marked);
  if (retired_) return;  // the engine initialised anew from inside the callback

  // The engine's own change (a show, hide or update in progress) is not echoed back, but a
  // composition that ends meanwhile is still judged as the user's commit. While a show is
  // pending, its text follows and the engine hears the commit no more than the rest; a hide's
  // resign commits the composition the engine has heard as provisional text, so it hears how
  // the commit was judged.
  const bool hiding = dynamic_cast<const ZELKeyboardHideEvent*>(currentEvent_.get()) != nullptr;
  if (currentEvent_ && !(ended && hiding)) {
    if (ended) settleCommit(view, *ended);
    return;
  }
  if (composing) {
    // Provisional text is neither validated nor written back: that would end the composition.
    reportText(view);
    return;
  }

  ZELEditAction commit = ZELEditAction::Apply;
  if (ended) commit = settleCommit(view, *ended);
  // A commit sent back to the text before it has nothing left to validate.
  if (characterValidation_ != 0 && commit != ZELEditAction::Refuse &&
      commit != ZELEditAction::Done) {
    const ZELSelection before = readSelection(view);
    const std::u16string& text = view.text();
    const int32_t selectionStart = sub32(before.end, before.start) > 0 ? before.start : -1;
    textValidator_->validate(u"", text, before.start, selectionStart);
    const std::optional<std::u16string>& result = textValidator_->resultText();
    // A validator that produced nothing, or changed nothing, leaves the user's text alone (and
    // its undo history with it).
    if (result && *result != text) {
      // The units the validator took out or put in are taken to lie before the caret, which
      // stays off the middle of a surrogate pair.
      const int32_t moved = add32(before.start, sub32(static_cast<int32_t>(result->size()),
                                                      static_cast<int32_t>(text.size())));
      const int32_t newCaret = ZELEditModel::onCharacterBoundaries(*result, {moved, moved}).start;
      view.undoManager()->removeAllActions();
      view.setText(*result);
      try {
        placeCaret(newCaret);
      } catch (const NSException&) {
        NSLog("iOS: Failed to change caret: " + std::to_string(newCaret));
      }
    }
  }

  reportText(view);
  // A committed line break is Return, as a pasted one is: the engine hears the text first. One
  // that the engine's own hide committed is no key the user pressed: only the text comes back.
  if (commit == ZELEditAction::Done && !currentEvent_ && !retired_) {
    unityCallback_->onKeyboardDone();
  }
}

bool ZELNativeKeyboard::textFieldShouldChangeCharactersInRange(
    UITextField& textField, NSRange range, const std::u16string& replacementString) {
  mainThread.assertHeld();  // the platform asks its delegates on the main thread
  return shouldChange(textField, range, replacementString);
}

bool ZELNativeKeyboard::textViewShouldChangeTextInRange(UITextView& textView, NSRange range,
                                                        const std::u16string& replacementText) {
  mainThread.assertHeld();
  return shouldChange(textView, range, replacementText);
}

void ZELNativeKeyboard::textFieldDidChange(UITextField& textField) {
  mainThread.assertHeld();
  handleChange(textField, [&textField](int32_t caret) {
    std::optional<UITextPosition> position =
        textField.positionFromPosition(textField.beginningOfDocument(), int64_t{caret});
    textField.setSelectedTextRange(textField.textRangeFromPosition(position, position));
  });
}

void ZELNativeKeyboard::textViewDidChange(UITextView& textView) {
  mainThread.assertHeld();
  handleChange(textView, [&textView](int32_t caret) {
    // A negative caret becomes a location far past the text, which the view refuses.
    textView.setSelectedRange({static_cast<uint64_t>(int64_t{caret}), 0});
  });
}

void ZELNativeKeyboard::textFieldDidBeginEditing(UITextField& textField) { (void)textField; }

void ZELNativeKeyboard::textViewDidBeginEditing(UITextView& textView) { (void)textView; }

void ZELNativeKeyboard::textViewDidEndEditing(UITextView& textView) { (void)textView; }

void ZELNativeKeyboard::textFieldDidDelete() {
  mainThread.assertHeld();
  unityCallback_->onSpecialKeyPressed(kDeleteKeyCode);
}

void ZELNativeKeyboard::reportComposition(const std::u16string& text,
                                          const std::optional<UITextRange>& marked) {
  const ZELSelection heard = ZELEditModel::compositionRangeForEngine(text, spanOf(marked));
  const ZELCompositionRange range{heard.start, heard.end};
  if (range == lastCompositionRange_) return;
  lastCompositionRange_ = range;
  unityCallback_->onCompositionChanged(range.start, range.end);
}

void ZELNativeKeyboard::updateTextEdit(const std::u16string& text, int32_t selectionStartPosition,
                                       int32_t selectionEndPosition) {
  // The queue lets a waiting update go for this one: whichever update it took last from engine
  // threads posting at once is the one the update step applies.
  unityEventQueue_->enqueue(
      std::make_shared<ZELTextEditUpdateEvent>(text, selectionStartPosition, selectionEndPosition));
}

void ZELNativeKeyboard::requestTextEditUpdate() {
  // One release follows each focus that runs, so releases stay as bounded as the focuses.
  requestStep(&ZELNativeKeyboard::lentFocusRequests_, kFocusDelay, [](ZELNativeKeyboard& keyboard) {
    mainThread.assertHeld();
    keyboard.currentView_->requestFocus();
    keyboard.currentView_->refreshInputViews();
    keyboard.runOwnStep(kReleaseDelay, [](ZELNativeKeyboard& later) {
      mainThread.assertHeld();
      later.currentView_->loseFocus();
    });
  });
}

void ZELNativeKeyboard::processTextEditUpdateEvent(
    const std::shared_ptr<ZELTextEditUpdateEvent>& event) {
  // The newest the engine posted: the queue keeps no older one.
  applyTextEditUpdate(event->text(), event->selectionStartPosition(), event->selectionEndPosition(),
                      false);
}

void ZELNativeKeyboard::applyTextEditUpdate(const std::u16string& text,
                                            int32_t selectionStartPosition,
                                            int32_t selectionEndPosition, bool forced) {
  ZELInputView& view = *currentView_;
  // An engine echoing the bridge's own report leaves a composition alone, selection included.
  // What the engine heard of the last text (a lone surrogate as U+FFFD, nothing after a U+0000)
  // is an echo of it too.
  const bool composing = view.getMarkedTextRange().has_value();
  const bool changed = forced || !lastText_ || !ZELEditModel::engineHeard(*lastText_, text);
  // The selection the view takes keeps off the middle of a surrogate pair; the engine hears
  // where it went with the next report.
  const auto select = [&view](const std::u16string& in, int32_t start, int32_t end) {
    const ZELSelection kept = ZELEditModel::onCharacterBoundaries(in, {start, end});
    view.changeSelection(kept.start, kept.end);
  };
  try {
    if (changed) {
      view.changeText(text);
      assignLastText(text);
      select(text, selectionStartPosition, selectionEndPosition);
      lastSelectionStartPosition_ = selectionStartPosition;
      lastSelectionEndPosition_ = selectionEndPosition;
    } else if (!composing && (selectionStartPosition != lastSelectionStartPosition_ ||
                              selectionEndPosition != lastSelectionEndPosition_)) {
      select(view.getText(), selectionStartPosition, selectionEndPosition);
      lastSelectionStartPosition_ = selectionStartPosition;
      lastSelectionEndPosition_ = selectionEndPosition;
    }
  } catch (const NSException&) {
    // The engine sends its text again with its next update; nothing to report.
  }
  // The engine's text ended a composition: its own, so nothing of it is judged.
  if (composing) {
    const std::optional<UITextRange> marked = view.getMarkedTextRange();
    if (!marked) {
      composition_.reset();
      reportComposition(view.getText(), marked);
    }
  }
}

}  // namespace zel
