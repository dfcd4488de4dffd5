#include "sim/scenario.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ios>
#include <istream>
#include <limits>
#include <map>
#include <system_error>
#include <vector>

#include "platform/foundation/utf.h"
#include "platform/headless/device.h"
#include "sim/world.h"

namespace zel::sim {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a \uXXXX escape starting at text[i] (the backslash), or -1.
int escapeAt(std::string_view text, size_t i) {
  if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
  int unit = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    int v = hexValue(text[k]);
    if (v < 0) return -1;
    unit = unit * 16 + v;
  }
  return unit;
}

// Rewrites unpaired surrogate escapes inside strings to \uFFFD, keeping every length, and
// refuses nesting deeper than kMaxLineDepth before a parser (or anything that walks the value
// recursively) sees it.
std::string checkedLineText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inString = false;
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (!inString) {
      if (c == '"') inString = true;
      if (c == '[' || c == '{') {
        if (++depth > kMaxLineDepth) {
          throw ScenarioError("arrays and objects nest deeper than " +
                              std::to_string(kMaxLineDepth) + " levels");
        }
      } else if (c == ']' || c == '}') {
        --depth;
      }
      out += c;
      continue;
    }
    if (c == '"') {
      inString = false;
      out += c;
      continue;
    }
    if (c != '\\' || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    int unit = escapeAt(text, i);
    if (unit < 0xD800 || unit > 0xDFFF) {  // not a surrogate escape (or not \u at all)
      out += c;
      out += text[i + 1];
      ++i;
      continue;
    }
    if (unit <= 0xDBFF) {
      int low = escapeAt(text, i + 6);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        out.append(text.substr(i, 12));
        i += 11;
        continue;
      }
    }
    out += "\\uFFFD";
    i += 5;
  }
  return out;
}

