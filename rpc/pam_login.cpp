/*
 * Checks a remote caller's account name and password through PAM. check starts a PAM transaction
 * for the configured service and configuration folder, and hands PAM a conversation function that
 * answers its prompts from the caller's own strings. It then authenticates and checks the account.
 * PamHandle ends the transaction with the last tracked status on every return path, and the name
 * PAM settled on is copied back into the caller's userName.
 */
#include "rpc/pam_login.h"

#include <security/pam_appl.h>
#include <stdlib.h>
#include <string.h>

namespace ov::rpc {

namespace {

// Reaches converse through pam_conv's data pointer and points at check's arguments, so it is valid
// only during that call.
struct Credentials {
    const std::string* userName;
    const std::string* password;
};

// Answers PAM's prompts: the password for a hidden prompt, the account name for a visible
// one; messages get no answer.
int converse(int count, const pam_message** messages, pam_response** responses, void* data) {
    // A count outside 1..PAM_MAX_NUM_MSG is refused before it sizes the calloc.
    if (count <= 0 || count > PAM_MAX_NUM_MSG)
        return PAM_CONV_ERR;
    const auto* credentials = static_cast<const Credentials*>(data);
    // calloc leaves every resp null, so message entries stay null and the cleanup below frees only
    // answers that were filled; on success PAM takes the array and its strings.
    auto* answers =
        static_cast<pam_response*>(::calloc(static_cast<size_t>(count), sizeof(pam_response)));
    if (answers == nullptr)
        return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        const char* text = nullptr;
        switch (messages[i]->msg_style) {
            case PAM_PROMPT_ECHO_OFF:
                text = credentials->password->c_str();
                break;
            case PAM_PROMPT_ECHO_ON:
                text = credentials->userName->c_str();
                break;
            case PAM_ERROR_MSG:
            case PAM_TEXT_INFO:
                continue;
            default:
                text = nullptr;
                break;
        }
        // An unknown prompt style or a failed strdup drops the whole answer: the earlier answers,
        // which may hold the password, are zeroed before they are freed.
        if (text == nullptr || (answers[i].resp = ::strdup(text)) == nullptr) {
            for (int j = 0; j < i; ++j) {
                if (answers[j].resp != nullptr) {
                    ::explicit_bzero(answers[j].resp, ::strlen(answers[j].resp));
                    ::free(answers[j].resp);
                }
            }
            ::free(answers);
            return PAM_CONV_ERR;
        }
    }
    *responses = answers;
    return PAM_SUCCESS;
}

class PamHandle {
  public:
    PamHandle() = default;
    ~PamHandle() {
        if (m_handle != nullptr)
            ::pam_end(m_handle, m_status);
    }
    PamHandle(const PamHandle&) = delete;
    PamHandle& operator=(const PamHandle&) = delete;

    pam_handle_t** out() { return &m_handle; }
    pam_handle_t* get() const { return m_handle; }
    // Every PAM result passes through here so that the destructor hands pam_end the last status.
    int track(int status) { return m_status = status; }

  private:
    pam_handle_t* m_handle = nullptr;
    int m_status = PAM_SUCCESS;
};

}  // namespace

PamLogin::PamLogin(std::string service, std::string configDir)
    : m_service(std::move(service)), m_configDir(std::move(configDir)) {}

std::optional<std::string> PamLogin::check(std::string& userName, const std::string& password,
                                           const std::string& remoteHost) const {
    Credentials credentials{&userName, &password};
    const pam_conv conversation{&converse, &credentials};
    PamHandle pam;
    int rc = pam.track(::pam_start_confdir(m_service.c_str(), userName.c_str(), &conversation,
                                           m_configDir.empty() ? nullptr : m_configDir.c_str(),
                                           pam.out()));
    if (rc != PAM_SUCCESS) {
        // pam_strerror needs a handle, so without one only the service is named.
        if (pam.get() == nullptr)
            return std::string("PAM service '") + m_service + "' cannot be started";
        return std::string("PAM service '") + m_service +
               "' cannot be started: " + ::pam_strerror(pam.get(), rc);
    }
    if (!remoteHost.empty())
        ::pam_set_item(pam.get(), PAM_RHOST, remoteHost.c_str());

    // Null passwords are refused, and account management runs only once authentication succeeded.
    rc = pam.track(::pam_authenticate(pam.get(), PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK));
    if (rc == PAM_SUCCESS)
        rc = pam.track(::pam_acct_mgmt(pam.get(), PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK));
    if (rc != PAM_SUCCESS)
        return std::string(::pam_strerror(pam.get(), rc));

    const void* item = nullptr;
    // userName is replaced only when PAM_USER can be read and is set.
    if (::pam_get_item(pam.get(), PAM_USER, &item) == PAM_SUCCESS && item != nullptr)
        userName = static_cast<const char*>(item);
    return std::nullopt;
}

}  // namespace ov::rpc
