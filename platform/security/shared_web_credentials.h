#pragma once
// SecAddSharedWebCredential: stores an account and password for a domain in the device's shared
// web credentials and calls the completion exactly once, later, on the main queue, with an error
// when storing failed and none when it succeeded. The error's description never holds the
// password.

#include <functional>
#include <optional>
#include <string>

namespace zel {

struct CFError {
  std::string description;  // what "%@" prints
};

void SecAddSharedWebCredential(const std::u16string& fqdn, const std::u16string& account,
                               const std::u16string& password,
                               std::function<void(std::optional<CFError> error)> completion);

}  // namespace zel
