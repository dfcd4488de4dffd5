#pragma once
// The world outside the app: the simulated user, who acts through the system keyboard on the
// key window's first responder, the device controls, and the virtual clock they share.
//
// Time 0 is the moment of the last reset(), or of the first use when there was none. Everything
// here runs on the main loop's thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/headless/device.h"

namespace zel {
class UITextInput;
}

namespace zel::sim {

class World {
 public:
  static World& shared();

  // Virtual main loop reset on the calling thread (pending tasks dropped), default device with a
  // new key window, empty credential store; time 0 is now.
  void reset();

  // Nanoseconds since time 0.
  int64_t elapsed() const;
  double seconds() const;

  // The clock's reach: a hundred years of nanoseconds after time 0, far inside 64 bits.
  static constexpr int64_t kMaxElapsed = int64_t{100} * 365 * 86400 * 1'000'000'000;

  // Runs every task due at or before `target` (nanoseconds since time 0, not before now) one at
  // a time, calling afterTask after each, then leaves the clock at the target. Tasks that other
  // threads post meanwhile wait for the next run, so threads that keep posting cannot keep it
  // going. Throws std::out_of_range for a target beyond kMaxElapsed.
  void runUntil(int64_t target, const std::function<void()>& afterTask = {});

  // What a user action met: Done when it acted on the focused input (or, for the input method,
  // why it could not).
  enum class Outcome { Done, NoInput, SecureInput, NoMarkedText };

  // The user. Each acts on the key window's first responder and does nothing without one
  // (NoInput). Keys outside the input method (type, paste, return, autofill, a selection outside
  // the marked text) commit a composition as it stands first, as a device does.
  Outcome type(const std::u16string& text);   // one keystroke per user-perceived character
  Outcome paste(const std::u16string& text);  // one edit replacing the selection
  Outcome pressReturn();
  Outcome deleteBackward(int count);
  Outcome select(int64_t start, int64_t end);    // moves the selection, clamped into the text
  Outcome dismissKeyboard();                     // the keyboard's own dismiss key
  Outcome autofill(const std::u16string& text);  // one edit replacing the whole text

  // The input method. compose sets the marked text with the caret at an offset within it (none:
  // its end; empty text without marked text does nothing); commit replaces the marked text with
  // the chosen one (none: commits it as it stands). delete acts inside the marked text.
  Outcome compose(const std::u16string& text, std::optional<uint64_t> caret);
  Outcome commit(const std::optional<std::u16string>& text);

  // The length in UTF-16 units of the focused input's text, none without one.
  std::optional<uint64_t> focusedTextLength() const;

  // The device.
  void setHardwareKeyboardAttached(bool attached);
  void applyDevice(const DeviceSettings& settings);
  void setCredentialFailure(std::optional<std::string> message);

 private:
  World();
  UITextInput* focused() const;
  int64_t start_ = 0;
};

}  // namespace zel::sim
