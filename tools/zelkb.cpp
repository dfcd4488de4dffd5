// zelkb: plays keyboard scenarios against the bridge in a simulated world, shows what the
// bridge's validation writes back for a text, and checks keyboard configurations.

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/zelkeyboard.h"
#include "sim/player.h"
#include "sim/timeline.h"
#include "sim/timeline_html.h"
#include "sim/write_back.h"
#include "tools/expect.h"
#include "tools/lint.h"

namespace {

constexpr int kUsage = 2;
constexpr int kUnreadable = 1;

const char* const kMainHelp =
    "usage: zelkb <command> [options]\n"
    "\n"
    "Commands:\n"
    "  play       play a scenario against the keyboard bridge and print its trace\n"
    "  validate   print what the bridge's validation writes back for texts\n"
    "  lint       check keyboard configurations for what the bridge would misread\n"
    "\n"
    "Run 'zelkb <command> --help' for a command's options, 'zelkb --version' for the version.\n";

const char* const kPlayHelp =
    "usage: zelkb play [FILE|-] [--expect GOLDEN] [--tail S] [--trace-state]\n"
    "                  [--trace-keyboard] [--strict] [--timeline OUT.html]\n"
    "\n"
    "Plays the scenario FILE (JSON Lines; standard input when FILE is '-' or absent) on a\n"
    "virtual clock and prints the engine's trace as JSON Lines on standard output.\n"
    "\n"
    "Options:\n"
    "  --expect GOLDEN compare the trace with the file GOLDEN as it is written (JSON values\n"
    "                  equal, \"at\" within 0.0005 s); on the first difference print the\n"
    "                  expected and the actual line, the scenario line last performed and\n"
    "                  the lines before it on standard error, and exit with status 1\n"
    "  --tail S        seconds to run after the last line (default 5)\n"
    "  --trace-state   also print the controller's state at every change\n"
    "  --trace-keyboard  also print the traits the bridge set whenever the system keyboard\n"
    "                  comes up, and whenever they change while it is up\n"
    "  --strict        refuse to play when a configuration has a problem that 'zelkb lint'\n"
    "                  reports (they are warnings on standard error otherwise)\n"
    "  --timeline OUT.html\n"
    "                  also write the session as a timeline: one self-contained page to open\n"
    "                  in a browser (the trace on standard output stays the same)\n"
    "  -h, --help      show this help\n"
    "\n"
    "Exit status: 0 played (and matched GOLDEN); 1 unreadable file, a trace that differs\n"
    "from GOLDEN or an unwritable timeline; 2 bad usage, a malformed line (the message names\n"
    "the line, after the trace so far) or, with --strict, a configuration problem.\n";

const char* const kValidateHelp =
    "usage: zelkb validate [FILE|-] [--config CONFIG] [--typed] [--strict]\n"
    "\n"
    "Reads JSON Lines {\"config\": object or string, \"text\": ..., \"selectionStart\": ...,\n"
    "\"selectionEnd\": ...} (config absent means {}, selection absent means the caret at the\n"
    "end) and prints {\"text\": ...} for each: what the bridge's change handling writes back\n"
    "when the whole text stands in an input shown under the configuration, with the selection\n"
    "given: its validation pass over the text (the built-in validation or the custom character\n"
    "validator, and line breaks by the line type). The character limit and the emoji filter\n"
    "are not applied: they judge edits, not texts.\n"
    "\n"
    "Options:\n"
    "  --typed           show what typing the text gives instead: from an empty input, each\n"
    "                    user-perceived character typed at the end through the should-change\n"
    "                    check and the change handling, so the character limit and the emoji\n"
    "                    filter apply too (the selection fields are not used)\n"
    "  --config CONFIG   read plain text lines instead, each validated under the keyboard\n"
    "                    configuration in the file CONFIG, and print plain lines\n"
    "  --strict          refuse when a configuration has a problem that 'zelkb lint'\n"
    "                    reports (they are warnings on standard error otherwise)\n"
    "  -h, --help        show this help\n"
    "\n"
    "Each line runs in a fresh simulated world. Unpaired surrogates print as U+FFFD. Exit\n"
    "status: 0 done; 1 unreadable file; 2 bad usage, a malformed line or, with --strict, a\n"
    "configuration problem.\n";

const char* const kLintHelp =
    "usage: zelkb lint FILE...\n"
    "\n"
    "Checks keyboard configurations: each FILE ('-' for standard input) is one configuration\n"
    "(a JSON object over any number of lines), a scenario (the configuration of each\n"
    "showKeyboard line) or 'zelkb validate' input (the \"config\" of each line). Prints one\n"
    "line per problem on standard output, as FILE:LINE: message: unknown keys (with the\n"
    "nearest known key), null, lists or objects under a scalar key, a characterValidatorJSON\n"
    "that is not a string, enumeration numbers outside their tables, and validator documents\n"
    "that do not parse or have unknown keys. LINE is the line of the key (of\n"
    "characterValidatorJSON for a problem inside the validator document) or the scenario line.\n"
    "Strings and numbers that the bridge reads, such as \"4\" for 4, are not problems.\n"
    "\n"
    "Exit status: 0 nothing reported; 1 something reported; 2 bad usage or an unreadable file.\n";

int usageError(const std::string& message, const char* command) {
  std::cerr << "zelkb: " << message << "\nTry 'zelkb " << command << " --help'.\n";
  return kUsage;
}

// Opens FILE, or standard input for "-" or none. Null with a message on failure.
std::istream* openInput(const std::string& path, std::ifstream& file) {
  if (path.empty() || path == "-") return &std::cin;
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    std::cerr << "zelkb: cannot read " << path << ": it is a directory\n";
    return nullptr;
  }
  file.open(path, std::ios::binary);
  if (!file) {
    std::cerr << "zelkb: cannot read " << path << ": " << std::strerror(errno) << '\n';
    return nullptr;
  }
  return &file;
}

