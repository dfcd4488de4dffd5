// Autofill views and credential saving.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/native_keyboard.h"
#include "bridge/util_platform.h"
#include "platform/foundation/log.h"
#include "platform/foundation/main_thread.h"
#include "platform/foundation/mutex.h"
#include "platform/foundation/process_info.h"
#include "platform/foundation/thread.h"
#include "platform/security/shared_web_credentials.h"
#include "platform/uikit/text_input.h"

namespace zel {

namespace {

// The content type an autofill view declares; none for a value outside the table.
const UITextContentType* contentTypeFor(int64_t autofillType) {
  switch (static_cast<AutofillType>(autofillType)) {
    case AutofillType::Username:
      return &UITextContentTypeUsername;
    case AutofillType::Password:
      return &UITextContentTypePassword;
    case AutofillType::NewPassword:
      return &UITextContentTypeNewPassword;
    case AutofillType::OneTimeCode:
      return &UITextContentTypeOneTimeCode;
    case AutofillType::Name:
      return &UITextContentTypeName;
    case AutofillType::GivenName:
      return &UITextContentTypeGivenName;
    case AutofillType::MiddleName:
      return &UITextContentTypeMiddleName;
    case AutofillType::FamilyName:
      return &UITextContentTypeFamilyName;
    case AutofillType::Location:
      return &UITextContentTypeLocation;
    case AutofillType::FullStreetAddress:
      return &UITextContentTypeFullStreetAddress;
    case AutofillType::StreetAddressLine1:
      return &UITextContentTypeStreetAddressLine1;
    case AutofillType::StreetAddressLine2:
      return &UITextContentTypeStreetAddressLine2;
    case AutofillType::AddressCity:
      return &UITextContentTypeAddressCity;
    case AutofillType::AddressState:
      return &UITextContentTypeAddressState;
    case AutofillType::AddressCityAndState:
      return &UITextContentTypeAddressCityAndState;
    case AutofillType::CountryName:
      return &UITextContentTypeCountryName;
    case AutofillType::PostalCode:
      return &UITextContentTypePostalCode;
    case AutofillType::TelephoneNumber:
      return &UITextContentTypeTelephoneNumber;
    default:
      return nullptr;
  }
}

// What one save hands to the credential store; released once the store has answered.
struct CredentialRequest {
  std::u16string domain, account, password;
};

}  // namespace

bool autofillTypeTakesPassword(int64_t autofillType) {
  return autofillType == static_cast<int64_t>(AutofillType::Password) ||
         autofillType == static_cast<int64_t>(AutofillType::NewPassword);
}

bool ZELNativeKeyboard::currentViewTakesPassword() const {
  mainThread.assertHeld();  // asked by a watcher on the main thread
  if (!currentView_) return false;
  const auto* input = dynamic_cast<const UITextInputTraits*>(currentView_.get());
  if (input != nullptr && input->isSecureTextEntry()) return true;
  return autofillTypeTakesPassword(currentView_->getAutofillType());
}

std::shared_ptr<ZELSingleLineView> ZELNativeKeyboard::getViewForAutofill(int64_t autofillType) {
  if (const auto found = autofillViews_.find(autofillType); found != autofillViews_.end()) {
    return found->second;
  }

  // Parked below the views made before it.
  auto view = std::make_shared<ZELSingleLineView>(nextHiddenViewFrame());
  const auto self = shared_from_this();
  view->setDelegate(self);
  view->setMyDelegate(self);
  view->setAutofillType(autofillType);
  view->addTarget(self, &ZELNativeKeyboard::textFieldDidChange, UIControlEventEditingChanged);

  if (NSProcessInfo::processInfo().isOperatingSystemAtLeastVersion({12, 0, 0})) {
    if (const UITextContentType* contentType = contentTypeFor(autofillType)) {
      view->setTextContentType(*contentType);
    } else {
      NSLog("Unknown type: " + std::to_string(autofillType));
    }
  }

  parkHiddenView(view);

  autofillViews_.emplace(autofillType, view);
  return view;
}

void ZELNativeKeyboard::saveCredentialsOnMainThread(const std::u16string& domain) {
  const auto username = getViewForAutofill(static_cast<int64_t>(AutofillType::Username));
  auto password = getViewForAutofill(static_cast<int64_t>(AutofillType::Password));
  if (username->text().empty()) {
    NSLog("Username not filled in");
    return;
  }
  if (password->text().empty()) {
    NSLog("Password not filled in, checking new password instead");
    password = getViewForAutofill(static_cast<int64_t>(AutofillType::NewPassword));
    if (password->text().empty()) {
      NSLog("New password not filled in");
      return;
    }
  }
  // Without a domain there is nothing to store them for; what the user left out is said first.
  if (domain.empty()) {
    NSLog("Domain not filled in");
    return;
  }

  // Copies, so later typing into the views cannot change what is stored.
  auto request = std::make_shared<CredentialRequest>(
      CredentialRequest{domain, username->text(), password->text()});
  ZELUtil::runOnMainThread(
      [request]() mutable {
        const CredentialRequest& r = *request;
        SecAddSharedWebCredential(
            r.domain, r.account, r.password, [request](std::optional<CFError> error) mutable {
              // The password goes to the store only; the log names the outcome alone.
              if (error) {
                NSLog("Save credentials failed with error: " + error->description);
              } else {
                NSLog("Saved credentials successfully");
              }
              request.reset();
            });
        request.reset();  // from here on the completion alone holds the strings
      },
      0.1f);
}

void ZELNativeKeyboard::saveCredentials(const std::u16string& domain) {
  // The views are made and read on the main thread only: from another thread, the save waits for
  // a hop there. It reads the views when it runs, so a domain already waiting takes a save asked
  // again as it is; past kMostWaitingSaves distinct domains, a save for another is dropped.
  if (NSThread::isMainThread()) {
    mainThread.assertHeld();
    if (!retired_) saveCredentialsOnMainThread(domain);
    return;
  }
  {
    MutexLock lock(waitingSavesLock_);
    if (std::find(waitingSaves_.begin(), waitingSaves_.end(), domain) != waitingSaves_.end() ||
        waitingSaves_.size() >= kMostWaitingSaves) {
      return;
    }
    waitingSaves_.push_back(domain);
    if (waitingSaves_.size() > 1) return;  // the hop already scheduled carries it out too
  }
  // Unrun, the hop gives up the saves waiting, so that a later save schedules a hop again.
  runOwnStep(
      0,
      [](ZELNativeKeyboard& keyboard) {
        mainThread.assertHeld();
        std::vector<std::u16string> domains;
        {
          MutexLock lock(keyboard.waitingSavesLock_);
          domains.swap(keyboard.waitingSaves_);
        }
        for (const std::u16string& waiting : domains) keyboard.saveCredentialsOnMainThread(waiting);
      },
      [this] {
        MutexLock lock(waitingSavesLock_);
        waitingSaves_.clear();
      });
}

}  // namespace zel
