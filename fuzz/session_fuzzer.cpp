// A byte string decoded into a session, each step an action of the scenario table: engine calls
// through the C ABI (arbitrary bytes as strings, arbitrary selections, some callbacks null, some
// calls from an engine thread), user actions, device changes and time steps on the virtual clock.
// After every step and every task the main loop runs:
// - the controller's state is one of the five KeyboardState values;
// - the event queue's count agrees with its chain;
// and every text that reaches the engine is well-formed UTF-8 with its selection and the last
// reported composition range inside it; and a composition step that the input took leaves its
// marked text exactly as composed (nothing is written back while marked text exists).
// A call through a null callback would crash the process, which libFuzzer reports.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "bridge/native_keyboard.h"
#include "bridge/zelkeyboard.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/utf.h"
#include "platform/headless/device.h"
#include "platform/headless/log_sink.h"
#include "platform/headless/system_keyboard.h"
#include "platform/headless/uikit.h"
#include "platform/uikit/text_input.h"
#include "sim/scenario_actions.h"
#include "sim/world.h"

namespace {

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "session invariant broken: %s\n", what);
  std::abort();
}

// ZEL_SESSION_TRACE=1 prints each decoded step, to turn a finding into a readable reproducer.
const bool kTrace = std::getenv("ZEL_SESSION_TRACE") != nullptr;

std::string quoted(const std::u16string& text) { return zel::utf16ToUtf8Lossy(text); }

#define TRACE(...)                                 \
  do {                                             \
    if (kTrace) std::fprintf(stderr, __VA_ARGS__); \
  } while (0)

// --- The engine: checks what it receives ----------------------------------------------------

// The marked range last reported; -1, -1 for none.
int32_t compositionStart = -1, compositionEnd = -1;

void onCompositionChanged(int32_t start, int32_t end) {
  require((start == -1 && end == -1) || (0 <= start && start <= end),
          "a composition range that is neither none nor a range");
  compositionStart = start;
  compositionEnd = end;
}

void onTextEditUpdate(const char* text, int32_t start, int32_t end) {
  require(text != nullptr, "a null text reached the engine");
  const std::optional<std::u16string> units = zel::utf8ToUtf16(text);
  require(units.has_value(), "a text that is not well-formed UTF-8 reached the engine");
  const auto length = static_cast<int64_t>(units->size());
  if (!(0 <= start && start <= end && end <= length))
    std::fprintf(stderr, "onTextEditUpdate(\"%s\", %d, %d)\n", text, start, end);
  require(0 <= start && start <= length, "selection start outside the text");
  require(0 <= end && end <= length, "selection end outside the text");
  require(start <= end, "selection reversed");
  require(compositionEnd <= length, "the composition range reaches past the reported text");
  ZELNativeKeyboard_freeString(const_cast<char*>(text));
}
void onKeyboardShow() {}
void onKeyboardHide() {}
void onKeyboardDone() {}
void onKeyboardNext() {}
void onKeyboardCancel() {}
void onSpecialKeyPressed(int32_t keyCode) { require(keyCode == 1, "a key code other than delete"); }
void onKeyboardHeightChanged(uint64_t) {}
void onHardwareKeyboardChanged(bool) {}