bool isHelp(const std::string& arg) { return arg == "-h" || arg == "--help"; }

std::string readAll(std::istream& in) {
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string displayName(const std::string& path) { return path.empty() ? "-" : path; }

// Prints the findings on err; true when there were any.
bool report(const std::vector<zel::tools::Finding>& findings, const std::string& file,
            std::ostream& err) {
  for (const auto& finding : findings) err << zel::tools::formatFinding(file, finding) << '\n';
  return !findings.empty();
}

int playTo(std::istringstream& scenario, std::ostream& trace, const zel::sim::PlayOptions& options,
           const std::string& path) {
  std::ostringstream err;
  int status = zel::sim::play(scenario, trace, err, options);
  trace.flush();
  if (status != 0) std::cerr << "zelkb: " << (path.empty() ? "" : path + ": ") << err.str();
  return status;
}

int play(const std::vector<std::string>& args) {
  zel::sim::PlayOptions options;
  std::string path, goldenPath, timelinePath;
  bool havePath = false, strict = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (isHelp(arg)) {
      std::cout << kPlayHelp;
      return 0;
    } else if (arg == "--trace-state") {
      options.traceState = true;
    } else if (arg == "--trace-keyboard") {
      options.traceKeyboard = true;
    } else if (arg == "--strict") {
      strict = true;
    } else if (arg == "--expect") {
      if (i + 1 >= args.size()) return usageError("--expect needs a golden file", "play");
      goldenPath = args[++i];
    } else if (arg == "--timeline") {
      if (i + 1 >= args.size()) return usageError("--timeline needs a file to write", "play");
      timelinePath = args[++i];
    } else if (arg == "--tail") {
      if (i + 1 >= args.size()) return usageError("--tail needs a number of seconds", "play");
      const std::string& value = args[++i];
      char* end = nullptr;
      double tail = std::strtod(value.c_str(), &end);
      if (value.empty() || *end != '\0' || !std::isfinite(tail) || tail < 0 || tail > 1e9) {
        return usageError("--tail must be a number of seconds at or above 0, not '" + value + "'",
                          "play");
      }
      options.tailSeconds = tail;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usageError("unknown option '" + arg + "'", "play");
    } else if (havePath) {
      return usageError("more than one scenario file", "play");
    } else {
      path = arg;
      havePath = true;
    }
  }
  std::ifstream file;
  std::istream* in = openInput(path, file);
  if (in == nullptr) return kUnreadable;
  std::istringstream scenario(readAll(*in));
  if (report(zel::tools::lintLines(scenario.str(), false), displayName(path), std::cerr) &&
      strict) {
    return kUsage;
  }
  std::ifstream goldenFile;
  if (!goldenPath.empty() && (goldenPath == "-" || openInput(goldenPath, goldenFile) == nullptr)) {
    if (goldenPath == "-") return usageError("--expect needs a file, not standard input", "play");
    return kUnreadable;
  }
  // Opened before playing, so that a timeline that cannot be written costs no session.
  std::ofstream timelineFile;
  zel::sim::Timeline timeline;
  if (!timelinePath.empty()) {
    timelineFile.open(timelinePath, std::ios::binary | std::ios::trunc);
    if (!timelineFile) {
      std::cerr << "zelkb: cannot write " << timelinePath << ": " << std::strerror(errno) << '\n';
      return kUnreadable;
    }
    options.timeline = &timeline;
  }
  int status = 0;
  if (goldenPath.empty()) {
    status = playTo(scenario, std::cout, options, path);
  } else {
    zel::tools::TraceExpectation expectation(readAll(goldenFile));
    int scenarioLine = 0;
    options.performing = [&scenarioLine](int line) { scenarioLine = line; };
    zel::tools::ExpectingBuffer buffer(std::cout.rdbuf(), expectation, &scenarioLine);
    std::ostream trace(&buffer);
    status = playTo(scenario, trace, options, path);
    if (status == 0) {
      status = expectation.finish(goldenPath, displayName(path), scenario.str(), std::cerr) ? 0 : 1;
    }
  }
  if (options.timeline != nullptr) {
    // A malformed line or a differing trace still leaves the timeline of what was played.
    const std::string title = havePath && path != "-"
                                  ? std::filesystem::path(path).filename().string()
                                  : std::string("standard input");
    zel::sim::writeTimelineHTML(timeline.layout(), title, timelineFile);
    timelineFile.close();
    if (!timelineFile) {
      std::cerr << "zelkb: cannot write " << timelinePath << '\n';
      return status != 0 ? status : kUnreadable;
    }
  }
  return status;
}

