/*
 * Keeps web credentials in memory and lets writes to them be made to fail on demand. A write
 * through store() is checked for an empty domain first, then for a configured failure; only after
 * both does it change the list and tell the observer. One mutex guards the list, the failure and
 * the observer. Errors come from makeError(), which masks the password in their text.
 */
#include "platform/headless/credential_store.h"

#include <utility>

#include "platform/foundation/utf.h"

namespace zel {

namespace {

// errSecParam and errSecIO, the codes the keychain answers for these failures.
constexpr int kParamError = -50;
constexpr int kStoreError = -36;

CFError makeError(int code, const std::string& reason, const std::u16string& password) {
  std::string description =
      "Error Domain=NSOSStatusErrorDomain Code=" + std::to_string(code) + " \"" + reason + "\"";
  // The reason comes from the device's settings; it must not carry the secret along.
  const std::string secret = utf16ToUtf8Lossy(password);
  const std::string mask = "<redacted>";
  if (!secret.empty()) {
    // The search resumes behind the mask just written: a password such as "red" also occurs in
    // "<redacted>" and would otherwise be found again without end.
    for (std::size_t at = description.find(secret); at != std::string::npos;
         at = description.find(secret, at + mask.size())) {
      description.replace(at, secret.size(), mask);
    }
  }
  return CFError{std::move(description)};
}

}  // namespace

CredentialStore& CredentialStore::shared() {
  static CredentialStore store;
  return store;
}

void CredentialStore::setFailure(std::optional<std::string> message) {
  MutexLock lock(mutex_);
  failure_ = std::move(message);
}

std::vector<CredentialStore::Credential> CredentialStore::credentials() const {
  MutexLock lock(mutex_);
  return credentials_;
}

void CredentialStore::setObserver(std::function<void(const Credential&)> observer) {
  MutexLock lock(mutex_);
  observer_ = std::move(observer);
}

void CredentialStore::reset() {
  MutexLock lock(mutex_);
  credentials_.clear();
  failure_.reset();
  observer_ = nullptr;
}

std::optional<CFError> CredentialStore::store(const Credential& credential) {
  if (credential.domain.empty()) {
    return makeError(kParamError, "The domain is empty", credential.password);
  }
  std::function<void(const Credential&)> observer;
  {
    MutexLock lock(mutex_);
    if (failure_) return makeError(kStoreError, *failure_, credential.password);
    bool replaced = false;
    // Domain and account together form the key, so one domain can hold several accounts; a match
    // keeps its place in the list.
    for (Credential& c : credentials_) {
      if (c.domain == credential.domain && c.account == credential.account) {
        c.password = credential.password;
        replaced = true;
        break;
      }
    }
    if (!replaced) credentials_.push_back(credential);
    // Copied under the lock, so a setObserver() or reset() on another thread cannot destroy the
    // callable while it runs.
    observer = observer_;
  }
  if (observer) observer(credential);  // outside the lock: the observer may read the store
  return std::nullopt;
}

}  // namespace zel
