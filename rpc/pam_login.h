#pragma once
// The password check of remote callers through PAM.
#include <optional>
#include <string>

namespace ov::rpc {

class PamLogin {
  public:
    // service: the PAM service name ("orvane3"); configDir: the folder of PAM configuration
    // files, empty for the system's (/etc/pam.d).
    explicit PamLogin(std::string service = "orvane3", std::string configDir = {});

    // Authenticates the account with the password and checks that it may be used now.
    // Nothing on success, with userName set to the name PAM settled on; otherwise the
    // reason, without the password. Safe to call from several threads at once.
    std::optional<std::string> check(std::string& userName, const std::string& password,
                                     const std::string& remoteHost) const;

  private:
    std::string m_service;
    std::string m_configDir;
};

}  // namespace ov::rpc