int validate(const std::vector<std::string>& args) {
  std::string path, configPath;
  bool havePath = false, haveConfig = false, strict = false, typing = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (isHelp(arg)) {
      std::cout << kValidateHelp;
      return 0;
    } else if (arg == "--config") {
      if (i + 1 >= args.size()) return usageError("--config needs a file", "validate");
      configPath = args[++i];
      haveConfig = true;
    } else if (arg == "--strict") {
      strict = true;
    } else if (arg == "--typed") {
      typing = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usageError("unknown option '" + arg + "'", "validate");
    } else if (havePath) {
      return usageError("more than one input file", "validate");
    } else {
      path = arg;
      havePath = true;
    }
  }
  std::string configuration;
  if (haveConfig) {
    std::ifstream config;
    if (configPath == "-" || openInput(configPath, config) == nullptr) {
      if (configPath == "-") std::cerr << "zelkb: --config needs a file, not standard input\n";
      return configPath == "-" ? kUsage : kUnreadable;
    }
    configuration = readAll(config);
    if (report(zel::tools::lintConfigurationText(configuration), configPath, std::cerr) && strict) {
      return kUsage;
    }
  }
  std::ifstream file;
  std::istream* in = openInput(path, file);
  if (in == nullptr) return kUnreadable;
  if (haveConfig) return zel::sim::validatePlainLines(configuration, *in, std::cout, typing);
  std::istringstream lines(readAll(*in));
  if (report(zel::tools::lintLines(lines.str(), false), displayName(path), std::cerr) && strict) {
    return kUsage;
  }
  std::ostringstream err;
  int status = zel::sim::validateJSONLines(lines, std::cout, err, typing);
  std::cout.flush();
  if (status != 0) std::cerr << "zelkb: " << (havePath ? path + ": " : "") << err.str();
  return status;
}

int lint(const std::vector<std::string>& args) {
  std::vector<std::string> paths;
  for (const std::string& arg : args) {
    if (isHelp(arg)) {
      std::cout << kLintHelp;
      return 0;
    }
    if (arg.size() > 1 && arg[0] == '-') return usageError("unknown option '" + arg + "'", "lint");
    paths.push_back(arg);
  }
  if (paths.empty()) return usageError("lint needs at least one file", "lint");
  bool reported = false, unreadable = false;
  for (const std::string& path : paths) {
    std::ifstream file;
    std::istream* in = openInput(path, file);
    if (in == nullptr) {
      unreadable = true;
      continue;
    }
    reported = report(zel::tools::lintText(readAll(*in)), path, std::cout) || reported;
  }
  if (unreadable) return kUsage;
  return reported ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::cerr << kMainHelp;
    return kUsage;
  }
  const std::string command = args.front();
  args.erase(args.begin());
  if (isHelp(command)) {
    std::cout << kMainHelp;
    return 0;
  }
  if (command == "--version") {
    std::cout << "zelkb " << ZELNativeKeyboard_version() << '\n';
    return 0;
  }
  if (command == "play") return play(args);
  if (command == "lint") return lint(args);
  if (command == "validate") return validate(args);
  std::cerr << "zelkb: unknown command '" << command << "'\n" << kMainHelp;
  return kUsage;
}
