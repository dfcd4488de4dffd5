// Autofill views and saving the credentials typed into them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/utf.h"
#include "platform/headless/credential_store.h"
#include "platform/headless/device.h"
#include "platform/headless/log_sink.h"
#include "platform/headless/main_loop.h"
#include "platform/headless/uikit.h"
#include "platform/security/shared_web_credentials.h"
#include "tests/bridge/bridge_fixture.h"

namespace zel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Recognisable, so that any log line holding it is caught.
constexpr char16_t kPassword[] = u"Pa55w0rd-zebra-7";
// The UTF-8 twin of kPassword, needed because log lines are byte strings. Change both together, or
// the log check in TearDown searches for a password that no test uses.
constexpr char kPasswordUtf8[] = "Pa55w0rd-zebra-7";
constexpr char16_t kNewPassword[] = u"N3wPa55-quokka-9";
constexpr char kNewPasswordUtf8[] = "N3wPa55-quokka-9";

class AutofillTest : public BridgeTest {
 protected:
  // Runs after each test of this fixture, so a test that fills in or types these passwords also
  // checks that neither reached the log.
  void TearDown() override {
    for (const auto& line : log.lines()) {
      EXPECT_THAT(line, Not(HasSubstr(kPasswordUtf8)));
      EXPECT_THAT(line, Not(HasSubstr(kNewPasswordUtf8)));
    }
  }
  // A request for an autofill view, carried out and settled (with no window to show a keyboard
  // in, by the time limit).
  static void showAutofill(int64_t type) {
    requestShow("{\"autofillType\":" + std::to_string(type) + "}");
    seconds(2);
  }
  static void useSystemVersion(const std::string& version) {
    DeviceSettings settings = HeadlessDevice::shared().settings();
    settings.systemVersion = version;
    HeadlessDevice::shared().apply(settings);
  }
};

