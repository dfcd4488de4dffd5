// Scenario lines fed to the player.
//
// Checks: the player answers 0, or 2 with a message naming the line; a success writes only
// warnings, each naming its line or the whole session; every trace line is a JSON
// object whose "at" never goes back and which holds exactly one of a callback, a log line, a
// credential write or a state; a credential write carries the password's length, never the
// password. The session is drawn as a timeline page too, which must be written whole, within
// four times the trace plus 256 KiB.
//
// After the fuzzed lines, the session types a password of the target's own into a secure show,
// at its instant and after it, and saves it: wherever the fuzzed lines left the bridge, that
// password reaches neither the trace nor the page.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "sim/player.h"
#include "sim/timeline.h"
#include "sim/timeline_html.h"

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
// they are left out so that the fuzzer spends its time on the rest. Gives the latest "at" of
// the rest.
std::optional<double> withinBudget(std::string_view scenario) {
  double latest = 0;
  size_t start = 0;
  while (start < scenario.size()) {
    size_t end = scenario.find('\n', start);
    if (end == std::string_view::npos) end = scenario.size();
    const Json line = Json::parse(scenario.substr(start, end - start), nullptr, false);
    start = end + 1;
    if (!line.is_object()) continue;
    for (const char* key : {"at", "count", "animation"}) {
      auto it = line.find(key);
      if (it != line.end() && it->is_number() && it->get<double>() > 300) return std::nullopt;
    }
    if (auto at = line.find("at"); at != line.end() && at->is_number())
      latest = std::max(latest, at->get<double>());
  }
  return latest;
}

// Typed at the show's instant, then one letter deleted, and after it.
const std::string kTyped[] = {"Zq9-fuzz-", "SECRET-pw"};
// What is left of each, wherever an edit may leave it.
const std::string_view kParts[] = {"Zq9-fuzz", "SECRET-p"};

bool holdsAPart(std::string_view text) {
  return std::any_of(std::begin(kParts), std::end(kParts),
                     [&](std::string_view part) { return text.find(part) != text.npos; });
}

// The session's last lines: a secure show, the password typed at its instant (into the input
// shown before, while the show waits) and after it, then saved.
std::string passwordLines(double after) {
  const std::string later = std::to_string(after + 1);
  return "\n{\"do\":\"showKeyboard\",\"configuration\":{\"autofillType\":2,\"secure\":true}}\n"
         "{\"do\":\"type\",\"text\":\"" +
         kTyped[0] + "\"}\n{\"do\":\"delete\"}\n{\"at\":" + later + ",\"do\":\"type\",\"text\":\"" +
         kTyped[1] + "\"}\n{\"at\":" + later +
         ",\"do\":\"saveCredentials\",\"domain\":\"example.com\"}\n";
}

// Counts what is written, keeping nothing but enough to find a part of the password that spans
// two writes.
class Counting : public std::streambuf {
 public:
  size_t bytes = 0;
  bool holdsPassword = false;

 protected:
  int_type overflow(int_type c) override {
    const char byte = traits_type::to_char_type(c);
    xsputn(&byte, 1);
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    bytes += static_cast<size_t>(n);
    recent_.append(s, static_cast<size_t>(n));
    holdsPassword = holdsPassword || holdsAPart(recent_);
    if (recent_.size() > kKept) recent_.erase(0, recent_.size() - kKept);
    return n;
  }

 private:
  static constexpr size_t kKept = 16;  // longer than a part
  std::string recent_;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string fuzzed(reinterpret_cast<const char*>(data), size);
  const std::optional<double> latest = withinBudget(fuzzed);
  if (!latest) return -1;
  // A password that the fuzzed lines already hold could be shown in clear where they send it.
  const bool ownPassword = !holdsAPart(fuzzed);
  const std::string scenario = ownPassword ? fuzzed + passwordLines(*latest) : fuzzed;

  std::istringstream in(scenario);
  std::ostringstream trace, err;
  zel::sim::Timeline timeline;
  zel::sim::PlayOptions options;
  options.traceState = size > 0 && (data[0] & 1);
  options.timeline = &timeline;
  const int status = zel::sim::play(in, trace, err, options);

  Counting counted;
  std::ostream page(&counted);
  require(!timeline.outOfMemory() &&
              zel::sim::writeTimelineHTML(timeline.layout(), "fuzzed", page) && page.good(),
          "the page was not written whole");
  require(counted.bytes <= 4 * trace.str().size() + (size_t{256} << 10),
          "the page outgrew four times the trace plus 256 KiB",
          std::to_string(counted.bytes) + " bytes for a trace of " +
              std::to_string(trace.str().size()));
  if (ownPassword) {
    require(!holdsAPart(trace.str()), "the password in the trace", trace.str());
    require(!holdsAPart(err.str()), "the password on standard error", err.str());
    require(!counted.holdsPassword, "the password in the page");
  }

  require(status == 0 || status == 2, "status other than 0 or 2");
  std::istringstream messages(err.str());
  std::string message, error;  // error: the last message
  while (std::getline(messages, message)) {
    require(namesItsPlace(message), "a message that names neither its line nor the session",
            message);
    error = message;
  }
  // The error is the last message, and names its line.
  if (status == 2) {
    require(error.size() > 2 && error[2] >= '0' && error[2] <= '9',
            "an error without its line number", err.str());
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
