#include "sim/recording_engine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "bridge/native_keyboard.h"
#include "platform/foundation/utf.h"
#include "platform/headless/log_sink.h"
#include "platform/headless/system_keyboard.h"
#include "platform/uikit/text_input.h"
#include "sim/keyboard_traits.h"
#include "sim/world.h"
#include "validation/json_text.h"
#include "validation/keyboard_configuration.h"

namespace zel::sim {

namespace {

RecordingEngine* active = nullptr;

std::string jsonString(const std::string& s) {
  return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void callback(const char* name, const std::string& fields = {}) {
  if (active == nullptr) return;
  active->noteState();
  active->writeCallback("\"callback\":\"" + std::string(name) + "\"" + fields);
}

bool contains(const std::string& text, const std::string& part) {
  // memmem, unlike std::string::find, is linear in the worst case.
  return memmem(text.data(), text.size(), part.data(), part.size()) != nullptr;
}

// The input the keyboard types into now takes a password: the bridge's current view, or the
// input that holds the focus.
bool secureEntry() {
  if (auto controller = ZELNativeKeyboard::getInstance();
      controller && controller->currentViewTakesPassword()) {
    return true;
  }
  UITextInput* focused = SystemKeyboard::shared().focusedInput();
  return focused != nullptr && focused->isSecureTextEntry();
}

// Whether a show request's configuration, read as the bridge reads it (a C string: up to its
// first U+0000), asks for an input that takes a password.
bool secureConfiguration(const std::string& configurationJSON) {
  const auto json =
      readJSONText(utf8ToUtf16Lossy(configurationJSON.substr(0, configurationJSON.find('\0'))));
  if (!json) return false;
  const ZELNativeKeyboardConfiguration configuration(*json);
  return configuration.secure() || autofillTypeTakesPassword(configuration.autofillType());
}

}  // namespace

std::string masked(const std::string& text) {
  const size_t units = utf8ToUtf16Lossy(text).size();
  std::string out;
  out.reserve(units * 3);
  for (size_t i = 0; i < units; ++i) out += "\u2022";
  return out;
}

void SecretTexts::keep(const std::string& text) {
  if (text.empty()) return;
  // An input's texts follow one another: one that holds the last kept (typed on) takes its
  // place, one that the last holds (deleted back) adds nothing. Any other is kept beside them.
  if (!texts_.empty()) {
    std::string& last = texts_.back();
    if (contains(last, text)) return;
    if (contains(text, last)) {
      last = text;
      built_ = false;
      return;
    }
  }
  texts_.push_back(text);
  built_ = false;
}

uint32_t SecretTexts::child(uint32_t node, unsigned char byte) const {
  for (uint32_t c = nodes_[node].firstChild; c != 0; c = nodes_[c].sibling) {
    if (nodes_[c].byte == byte) return c;
  }
  return 0;
}

void SecretTexts::build() {
  nodes_.assign(1, Node{});
  for (const std::string& text : texts_) {
    uint32_t node = 0;
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      uint32_t next = child(node, byte);
      if (next == 0) {
        next = static_cast<uint32_t>(nodes_.size());
        nodes_.push_back(Node{0, nodes_[node].firstChild, 0, 0, byte});
        nodes_[node].firstChild = next;
      }
      node = next;
    }
    nodes_[node].longest = static_cast<uint32_t>(text.size());
  }
  rootNext_.fill(0);
  for (uint32_t c = nodes_[0].firstChild; c != 0; c = nodes_[c].sibling)
    rootNext_[nodes_[c].byte] = c;
  // Breadth first, so that where a node goes on is settled before its children ask.
  std::vector<uint32_t> queue;
  for (uint32_t c = nodes_[0].firstChild; c != 0; c = nodes_[c].sibling) queue.push_back(c);
  for (size_t i = 0; i < queue.size(); ++i) {
    const uint32_t node = queue[i];
    for (uint32_t c = nodes_[node].firstChild; c != 0; c = nodes_[c].sibling) {
      uint32_t fail = nodes_[node].fail;
      uint32_t next = child(fail, nodes_[c].byte);
      while (next == 0 && fail != 0) {
        fail = nodes_[fail].fail;
        next = child(fail, nodes_[c].byte);
      }
      nodes_[c].fail = next;
      if (nodes_[c].longest == 0) nodes_[c].longest = nodes_[next].longest;
      queue.push_back(c);
    }
  }
  built_ = true;
}

bool SecretTexts::mask(std::string& text) {
  if (texts_.empty()) return false;
  if (!built_) build();
  // Each byte ends the longest text found there, which holds any shorter one that ends there.
  // Ranges come in the order of their ends, and may reach back over those before: `covered`
  // keeps them merged (overlapping or adjoining) and in order.
  std::vector<std::pair<size_t, size_t>> covered;
  uint32_t state = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (state == 0) {
      // Most bytes begin no text: pass them by.
      while (i < text.size() && rootNext_[static_cast<unsigned char>(text[i])] == 0) ++i;
      if (i == text.size()) break;
    }
    const auto byte = static_cast<unsigned char>(text[i]);
    uint32_t next = state == 0 ? 0 : child(state, byte);
    while (next == 0 && state != 0) {
      state = nodes_[state].fail;
      if (state != 0) next = child(state, byte);
    }
    state = next != 0 ? next : rootNext_[byte];
    const uint32_t length = nodes_[state].longest;
    if (length == 0) continue;
    size_t begin = i + 1 - length;
    while (!covered.empty() && covered.back().second >= begin) {
      begin = std::min(begin, covered.back().first);
      covered.pop_back();
    }
    covered.emplace_back(begin, i + 1);
  }
  if (covered.empty()) return false;
  // Valid UTF-8 found in valid UTF-8 begins and ends on whole characters.
  std::string out;
  size_t done = 0;
  for (const auto& [begin, end] : covered) {
    out.append(text, done, begin - done);
    out += masked(text.substr(begin, end - begin));
    done = end;
  }
  out.append(text, done);
  text = std::move(out);
  return true;
}

