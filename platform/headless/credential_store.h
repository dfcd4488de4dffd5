#pragma once
// The simulated device's shared web credentials, which SecAddSharedWebCredential
// (platform/security/shared_web_credentials.h) writes to.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/mutex.h"
#include "platform/security/shared_web_credentials.h"

namespace zel {

class CredentialStore {
 public:
  struct Credential {
    std::u16string domain, account, password;
  };
  static CredentialStore& shared();
  // A message makes every later write fail with it; none makes writes succeed.
  void setFailure(std::optional<std::string> message);
  std::vector<Credential> credentials() const;
  // Observes each stored credential (the player traces writes, never the password itself).
  void setObserver(std::function<void(const Credential&)> observer);
  void reset();

  // Stores (a credential for the same domain and account is replaced), or answers the error.
  std::optional<CFError> store(const Credential& credential);

 private:
  CredentialStore() = default;
  mutable Mutex mutex_;
  std::vector<Credential> credentials_ ZEL_GUARDED_BY(mutex_);
  std::optional<std::string> failure_ ZEL_GUARDED_BY(mutex_);
  std::function<void(const Credential&)> observer_ ZEL_GUARDED_BY(mutex_);
};

}  // namespace zel
