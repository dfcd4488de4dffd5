#include "sim/recording_engine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "bridge/native_keyboard.h"
#include "platform/foundation/utf.h"
#include "platform/headless/log_sink.h"
#include "platform/headless/system_keyboard.h"
#include "platform/headless/uikit.h"
#include "platform/uikit/text_input.h"
#include "sim/keyboard_traits.h"
#include "sim/world.h"
#include "validation/json_text.h"
#include "validation/keyboard_configuration.h"

namespace zel::sim {

namespace {

// The callbacks take no context argument, so this is how they find the engine. It is set by the
// constructor and cleared by the destructor; while it is null the callbacks write nothing.
RecordingEngine* active = nullptr;

std::string jsonString(const std::string& s) {
  return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Runs `record`: memory that runs out there costs the line it was making and fails the trace,
// and never unwinds into the bridge, the platform or the loop that called.
template <typename Record>
void guarded(RecordingEngine& recorder, Record&& record) noexcept {
  try {
    record();
  } catch (const std::bad_alloc&) {
    recorder.lost();
  }
}

template <typename Fields>
void callback(const char* name, Fields&& fields) noexcept {
  if (active == nullptr) return;
  guarded(*active, [&] {
    active->noteState();
    active->writeCallback("\"callback\":\"" + std::string(name) + "\"" + fields());
  });
}
void callback(const char* name) noexcept {
  callback(name, [] { return std::string(); });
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

// An input's text as the bridge reports it: up to a U+0000, in UTF-8.
std::string reportedText(const UITextInput& input) {
  const std::u16string& text = HeadlessTextInput::text(input);
  return utf16ToUtf8Lossy(std::u16string_view(text).substr(0, text.find(u'\0')));
}

// The input a text the bridge reports comes from: the focused one when it holds that text, else
// none known.
const void* reportingInput(const std::string& text) {
  UITextInput* focused = SystemKeyboard::shared().focusedInput();
  return focused != nullptr && reportedText(*focused) == text ? focused : nullptr;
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

// A bullet takes three bytes in UTF-8, hence the reserve. "a" followed by an emoji outside the
// basic plane is three UTF-16 units, so it gives three bullets in nine bytes.
std::string masked(const std::string& text) {
  const size_t units = utf8ToUtf16Lossy(text).size();
  std::string out;
  out.reserve(units * 3);
  for (size_t i = 0; i < units; ++i) out += "\u2022";
  return out;
}

namespace {

bool contains(const std::string& text, const std::string& part) {
  // memmem, unlike std::string::find, is linear in the worst case.
  return memmem(text.data(), text.size(), part.data(), part.size()) != nullptr;
}

bool continuation(const std::string& s, size_t i) {
  return i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
}

// The bytes two texts share at their start, and at their end, each part made of whole
// characters of both.
size_t commonPrefix(const std::string& a, const std::string& b) {
  const size_t most = std::min(a.size(), b.size());
  size_t n = 0;
  while (n < most && a[n] == b[n]) ++n;
  while (n > 0 && (continuation(a, n) || continuation(b, n))) --n;
  return n;
}
size_t commonSuffix(const std::string& a, const std::string& b) {
  const size_t most = std::min(a.size(), b.size());
  size_t n = 0;
  while (n < most && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
  while (n > 0 && (continuation(a, a.size() - n) || continuation(b, b.size() - n))) --n;
  return n;
}

}  // namespace

void SecretTexts::mergeParts(std::vector<Part>& parts) {
  std::sort(parts.begin(), parts.end(),
            [](const Part& a, const Part& b) { return a.begin < b.begin; });
  size_t out = 0;
  for (const Part& part : parts) {
    if (out > 0 && part.begin <= parts[out - 1].end) {
      Part& last = parts[out - 1];
      last.end = std::max(last.end, part.end);
      last.kept = std::min(last.kept, part.kept);
    } else {
      parts[out++] = part;
    }
  }
  parts.resize(out);
}

// Valid UTF-8 found in valid UTF-8 begins and ends on whole characters.
std::string SecretTexts::maskedParts(const std::string& text, const std::vector<Part>& parts) {
  std::string out;
  size_t done = 0;
  for (const Part& part : parts) {
    out.append(text, done, part.begin - done);
    out += masked(text.substr(part.begin, part.end - part.begin));
    done = part.end;
  }
  out.append(text, done);
  return out;
}

std::string SecretTexts::seen(const void* input, const std::string& text, bool secret,
                              bool edited) {
  std::vector<Part> parts;
  size_t prefix = 0, suffix = 0;  // what the text keeps of the input's last one
  const Input* before = nullptr;
  if (auto it = input != nullptr ? inputs_.find(input) : inputs_.end(); it != inputs_.end()) {
    if (edited) {
      before = &it->second;
      prefix = commonPrefix(before->text, text);
      suffix = commonSuffix(before->text, text);
    } else {
      lastWhole_ = kNew;  // a text put in whole starts anew
    }
  }
  if (before != nullptr) {
    // An edit between the two is placed after the longest shared start, or before the longest
    // shared end: one that can slide (a letter deleted from a run of it) keeps a secret unit's
    // secret on either.
    const size_t from = before->text.size() - suffix, to = text.size() - suffix;
    for (const Part& part : before->secret) {
      if (part.begin < prefix) parts.push_back({part.begin, std::min(part.end, prefix), part.kept});
      if (part.end > from)
        parts.push_back({std::max(part.begin, from) - from + to, part.end - from + to, part.kept});
    }
  }
  // A secret text is kept whole too, one form for the reports of an input in a row.
  if (!secret || text.empty()) {
    lastWhole_ = kNew;
  } else if (input == lastInput_ && lastWhole_ != kNew) {
    update(lastWhole_, text);
  } else {
    lastWhole_ = static_cast<uint32_t>(kept_.size());
    kept_.push_back({text, text});
    built_ = false;
  }
  lastInput_ = input;
  if (secret) {
    // What it inserted on either placement: without a text before, all of it, which is the
    // whole text's form.
    const size_t most = before != nullptr ? std::min(before->text.size(), text.size()) : 0;
    const size_t begin = std::min(prefix, most - suffix);
    const size_t end = text.size() - std::min(suffix, most - prefix);
    if (begin < end) parts.push_back({begin, end, before != nullptr ? kNew : lastWhole_});
  } else {
    const std::vector<Part> found = matches(text);
    parts.insert(parts.end(), found.begin(), found.end());
  }
  mergeParts(parts);
  keepParts(text, parts);

  std::string shown = secret ? masked(text) : maskedParts(text, parts);
  if (input != nullptr) inputs_[input] = Input{text, std::move(parts)};
  return shown;
}

void SecretTexts::keepParts(const std::string& text, std::vector<Part>& parts) {
  // A part that an edit split in two goes on as two.
  std::set<uint32_t> given;
  for (Part& part : parts) {
    std::string form = text.substr(part.begin, part.end - part.begin);
    if (part.kept == kNew || !given.insert(part.kept).second) {
      part.kept = static_cast<uint32_t>(kept_.size());
      kept_.push_back({form, form});
      built_ = false;
    } else {
      update(part.kept, std::move(form));
    }
  }
}

void SecretTexts::update(uint32_t index, std::string form) {
  if (form == kept_[index].latest) return;
  built_ = false;
  // Typed on, or deleted back, the latest form gives way; put in place of what was there, it
  // stays kept in its own right, as does a longest form that a longer one does not hold.
  const bool follows = contains(form, kept_[index].latest) || contains(kept_[index].latest, form);
  if (!follows && kept_[index].latest != kept_[index].longest) retire(kept_[index].latest);
  if (form.size() > kept_[index].longest.size()) {
    if (!contains(form, kept_[index].longest)) retire(kept_[index].longest);
    kept_[index].longest = form;
  }
  kept_[index].latest = std::move(form);
}

void SecretTexts::retire(std::string form) { kept_.push_back({form, std::move(form)}); }

uint32_t SecretTexts::child(uint32_t node, unsigned char byte) const {
  for (uint32_t c = nodes_[node].firstChild; c != 0; c = nodes_[c].sibling) {
    if (nodes_[c].byte == byte) return c;
  }
  return 0;
}

void SecretTexts::add(const std::string& text, uint32_t kept) {
  uint32_t node = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    uint32_t next = child(node, byte);
    if (next == 0) {
      next = static_cast<uint32_t>(nodes_.size());
      nodes_.push_back(Node{0, nodes_[node].firstChild, 0, 0, 0, byte});
      nodes_[node].firstChild = next;
    }
    node = next;
  }
  nodes_[node].longest = static_cast<uint32_t>(text.size());
  nodes_[node].kept = kept;
}

void SecretTexts::build() {
  nodes_.assign(1, Node{});
  for (uint32_t i = 0; i < kept_.size(); ++i) {
    add(kept_[i].longest, i);
    if (kept_[i].latest != kept_[i].longest) add(kept_[i].latest, i);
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
      if (nodes_[c].longest == 0) {
        nodes_[c].longest = nodes_[next].longest;
        nodes_[c].kept = nodes_[next].kept;
      }
      queue.push_back(c);
    }
  }
  built_ = true;
}

std::vector<SecretTexts::Part> SecretTexts::matches(const std::string& text) {
  std::vector<Part> covered;
  if (kept_.empty()) return covered;
  if (!built_) build();
  // Each byte ends the longest text found there, which holds any shorter one that ends there.
  // Ranges come in the order of their ends, and may reach back over those before: `covered`
  // keeps them merged (overlapping or adjoining) and in order.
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
    Part part{i + 1 - length, i + 1, nodes_[state].kept};
    while (!covered.empty() && covered.back().end >= part.begin) {
      part.begin = std::min(part.begin, covered.back().begin);
      part.kept = std::min(part.kept, covered.back().kept);
      covered.pop_back();
    }
    covered.push_back(part);
  }
  return covered;
}

bool SecretTexts::mask(std::string& text) {
  const std::vector<Part> covered = matches(text);
  if (covered.empty()) return false;
  text = maskedParts(text, covered);
  return true;
}

namespace {

void onTextEditUpdate(const char* text, int32_t start, int32_t end) {
  if (active != nullptr) {
    guarded(*active, [&] {
      active->noteState();
      active->writeTextEdit(text != nullptr ? text : "", start, end);
    });
  }
  ZELNativeKeyboard_freeString(const_cast<char*>(text));
}
void onKeyboardShow() { callback("onKeyboardShow"); }
void onKeyboardHide() { callback("onKeyboardHide"); }
void onKeyboardDone() { callback("onKeyboardDone"); }
void onKeyboardNext() { callback("onKeyboardNext"); }
void onKeyboardCancel() { callback("onKeyboardCancel"); }
void onSpecialKeyPressed(int32_t keyCode) {
  callback("onSpecialKeyPressed", [&] { return ",\"keyCode\":" + std::to_string(keyCode); });
}
void onKeyboardHeightChanged(uint64_t pixels) {
  callback("onKeyboardHeightChanged", [&] { return ",\"pixels\":" + std::to_string(pixels); });
}
void onHardwareKeyboardChanged(bool connected) {
  callback("onHardwareKeyboardChanged",
           [&] { return std::string(",\"connected\":") + (connected ? "true" : "false"); });
}

void onCompositionChanged(int32_t start, int32_t end) {
  callback("onCompositionChanged", [&] {
    return ",\"start\":" + std::to_string(start) + ",\"end\":" + std::to_string(end);
  });
}

// Gives null for a value outside the enumeration, which noteState then prints as its number.
// Without a default case the compiler can warn when a new state is not handled.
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

// Rounds to the nearest millisecond, halves away from zero: 1'234'500'000 gives "1.235" and
// -1'500'000 gives "-0.002". The sign is printed apart because the whole seconds may be 0.
std::string formatSeconds(int64_t nanoseconds) {
  const bool negative = nanoseconds < 0;
  // Negating in unsigned arithmetic is defined for the smallest int64_t too, where negating the
  // signed value would overflow.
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
  setLogSink([this](const std::string& line) { guarded(*this, [&] { writeLog(line); }); });
  CredentialStore::shared().setObserver([this](const CredentialStore::Credential& c) {
    guarded(*this, [&] { writeCredential(c); });
  });
}

RecordingEngine::~RecordingEngine() {
  CredentialStore::shared().setObserver({});
  setLogSink({});
  active = nullptr;
  if (out_.good()) out_.flush();  // a failed trace is left as it is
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

// The initializers are positional and have to follow the struct's field order. onSpecialKeyPressed
// fills the field called onKeyboardDelete, which is why both names clear it below.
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
  guarded(*this, [this] {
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
  });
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
  followControllerLocked();
  // One bullet per UTF-16 unit keeps the selection readable.
  text = secrets_.seen(reportingInput(text), text, secretNowLocked(), true);
  ++callbacks_;
  emitLocked("\"callback\":\"onTextEditUpdate\",\"text\":" + jsonString(text) +
                 ",\"selectionStart\":" + std::to_string(start) +
                 ",\"selectionEnd\":" + std::to_string(end),
             true);
}

void RecordingEngine::linePerformed() {
  noteState();
  guarded(*this, [this] { followFocused(true); });
}

void RecordingEngine::taskRun() {
  noteState();
  guarded(*this, [this] { followFocused(false); });
}

void RecordingEngine::followFocused(bool edited) {
  UITextInput* focused = SystemKeyboard::shared().focusedInput();
  if (focused == nullptr) return;
  const std::u16string& now = HeadlessTextInput::text(*focused);
  MutexLock lock(mutex_);
  if (focused == observedInput_ && now == observedText_) return;  // most tasks change nothing
  observedInput_ = focused;
  observedText_ = now;
  const std::string text = reportedText(*focused);
  followControllerLocked();
  if (!secrets_.follows(focused, text))
    (void)secrets_.seen(focused, text, secretNowLocked(), edited);
}

void RecordingEngine::lost() {
  MutexLock lock(mutex_);
  outOfMemory_ = true;
}

bool RecordingEngine::outOfMemory() const {
  MutexLock lock(mutex_);
  return outOfMemory_;
}

void RecordingEngine::followControllerLocked() {
  // The inputs followed are the controller's: a new one has its own.
  auto controller = ZELNativeKeyboard::getInstance();
  if (controller_.owner_before(controller) || controller.owner_before(controller_)) {
    secrets_.forgetInputs();
    controller_ = controller;
  }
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
  if (outOfMemory_) return;  // the trace has a line missing: nothing after it counts
  const std::string line = "{\"at\":" + formatSeconds(World::shared().elapsed()) + ',' + body + '}';
  if (print) out_ << line << '\n';
  if (observer_) observer_(line);
}

}  // namespace zel::sim