// --- Reading the input ------------------------------------------------------------------------

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  int32_t int32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
    return static_cast<int32_t>(v);
  }
  std::string bytes(size_t n) {
    n = std::min(n, size_ - std::min(at_, size_));
    std::string s(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return s;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// An engine string: up to 63 arbitrary bytes (cut at a NUL by the C ABI), a null pointer, or a
// longer run of one byte.
struct EngineString {
  std::string bytes;
  bool null = false;
  const char* get() const { return null ? nullptr : bytes.c_str(); }
  std::string show() const {
    if (null) return "null";
    std::string out = "\"";
    for (const char byte : std::string(bytes.c_str())) {
      const auto c = static_cast<unsigned char>(byte);
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += c >= 0x20 && c < 0x7F && c != '"' && c != '\\' ? std::string(1, char(c)) : hex;
    }
    return out + "\"";
  }
};

EngineString engineString(Reader& in) {
  const uint8_t head = in.byte();
  EngineString s;
  if (head == 0xFF) {
    s.null = true;
  } else if (head >= 0xC0) {
    s.bytes.assign(size_t(head - 0xC0) * 64, char(in.byte()));
  } else {
    s.bytes = in.bytes(head & 0x3F);
  }
  return s;
}

// A user's text: UTF-8 read with U+FFFD for what is ill-formed, or (high bit of the length set)
// raw UTF-16 units, unpaired surrogates and U+0000 included.
std::u16string userText(Reader& in) {
  const uint8_t head = in.byte();
  const std::string raw = in.bytes(head & 0x3F);
  if (!(head & 0x80)) return zel::utf8ToUtf16Lossy(raw);
  std::u16string units;
  for (size_t i = 0; i + 1 < raw.size(); i += 2)
    units.push_back(char16_t(uint8_t(raw[i]) | (uint8_t(raw[i + 1]) << 8)));
  return units;
}

// A selection position: mostly small, sometimes at the limits of the type.
int32_t position(Reader& in) {
  const uint8_t b = in.byte();
  switch (b) {
    case 0xFF:
      return std::numeric_limits<int32_t>::min();
    case 0xFE:
      return std::numeric_limits<int32_t>::max();
    case 0xFD:
      return in.int32();
    default:
      return int32_t(b % 40) - 4;
  }
}

const char* const kConfigurations[] = {
    "{}",
    R"({"lineType":2})",
    R"({"lineType":1,"returnKeyType":2,"hasNext":true})",
    R"({"autofillType":1})",
    R"({"autofillType":2,"secure":true})",
    R"({"autofillType":3})",
    R"({"autofillType":-1})",
    R"({"characterValidation":1,"characterLimit":4})",
    R"({"characterValidation":2,"keyboardType":2})",
    R"({"characterValidation":4,"autocapitalizationType":2})",
    R"({"characterValidation":5,"keyboardType":6})",
    R"({"characterValidation":6})",
    R"({"characterValidation":7,"emojisAllowed":true})",
    R"({"characterValidation":9,"characterLimit":-2147483648})",
    R"({"characterValidation":99})",
    R"({"characterValidation":8,"characterValidatorJSON":"{\"rules\":[{\"conditions\":[{\"conditionOperator\":5,\"conditionIntValue1\":48,\"conditionIntValue2\":57}],\"action\":0}],\"otherCharacterAction\":1}"})",
    R"({"characterValidation":8,"characterValidatorJSON":"{\"otherCharacterAction\":4,\"otherCharacterActionIntValue\":0}"})",
    R"({"characterValidation":8,"characterValidatorJSON":"{\"otherCharacterAction\":4,\"otherCharacterActionIntValue\":55357}"})",
    R"({"characterValidation":8,"characterValidatorJSON":"{\"otherCharacterAction\":4,\"otherCharacterActionIntValue\":10}","lineType":2})",
    R"({"characterLimit":1,"emojisAllowed":false,"autocorrection":true})",
};

// A configuration text: one of the table, or arbitrary bytes.
EngineString configuration(Reader& in) {
  const uint8_t pick = in.byte();
  if (pick < 0xC0) return {kConfigurations[pick % std::size(kConfigurations)], false};
  return engineString(in);
}

// Which callbacks to leave null: one bit each, the nine of initialisation and the composition
// callback.
uint16_t nullMask(Reader& in) {
  const uint8_t low = in.byte();
  return uint16_t(low | (in.byte() << 8)) & 0x3FF;
}

void initialize(uint16_t nulls) {
  TRACE("initialize, null callbacks 0x%03x\n", unsigned(nulls));
  compositionStart = compositionEnd = -1;  // a new controller has reported nothing
  auto pick = [nulls](int bit, auto callback) { return (nulls >> bit) & 1 ? nullptr : callback; };
  ZELNativeKeyboard_initialize(pick(0, &onTextEditUpdate), pick(1, &onKeyboardShow),
                               pick(2, &onKeyboardHide), pick(3, &onKeyboardDone),
                               pick(4, &onKeyboardNext), pick(5, &onKeyboardCancel),
                               pick(6, &onSpecialKeyPressed), pick(7, &onKeyboardHeightChanged),
                               pick(8, &onHardwareKeyboardChanged));
  ZELNativeKeyboard_setCompositionCallback(pick(9, &onCompositionChanged));
}

