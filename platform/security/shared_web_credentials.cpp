/*
 * Queues a copy of the credential for the main queue, where it is stored first and the optional
 * completion then receives the store's result.
 */
#include "platform/security/shared_web_credentials.h"

#include <utility>

#include "platform/dispatch/main_queue.h"
#include "platform/headless/credential_store.h"

namespace zel {

void SecAddSharedWebCredential(const std::u16string& fqdn, const std::u16string& account,
                               const std::u16string& password,
                               std::function<void(std::optional<CFError> error)> completion) {
  // Like the keychain, the work happens later; the completion never runs inside this call.
  CredentialStore::Credential credential{fqdn, account, password};
  // The strings are captured by value because the caller's references may be gone by the time the
  // block runs, even with a zero delay.
  dispatch_after(dispatch_time(0),
                 [credential = std::move(credential), completion = std::move(completion)] {
                   std::optional<CFError> error = CredentialStore::shared().store(credential);
                   if (completion) completion(std::move(error));
                 });
}

}  // namespace zel
