// Credentials saved with a recognisable password on every path: the password reaches the
// credential store, and no log line, no trace line and no file the process wrote.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/utf.h"
#include "platform/headless/credential_store.h"
#include "sim/player.h"
#include "sim/recording_engine.h"
#include "sim/timeline.h"
#include "sim/timeline_html.h"
#include "tests/sim/zelkb_program.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Both passwords hold "SECRET", which is also searched for by itself, so a copy that lost its ends
// is still found.
const std::string kPassword = "Zq9-SECRET-pw";
const std::string kNewPassword = "Nw8-SECRET-new";

// Each form in which a password could be written down.
std::vector<std::string> secretForms() {
  std::vector<std::string> forms;
  // Three strings in two encodings give six forms to search for.
  for (const std::string& secret : {kPassword, kNewPassword, std::string("SECRET")}) {
    forms.push_back(secret);
    const std::u16string units = zel::utf8ToUtf16(secret).value();
    // The raw bytes of the UTF-16 units, in the machine's own byte order. The length is given
    // because the bytes of ASCII text include zeros: "SECRET" is 6 units and 12 bytes.
    forms.emplace_back(reinterpret_cast<const char*>(units.data()), units.size() * 2);
  }
  return forms;
}

// The message names the place and not the form that was found, so a failing run does not print the
// password through it.
void expectNoSecret(const std::string& where, const std::string& content) {
  for (const std::string& form : secretForms())
    EXPECT_EQ(content.find(form), std::string::npos) << "a password is in " << where;
}

// One way through saving credentials. The stored password may point into kPassword or
// kNewPassword, which live as long as the program.
struct Path {
  const char* name;
  std::string scenario;
  const char* log;             // a log line the path must write
  const char* storedPassword;  // what the store holds afterwards, or null for nothing
};

const std::string kStart = R"({"do":"initialize"}
{"do":"enableUpdates"}
)";
const std::string kUser = R"({"do":"showKeyboard","configuration":{"autofillType":1}}
{"at":1,"do":"type","text":"ada@example.com"}
)";
// The times of the pieces rise from 1 through 3 and 5 to the save at 6, so any selection joined in
// this order stays in order of time.
const std::string kPasswordTyped =
    R"({"at":1.5,"do":"showKeyboard","configuration":{"autofillType":2,"secure":true}}
{"at":3,"do":"type","text":")" +
    kPassword + R"("}
)";
const std::string kNewPasswordFilled =
    R"({"at":3.5,"do":"showKeyboard","configuration":{"autofillType":3,"secure":true}}
{"at":5,"do":"autofill","text":")" +
    kNewPassword + R"("}
)";
const std::string kSave = R"({"at":6,"do":"saveCredentials","domain":"example.com"}
)";

// The log text tells which branch a path took. A typed password is stored as it is, a new password
// stands in when no other was filled in, and a missing user name, no password at all or a failing
// store leaves nothing behind.
std::vector<Path> paths() {
  return {
      {"success", kStart + kUser + kPasswordTyped + kSave, "Saved credentials successfully",
       kPassword.c_str()},
      {"the store fails",
       kStart + kUser + kPasswordTyped +
           R"({"at":5.5,"do":"credentialStore","fail":"keychain locked"}
)" + kSave,
       "Save credentials failed with error: ", nullptr},
      {"no user name", kStart + kPasswordTyped + kSave, "Username not filled in", nullptr},
      {"only a new password", kStart + kUser + kNewPasswordFilled + kSave,
       "Password not filled in, checking new password instead", kNewPassword.c_str()},
      {"no password at all", kStart + kUser + kSave, "New password not filled in", nullptr},
      {"a password field without secure entry",
       kStart + kUser +
           R"({"at":1.5,"do":"showKeyboard","configuration":{"autofillType":2}}
{"at":3,"do":"type","text":")" +
           kPassword +
           R"("}
)" + kSave,
       "Saved credentials successfully", kPassword.c_str()},
      {"the password pasted, then saved twice",
       kStart + kUser +
           R"({"at":1.5,"do":"showKeyboard","configuration":{"autofillType":2,"secure":true}}
{"at":3,"do":"paste","text":")" +
           kPassword +
           R"("}
)" + kSave +
           R"({"at":7,"do":"saveCredentials","domain":"example.com","thread":"engine"}
)",
       "Saved credentials successfully", kPassword.c_str()},
  };
}