void checkInvariants() {
  std::shared_ptr<zel::ZELNativeKeyboard> keyboard = zel::ZELNativeKeyboard::getInstance();
  if (!keyboard) return;
  const auto state = static_cast<int32_t>(keyboard->keyboardState());
  require(state >= int32_t(zel::KeyboardState::Hidden) &&
              state <= int32_t(zel::KeyboardState::SwitchingView),
          "state outside KeyboardState");
  require(keyboard->unityEventQueue() != nullptr, "no event queue");
  require(keyboard->unityEventQueue()->checkInvariants(), "queue count disagrees with its chain");
  if (const zel::UITextInput* input = zel::SystemKeyboard::shared().focusedInput()) {
    const auto marked = input->markedTextRange();
    const auto selection = input->selectedTextRange();
    require(!marked || (marked->start.offset <= selection->start.offset &&
                        selection->end.offset <= marked->end.offset &&
                        marked->end.offset <= int64_t(zel::HeadlessTextInput::text(*input).size())),
            "the selection or the marked text outside the marked range or the text");
  }
}

void deviceChange(Reader& in) {
  zel::DeviceSettings settings = zel::HeadlessDevice::shared().settings();
  const uint8_t what = in.byte();
  const uint8_t value = in.byte();
  TRACE("device setting %d := %d\n", what % 10, value);
  switch (what % 10) {
    case 0:
      settings.scale = 1 + value % 3;
      break;
    case 1:
      settings.nativeScale = 1 + value % 3;
      break;
    case 2:
      settings.idiom = int64_t(value % 4) - 1;
      break;
    case 3:
      settings.keyboardHeight = value * 3;
      break;
    case 4:
      settings.accessoryHeight = value % 3 == 0 ? 0 : value;
      break;
    case 5:
      settings.animationSeconds = (value % 8) * 0.1;
      break;
    case 6:
      settings.keyWindow = value & 1;
      break;
    case 7:
      settings.hardwareKeyboardLookup = zel::HardwareKeyboardLookup(value % 5);
      break;
    case 8:
      settings.systemVersion = value & 1 ? "17.0" : "12.4";
      break;
    default:
      settings.windowWidth = 200 + value * 4;
      settings.windowHeight = 400 + value * 4;
      break;
  }
  zel::HeadlessDevice::shared().apply(settings);
}

// A composition step: taken or refused, what the input shows is not rewritten meanwhile.
void compose(Reader& in) {
  const std::u16string text = userText(in);
  const uint8_t caret = in.byte();
  std::optional<uint64_t> offset;
  if (caret < 0x80 && !text.empty()) offset = caret % (text.size() + 1);
  TRACE("compose %s caret %d\n", quoted(text).c_str(), offset ? int(*offset) : -1);
  zel::UITextInput* input = zel::SystemKeyboard::shared().focusedInput();
  const std::u16string before = input != nullptr ? zel::HeadlessTextInput::text(*input) : u"";
  zel::sim::World::shared().compose(text, offset);
  if (input != nullptr && !text.empty()) {
    if (auto marked = input->markedTextRange()) {
      const auto from = static_cast<size_t>(marked->start.offset);
      const auto to = static_cast<size_t>(marked->end.offset);
      require(zel::HeadlessTextInput::text(*input).substr(from, to - from) == text,
              "marked text written back while the composition goes on");
    } else {
      require(zel::HeadlessTextInput::text(*input) == before,
              "a refused composition changed the text");
    }
  }
}

