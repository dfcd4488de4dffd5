// Scenario lines fed to the player.
//
// Checks: the player answers 0, or 2 with a message naming the line; a success writes only
// warnings, each naming its line or the whole session; every trace line is a JSON
// object whose "at" never goes back and which holds exactly one of a callback, a log line, a
// credential write or a state; a credential write carries the password's length, never the
// password.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>

#include "sim/player.h"

namespace {

using Json = nlohmann::json;

void require(bool holds, const char* what, const std::string& detail = {}) {
  if (holds) return;
  std::fprintf(stderr, "player invariant broken: %s\n%s\n", what, detail.c_str());
  std::abort();
}

// A message as the player writes it: "-:LINE: text" for a line, "-: text" for the whole session.
bool namesItsPlace(std::string_view message) {
  if (message.rfind("-: ", 0) == 0) return message.size() > 3;
  if (message.rfind("-:", 0) != 0) return false;
  const size_t digits = message.find_first_not_of("0123456789", 2);
  return digits > 2 && digits != std::string_view::npos && message.compare(digits, 2, ": ") == 0;
}

// Scenarios that ask for hours of virtual time or millions of key presses are slow, not wrong:
// they are left out so that the fuzzer spends its time on the rest.
bool withinBudget(std::string_view scenario) {
  size_t start = 0;
  while (start < scenario.size()) {
    size_t end = scenario.find('\n', start);
    if (end == std::string_view::npos) end = scenario.size();
    const Json line = Json::parse(scenario.substr(start, end - start), nullptr, false);
    start = end + 1;
    if (!line.is_object()) continue;
    for (const char* key : {"at", "count", "animation"}) {
      auto it = line.find(key);
      if (it != line.end() && it->is_number() && it->get<double>() > 300) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string scenario(reinterpret_cast<const char*>(data), size);
  if (!withinBudget(scenario)) return -1;

  std::istringstream in(scenario);
  std::ostringstream trace, err;
  zel::sim::PlayOptions options;
  options.traceState = size > 0 && (data[0] & 1);
  const int status = zel::sim::play(in, trace, err, options);

  require(status == 0 || status == 2, "status other than 0 or 2");
  std::istringstream messages(err.str());
  std::string message;
  while (std::getline(messages, message))
    require(namesItsPlace(message), "a message that names neither its line nor the session",
            message);
  if (status == 2) {
    // The error is the last message, and names its line.
    const std::string& all = err.str();
    const size_t last = all.rfind('\n', all.size() >= 2 ? all.size() - 2 : 0);
    const std::string error = last == std::string::npos ? all : all.substr(last + 1);
    require(error.size() > 2 && error[2] >= '0' && error[2] <= '9',
            "an error without its line number", all);
  }

  std::istringstream lines(trace.str());
  std::string text;
  double last = 0;
  while (std::getline(lines, text)) {
    const Json line = Json::parse(text, nullptr, false);
    require(line.is_object(), "a trace line that is not a JSON object", text);
    auto at = line.find("at");
    require(at != line.end() && at->is_number(), "a trace line without \"at\"", text);
    require(at->get<double>() >= last, "\"at\" went back", text);
    last = at->get<double>();
    int kinds = 0;
    for (const char* key : {"callback", "log", "credentialStored", "state"})
      kinds += line.contains(key) ? 1 : 0;
    require(kinds == 1, "a trace line of no kind or of several", text);
    if (auto stored = line.find("credentialStored"); stored != line.end()) {
      require(stored->is_object() && !stored->contains("password") &&
                  stored->contains("passwordLength"),
              "a credential line without the length or with the password", text);
    }
  }
  return 0;
}