// Each path is played with and without state lines, since those are one more place where text
// could be written. Paths that expect an empty store follow ones that filled it, so the test
// relies on every play starting with an empty store.
TEST(Secrets, APasswordIsStoredButNeverTracedOrLogged) {
  for (const Path& path : paths()) {
    SCOPED_TRACE(path.name);
    for (bool traceState : {false, true}) {
      std::istringstream in(path.scenario);
      std::ostringstream trace, err;
      zel::sim::PlayOptions options;
      options.traceState = traceState;
      ASSERT_EQ(zel::sim::play(in, trace, err, options), 0) << err.str();
      // The log text is matched from its start without a closing quote, because the failure
      // message goes on with the store's error.
      EXPECT_THAT(trace.str(), HasSubstr(std::string("\"log\":\"") + path.log));
      expectNoSecret("the trace", trace.str());
      expectNoSecret("standard error", err.str());

      const auto stored = zel::CredentialStore::shared().credentials();
      if (path.storedPassword == nullptr) {
        EXPECT_TRUE(stored.empty());
      } else {
        ASSERT_EQ(stored.size(), 1u) << "the same credential saved twice is one";
        // The store keeps UTF-16, so the expected password is converted before the comparison.
        EXPECT_EQ(stored[0].password, zel::utf8ToUtf16(path.storedPassword).value());
        EXPECT_EQ(stored[0].account, u"ada@example.com");
      }
    }
  }
}

std::string bullets(size_t units) {
  std::string b;
  for (size_t i = 0; i < units; ++i) b += "\u2022";
  return b;
}

struct Played {
  std::string trace, page;
};

// The trace and the timeline page of a session that plays to its end.
Played playWithPage(const std::string& scenario) {
  std::istringstream in(scenario);
  std::ostringstream trace, err, page;
  zel::sim::Timeline timeline;
  zel::sim::PlayOptions options;
  options.timeline = &timeline;
  EXPECT_EQ(zel::sim::play(in, trace, err, options), 0) << err.str();
  zel::sim::writeTimelineHTML(timeline.layout(), "secrets", page);
  return {trace.str(), page.str()};
}

// A password view keeps its secret when it has lost the focus, or the window its key status:
// what the bridge reports from there is masked in the trace and on the timeline all the same.
TEST(Secrets, APasswordViewWithoutTheFocusIsStillMasked) {
  const struct {
    const char* name;
    std::string scenario;
    const char* shown;  // what the trace or the page shows of the password, masked
  } sessions[] = {
      {"no key window when the composition is committed",
       kStart + R"({"at":0.5,"do":"showKeyboard","configuration":{"autofillType":3}}
{"at":1.5,"do":"type","text":")" +
           kPassword + R"("}
{"at":2,"do":"compose","text":"x"}
{"at":2.5,"do":"device","keyWindow":false}
{"at":3,"do":"requestTextEditUpdate"}
)",
       "\"callback\":\"onTextEditUpdate\""},
      {"the engine's text while hidden, with a configuration cut at U+0000",
       kStart + R"({"at":0.5,"do":"showKeyboard","configuration":"{\"secure\":true}\u0000"}
{"at":2,"do":"hideKeyboard"}
{"at":4,"do":"updateTextEdit","text":")" +
           kPassword + R"(","selectionStart":0,"selectionEnd":0}
{"at":4.5,"do":"restoreKeyboard"}
)",
       "updateTextEdit"},
      {"the engine's text before the bridge takes a show cut at U+0000",
       kStart + R"({"at":0.5,"do":"showKeyboard","configuration":"{\"secure\":true}\u0000"}
{"at":0.5,"do":"updateTextEdit","text":")" +
           kPassword + R"(","selectionStart":0,"selectionEnd":0}
)",
       "updateTextEdit"},
  };
  for (const auto& session : sessions) {
    SCOPED_TRACE(session.name);
    const Played p = playWithPage(session.scenario);
    EXPECT_THAT(p.trace + p.page, HasSubstr(session.shown));
    expectNoSecret("the trace", p.trace);
    expectNoSecret("the timeline", p.page);
  }
}