// One step: an action of the scenario table, picked by index, its arguments read from the bytes
// (engine strings as arbitrary bytes or null, user texts as UTF-8 or raw UTF-16). Each engine
// call that may come from an engine thread reads a byte first: one in eight does, joined before
// the next step. The lines without fields are performed as the player performs them.
void step(Reader& in) {
  using zel::sim::ActionId;
  zel::sim::World& world = zel::sim::World::shared();
  const auto actions = zel::sim::scenarioActions();
  const zel::sim::ScenarioAction& action = actions[in.byte() % actions.size()];
  const bool threaded = action.field("thread") != nullptr && in.byte() % 8 == 0;
  if (threaded) TRACE("on an engine thread: ");
  std::function<void()> call;  // an engine call
  switch (action.id) {
    case ActionId::Initialize:
      initialize(nullMask(in));
      break;
    case ActionId::EnableUpdates:
    case ActionId::DisableUpdates:
    case ActionId::HideKeyboard:
    case ActionId::RestoreKeyboard:
    case ActionId::RequestTextEditUpdate:
    case ActionId::EnableHardwareKeyboardUpdates:
    case ActionId::DisableHardwareKeyboardUpdates:
      TRACE("%s\n", action.name);
      call = zel::sim::prepareLine({{"do", action.name}}, action);
      break;
    case ActionId::Return:
    case ActionId::DismissKeyboard:
    case ActionId::AttachHardwareKeyboard:
    case ActionId::DetachHardwareKeyboard:
      TRACE("%s\n", action.name);
      zel::sim::prepareLine({{"do", action.name}}, action)();
      break;
    case ActionId::ShowKeyboard: {
      const EngineString text = engineString(in);
      const int32_t start = position(in), end = position(in);
      const EngineString json = configuration(in);
      TRACE("showKeyboard(%s, %d, %d, %s)\n", text.show().c_str(), start, end, json.show().c_str());
      call = [=] { ZELNativeKeyboard_showKeyboard(text.get(), start, end, json.get()); };
      break;
    }
    case ActionId::UpdateTextEdit: {
      const EngineString text = engineString(in);
      const int32_t start = position(in), end = position(in);
      TRACE("updateTextEdit(%s, %d, %d)\n", text.show().c_str(), start, end);
      call = [=] { ZELNativeKeyboard_updateTextEdit(text.get(), start, end); };
      break;
    }
    case ActionId::SaveCredentials: {
      const EngineString domain = engineString(in);
      TRACE("saveCredentials(%s)\n", domain.show().c_str());
      call = [=] { ZELNativeKeyboard_saveCredentials(domain.get()); };
      break;
    }
    case ActionId::Type: {
      const std::u16string text = userText(in);
      TRACE("type %s\n", quoted(text).c_str());
      world.type(text);
      break;
    }
    case ActionId::Paste: {
      const std::u16string text = userText(in);
      TRACE("paste %s\n", quoted(text).c_str());
      world.paste(text);
      break;
    }
    case ActionId::Delete: {
      const int count = in.byte() % 8;
      TRACE("delete %d\n", count);
      world.deleteBackward(count);
      break;
    }
    case ActionId::Select: {
      const int32_t start = position(in), end = position(in);
      TRACE("select %d %d\n", start, end);
      world.select(start, end);
      break;
    }
    case ActionId::Autofill: {
      const std::u16string text = userText(in);
      TRACE("autofill %s\n", quoted(text).c_str());
      world.autofill(text);
      break;
    }
    case ActionId::Compose:
      compose(in);
      break;
    case ActionId::Commit: {
      const std::u16string text = userText(in);
      const bool asItStands = in.byte() & 1;
      TRACE("commit %s\n", asItStands ? "as it stands" : quoted(text).c_str());
      world.commit(asItStands ? std::nullopt : std::optional<std::u16string>(text));
      break;
    }
    case ActionId::Device:
      deviceChange(in);
      break;
    case ActionId::CredentialStore: {
      const bool fail = in.byte() & 1;
      TRACE("credential store %s\n", fail ? "fails" : "works");
      world.setCredentialFailure(fail ? std::optional<std::string>("disk full") : std::nullopt);
      break;
    }
    case ActionId::Wait: {
      // Time: from a single turn of the loop to a few seconds, past every time limit.
      const uint8_t b = in.byte();
      const int64_t step = b < 0x80 ? int64_t(b) * 10'000'000 : int64_t(b - 0x80) * 50'000'000;
      TRACE("wait %.2f s\n", double(step) / double(zel::NSEC_PER_SEC));
      world.runUntil(world.elapsed() + step, checkInvariants);
      break;
    }
  }
  if (threaded) {
    std::thread(call).join();
  } else if (call) {
    call();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zel::LogCapture log;  // keeps the bridge's log lines out of the fuzzer's output
  zel::sim::World& world = zel::sim::World::shared();
  world.reset();
  Reader in(data, size);
  initialize(nullMask(in));
  checkInvariants();

  for (int steps = 0; !in.done() && steps < 200; ++steps) {
    step(in);
    checkInvariants();
  }
  // Let every pending step, delayed action and animation finish.
  world.runUntil(world.elapsed() + 5 * zel::NSEC_PER_SEC, checkInvariants);
  checkInvariants();
  return 0;
}