TEST_F(AutofillTest, ViewsAreMadeOnceAndStackedBelowTheGeneralViews) {
  ASSERT_THAT(autofillTypes(), IsEmpty());
  // Type 2 is asked for before type 1 to show that the place follows the order of making, not the
  // type's number: the first view lies at y -100, the next 50 lower at -150.
  showAutofill(2);
  const auto password = autofillView(2);
  ASSERT_NE(password, nullptr);
  EXPECT_EQ(password->frame(), CGRectMake(-500, -100, 250, 50));
  EXPECT_EQ(password->textContentType(), UITextContentTypePassword);
  EXPECT_EQ(password->getAutofillType(), 2);
  EXPECT_EQ(password->superview(), UIApplication::sharedApplication().keyWindow().get());
  EXPECT_EQ(password->delegate().get(), static_cast<UITextFieldDelegate*>(&bridge()));
  EXPECT_EQ(password->myDelegate().get(), static_cast<ZELSingleLineViewDelegate*>(&bridge()));
  EXPECT_EQ(HeadlessTextField::targetCount(*password, UIControlEventEditingChanged), 1u);

  showAutofill(2);
  // Compares the pointers, so a second view with equal properties would not pass.
  EXPECT_EQ(autofillView(2), password);
  EXPECT_EQ(autofillTypes(), (std::vector<int64_t>{2})) << "made once";

  showAutofill(1);
  const auto username = autofillView(1);
  ASSERT_NE(username, nullptr);
  EXPECT_EQ(username->frame(), CGRectMake(-500, -150, 250, 50));
  EXPECT_EQ(username->textContentType(), UITextContentTypeUsername);
  EXPECT_EQ(autofillTypes(), (std::vector<int64_t>{2, 1}));
  EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(AutofillTest, EachTypeDeclaresItsContentType) {
  // The position is the mapping: type 1 is entry 0 and type 18 is entry 17. An entry added in the
  // middle shifts the expectation for all types after it.
  const UITextContentType* expected[] = {
      &UITextContentTypeUsername,
      &UITextContentTypePassword,
      &UITextContentTypeNewPassword,
      &UITextContentTypeOneTimeCode,
      &UITextContentTypeName,
      &UITextContentTypeGivenName,
      &UITextContentTypeMiddleName,
      &UITextContentTypeFamilyName,
      &UITextContentTypeLocation,
      &UITextContentTypeFullStreetAddress,
      &UITextContentTypeStreetAddressLine1,
      &UITextContentTypeStreetAddressLine2,
      &UITextContentTypeAddressCity,
      &UITextContentTypeAddressState,
      &UITextContentTypeAddressCityAndState,
      &UITextContentTypeCountryName,
      &UITextContentTypePostalCode,
      &UITextContentTypeTelephoneNumber,
  };
  for (int64_t type = 1; type <= 18; ++type) {
    SCOPED_TRACE(type);
    showAutofill(type);
    ASSERT_NE(autofillView(type), nullptr);
    EXPECT_EQ(autofillView(type)->textContentType(), *expected[type - 1]);
  }
  EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(AutofillTest, ValuesWithoutAContentTypeAreLoggedAndStillGetTheirOwnView) {
  // 0 is asked for by no request (it means no autofill), but the operation serves it alike.
  double y = -100;
  // 19 is the first number past the known types. Each value gets a view of its own, so y goes
  // -100, -150, -200 in the order of this list.
  for (const int64_t type : {int64_t{19}, int64_t{-1}, int64_t{0}}) {
    SCOPED_TRACE(type);
    const auto view = internals().getViewForAutofill(type);
    EXPECT_EQ(view->textContentType(), std::nullopt);
    EXPECT_EQ(view->getAutofillType(), type);
    EXPECT_EQ(view->frame().origin.y, y);
    // The second lookup must find the kept view. It must not log again either: the check after the
    // loop allows one line per type although each was looked up twice.
    EXPECT_EQ(internals().getViewForAutofill(type), view);
    y -= 50;
  }
  EXPECT_THAT(log.lines(), ElementsAre("Unknown type: 19", "Unknown type: -1", "Unknown type: 0"));
  EXPECT_EQ(autofillTypes(), (std::vector<int64_t>{19, -1, 0}));
}

TEST_F(AutofillTest, BeforeVersion12NoContentTypeIsSetAndNothingLogged) {
  useSystemVersion("11.4");
  showAutofill(2);
  // The same type is logged as unknown on a later system; here the silence shows that the type is
  // not even looked up in the content types.
  showAutofill(19);
  EXPECT_EQ(autofillView(2)->textContentType(), std::nullopt);
  EXPECT_EQ(autofillView(19)->textContentType(), std::nullopt);
  EXPECT_THAT(log.lines(), IsEmpty());

  // The bridge is not initialised again, so the new version must be noticed while it runs. Type 3
  // is used because its view does not exist yet, whereas the views for 2 and 19 were already made
  // under 11.4.
  useSystemVersion("12.0");
  showAutofill(3);
  EXPECT_EQ(autofillView(3)->textContentType(), UITextContentTypeNewPassword);
}

TEST_F(AutofillTest, NoWindowStillMakesAndKeepsTheView) {
  DeviceSettings settings = HeadlessDevice::shared().settings();
  settings.keyWindow = false;
  HeadlessDevice::shared().apply(settings);
  // SetUp initialised the bridge while there was a window, so it is done again now that the window
  // is gone.
  initializeRecordingBridge();
  showAutofill(1);
  // autofillView() searches the key window's subviews and would find nothing here, so the view is
  // taken from the bridge itself.
  const auto view = internals().currentView();
  ASSERT_EQ(view->getAutofillType(), 1);
  EXPECT_EQ(dynamic_cast<UIView&>(*view).superview(), nullptr);
  // Moves the current view away from type 1, so that the last check proves the first view was kept
  // and found again, not merely left in place.
  showAutofill(2);
  showAutofill(1);
  EXPECT_EQ(internals().currentView(), view);
}

// One row of the table below: what the three views hold, and what must be logged and stored. The
// success line is not part of lines, since it comes only after the call has returned.
struct SaveCase {
  const char* name;
  std::u16string username, password, newPassword;
  std::vector<std::string> lines;              // logged by the call itself
  std::optional<std::u16string> storedSecret;  // none: nothing is stored
};

TEST_F(AutofillTest, SaveCredentialsChoosesThePasswordOrSaysWhatIsMissing) {
  const std::string passwordMissing = "Password not filled in, checking new password instead";
  // With both passwords filled in, the ordinary one wins. Without a username nothing is said about
  // passwords, and the new password is considered only when the ordinary one is empty.
  const std::vector<SaveCase> cases = {
      {"both", u"alice", kPassword, kNewPassword, {}, kPassword},
      {"new password", u"alice", u"", kNewPassword, {passwordMissing}, kNewPassword},
      {"no username", u"", kPassword, kNewPassword, {"Username not filled in"}, std::nullopt},
      {"no passwords",
       u"alice",
       u"",
       u"",
       {passwordMissing, "New password not filled in"},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The bridge and its views live on from case to case, so the store is emptied and all three
    // views are filled again; an empty string clears what the previous case left.
    CredentialStore::shared().reset();
    fill(1, c.username);
    fill(2, c.password);
    fill(3, c.newPassword);
    LogCapture captured;

    bridge().saveCredentials(u"example.com");
    EXPECT_EQ(captured.lines(), c.lines);
    // The save is delayed: 99,000,000 ns after the call nothing may be stored. The next 1,000,000
    // ns complete 0.1 s, and running until idle then lets the store's answer arrive and be logged.
    seconds(0.099);
    EXPECT_THAT(CredentialStore::shared().credentials(), IsEmpty());
    seconds(0.001);
    MainLoop::main().runUntilIdle();

    const auto stored = CredentialStore::shared().credentials();
    if (c.storedSecret) {
      ASSERT_EQ(stored.size(), 1u);
      EXPECT_EQ(stored[0].domain, u"example.com");
      EXPECT_EQ(stored[0].account, u"alice");
      EXPECT_EQ(stored[0].password, *c.storedSecret);
      // The whole log of the case in order: the lines of the call first, then the report of the
      // finished save.
      std::vector<std::string> all = c.lines;
      all.push_back("Saved credentials successfully");
      EXPECT_EQ(captured.lines(), all);
    } else {
      EXPECT_THAT(stored, IsEmpty());
      EXPECT_EQ(captured.lines(), c.lines);
    }
  }
}

TEST_F(AutofillTest, SaveBeforeAnyAutofillRequestMakesTheUsernameAndPasswordViews) {
  // Initialisation may have left tasks of its own waiting, so the count is compared with this one
  // and not with zero.
  const std::size_t pending = MainLoop::main().pendingCount();
  bridge().saveCredentials(u"example.com");
  // Both views are made even though the username turns out to be missing; the one for a new
  // password is not, as the check never gets that far.
  EXPECT_EQ(autofillTypes(), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(autofillView(1)->frame().origin.y, -100);
  EXPECT_EQ(autofillView(2)->frame().origin.y, -150);
  EXPECT_THAT(log.lines(), ElementsAre("Username not filled in"));
  EXPECT_EQ(MainLoop::main().pendingCount(), pending);  // nothing was scheduled
}

TEST_F(AutofillTest, FailedStoreIsLoggedWithTheErrorAndNotRetried) {
  CredentialStore::shared().setFailure("The domain is not associated with this app");
  // What the store reports for a failed write, asked directly.
  std::optional<CFError> expected;
  // Asking the store directly yields the error text it really produces, so the test does not
  // depend on its wording. The callback writes to a local variable, so the loop must run before
  // that is read and before the test ends.
  SecAddSharedWebCredential(u"example.com", u"probe", u"probe",
                            [&expected](std::optional<CFError> error) { expected = error; });
  MainLoop::main().runUntilIdle();
  ASSERT_TRUE(expected.has_value());
  fill(1, u"alice");
  fill(2, kPassword);

  bridge().saveCredentials(u"example.com");
  // Covers the 0.1 s delay before the store is asked; the failure is then reported through the
  // main loop.
  seconds(0.1);
  MainLoop::main().runUntilIdle();

  EXPECT_THAT(CredentialStore::shared().credentials(), IsEmpty());
  EXPECT_THAT(log.lines(),
              ElementsAre("Save credentials failed with error: " + expected->description));
  EXPECT_THAT(expected->description, HasSubstr("The domain is not associated with this app"));
  // Zero tasks run means that none was left waiting, so a retry scheduled for later would show up
  // here too.
  EXPECT_EQ(MainLoop::main().runUntilIdle(), 0u);  // no second attempt
}

TEST_F(AutofillTest, WithoutADomainTheValuesAreStillCheckedButNothingIsStored) {
  const std::size_t pending = MainLoop::main().pendingCount();
  bridge().saveCredentials(u"");
  EXPECT_EQ(autofillTypes(), (std::vector<int64_t>{1, 2}));
  EXPECT_THAT(log.lines(), ElementsAre("Username not filled in"));

  // The ordinary password stays empty on purpose: the second call has to pass the username, fall
  // back to the new password and only then stop at the domain.
  fill(1, u"alice");
  fill(3, kNewPassword);
  bridge().saveCredentials(u"");
  EXPECT_EQ(MainLoop::main().pendingCount(), pending);  // nothing was scheduled
  MainLoop::main().runUntilIdle();

  // The log holds both calls: the first line comes from the one with empty views, the other two
  // from the second, with the domain checked last.
  EXPECT_THAT(log.lines(), ElementsAre("Username not filled in",
                                       "Password not filled in, checking new password instead",
                                       "Domain not filled in"));
  EXPECT_THAT(CredentialStore::shared().credentials(), IsEmpty());
}

TEST_F(AutofillTest, WhatIsStoredIsWhatTheViewsHeldAtTheCall) {
  fill(1, u"alice");
  fill(2, kPassword);
  bridge().saveCredentials(u"example.com");
  // Overwrites the views during the delay before the store is asked. Were they read only then,
  // mallory would be stored.
  fill(1, u"mallory");
  fill(2, u"changed");
  MainLoop::main().runUntilIdle();

  const auto stored = CredentialStore::shared().credentials();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].account, u"alice");
  EXPECT_EQ(stored[0].password, kPassword);
}

TEST_F(AutofillTest, SaveFromAnotherThreadRunsOnTheMainThread) {
  fill(1, u"alice");
  fill(2, kPassword);
  std::thread engine([] { ZELNativeKeyboard::getInstance()->saveCredentials(u"example.com"); });
  // The main loop does not run while this thread waits, so a saveCredentials that waited for the
  // main thread would hang here. Once joined, the request is surely posted but not yet carried
  // out, which the next two checks rely on.
  engine.join();
  EXPECT_THAT(log.lines(), IsEmpty());
  EXPECT_THAT(CredentialStore::shared().credentials(), IsEmpty());

  MainLoop::main().runUntilIdle();
  ASSERT_EQ(CredentialStore::shared().credentials().size(), 1u);
  EXPECT_EQ(CredentialStore::shared().credentials()[0].password, kPassword);
  EXPECT_THAT(log.lines(), ElementsAre("Saved credentials successfully"));
}

TEST_F(AutofillTest, CredentialsTypedIntoTheAutofillViewsAreSaved) {
  // Unlike the tests that use fill(), which sets the text directly, this one goes the whole way:
  // show request, focus, keystrokes, save.
  bridge().enableUpdates();
  bridge().showKeyboard(u"", 0, 0, u16(R"({"autofillType":1})"));
  seconds(1);
  keyboard().type(u"bob");
  // The second request moves the focus to another view; the name typed before has to survive in
  // the first one until the save.
  bridge().showKeyboard(u"", 0, 0, u16(R"({"autofillType":2,"secure":true})"));
  seconds(1);
  // Stops the test if the focus has not moved, since the password would otherwise be typed into
  // the username view.
  ASSERT_EQ(&keyboard().input(), autofillView(2).get());
  keyboard().type(kPassword);

  bridge().saveCredentials(u"game.example");
  // Twice the 0.1 s delay, which leaves time for the store's answer to be logged as well.
  seconds(0.2);

  const auto stored = CredentialStore::shared().credentials();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].domain, u"game.example");
  EXPECT_EQ(stored[0].account, u"bob");
  EXPECT_EQ(stored[0].password, kPassword);
  EXPECT_THAT(log.lines(), ElementsAreArray({"Saved credentials successfully"}));
}

}  // namespace
}  // namespace zel::testing