// The bridge takes a show at its next step: a password sent at the instant of a secure show
// lands in the user name's input, where nothing takes secure entry. What the bridge reports from
// there is masked as a password is, and again where it turns up later: in the account saved
// and in the user name's later texts. The text the engine sends goes into the show's own input.
TEST(Secrets, APasswordSentAtTheInstantOfASecureShowIsMaskedWhereverItTurnsUp) {
  const struct {
    const char* name;
    std::string sent;      // at the instant of the show, after it
    std::string userName;  // the user name's text afterwards, which the engine shows again
  } rows[] = {
      {"typed", R"({"at":1,"do":"type","text":")" + kPassword + R"("})", "ada" + kPassword},
      {"pasted", R"({"at":1,"do":"paste","text":")" + kPassword + R"("})", "ada" + kPassword},
      {"autofilled", R"({"at":1,"do":"autofill","text":")" + kPassword + R"("})", kPassword},
      {"composed and committed", R"({"at":1,"do":"compose","text":")" + kPassword + R"("}
{"at":1,"do":"commit"})",
       "ada" + kPassword},
      {"sent by the engine",
       R"({"at":1,"do":"updateTextEdit","text":")" + kPassword +
           R"(","selectionStart":13,"selectionEnd":13})",
       "ada"},
  };
  const std::string before = kStart + R"({"do":"showKeyboard","configuration":{"autofillType":1}}
{"at":0.5,"do":"type","text":"ada"}
{"at":1,"do":"showKeyboard","configuration":{"autofillType":2,"secure":true}}
)";
  const std::string save = R"({"at":2,"do":"type","text":"pw"}
{"at":3,"do":"saveCredentials","domain":"example.com"}
)";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Played p = playWithPage(
        before + row.sent + "\n" + save +
        R"({"at":3.5,"do":"showKeyboard","configuration":{"autofillType":1},"text":")" +
        row.userName + "\"}\n" + R"({"at":5,"do":"type","text":"!"})");
    expectNoSecret("the trace", p.trace);
    expectNoSecret("the timeline", p.page);

    const std::string shown = row.userName == "ada" ? "ada" : bullets(row.userName.size());
    EXPECT_THAT(p.trace, HasSubstr("\"text\":\"ada\",\"selectionStart\":3"));
    EXPECT_THAT(p.trace, HasSubstr("\"account\":\"" + shown + "\""));
    EXPECT_THAT(p.trace, HasSubstr("\"text\":\"" + shown + "!\""));
  }
}

// A password typed into the user name's input at the instant of a secure show stays masked as
// that input is edited afterwards: the user name's own letters deleted, the password's last
// letter deleted while secret, its first letters deleted while a show is pending (which the
// bridge does not report), then saved and shown again.
TEST(Secrets, APasswordInTheUserNamesInputStaysMaskedAsItIsEdited) {
  const std::string start = kStart + R"({"do":"showKeyboard","configuration":{"autofillType":1}}
{"at":0.5,"do":"type","text":"ada"}
{"at":1,"do":"showKeyboard","configuration":{"autofillType":2,"secure":true}}
{"at":1,"do":"type","text":")" +
                            kPassword + R"("}
)";
  const std::string userNameAgain =
      R"({"at":2,"do":"showKeyboard","configuration":{"autofillType":1},"text":"ada)" + kPassword +
      "\"}\n";
  const struct {
    const char* name;
    std::string then;
    std::vector<std::string> shown;  // in the trace
  } rows[] = {
      {"the last letter deleted at once, then saved and shown again",
       R"({"at":1,"do":"delete"}
{"at":2,"do":"type","text":"pw"}
{"at":3,"do":"saveCredentials","domain":"example.com"}
{"at":3.5,"do":"showKeyboard","configuration":{"autofillType":1},"text":"ada)" +
           kPassword.substr(0, kPassword.size() - 1) + R"("}
{"at":5,"do":"type","text":"!"})",
       {"\"account\":\"" + bullets(15) + "\"", "\"text\":\"" + bullets(15) + "!\""}},
      {"the user name's own letters deleted",
       userNameAgain + R"({"at":3,"do":"select","start":0,"end":3}
{"at":3,"do":"delete"})",
       {"\"text\":\"" + bullets(13) + "\",\"selectionStart\":0"}},
      {"the password's first letters deleted while a show is pending, then typed after",
       userNameAgain + R"({"at":2.4,"do":"select","start":3,"end":7}
{"at":2.4,"do":"delete"}
{"at":3,"do":"type","text":"!"})",
       {"\"text\":\"ada!" + bullets(9) + "\""}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Played p = playWithPage(start + row.then + "\n");
    expectNoSecret("the trace", p.trace);
    expectNoSecret("the timeline", p.page);
    for (const std::string& shown : row.shown) EXPECT_THAT(p.trace, HasSubstr(shown));
  }
}