namespace {

void onTextEditUpdate(const char* text, int32_t start, int32_t end) {
  std::string copy = text != nullptr ? text : "";
  ZELNativeKeyboard_freeString(const_cast<char*>(text));
  if (active == nullptr) return;
  active->noteState();
  active->writeTextEdit(std::move(copy), start, end);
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
  setLogSink([this](const std::string& line) { writeLog(line); });
  CredentialStore::shared().setObserver(
      [this](const CredentialStore::Credential& c) { writeCredential(c); });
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
  emitLocked("\"state\":" + (name != nullptr ? jsonString(name) : std::to_string(state)),
             traceState_);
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

void RecordingEngine::scenarioLine(const Json& line, const std::string& action) {
  if (action != "showKeyboard") return;
  const bool secure = secureConfiguration(configurationField(line, "configuration"));
  MutexLock lock(mutex_);
  secureShow_ = secure;
}

bool RecordingEngine::secretNowLocked() const { return secureShow_ || secureEntry(); }

bool RecordingEngine::sendsSecret(const std::string& action) const {
  MutexLock lock(mutex_);
  return action == "showKeyboard" ? secureShow_ : secretNowLocked();
}

bool RecordingEngine::maskSecrets(std::string& text) {
  MutexLock lock(mutex_);
  return secrets_.mask(text);
}

bool RecordingEngine::holdsSecrets() const {
  MutexLock lock(mutex_);
  return !secrets_.empty();
}

void RecordingEngine::writeTextEdit(std::string text, int32_t start, int32_t end) {
  MutexLock lock(mutex_);
  // One bullet per UTF-16 unit keeps the selection readable.
  if (secretNowLocked()) {
    secrets_.keep(text);
    text = masked(text);
  } else {
    secrets_.mask(text);
  }
  ++callbacks_;
  emitLocked("\"callback\":\"onTextEditUpdate\",\"text\":" + jsonString(text) +
                 ",\"selectionStart\":" + std::to_string(start) +
                 ",\"selectionEnd\":" + std::to_string(end),
             true);
}

void RecordingEngine::writeLog(const std::string& message) {
  std::string shown = message;
  MutexLock lock(mutex_);
  secrets_.mask(shown);
  emitLocked("\"log\":" + jsonString(shown), true);
}

void RecordingEngine::writeCredential(const CredentialStore::Credential& credential) {
  // A secret typed into the user name's input before its password's show was taken is saved
  // as the account.
  std::string domain = utf16ToUtf8Lossy(credential.domain);
  std::string account = utf16ToUtf8Lossy(credential.account);
  MutexLock lock(mutex_);
  secrets_.mask(domain);
  secrets_.mask(account);
  emitLocked("\"credentialStored\":{\"domain\":" + jsonString(domain) +
                 ",\"account\":" + jsonString(account) +
                 ",\"passwordLength\":" + std::to_string(credential.password.size()) + "}",
             true);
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