const std::map<std::string, LineKind, std::less<>>& actions() {
  static const std::map<std::string, LineKind, std::less<>> table = {
      {"initialize", LineKind::Engine},
      {"enableUpdates", LineKind::Engine},
      {"disableUpdates", LineKind::Engine},
      {"showKeyboard", LineKind::Engine},
      {"hideKeyboard", LineKind::Engine},
      {"restoreKeyboard", LineKind::Engine},
      {"updateTextEdit", LineKind::Engine},
      {"requestTextEditUpdate", LineKind::Engine},
      {"enableHardwareKeyboardUpdates", LineKind::Engine},
      {"disableHardwareKeyboardUpdates", LineKind::Engine},
      {"saveCredentials", LineKind::Engine},
      {"type", LineKind::User},
      {"paste", LineKind::User},
      {"return", LineKind::User},
      {"delete", LineKind::User},
      {"select", LineKind::User},
      {"dismissKeyboard", LineKind::User},
      {"autofill", LineKind::User},
      {"compose", LineKind::User},
      {"commit", LineKind::User},
      {"attachHardwareKeyboard", LineKind::Device},
      {"detachHardwareKeyboard", LineKind::Device},
      {"device", LineKind::Device},
      {"credentialStore", LineKind::Device},
      {"wait", LineKind::Wait},
  };
  return table;
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

[[noreturn]] void wrongType(const char* key, const char* what) {
  throw ScenarioError(quoted(key) + " must be " + what);
}

double nonNegativeNumber(const Json& line, const char* key, double fallback) {
  double v = numberField(line, key, fallback);
  if (!std::isfinite(v) || v < 0) wrongType(key, "a number at or above 0");
  return v;
}

HardwareKeyboardLookup lookupNamed(const std::string& name) {
  static const std::map<std::string, HardwareKeyboardLookup, std::less<>> table = {
      {"ok", HardwareKeyboardLookup::Ok},
      {"missing", HardwareKeyboardLookup::ClassMissing},
      {"wrongClass", HardwareKeyboardLookup::WrongInstanceClass},
      {"queryMissing", HardwareKeyboardLookup::QueryMissing},
      {"raises", HardwareKeyboardLookup::Raises},
  };
  auto it = table.find(name);
  if (it == table.end()) {
    throw ScenarioError(
        "\"hardwareKeyboardLookup\" must be \"ok\", \"missing\", \"wrongClass\", "
        "\"queryMissing\" or \"raises\"");
  }
  return it->second;
}

int64_t idiomOf(const Json& value) {
  if (value.is_number_integer()) return value.get<int64_t>();
  if (value.is_string()) {
    static const std::map<std::string, int64_t, std::less<>> table = {
        {"unspecified", -1}, {"phone", 0}, {"pad", 1}, {"tv", 2}, {"carPlay", 3}};
    auto it = table.find(value.get<std::string>());
    if (it != table.end()) return it->second;
  }
  throw ScenarioError(
      "\"idiom\" must be an integer or \"phone\", \"pad\", \"tv\", \"carPlay\", \"unspecified\"");
}

// The device fields of a line, read and checked before anything changes.
std::function<void()> deviceAction(const Json& line) {
  allowOnly(line, {"scale", "nativeScale", "idiom", "windowWidth", "windowHeight", "keyboardHeight",
                   "accessoryHeight", "animation", "systemVersion", "keyWindow",
                   "hardwareKeyboardLookup", "smartPunctuation"});
  std::vector<std::function<void(DeviceSettings&)>> changes;
  auto number = [&](const char* key, double DeviceSettings::*field) {
    if (!line.contains(key)) return;
    double v = nonNegativeNumber(line, key, 0);
    changes.push_back([field, v](DeviceSettings& s) { s.*field = v; });
  };
  number("scale", &DeviceSettings::scale);
  number("nativeScale", &DeviceSettings::nativeScale);
  number("windowWidth", &DeviceSettings::windowWidth);
  number("windowHeight", &DeviceSettings::windowHeight);
  number("keyboardHeight", &DeviceSettings::keyboardHeight);
  number("accessoryHeight", &DeviceSettings::accessoryHeight);
  number("animation", &DeviceSettings::animationSeconds);
  if (line.contains("idiom")) {
    int64_t idiom = idiomOf(line["idiom"]);
    changes.push_back([idiom](DeviceSettings& s) { s.idiom = idiom; });
  }
  if (line.contains("systemVersion")) {
    std::string version = stringField(line, "systemVersion");
    changes.push_back([version](DeviceSettings& s) { s.systemVersion = version; });
  }
  if (line.contains("keyWindow")) {
    bool keyWindow = boolField(line, "keyWindow", true);
    changes.push_back([keyWindow](DeviceSettings& s) { s.keyWindow = keyWindow; });
  }
  if (line.contains("smartPunctuation")) {
    bool smart = boolField(line, "smartPunctuation", true);
    changes.push_back([smart](DeviceSettings& s) { s.smartPunctuation = smart; });
  }
  if (line.contains("hardwareKeyboardLookup")) {
    HardwareKeyboardLookup lookup = lookupNamed(stringField(line, "hardwareKeyboardLookup"));
    changes.push_back([lookup](DeviceSettings& s) { s.hardwareKeyboardLookup = lookup; });
  }
  return [changes] {
    DeviceSettings s = HeadlessDevice::shared().settings();
    for (const auto& change : changes) change(s);
    World::shared().applyDevice(s);
  };
}

std::u16string textField(const Json& line, const char* key) {
  return utf8ToUtf16Lossy(stringField(line, key));
}

}  // namespace

namespace {

// The parser's reason without its excerpt of the input ("; last read: '…'"), which may hold a
// password.
std::string parseFailure(const Json::exception& e) {
  const auto* parse = dynamic_cast<const Json::parse_error*>(&e);
  if (parse == nullptr) return e.id == 406 ? "not JSON: a number out of range" : "not JSON";
  std::string reason = parse->what();
  const size_t dash = reason.find(" - ");
  reason = dash == std::string::npos ? std::string() : reason.substr(dash + 3);
  if (size_t excerpt = reason.find("; last read:"); excerpt != std::string::npos)
    reason.erase(excerpt);
  return "not JSON at byte " + std::to_string(parse->byte) + (reason.empty() ? "" : ": " + reason);
}

}  // namespace

Json parseJSONLine(std::string_view text) {
  std::string checked = checkedLineText(text);
  try {
    return Json::parse(checked);
  } catch (const Json::exception& e) {
    throw ScenarioError(parseFailure(e));
  }
}