// The engine's text is put into an input whole: what the user types into the view that held a
// password, shown anew as a plain input, shows, whatever it shares with the password.
TEST(Secrets, AViewShownAnewStartsFromTheEnginesText) {
  const Played p = playWithPage(kStart + R"({"do":"showKeyboard","configuration":{"secure":true}}
{"at":0.5,"do":"type","text":"pw1"}
{"at":1,"do":"showKeyboard","text":"","configuration":{}}
{"at":1.5,"do":"type","text":"p1w"}
)");
  EXPECT_THAT(p.trace, HasSubstr("\"text\":\"•••\""));
  for (const char* shown : {"\"text\":\"p\"", "\"text\":\"p1\"", "\"text\":\"p1w\""})
    EXPECT_THAT(p.trace, HasSubstr(shown));
}

// What is masked of a text once secret texts have been reported: every unit that one of them
// covers, one bullet per UTF-16 unit, and nothing else.
TEST(SecretTexts, MaskEveryUnitThatAKeptSecretCoversAndNothingElse) {
  const struct {
    std::vector<std::string> reported;  // secret, in the order reported by one input
    std::string text, shown;
  } rows[] = {
      {{"pw"}, "a pw, pw!", "a ••, ••!"},
      {{"abc", "cde"}, "xabcdey", "x•••••y"},  // overlapping: none of either shows
      {{"ab", "cd"}, "abcd", "••••"},          // adjoining
      {{"aba"}, "ababa", "•••••"},             // overlapping itself
      {{"b", "q", "aXbY"}, "aXbYz", "••••z"},  // a longer one reaching back over another
      {{"日本👋"}, "x日本👋y", "x••••y"},        // the bullets count UTF-16 units
      // Typed on, then deleted back: the longest and the latest are kept, not each letter.
      {{"h", "hu", "hunter2", "hunter"}, "hunter, hunter2, h", "••••••, •••••••, h"},
      {{"hunter2", "x", "xy"}, "hunter2 xy x", "••••••• •• x"},
      // Put in place of what was there (selected and replaced): that stays kept too.
      {{"abc", "wxyz", "q"}, "abc wxyz q", "••• •••• •"},
      {{"secret"}, "nothing here", "nothing here"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    zel::sim::SecretTexts secrets;
    for (const std::string& text : row.reported) {
      EXPECT_EQ(secrets.seen(&row, text, true, true), bullets(zel::utf8ToUtf16(text)->size()));
    }
    std::string text = row.text;
    EXPECT_EQ(secrets.mask(text), row.shown != row.text);
    EXPECT_EQ(text, row.shown);
  }

  // One kept after the texts were first masked is masked too.
  zel::sim::SecretTexts secrets;
  const int first = 0, second = 0;
  secrets.seen(&first, "one", true, true);
  std::string text = "one two";
  secrets.mask(text);
  secrets.seen(&second, "two", true, true);
  text = "one two";
  EXPECT_TRUE(secrets.mask(text));
  EXPECT_EQ(text, "••• •••");
}

// An input's texts are followed as it is edited: what a secret report put there stays masked
// when the rest is edited away, when it is edited itself, and wherever its longest and latest
// forms turn up, while what the user types there afterwards shows.
TEST(SecretTexts, WhatWasSecretStaysMaskedAsTheInputIsEdited) {
  const struct {
    const char* name;
    // Texts of one input, a leading '*' marking a secret report, then what each shows.
    std::vector<std::pair<std::string, std::string>> seen;
    std::string elsewhere, shownElsewhere;  // a later text of another input
  } rows[] = {
      {"the user name's own letters deleted",
       {{"ada", "ada"}, {"*adah", "••••"}, {"*adahu", "•••••"}, {"hu", "••"}, {"hu!", "••!"}},
       "ada, hu, adahu",
       "ada, ••, •••••"},
      {"the secret edited once it is no longer secret",
       {{"ada", "ada"},
        {"*adapw1", "••••••"},
        {"adapw", "ada••"},
        {"adaXpw", "adaX••"},
        {"adaXw", "adaX•"}},
       "pw1 w",
       "••• •"},
      {"a letter deleted from a run of it: either of them may have gone",
       {{"a", "a"}, {"*aa", "••"}, {"a", "•"}},
       "",
       ""},
      {"split by a letter typed inside: each part goes on",
       {{"ada", "ada"},
        {"*adahunter", "•••••••••"},
        {"adahunXter", "ada•••X•••"},
        {"adahuXter", "ada••X•••"}},
       "hu ter hunter",
       "•• ••• ••••••"},
      {"the bullets count UTF-16 units",
       {{"日", "日"}, {"*日本👋", "••••"}, {"本👋", "•••"}},
       "",
       ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    zel::sim::SecretTexts secrets;
    for (const auto& [text, shown] : row.seen) {
      const bool secret = text.starts_with('*');
      EXPECT_EQ(secrets.seen(&row, secret ? text.substr(1) : text, secret, true), shown) << text;
    }
    const int other = 0;
    EXPECT_EQ(secrets.seen(&other, row.elsewhere, false, true), row.shownElsewhere);
  }

  // A text of no known input follows nothing, but is masked where a kept secret turns up.
  zel::sim::SecretTexts secrets;
  const int input = 0;
  secrets.seen(&input, "ada", false, true);
  secrets.seen(&input, "adapw", true, true);
  EXPECT_EQ(secrets.seen(nullptr, "adapw!", false, true), "•••••!");
  EXPECT_EQ(secrets.seen(nullptr, "ada", false, true), "ada");
  // A text put in whole (the engine's) is not told from the one before, whatever they share.
  EXPECT_EQ(secrets.seen(&input, "adb", false, false), "adb");
  EXPECT_EQ(secrets.seen(&input, "adbX", false, true), "adbX");
  // Forgotten inputs are not followed: what comes next is told from nothing.
  secrets.forgetInputs();
  EXPECT_EQ(secrets.seen(&input, "adaXw", false, true), "adaXw");
}

TEST(Secrets, AMalformedLineNamesTheLineButNoPassword) {
  const std::string lines[] = {
      R"({"do":"type","text":")" + kPassword + "\x01\"}",  // a raw control character
      R"({"do":"type","text":")" + kPassword + "\xFF\"}",  // ill-formed UTF-8
      R"({"do":"type","text":")" + kPassword,              // cut short
      R"({"do":"type","text":")" + kPassword + R"(\q"})",  // a bad escape
      R"({"do":")" + kPassword + R"("})",                  // in place of an action
      R"({"do":"type",")" + kPassword + R"(":1})",         // in place of a field
      R"({"do":"initialize","nullCallbacks":[")" + kPassword + R"("]})",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    std::istringstream in(kStart + line + "\n");
    std::ostringstream trace, err;
    EXPECT_EQ(zel::sim::play(in, trace, err), 2);
    EXPECT_THAT(err.str(), testing::StartsWith("-:3: "));
    expectNoSecret("standard error", err.str());
  }
}

