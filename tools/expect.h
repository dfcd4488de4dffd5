#pragma once
// Comparing a trace with a golden file as it is written: line by line, JSON values equal and
// "at" within 0.0005 s; a line that is not JSON must be equal as text. The first difference is
// kept with the scenario line that led to it and the golden lines before it.

#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace zel::tools {

// Whether a trace line matches its golden line.
bool traceLinesMatch(std::string_view expected, std::string_view actual);

class TraceExpectation {
 public:
  explicit TraceExpectation(std::string_view golden);

  // One line of the trace, without its line feed, written while scenarioLine (0 for none) was
  // the line last performed.
  void traceLine(std::string_view line, int scenarioLine);

  // After the trace's last line. True when the trace matched the golden file throughout;
  // otherwise the difference is written to err as "GOLDEN:N: ..." and "SCENARIO:M: ..." lines.
  bool finish(std::string_view goldenName, std::string_view scenarioName,
              std::string_view scenarioText, std::ostream& err);

 private:
  struct Difference {
    size_t goldenLine;                  // 0-based; may be the end of the golden file
    std::optional<std::string> actual;  // none: the trace ended first
    int scenarioLine;
  };

  std::vector<std::string> golden_;
  size_t next_ = 0;
  int lastScenarioLine_ = 0;
  std::optional<Difference> difference_;
};

// A stream buffer that passes everything to `out` and each complete line to the expectation,
// with the scenario line that *scenarioLine holds at that moment.
class ExpectingBuffer : public std::streambuf {
 public:
  ExpectingBuffer(std::streambuf* out, TraceExpectation& expectation, const int* scenarioLine)
      : out_(out), expectation_(expectation), scenarioLine_(scenarioLine) {}

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  std::streambuf* out_;
  TraceExpectation& expectation_;
  const int* scenarioLine_;
  std::string line_;
};

}  // namespace zel::tools