std::string namingError(std::string what, const std::string& name) {
  const bool aName =
      !name.empty() && name.size() <= 32 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      });
  return aName ? what + ": " + quoted(name) : what;
}

std::string ioFailure(const char* what, int code) {
  return code == 0 ? std::string(what) : std::string(what) + ": " + std::strerror(code);
}

bool LineReader::next(std::string& line) {
  line.clear();
  std::streambuf* in = in_.rdbuf();
  if (in == nullptr || !in_.good()) return false;
  bool any = false;
  try {
    for (;;) {
      const int c = in->sbumpc();
      if (c == std::char_traits<char>::eof()) break;
      any = true;
      if (c == '\n') break;
      if (line.size() == kMaxLineBytes) {
        ++number_;
        throw ScenarioError("longer than " + std::to_string(kMaxLineBytes >> 20) + " MiB");
      }
      line += static_cast<char>(c);
    }
  } catch (const std::ios_base::failure& e) {
    in_.setstate(std::ios_base::badbit);
    const int code = e.code().category() == std::system_category() ? e.code().value() : errno;
    throw ReadError(ioFailure("cannot read", code));
  }
  if (!any) {
    in_.setstate(std::ios_base::eofbit);
    return false;
  }
  ++number_;
  return true;
}

bool isBlankOrComment(std::string_view text) {
  for (char c : text) {
    if (c == '#') return true;
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

Action actionOf(const Json& line) {
  if (!line.is_object()) throw ScenarioError("a line must be a JSON object");
  auto it = line.find("do");
  if (it == line.end()) throw ScenarioError("missing \"do\"");
  if (!it->is_string()) wrongType("do", "a string");
  const std::string name = it->get<std::string>();
  auto found = actions().find(name);
  if (found == actions().end()) throw ScenarioError(namingError("unknown \"do\"", name));
  return {name, found->second};
}

std::optional<int64_t> atOf(const Json& line) {
  auto it = line.find("at");
  if (it == line.end()) return std::nullopt;
  if (!it->is_number()) wrongType("at", "a number of seconds");
  std::optional<int64_t> at = boundedNanoseconds(it->get<double>());
  if (!at) {
    throw ScenarioError("\"at\" must be a number of seconds from 0 to " +
                        std::to_string(kMaxSeconds));
  }
  return at;
}

std::optional<int64_t> boundedNanoseconds(double seconds) {
  if (!(seconds >= 0 && seconds <= static_cast<double>(kMaxSeconds))) return std::nullopt;
  return static_cast<int64_t>(std::llround(seconds * 1e9));
}

std::string stringField(const Json& line, const char* key, std::string fallback) {
  auto it = line.find(key);
  if (it == line.end()) return fallback;
  if (!it->is_string()) wrongType(key, "a string");
  return it->get<std::string>();
}

std::optional<int32_t> optionalInt32Field(const Json& line, const char* key) {
  auto it = line.find(key);
  if (it == line.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    if (it->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
      wrongType(key, "a 32-bit integer");
    }
    return static_cast<int32_t>(it->get<uint64_t>());
  }
  if (it->is_number_integer()) {
    int64_t v = it->get<int64_t>();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
      wrongType(key, "a 32-bit integer");
    }
    return static_cast<int32_t>(v);
  }
  wrongType(key, "an integer");
}

int32_t int32Field(const Json& line, const char* key, int32_t fallback) {
  return optionalInt32Field(line, key).value_or(fallback);
}

double numberField(const Json& line, const char* key, double fallback) {
  auto it = line.find(key);
  if (it == line.end()) return fallback;
  if (!it->is_number()) wrongType(key, "a number");
  return it->get<double>();
}

bool boolField(const Json& line, const char* key, bool fallback) {
  auto it = line.find(key);
  if (it == line.end()) return fallback;
  if (!it->is_boolean()) wrongType(key, "true or false");
  return it->get<bool>();
}

void allowOnly(const Json& line, std::initializer_list<const char*> keys) {
  for (auto it = line.begin(); it != line.end(); ++it) {
    const std::string& key = it.key();
    if (key == "do" || key == "at") continue;
    bool known = false;
    for (const char* k : keys) known = known || key == k;
    if (!known) throw ScenarioError(namingError("unknown field", key));
  }
}

std::string configurationField(const Json& line, const char* key) {
  auto it = line.find(key);
  if (it == line.end()) return "{}";
  if (it->is_string()) return it->get<std::string>();
  if (it->is_object()) return it->dump();
  throw ScenarioError(quoted(key) + " must be an object or a string");
}

Selection selectionFields(const Json& line, int32_t length) {
  auto start = optionalInt32Field(line, "selectionStart");
  auto end = optionalInt32Field(line, "selectionEnd");
  return {start.value_or(end.value_or(length)), end.value_or(start.value_or(length))};
}

std::function<void()> worldAction(const Json& line) {
  const Action action = actionOf(line);
  World& world = World::shared();
  const std::string& name = action.name;
  switch (action.kind) {
    case LineKind::Engine:
      throw ScenarioError(quoted(name) +
                          " is an engine call: make it through the ZELNativeKeyboard_ functions");
    case LineKind::Wait:
      allowOnly(line, {});
      return [] {};
    case LineKind::User:
      if (name == "type" || name == "paste" || name == "autofill") {
        allowOnly(line, {"text"});
        std::u16string text = textField(line, "text");
        if (name == "type") return [&world, text] { world.type(text); };
        if (name == "paste") return [&world, text] { world.paste(text); };
        return [&world, text] { world.autofill(text); };
      }
      if (name == "delete") {
        allowOnly(line, {"count"});
        int32_t count = int32Field(line, "count", 1);
        if (count < 0 || count > kMaxDeleteCount)
          throw ScenarioError("\"count\" must be from 0 to " + std::to_string(kMaxDeleteCount));
        return [&world, count] { world.deleteBackward(count); };
      }
      if (name == "compose") {
        allowOnly(line, {"text", "caret"});
        std::u16string text = textField(line, "text");
        std::optional<int32_t> caret = optionalInt32Field(line, "caret");
        if (caret && (*caret < 0 || static_cast<size_t>(*caret) > text.size())) {
          throw ScenarioError("\"caret\" must lie within \"text\": 0 to " +
                              std::to_string(text.size()) + " UTF-16 units");
        }
        std::optional<uint64_t> offset;
        if (caret) offset = static_cast<uint64_t>(*caret);
        return [&world, text, offset] {
          if (world.compose(text, offset) == World::Composing::SecureInput) {
            throw ScenarioError("\"compose\" on a secure input: it takes no marked text");
          }
        };
      }
      if (name == "commit") {
        allowOnly(line, {"text"});
        std::optional<std::u16string> text;
        if (line.contains("text")) text = textField(line, "text");
        return [&world, text] {
          if (world.commit(text) == World::Composing::NoMarkedText) {
            throw ScenarioError("\"commit\" without marked text: \"compose\" first");
          }
        };
      }
      if (name == "select") {
        allowOnly(line, {"start", "end"});
        auto start = optionalInt32Field(line, "start");
        if (!start) throw ScenarioError("\"select\" needs \"start\"");
        int32_t end = int32Field(line, "end", *start);
        return [&world, s = *start, end] { world.select(s, end); };
      }
      allowOnly(line, {});
      if (name == "return") return [&world] { world.pressReturn(); };
      return [&world] { world.dismissKeyboard(); };
    case LineKind::Device:
      if (name == "device") return deviceAction(line);
      if (name == "credentialStore") {
        allowOnly(line, {"fail"});
        std::optional<std::string> failure;
        auto it = line.find("fail");
        if (it != line.end() && it->is_string()) {
          failure = it->get<std::string>();
        } else if (it != line.end() && !it->is_null()) {
          wrongType("fail", "a message or null");
        }
        return [&world, failure] { world.setCredentialFailure(failure); };
      }
      allowOnly(line, {});
      return [&world, attach = name == "attachHardwareKeyboard"] {
        world.setHardwareKeyboardAttached(attach);
      };
  }
  throw ScenarioError("unknown \"do\"");
}

}  // namespace zel::sim
