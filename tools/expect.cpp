/*
 * Checks a trace against golden text while the trace is being written. ExpectingBuffer stands in
 * front of the real output, cuts the passing characters into lines and hands them to
 * TraceExpectation, which compares by position. After a difference, comparing stops but the output
 * still goes on. Call finish once the trace has ended, since only then do leftover golden lines
 * show.
 */
#include "tools/expect.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>

#include "sim/scenario.h"

namespace zel::tools {

namespace {

using Json = nlohmann::json;

constexpr double kAtTolerance = 0.0005;
constexpr size_t kContextLines = 3;

std::optional<Json> parsed(std::string_view line) {
  try {
    return Json::parse(line);
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  // A final line feed adds no empty line, but blank lines inside the text are kept, so indexes
  // match line numbers less one.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Names a scenario line by its action only: its strings may be secrets (a typed password).
std::string lastPerformed(const std::string& line) {
  const std::string what = "the line last performed";
  const std::optional<Json> json = parsed(line);
  if (!json || !json->is_object()) return what;
  const auto action = json->find("do");
  if (action == json->end() || !action->is_string()) return what;
  return sim::namingError(what + ", \"do\"", action->get<std::string>());
}

}  // namespace

bool traceLinesMatch(std::string_view expected, std::string_view actual) {
  const std::optional<Json> e = parsed(expected), a = parsed(actual);
  if (!e || !a) return expected == actual;
  if (!e->is_object() || !a->is_object()) return *e == *a;
  // With equal sizes, finding each expected key in the actual object also rules out extra keys.
  if (e->size() != a->size()) return false;
  for (auto it = e->begin(); it != e->end(); ++it) {
    auto other = a->find(it.key());
    if (other == a->end()) return false;
    // Applies to the top level only: 1.234 matches 1.2344 but not 1.235, while an "at" inside a
    // nested value is compared exactly.
    if (it.key() == "at" && it->is_number() && other->is_number()) {
      // The rounding of three printed decimals, with room for the binary fraction.
      if (std::fabs(it->get<double>() - other->get<double>()) > kAtTolerance + 1e-9) return false;
    } else if (*it != *other) {
      return false;
    }
  }
  return true;
}

TraceExpectation::TraceExpectation(std::string_view golden) : golden_(linesOf(golden)) {}

void TraceExpectation::traceLine(std::string_view line, int scenarioLine) {
  // A line written with 0 keeps the previous number, so a difference there points at the scenario
  // line last performed.
  if (scenarioLine > 0) lastScenarioLine_ = scenarioLine;
  if (difference_) return;
  // A trace line beyond the end of the golden text is a difference too; next_ then equals the
  // golden size, which finish prints as the end of the trace.
  if (next_ >= golden_.size() || !traceLinesMatch(golden_[next_], line)) {
    difference_ = Difference{next_, std::string(line), lastScenarioLine_};
    return;
  }
  ++next_;
}

bool TraceExpectation::finish(std::string_view goldenName, std::string_view scenarioName,
                              std::string_view scenarioText, std::ostream& err) {
  if (!difference_ && next_ < golden_.size()) {
    difference_ = Difference{next_, std::nullopt, lastScenarioLine_};
  }
  if (!difference_) return true;
  const Difference& d = *difference_;
  const std::string where = std::string(goldenName) + ":" + std::to_string(d.goldenLine + 1);
  err << where << ": expected "
      << (d.goldenLine < golden_.size() ? golden_[d.goldenLine] : "the end of the trace") << '\n'
      << where << ": actual   " << (d.actual ? *d.actual : "the end of the trace") << '\n';
  if (d.scenarioLine > 0) {
    const std::vector<std::string> scenario = linesOf(scenarioText);
    // A number beyond the scenario text passes an empty string, which lastPerformed answers with
    // its general wording.
    err << scenarioName << ':' << d.scenarioLine << ": "
        << lastPerformed(static_cast<size_t>(d.scenarioLine) <= scenario.size()
                             ? scenario[static_cast<size_t>(d.scenarioLine) - 1]
                             : std::string())
        << '\n';
  }
  const size_t first = d.goldenLine > kContextLines ? d.goldenLine - kContextLines : 0;
  if (first < d.goldenLine) err << "the trace matched before it:\n";
  for (size_t i = first; i < d.goldenLine; ++i) {
    err << goldenName << ':' << i + 1 << ":   " << golden_[i] << '\n';
  }
  return false;
}

ExpectingBuffer::int_type ExpectingBuffer::overflow(int_type c) {
  // End of file carries no character; not_eof reports success without adding to the line.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  // No put area is set, so single characters arrive here and join the same partial line as blocks
  // do.
  xsputn(&ch, 1);
  return c;
}

std::streamsize ExpectingBuffer::xsputn(const char* s, std::streamsize n) {
  for (std::streamsize i = 0; i < n; ++i) {
    if (s[i] == '\n') {
      expectation_.traceLine(line_, *scenarioLine_);
      line_.clear();
    } else {
      line_ += s[i];
    }
  }
  return out_->sputn(s, n);
}

int ExpectingBuffer::sync() { return out_->pubsync(); }

}  // namespace zel::tools
