// A controller that a later initialisation replaced calls nothing: no callback of the engine's,
// no focus for its views, whatever tasks of its own were still pending.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bridge/zelkeyboard.h"
#include "platform/headless/system_keyboard.h"
#include "tests/bridge/bridge_fixture.h"

namespace zel::testing {
namespace {

using callbacks::compositionChanged;

UITextInput* focused() { return SystemKeyboard::shared().focusedInput(); }

class ReplacedControllerTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    bridge().setCompositionCallback(compositionChanged);
    bridge().enableUpdates();
    bridge().enableHardwareKeyboardUpdates();
    seconds(0.05);
  }

  // The new controller calls the engine through none of its callbacks, so that whatever the
  // record holds from here on, the replacement itself included, came from the one it replaced.
  static void replace() {
    old_ = ZELNativeKeyboard::getInstance();
    clearCalls();
    ZELNativeKeyboard::initialize({});
  }

  // Runs the clock to `until` seconds after SetUp in small steps, the user composing and
  // typing into whatever has the focus at each; true when no input had the focus at any step.
  static bool runWithNothingFocused(double until) {
    bool none = true;
    while (now() < until) {
      if (UITextInput* input = focused()) {
        none = false;
        input->setMarkedText(u"ni");
        input->insertText(u"你");
      }
      seconds(0.05);
    }
    return none && focused() == nullptr;
  }

  static inline std::weak_ptr<ZELNativeKeyboard> old_;
};

TEST_F(ReplacedControllerTest, ItsFocusLendingStepsFocusNothingAndReportNothing) {
  // requestTextEditUpdate at 1.5 lends the focus at 1.6 and would take it back at 5.1; the
  // replacement comes between.
  seconds(1.45);
  bridge().requestTextEditUpdate();
  seconds(0.5);
  ASSERT_NE(focused(), nullptr);
  replace();
  EXPECT_EQ(focused(), nullptr) << "its view gave the focus up";
  EXPECT_TRUE(runWithNothingFocused(6));
  EXPECT_TRUE(calls().empty()) << "no composition, text or cancel after the replacement";
  EXPECT_TRUE(old_.expired()) << "released once its steps have run";
}

