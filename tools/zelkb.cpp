// zelkb: plays keyboard scenarios against the bridge in a simulated world, shows what the
// bridge's validation writes back for a text, and checks keyboard configurations.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/zelkeyboard.h"
#include "sim/player.h"
#include "sim/scenario.h"
#include "sim/timeline.h"
#include "sim/timeline_html.h"
#include "sim/validate.h"
#include "tools/expect.h"
#include "tools/lint.h"

namespace {

// Turns a command line into one run of the player, the validation pass or the lint checks, and the
// outcome into an exit status. main picks the command by the first argument. The command parses
// the rest and refuses standard output that is also an input before it opens any file; then it
// reads, lints and runs. The helpers that read print their own message on failure and return
// nothing, so a caller only has to pass a status on. Traces, results and lint's findings go to
// standard output, errors and the warnings of play and validate to standard error.
constexpr int kUsage = 2;
// Returned by play and validate for a file that cannot be read or written. lint uses 1 for
// "something reported" instead, so there an unreadable file has to end with kUsage.
constexpr int kUnreadable = 1;

// Goes to standard output with status 0 when help is asked for, and to standard error with status
// 2 when the command is missing or unknown.
const char* const kMainHelp =
    "usage: zelkb <command> [options]\n"
    "\n"
    "Commands:\n"
    "  play       play a scenario against the keyboard bridge and print its trace\n"
    "  validate   print what the bridge's validation writes back for texts\n"
    "  lint       check keyboard configurations for what the bridge would misread\n"
    "\n"
    "Run 'zelkb <command> --help' for a command's options, 'zelkb --version' for the version.\n";

// The limits and exit statuses are written out by hand here, while the --tail error message takes
// its bound from kMaxSeconds. A changed limit or return value has to be repeated in this text.
const char* const kPlayHelp =
    "usage: zelkb play [FILE|-] [--expect GOLDEN [--allow-empty]] [--tail S] [--trace-state]\n"
    "                  [--trace-keyboard] [--strict] [--timeline OUT.html]\n"
    "\n"
    "Plays the scenario FILE (JSON Lines; standard input when FILE is '-' or absent) on a\n"
    "virtual clock and prints the engine's trace as JSON Lines on standard output.\n"
    "\n"
    "Options:\n"
    "  --expect GOLDEN compare the trace with the file GOLDEN as it is written (JSON values\n"
    "                  equal, \"at\" within 0.0005 s); on the first difference print the\n"
    "                  expected and the actual line, the scenario line last performed and\n"
    "                  the lines before it on standard error, and exit with status 1.\n"
    "                  A GOLDEN without a trace line is refused: any session that calls\n"
    "                  nothing back would match it\n"
    "  --allow-empty   accept a GOLDEN without a trace line\n"
    "  --tail S        seconds to run after the last line, 0 to 86400 (default 5)\n"
    "  --trace-state   also print the controller's state at every change\n"
    "  --trace-keyboard  also print the traits the bridge set whenever the system keyboard\n"
    "                  comes up, and whenever they change while it is up\n"
    "  --strict        refuse to play what 'zelkb lint' reports (a configuration problem,\n"
    "                  an engine call before \"initialize\", a show that updates never\n"
    "                  take), and stop at a user line that finds no input with the focus,\n"
    "                  at a selection clamped into the text, and after a session that\n"
    "                  called no engine callback (all warnings on standard error otherwise)\n"
    "  --timeline OUT.html\n"
    "                  also write the session as a timeline: one self-contained page to open\n"
    "                  in a browser (the trace on standard output stays the same)\n"
    "  -h, --help      show this help\n"
    "\n"
    "Limits: a line holds at most 16 MiB, a scenario at most 256 MiB; \"at\" is at most 86400\n"
    "seconds; a \"delete\" count at most 100000.\n"
    "\n"
    "Exit status: 0 played (and matched GOLDEN); 1 a file that cannot be read, a trace that\n"
    "cannot be written or that differs from GOLDEN, or an unwritable timeline; 2 bad usage (an\n"
    "output that is one of the inputs, an empty GOLDEN included), a malformed line\n"
    "(FILE:LINE: message, after the trace so far) or, with --strict, a warning.\n";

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
    "                    configuration in the file CONFIG (at most 16 MiB), and print plain\n"
    "                    lines\n"
    "  --strict          refuse when a configuration has a problem that 'zelkb lint'\n"
    "                    reports (they are warnings on standard error otherwise)\n"
    "  -h, --help        show this help\n"
    "\n"
    "Each line runs in a fresh simulated world. Unpaired surrogates print as U+FFFD. Lines\n"
    "and limits are those of 'zelkb play'. Exit status: 0 done; 1 a file that cannot be read\n"
    "or output that cannot be written; 2 bad usage (standard output onto an input included),\n"
    "a malformed line (FILE:LINE: message), a configuration file over its limit or, with\n"
    "--strict, a configuration problem.\n";

// The exit statuses differ from those of the other two commands: 1 means findings, so scripts can
// tell "problems found" from "could not check", which is 2.
const char* const kLintHelp =
    "usage: zelkb lint FILE...\n"
    "\n"
    "Checks keyboard configurations and scenarios: each FILE ('-' for standard input) is one\n"
    "configuration (a JSON object over any number of lines), a scenario or 'zelkb validate'\n"
    "input. Prints one line per problem on standard output, as FILE:LINE: message.\n"
    "In a configuration (and in each showKeyboard configuration and \"config\" of the lines):\n"
    "unknown keys (with the nearest known key), null, lists or objects under a scalar key,\n"
    "a name or word where a number belongs (\"NumberPad\" reads as 0: the number to write is\n"
    "given), any string where a boolean belongs, a characterValidatorJSON that is not a\n"
    "string, enumeration numbers outside their tables, and validator documents that do not\n"
    "parse or have unknown keys. Strings of digits that the bridge reads, such as \"4\" for 4,\n"
    "are not problems. In a scenario or validate input: every line that 'zelkb play' or\n"
    "'zelkb validate' refuses (with the nearest name for a misspelt action or field); in a\n"
    "scenario also engine calls before \"initialize\", shows that updates never take, and\n"
    "what 'zelkb play' warns of as it plays it (user lines that find no input with the focus,\n"
    "selections clamped into the text, a session without callbacks). LINE is the line of the\n"
    "key (of characterValidatorJSON for a problem inside the validator document) or of the\n"
    "scenario or validate line.\n"
    "\n"
    "Exit status: 0 nothing reported; 1 something reported; 2 bad usage, an unreadable file or\n"
    "findings that cannot be written.\n";

// Set once lint has said that its findings cannot be written, so that it is not said twice.
bool lintWriteFailed = false;

// Returns the status as well as printing, so that a caller can refuse in one statement: return
// usageError(...). The command name only completes the hint about --help.
int usageError(const std::string& message, const char* command) {
  std::cerr << "zelkb: " << message << "\nTry 'zelkb " << command << " --help'.\n";
  return kUsage;
}

// Opens FILE, or standard input for "-" or none. Null with a message on failure.
std::istream* openInput(const std::string& path, std::ifstream& file) {
  // The stream returned is either std::cin or the caller's own `file`, so `file` has to live as
  // long as the pointer is used. That is why callers declare it in their own scope first.
  if (path.empty() || path == "-") return &std::cin;
  // With an error_code the check does not throw: a path that does not exist just counts as no
  // directory, and the open below then reports the reason.
  std::error_code ec;
  // Opening a directory for reading can succeed on POSIX systems and fail only at the first read,
  // so it is refused here with a clear message.
  if (std::filesystem::is_directory(path, ec)) {
    std::cerr << path << ": cannot read: it is a directory\n";
    return nullptr;
  }
  file.open(path, std::ios::binary);
  if (!file) {
    std::cerr << path << ": cannot read: " << std::strerror(errno) << '\n';
    return nullptr;
  }
  return &file;
}

// Tested before the other options in each command's loop, but arguments are taken in order: a bad
// option that stands before --help is still reported as an error.
bool isHelp(const std::string& arg) { return arg == "-h" || arg == "--help"; }

// An absent path is shown as "-", so that messages of the form FILE:LINE keep a file name when
// standard input is read.
std::string displayName(const std::string& path) { return path.empty() ? "-" : path; }

bool isStandardInput(const std::string& path) { return path.empty() || path == "-"; }

// A file as the system knows it, whatever name or link reaches it. Only regular files count: a
// terminal, a pipe or /dev/null may well be read and written at once.
struct FileIdentity {
  // An inode number is unique only within its device, so both are needed to tell two files apart.
  dev_t device;
  ino_t inode;
  bool operator==(const FileIdentity&) const = default;
};

// Takes the return value of stat or fstat together with the structure it filled. A failed call
// gives no identity, and neither does anything but a regular file.
std::optional<FileIdentity> identityOf(int result, const struct stat& st) {
  if (result != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

// Of a named file (none when there is none yet), or of standard input for "-" or none.
std::optional<FileIdentity> fileIdentity(const std::string& path) {
  struct stat st {};
  // `st` is passed by reference and read only inside identityOf, after the call that fills it has
  // returned, so the order in which the two arguments are evaluated does not matter.
  if (isStandardInput(path)) return identityOf(fstat(STDIN_FILENO, &st), st);
  return identityOf(stat(path.c_str(), &st), st);
}

// Looks at the descriptor rather than a name, so it sees through shell redirection: with "zelkb
// play s.jsonl >> s.jsonl" it yields the identity of s.jsonl.
std::optional<FileIdentity> standardOutputIdentity() {
  struct stat st {};
  return identityOf(fstat(STDOUT_FILENO, &st), st);
}

// `what` starts the phrase that inputUnder builds, such as "the golden file g.jsonl", so it is
// worded to fit in the middle of a sentence.
struct NamedInput {
  std::string what;  // "the scenario"
  std::string path;  // "-" or empty for standard input
};

// The input that an output would write over, as a message names it ("the scenario s.jsonl"),
// or none. Writing over an input destroys what the command reads, or feeds it its own output.
std::optional<std::string> inputUnder(const std::optional<FileIdentity>& output,
                                      const std::vector<NamedInput>& inputs) {
  // Two empty optionals compare equal. Without this return, output to a terminal would seem to be
  // the same file as an input that is a pipe or does not exist, and the command would be refused.
  if (!output) return std::nullopt;
  for (const NamedInput& input : inputs) {
    // An input without an identity never matches here, because `output` is known to hold one.
    // Links and different spellings of a path do match, since only device and inode are compared.
    if (fileIdentity(input.path) == output) {
      return input.what + " " + (isStandardInput(input.path) ? "(standard input)" : input.path);
    }
  }
  return std::nullopt;
}

// The refusal of standard output onto an input, or none.
std::optional<int> refuseOutputOverInput(const std::vector<NamedInput>& inputs,
                                         const char* command) {
  // An engaged result is the exit status to return at once. Callers run this before opening their
  // inputs, with an absent path included as standard input, so "zelkb validate < a >> a" is
  // refused too.
  if (auto input = inputUnder(standardOutputIdentity(), inputs)) {
    return usageError("standard output is " + *input + ": an output must not write over an input",
                      command);
  }
  return std::nullopt;
}

// A terminal gives no sign that it is being read: say so, and how to end it.
void sayWhenReadingATerminal(const char* what) {
  // The message goes to standard error, which keeps standard output to the trace or the results
  // even when someone types the input by hand.
  if (isatty(STDIN_FILENO)) {
    std::cerr << "zelkb: reading " << what << " from standard input; end it with Ctrl-D\n";
  }
}

// Reads a scenario or validate input whole (it is checked before it is played), line by line
// under the player's limits. None after a message; `status` is then the exit status.
std::optional<std::string> readLines(std::istream& in, const std::string& path, int& status) {
  zel::sim::LineReader lines(in);
  std::string text, line;
  try {
    while (lines.next(line)) {
      // The comparison is >= because a newline is appended after each line. A sum one byte below
      // the limit becomes exactly the limit with its newline; a sum equal to the limit would pass
      // it by one.
      if (text.size() + line.size() >= zel::sim::kMaxInputBytes) {
        // Caught by the handler below in this same function, which adds the file name and the
        // number of the line that went over the limit.
        throw zel::sim::ScenarioError("the input is larger than " +
                                      std::to_string(zel::sim::kMaxInputBytes >> 20) + " MiB");
      }
      // Every line gets a newline, the last one too, even when the input did not end with one.
      // Line numbers counted in the result therefore agree with those of the input.
      text += line;
      text += '\n';
    }
    return text;
  } catch (const zel::sim::ScenarioError& e) {
    // A refused line is bad input and gives status 2, with its line number; a failed read gives
    // status 1 and names only the file. `status` is left untouched on success.
    std::cerr << displayName(path) << ':' << lines.number() << ": " << e.what() << '\n';
    status = kUsage;
  } catch (const zel::sim::ReadError& e) {
    std::cerr << displayName(path) << ": " << e.what() << '\n';
    status = kUnreadable;
  }
  return std::nullopt;
}

// Reads a configuration or golden file whole, refusing one over `limit` bytes. None after a
// message; `status` is then the exit status.
std::optional<std::string> readFile(const std::string& path, std::size_t limit, int& status) {
  std::ifstream file;
  // Set before anything can fail, so that a failed open and a failed read both leave 1 behind. It
  // is still 1 after a successful read, so callers must set their status again before returning
  // it.
  status = kUnreadable;
  if (openInput(path, file) == nullptr) return std::nullopt;
  std::string text;
  char chunk[1 << 16];
  // The last read usually comes up short, which sets the stream's fail state although bytes
  // arrived; gcount keeps them. A file of 100000 bytes gives 65536, then 34464 with the stream
  // failed, which is appended before the break. One of exactly 65536 bytes ends on a second read
  // of none.
  while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
    text.append(chunk, static_cast<size_t>(file.gcount()));
    // Checked after every chunk, so an oversized file is given up at most one chunk past the limit
    // instead of being loaded whole. Exactly `limit` bytes are accepted.
    if (text.size() > limit) {
      std::cerr << path << ": larger than " << (limit >> 20) << " MiB\n";
      status = kUsage;
      return std::nullopt;
    }
    if (!file) break;
  }
  // End of file sets only eofbit and failbit; badbit marks a real read error, in which case the
  // text so far is incomplete and is dropped.
  if (file.bad()) {
    std::cerr << path << ": " << zel::sim::ioFailure("cannot read", errno) << '\n';
    return std::nullopt;
  }
  return text;
}

// Prints the findings on err; true when there were any.
bool report(const std::vector<zel::tools::Finding>& findings, const std::string& file,
            std::ostream& err) {
  // Prints everything before it answers, so a caller that combines it with --strict has to call it
  // first in the condition for the warnings to appear without --strict as well.
  for (const auto& finding : findings) err << zel::tools::formatFinding(file, finding) << '\n';
  return !findings.empty();
}

// `options` is a copy, so setting the source does not reach the caller. The timeline pointer and
// the `performing` callback in it still refer to the caller's objects, which stay alive during the
// call.
int playTo(std::istringstream& scenario, std::ostream& trace, zel::sim::PlayOptions options,
           const std::string& path) {
  options.source = displayName(path);
  return zel::sim::play(scenario, trace, std::cerr, options);
}

// The order of the steps matters: arguments, then outputs against inputs, then the scenario and
// its lint, the golden file, the timeline file, and only then the session. Each refusal thus comes
// before the first trace line is written.
int play(const std::vector<std::string>& args) {
  zel::sim::PlayOptions options;
  std::string path, goldenPath, timelinePath;
  bool havePath = false, strict = false, allowEmpty = false;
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
    } else if (arg == "--allow-empty") {
      allowEmpty = true;
    } else if (arg == "--expect") {
      if (i + 1 >= args.size()) return usageError("--expect needs a golden file", "play");
      // The next argument is taken as it is, even if it starts with a dash, and skipped by the
      // loop. The reference `arg` still names the option itself.
      goldenPath = args[++i];
    } else if (arg == "--timeline") {
      if (i + 1 >= args.size()) return usageError("--timeline needs a file to write", "play");
      timelinePath = args[++i];
    } else if (arg == "--tail") {
      if (i + 1 >= args.size()) return usageError("--tail needs a number of seconds", "play");
      const std::string& value = args[++i];
      char* end = nullptr;
      double tail = std::strtod(value.c_str(), &end);
      // strtod stops at the first character it cannot use, so "5s" leaves `end` at the "s" and is
      // refused, while "1e1" is read whole as 10. An empty value needs its own test, because `end`
      // then already points at the terminating zero.
      if (value.empty() || *end != '\0' || !zel::sim::boundedNanoseconds(tail)) {
        return usageError("--tail must be a number of seconds from 0 to " +
                              std::to_string(zel::sim::kMaxSeconds) + ", not '" + value + "'",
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
  // Can only be judged after the loop, since --allow-empty may come before --expect.
  if (allowEmpty && goldenPath.empty()) return usageError("--allow-empty needs --expect", "play");
  // Checked before anything is read or opened: a timeline opened over the scenario empties it.
  std::vector<NamedInput> inputs = {{"the scenario", path}};
  // "-" is not compared as a file here; it is refused further down with a message of its own.
  if (!goldenPath.empty() && goldenPath != "-") inputs.push_back({"the golden file", goldenPath});
  if (!timelinePath.empty()) {
    // A timeline file that does not exist yet has no identity, so it cannot collide with an input.
    if (auto input = inputUnder(fileIdentity(timelinePath), inputs)) {
      return usageError("--timeline " + timelinePath + " is " + *input +
                            ": an output must not write over an input",
                        "play");
    }
  }
  if (auto refused = refuseOutputOverInput(inputs, "play")) return *refused;
  if (!havePath) sayWhenReadingATerminal("the scenario");
  std::ifstream file;
  std::istream* in = openInput(path, file);
  if (in == nullptr) return kUnreadable;
  int status = 0;
  std::optional<std::string> text = readLines(*in, path, status);
  if (!text) return status;
  std::istringstream scenario(std::move(*text));
  // report stands first so that the warnings are printed with or without --strict; only the
  // refusal depends on it. Malformed lines are left out (false), because the player reports them
  // itself when it reaches them.
  if (report(zel::tools::lintLines(scenario.str(), zel::tools::LineFile::Scenario, false),
             displayName(path), std::cerr) &&
      strict) {
    return kUsage;
  }
  // Lint covers what can be seen in the text; this makes the player stop as well at warnings that
  // arise only while the session runs.
  options.strict = strict;
  std::optional<std::string> golden;
  if (!goldenPath.empty()) {
    if (goldenPath == "-") return usageError("--expect needs a file, not standard input", "play");
    golden = readFile(goldenPath, zel::sim::kMaxInputBytes, status);
    if (!golden) return status;
    // A golden file without a trace line matches every session that calls nothing back.
    if (!allowEmpty && golden->find_first_not_of(" \t\r\n") == std::string::npos) {
      return usageError(goldenPath +
                            " holds no trace line: a session that calls nothing back would "
                            "match it (--allow-empty accepts that)",
                        "play");
    }
  }
  // Opened before playing, so that a timeline that cannot be written costs no session.
  std::ofstream timelineFile;
  // Declared at this level because options.timeline points to it while playing, and the page is
  // written from it after the branches below.
  zel::sim::Timeline timeline;
  if (!timelinePath.empty()) {
    timelineFile.open(timelinePath, std::ios::binary | std::ios::trunc);
    if (!timelineFile) {
      std::cerr << timelinePath << ": " << zel::sim::ioFailure("cannot write", errno) << '\n';
      return kUnreadable;
    }
    options.timeline = &timeline;
  }
  if (goldenPath.empty()) {
    // Both branches overwrite `status`, which readFile left at 1 when a golden file was read.
    status = playTo(scenario, std::cout, options, path);
  } else {
    zel::tools::TraceExpectation expectation(std::move(*golden));
    int scenarioLine = 0;
    // The player reports each line it performs through this callback, and the buffer reads the
    // same variable through its pointer. That is how a difference in the trace can be tied to the
    // scenario line last performed.
    options.performing = [&scenarioLine](int line) { scenarioLine = line; };
    // The objects depend on each other in the order they are declared: the stream writes to the
    // buffer, which uses the expectation and standard output's buffer. They are destroyed in
    // reverse, so nothing outlives what it refers to.
    zel::tools::ExpectingBuffer buffer(std::cout.rdbuf(), expectation, &scenarioLine);
    std::ostream trace(&buffer);
    status = playTo(scenario, trace, options, path);
    if (status == 0) {
      // Asked only when the session itself ended with 0, so that a malformed line keeps its status
      // 2. scenario.str() returns the whole text even though playing has already read the stream
      // to its end.
      status = expectation.finish(goldenPath, displayName(path), scenario.str(), std::cerr) ? 0 : 1;
    }
  }
  if (options.timeline != nullptr) {
    // A malformed line or a differing trace still leaves the timeline of what was played.
    const std::string title = havePath && path != "-"
                                  ? std::filesystem::path(path).filename().string()
                                  : std::string("standard input");
    errno = 0;  // a failed write below names its own cause, or none
    const zel::sim::TimelineLayout& layout = timeline.layout();
    // Memory that ran out while recording or writing costs the page, never the process.
    const bool whole =
        !timeline.outOfMemory() && zel::sim::writeTimelineHTML(layout, title, timelineFile);
    // Closing pushes out what is still buffered and sets the fail state if that does not succeed,
    // so the stream has to be tested after it, not before.
    timelineFile.close();
    if (!whole || !timelineFile) {
      std::cerr << timelinePath << ": "
                << zel::sim::ioFailure("cannot write", whole ? errno : ENOMEM) << '\n';
      // An earlier failure wins: a malformed line stays 2, and only a session that was otherwise
      // fine turns into 1.
      return status != 0 ? status : kUnreadable;
    }
  }
  return status;
}

// Works in one of two modes. With --config the input is plain text under one configuration, which
// is linted once up front; without it each JSON line carries its own configuration, and the lines
// are read whole and linted before the first is validated.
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
  // An empty path stands for standard input, so a redirected input file is compared with the
  // output as well.
  std::vector<NamedInput> inputs = {{"the input", path}};
  if (haveConfig && configPath != "-") inputs.push_back({"the configuration", configPath});
  if (auto refused = refuseOutputOverInput(inputs, "validate")) return *refused;
  std::string configuration;
  int status = 0;
  if (haveConfig) {
    if (configPath == "-")
      return usageError("--config needs a file, not standard input", "validate");
    std::optional<std::string> text =
        readFile(configPath, zel::sim::kMaxConfigurationFileBytes, status);
    if (!text) return status;
    configuration = std::move(*text);
    // As in play, the findings are printed in any case and lead to a refusal only with --strict.
    if (report(zel::tools::lintConfigurationText(configuration), configPath, std::cerr) && strict) {
      return kUsage;
    }
  }
  if (!havePath) sayWhenReadingATerminal(haveConfig ? "the texts" : "the lines");
  std::ifstream file;
  std::istream* in = openInput(path, file);
  if (in == nullptr) return kUnreadable;
  if (haveConfig) {
    // The input goes straight to the validation as a stream, without readLines: plain texts have
    // no configurations of their own to lint first.
    return zel::sim::validatePlainLines(configuration, *in, std::cout, std::cerr, typing,
                                        displayName(path));
  }
  std::optional<std::string> text = readLines(*in, path, status);
  if (!text) return status;
  std::istringstream lines(std::move(*text));
  if (report(zel::tools::lintLines(lines.str(), zel::tools::LineFile::ValidateInput, false),
             displayName(path), std::cerr) &&
      strict) {
    return kUsage;
  }
  return zel::sim::validateJSONLines(lines, std::cout, std::cerr, typing, displayName(path));
}

// One unreadable file does not stop the others from being checked, but a failed write does, since
// no later finding could be delivered.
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
  // All files are compared with standard output before the first is read, so a collision on the
  // last one is refused before any finding is printed.
  std::vector<NamedInput> inputs;
  for (const std::string& path : paths) inputs.push_back({"the file", path});
  if (auto refused = refuseOutputOverInput(inputs, "lint")) return *refused;
  bool reported = false, unreadable = false;
  for (const std::string& path : paths) {
    std::ifstream file;
    std::istream* in = openInput(path, file);
    int status = 0;
    std::optional<std::string> text;
    // The status that readLines sets is not used: whatever the cause, a file that could not be
    // read whole makes the command end with 2.
    if (in != nullptr) text = readLines(*in, path, status);
    if (!text) {
      unreadable = true;
      continue;
    }
    // report has to stand on the left. With the operands swapped, || would skip it after the first
    // file with findings, and the problems of later files would not be printed.
    reported = report(zel::tools::lintText(*text), path, std::cout) || reported;
    // Checked file by file, as play and validate check their writes.
    if (!std::cout.flush()) {
      std::cerr << zel::sim::ioFailure("cannot write the findings", errno) << '\n';
      // Standard output stays in its failed state, so without this flag main would report the same
      // failure again and change the status from 2 to 1.
      lintWriteFailed = true;
      return kUsage;
    }
  }
  // Takes precedence over findings: with one bad configuration and one missing file the status is
  // 2, because the check was not complete.
  if (unreadable) return kUsage;
  return reported ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before any input or output. std::cout then keeps its own buffer, so what was
  // written may leave the process only at a flush.
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::cerr << kMainHelp;
    return kUsage;
  }
  const std::string command = args.front();
  args.erase(args.begin());
  // The value for an unknown command, which is the one branch below that sets no status.
  int status = kUsage;
  if (isHelp(command)) {
    std::cout << kMainHelp;
    status = 0;
  } else if (command == "--version") {
    std::cout << "zelkb " << ZELNativeKeyboard_version() << '\n';
    status = 0;
  } else if (command == "play") {
    status = play(args);
  } else if (command == "lint") {
    status = lint(args);
  } else if (command == "validate") {
    status = validate(args);
  } else {
    std::cerr << "zelkb: unknown command '" << command << "'\n" << kMainHelp;
  }
  // The last of what was written leaves here; the player, validation and lint check their own
  // writes as they go, this catches the rest (help, a trace compared with --expect).
  std::cout.flush();
  // The flush above makes a late failure, such as a full disk, visible here. A status of 1 is left
  // alone, since it would not change; 0 or 2 becomes 1, so a command whose output was lost does
  // not report success.
  if (std::cout.fail() && status != kUnreadable && !lintWriteFailed) {
    std::cerr << "zelkb: " << zel::sim::ioFailure("cannot write to standard output", errno) << '\n';
    return kUnreadable;
  }
  return status;
}
