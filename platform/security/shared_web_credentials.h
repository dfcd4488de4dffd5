#pragma once
// SecAddSharedWebCredential: stores an account and password for a domain in the device's shared
// web credentials (the simulated device keeps them in memory only) and calls the completion
// exactly once, on the main queue, with an error when storing failed and none when it
// succeeded. The error's description never holds the password.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zel {

struct CFError {
  std::string description;  // what "%@" prints
};

void SecAddSharedWebCredential(const std::u16string& fqdn, const std::u16string& account,
                               const std::u16string& password,
                               std::function<void(std::optional<CFError> error)> completion);

// The simulated device's credential store.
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
  mutable std::mutex mutex_;
  std::vector<Credential> credentials_;
  std::optional<std::string> failure_;
  std::function<void(const Credential&)> observer_;
};

}  // namespace zel