TEST_F(ReplacedControllerTest, PendingStepsOfItsOwnDoNothing) {
  struct Case {
    const char* name;
    std::function<void()> before;  // what the old controller leaves pending
  };
  const Case cases[] = {
      {"restoreKeyboard in the same instant", [] { bridge().restoreKeyboard(); }},
      {"requestTextEditUpdate in the same instant", [] { bridge().requestTextEditUpdate(); }},
      {"a shown keyboard", [] { showAndWait(u"abc", 3, 3); }},
      {"a show still pending", [] { bridge().showKeyboard(u"abc", 3, 3, u"{}"); }},
      {"a composition under way",
       [] {
         showAndWait(u"", 0, 0);
         focused()->setMarkedText(u"abc");
         bridge().restoreKeyboard();
       }},
      {"engine threads' requests still hopping",
       [] {
         std::thread([keyboard = ZELNativeKeyboard::getInstance()] {
           keyboard->enableUpdates();
           keyboard->disableHardwareKeyboardUpdates();
           keyboard->setCompositionCallback(compositionChanged);
           keyboard->saveCredentials(u"example.com");
           keyboard->restoreKeyboard();
         }).join();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.before();
    replace();
    EXPECT_TRUE(runWithNothingFocused(now() + 6));
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(old_.expired());
  }
}

TEST_F(ReplacedControllerTest, ItsInputGivingUpTheFocusReportsNothingOfTheCommit) {
  // Giving up the focus commits the composition, and the commit is an edit of the input's text:
  // whichever input held it, the controller being replaced hears nothing of it.
  for (const char* configuration :
       {R"({"characterLimit":3})", R"({"characterLimit":3,"autofillType":1})",
        R"({"characterLimit":3,"lineType":2})"}) {
    SCOPED_TRACE(configuration);
    SetUp();
    showAndWait(u"ab", 2, 2, configuration);
    UITextInput* input = focused();
    input->setMarkedText(u"xyz");
    seconds(0.05);
    replace();
    EXPECT_EQ(focused(), nullptr);
    EXPECT_EQ(textOf(*input), u"abxyz") << "committed as it stood, judged by nobody";
    EXPECT_EQ(callNames(), std::vector<std::string>{});
  }
}

// The engine's callbacks that, once armed, replace the controller calling them after recording
// the call; the new controller calls nothing.
bool armed = false;  // main thread
void reinitialize() {
  if (!std::exchange(armed, false)) return;
  engine().record(callbacks::named("reinitialized"));
  ZELNativeKeyboard::initialize({});
}
void showThenReinitialize() {
  callbacks::keyboardShow();
  reinitialize();
}
void hideThenReinitialize() {
  callbacks::keyboardHide();
  reinitialize();
}
void textThenReinitialize(const char* text, int32_t start, int32_t end) {
  callbacks::textEditUpdate(text, start, end);
  reinitialize();
}
void compositionThenReinitialize(int32_t start, int32_t end) {
  compositionChanged(start, end);
  reinitialize();
}

TEST_F(ReplacedControllerTest, AControllerReplacedFromInsideACallbackDoesNothingMoreAfterIt) {
  // Each case replaces the controller from inside a callback after which it would go on: to
  // drain a request queued meanwhile (and focus its view), report the height, say Done, or tell
  // the text of a commit.
  const ZELEngineCallbacks recording = recordingCallbacks();
  struct Case {
    const char* name;
    ZELEngineCallbacks callbacks;
    ZELCompositionChangedCallback onCompositionChanged;
    std::function<void()> act;
  };
  auto with = [&recording](auto change) {
    ZELEngineCallbacks callbacks = recording;
    change(callbacks);
    return callbacks;
  };
  const Case cases[] = {
      {"the keyboard shown, with another show queued",
       with([](ZELEngineCallbacks& c) { c.onKeyboardShow = showThenReinitialize; }),
       compositionChanged,
       [] {
         armed = true;
         bridge().showKeyboard(u"abc", 3, 3, u"{}");
         seconds(0.15);  // taken; pending until the keyboard is up
         bridge().showKeyboard(u"xyz", 3, 3, u16(R"({"lineType":1})"));
       }},
      {"the keyboard hidden, with a show queued",
       with([](ZELEngineCallbacks& c) { c.onKeyboardHide = hideThenReinitialize; }),
       compositionChanged,
       [] {
         showAndWait(u"abc", 3, 3);
         armed = true;
         bridge().hideKeyboard();
         seconds(0.15);
         bridge().showKeyboard(u"xyz", 3, 3, u"{}");
       }},
      {"the text of a committed line break, before Done",
       with([](ZELEngineCallbacks& c) { c.onTextEditUpdate = textThenReinitialize; }),
       compositionChanged,
       [] {
         showAndWait(u"ab", 2, 2);
         keyboard().input().setMarkedText(u"x");
         armed = true;
         keyboard().input().insertText(u"\n");
       }},
      {"the end of a composition, before its text", recording, compositionThenReinitialize,
       [] {
         showAndWait(u"ab", 2, 2);
         keyboard().input().setMarkedText(u"x");
         armed = true;
         keyboard().input().insertText(u"y");
       }},
      {"the end of a composition that a show's text ended, before the show focuses", recording,
       compositionThenReinitialize,
       [] {
         showAndWait(u"ab", 2, 2);
         keyboard().input().setMarkedText(u"x");
         armed = true;
         bridge().showKeyboard(u"cd", 2, 2, u"{}");
       }},
      {"the text a hide's commit left, with a show queued behind the hide",
       with([](ZELEngineCallbacks& c) { c.onTextEditUpdate = textThenReinitialize; }),
       compositionChanged,
       [] {
         showAndWait(u"ab", 2, 2);
         keyboard().input().setMarkedText(u"x");
         seconds(0.05);
         armed = true;
         bridge().hideKeyboard();
         bridge().showKeyboard(u"xyz", 3, 3, u"{}");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    armed = false;
    ZELNativeKeyboard::initialize(c.callbacks);
    bridge().setCompositionCallback(c.onCompositionChanged);
    bridge().enableUpdates();
    seconds(0.05);
    c.act();
    seconds(2);
    const std::vector<std::string> names = callNames();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "reinitialized") << "nothing after the replacement";
    EXPECT_EQ(focused(), nullptr) << "its views take no focus";
  }
}

TEST_F(ReplacedControllerTest, ACredentialSaveAlreadyUnderWayStillStores) {
  // What the user asked to keep was copied when the save was asked for; storing it calls nothing
  // of the engine's.
  fill(1, u"anne");
  fill(2, u"secret");
  bridge().saveCredentials(u"example.com");
  replace();
  seconds(1);
  ASSERT_EQ(CredentialStore::shared().credentials().size(), 1u);
  EXPECT_EQ(CredentialStore::shared().credentials()[0].account, u"anne");
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Saved credentials successfully"});
}

}  // namespace
}  // namespace zel::testing
