#pragma once
// The system keyboard of the headless UIKit: it answers focus changes with the notifications
// of platform/uikit/keyboard.h, and it is where the simulated user types.
//
// When a text input in the key window becomes first responder and no hardware keyboard is
// attached, the keyboard comes up: after the device's animation time it posts
// UIKeyboardDidChangeFrameNotification, then UIKeyboardDidShowNotification, each with the end
// frame (0, window height - keyboard height, window width, keyboard height). When that input
// resigns, UIKeyboardWillHideNotification is posted at once, inside the resign, and after the
// animation UIKeyboardDidHideNotification and UIKeyboardDidChangeFrameNotification with the frame
// moved wholly below the window (0, window height, window width, keyboard height). A newer
// animation cancels the notifications still pending from an older one. Focus moving straight
// from one input to another keeps the keyboard up and posts the did-change-frame and did-show
// pair again. Attaching a hardware keyboard takes an on-screen keyboard down as a resign would
// (the input keeps the focus); detaching it while an input has the focus brings it up.
//
// Typing goes through the keyboard one key at a time, and the keyboard applies smart
// punctuation where the input's traits and the device's setting ask for it: ' and " become
// closing curly quotes after a letter or digit and opening ones otherwise, and a - typed right
// after a - replaces both with an em dash. The input's delegate is asked about the converted
// edit, as on a device. Paste, autofill and programmatic text are never converted.

#include <cstdint>
#include <functional>
#include <string>

namespace zel {

class UITextInput;
class UIView;

class SystemKeyboard {
 public:
  static SystemKeyboard& shared();
  // Whether the on-screen keyboard is up (its did-show has been posted and no hide begun).
  bool isVisible() const;
  // The text input that holds the focus in the key window, if any.
  UITextInput* focusedInput() const;

  // Called by the headless UIKit.
  void inputDidBecomeFirstResponder(UIView& input, bool fromAnotherInput);
  void inputDidResignFirstResponder(UIView& input, bool toAnotherInput);
  void hardwareKeyboardChanged(bool attached);
  void reset();

  // One keystroke of the user on `input`: the key's text (one user-perceived character),
  // converted as above, through the input's typed-edit path. A composition in progress is
  // committed as it stands first.
  void typeKey(UITextInput& input, const std::u16string& key);

  // For a watcher outside the app (the scenario player's timeline), not the app: told on the
  // main thread when a show or hide animation begins and when one runs to its end. One that a
  // newer animation or reset() cuts short never ends. Empty for none.
  enum class Animation { ShowBegan, HideBegan, Ended };
  void setAnimationObserver(std::function<void(Animation)> observer);

 private:
  SystemKeyboard() = default;
  void beginShow();
  void beginHide();
  void notify(Animation animation) const;

  bool up_ = false;                // on screen or on its way up
  bool visible_ = false;           // did-show posted, no hide begun since
  uint64_t animation_ = 0;         // the newest animation; older ones post nothing more
  const UIView* owner_ = nullptr;  // the input the keyboard serves; compared only
  std::function<void(Animation)> observer_;
};

}  // namespace zel