using zel::testing::readAll;
using zel::testing::zelkb;

// Runs the real program in a child process, because files, standard output and the environment
// belong to a process and cannot be watched fully from a call to play().
TEST(Secrets, NoFileThePlayerWritesHoldsAPassword) {
  const fs::path program = zelkb();
  ASSERT_TRUE(fs::exists(program)) << program;
  for (const Path& path : paths()) {
    SCOPED_TRACE(path.name);
    // A fresh folder is the process's working folder, home and temporary folder, and takes its
    // standard output and error: whatever it writes lands there.
    char pattern[] = "/tmp/zel-secrets-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    // The temporary stream is closed at the end of this statement, so the scenario is complete on
    // disk before the child starts.
    std::ofstream(dir / "scenario.jsonl") << path.scenario;

    const pid_t child = fork();
    ASSERT_NE(child, -1);
    // The child leaves through _exit on every failure; a plain return would go on running the
    // tests in a second process, and exit would flush buffers copied from the parent. The folder
    // is changed first, as the two output names are relative to it.
    if (child == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      setenv("HOME", dir.c_str(), 1);
      setenv("TMPDIR", dir.c_str(), 1);
      if (!freopen("stdout.txt", "w", stdout) || !freopen("stderr.txt", "w", stderr)) _exit(127);
      execl(program.c_str(), "zelkb", "play", "scenario.jsonl", "--trace-state",
            static_cast<char*>(nullptr));
      // Reached when execl fails, since on success it does not return.
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit code has a meaning only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << readAll(dir / "stderr.txt");
    EXPECT_THAT(readAll(dir / "stdout.txt"), HasSubstr(path.log));

    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      // The scenario is the test's own input and holds the password by design; every other regular
      // file, in subfolders too, is searched.
      if (!entry.is_regular_file() || entry.path().filename() == "scenario.jsonl") continue;
      expectNoSecret(entry.path().string(), readAll(entry.path()));
    }
    fs::remove_all(dir);
  }
}

}  // namespace
