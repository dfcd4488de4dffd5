#include "sim/recording_engine.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "bridge/native_keyboard.h"
#include "platform/foundation/utf.h"
#include "platform/headless/credential_store.h"
#include "platform/headless/log_sink.h"
#include "platform/headless/system_keyboard.h"
#include "platform/uikit/text_input.h"
#include "sim/keyboard_traits.h"
#include "sim/world.h"

namespace zel::sim {

namespace {

RecordingEngine* active = nullptr;

std::string quote(const std::string& s) {
  return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void callback(const char* name, const std::string& fields = {}) {
  if (active == nullptr) return;
  active->noteState();
  active->writeCallback("\"callback\":\"" + std::string(name) + "\"" + fields);
}

}  // namespace

bool secureEntry() {
  if (auto controller = ZELNativeKeyboard::getInstance();
      controller && controller->currentViewTakesPassword()) {
    return true;
  }
  UITextInput* focused = SystemKeyboard::shared().focusedInput();
  return focused != nullptr && focused->isSecureTextEntry();
}

std::string masked(const std::string& text) {
  const size_t units = utf8ToUtf16Lossy(text).size();
  std::string out;
  out.reserve(units * 3);
  for (size_t i = 0; i < units; ++i) out += "\u2022";
  return out;
}

namespace {

void onTextEditUpdate(const char* text, int32_t start, int32_t end) {
  std::string copy = text != nullptr ? text : "";
  ZELNativeKeyboard_freeString(const_cast<char*>(text));
  // A password is never printed: one bullet per UTF-16 unit keeps the selection readable.
  if (secureEntry()) copy = masked(copy);
  callback("onTextEditUpdate", ",\"text\":" + quote(copy) +
                                   ",\"selectionStart\":" + std::to_string(start) +
                                   ",\"selectionEnd\":" + std::to_string(end));
}
void onKeyboardShow() { callback("onKeyboardShow"); }
void onKeyboardHide() { callback("onKeyboardHide"); }
void onKeyboardDone() { callback("onKeyboardDone"); }
void onKeyboardNext() { callback("onKeyboardNext"); }
void onKeyboardCancel() { callback("onKeyboardCancel"); }
void onSpecialKeyPressed(int32_t keyCode) {
  callback("onSpecialKeyPressed", ",\"keyCode\":" + std::to_string(keyCode));
}
void onKeyboardHeightChanged(uint64_t pixels) {
  callback("onKeyboardHeightChanged", ",\"pixels\":" + std::to_string(pixels));
}
void onHardwareKeyboardChanged(bool connected) {
  callback("onHardwareKeyboardChanged",
           std::string(",\"connected\":") + (connected ? "true" : "false"));
}

void onCompositionChanged(int32_t start, int32_t end) {
  callback("onCompositionChanged",
           ",\"start\":" + std::to_string(start) + ",\"end\":" + std::to_string(end));
}

const char* stateName(int32_t state) {
  switch (static_cast<KeyboardState>(state)) {
    case KeyboardState::Hidden:
      return "Hidden";
    case KeyboardState::PendingShow:
      return "PendingShow";
    case KeyboardState::Shown:
      return "Shown";
    case KeyboardState::PendingHide:
      return "PendingHide";
    case KeyboardState::SwitchingView:
      return "SwitchingView";
  }
  return nullptr;
}

}  // namespace

std::string formatSeconds(int64_t nanoseconds) {
  const bool negative = nanoseconds < 0;
  uint64_t magnitude =
      negative ? 0 - static_cast<uint64_t>(nanoseconds) : static_cast<uint64_t>(nanoseconds);
  uint64_t ms = (magnitude + 500'000) / 1'000'000;
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%s%llu.%03llu", negative ? "-" : "",
                static_cast<unsigned long long>(ms / 1000),
                static_cast<unsigned long long>(ms % 1000));
  return buffer;
}

RecordingEngine::RecordingEngine(std::ostream& out, bool traceState)
    : out_(out), traceState_(traceState) {
  active = this;
  setLogSink([this](const std::string& line) { write("\"log\":" + quote(line)); });
  CredentialStore::shared().setObserver([this](const CredentialStore::Credential& c) {
    write("\"credentialStored\":{\"domain\":" + quote(utf16ToUtf8Lossy(c.domain)) +
          ",\"account\":" + quote(utf16ToUtf8Lossy(c.account)) +
          ",\"passwordLength\":" + std::to_string(c.password.size()) + "}");
  });
}

RecordingEngine::~RecordingEngine() {
  CredentialStore::shared().setObserver({});
  setLogSink({});
  active = nullptr;
  out_.flush();
}

std::span<const std::string_view> RecordingEngine::callbackNames() {
  static constexpr std::string_view kNames[] = {
      "onTextEditUpdate",        "onKeyboardShow",
      "onKeyboardHide",          "onKeyboardDone",
      "onKeyboardNext",          "onKeyboardCancel",
      "onSpecialKeyPressed",     "onKeyboardDelete",
      "onKeyboardHeightChanged", "onHardwareKeyboardChanged",
      "onCompositionChanged"};
  return kNames;
}

ZELEngineCallbacks RecordingEngine::callbacks(const std::set<std::string>& nulls) {
  ZELEngineCallbacks c{onTextEditUpdate,    onKeyboardShow,          onKeyboardHide,
                       onKeyboardDone,      onKeyboardNext,          onKeyboardCancel,
                       onSpecialKeyPressed, onKeyboardHeightChanged, onHardwareKeyboardChanged,
                       onCompositionChanged};
  for (const std::string& name : nulls) {
    if (name == "onTextEditUpdate")
      c.onTextEditUpdate = nullptr;
    else if (name == "onKeyboardShow")
      c.onKeyboardShow = nullptr;
    else if (name == "onKeyboardHide")
      c.onKeyboardHide = nullptr;
    else if (name == "onKeyboardDone")
      c.onKeyboardDone = nullptr;
    else if (name == "onKeyboardNext")
      c.onKeyboardNext = nullptr;
    else if (name == "onKeyboardCancel")
      c.onKeyboardCancel = nullptr;
    else if (name == "onSpecialKeyPressed" || name == "onKeyboardDelete")
      c.onKeyboardDelete = nullptr;
    else if (name == "onKeyboardHeightChanged")
      c.onKeyboardHeightChanged = nullptr;
    else if (name == "onHardwareKeyboardChanged")
      c.onHardwareKeyboardChanged = nullptr;
    else if (name == "onCompositionChanged")
      c.onCompositionChanged = nullptr;
    else
      throw std::invalid_argument("unknown callback \"" + name + "\"");
  }
  return c;
}

void RecordingEngine::setTraceKeyboard(bool on) {
  MutexLock lock(mutex_);
  traceKeyboard_ = on;
}

void RecordingEngine::setObserver(std::function<void(const std::string&)> observer) {
  MutexLock lock(mutex_);
  observer_ = std::move(observer);
}

void RecordingEngine::noteState() {
  MutexLock lock(mutex_);
  if (traceKeyboard_ || observer_) noteKeyboardLocked();
  auto controller = ZELNativeKeyboard::getInstance();
  if (!controller) return;
  if (!traceState_ && !observer_) return;
  const auto state = static_cast<int32_t>(controller->keyboardState());
  if (lastState_ == state) return;
  lastState_ = state;
  const char* name = stateName(state);
  emitLocked("\"state\":" + (name != nullptr ? quote(name) : std::to_string(state)), traceState_);
}

void RecordingEngine::noteKeyboardLocked() {
  const SystemKeyboard& keyboard = SystemKeyboard::shared();
  UITextInput* input = keyboard.focusedInput();
  if (!keyboard.isVisible() || input == nullptr) {
    lastKeyboard_.reset();
    return;
  }
  std::string traits = keyboardTraits(*input);
  if (lastKeyboard_ == traits) return;
  emitLocked("\"keyboard\":" + traits, traceKeyboard_);
  lastKeyboard_ = std::move(traits);
}

void RecordingEngine::write(const std::string& body) {
  MutexLock lock(mutex_);
  emitLocked(body, true);
}

void RecordingEngine::writeCallback(const std::string& body) {
  MutexLock lock(mutex_);
  ++callbacks_;
  emitLocked(body, true);
}

std::size_t RecordingEngine::callbacksWritten() const {
  MutexLock lock(mutex_);
  return callbacks_;
}

void RecordingEngine::emitLocked(const std::string& body, bool print) {
  const std::string line = "{\"at\":" + formatSeconds(World::shared().elapsed()) + ',' + body + '}';
  if (print) out_ << line << '\n';
  if (observer_) observer_(line);
}

}  // namespace zel::sim
