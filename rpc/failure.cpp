#include "rpc/failure.h"

#include <cerrno>

namespace ov::rpc {

const char* failureName(Failure failure) {
    switch (failure) {
        case Failure::other:
            return "other";
        case Failure::notRunning:
            return "notRunning";
        case Failure::connectionRefused:
            return "connectionRefused";
        case Failure::notPermitted:
            return "notPermitted";
        case Failure::badServerName:
            return "badServerName";
        case Failure::unknownHost:
            return "unknownHost";
        case Failure::unreachable:
            return "unreachable";
        case Failure::noAnswer:
            return "noAnswer";
        case Failure::connectionLost:
            return "connectionLost";
        case Failure::loginRefused:
            return "loginRefused";
        case Failure::certificateNotTrusted:
            return "certificateNotTrusted";
        case Failure::ownAccountRemote:
            return "ownAccountRemote";
        case Failure::serviceRefused:
            return "serviceRefused";
        case Failure::certificateChanged:
            return "certificateChanged";
        case Failure::certificateExpired:
            return "certificateExpired";
        case Failure::certificateWrongName:
            return "certificateWrongName";
        case Failure::certificateSelfSigned:
            return "certificateSelfSigned";
        case Failure::certificateRejected:
            return "certificateRejected";
    }
    return "other";
}

bool isCertificateFailure(Failure failure) {
    switch (failure) {
        case Failure::certificateNotTrusted:
        case Failure::certificateChanged:
        case Failure::certificateExpired:
        case Failure::certificateWrongName:
        case Failure::certificateSelfSigned:
        case Failure::certificateRejected:
            return true;
        default:
            return false;
    }
}

Failure connectFailure(int err, bool local) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
            // No socket file: the service never ran here, or removed it as it stopped.
            return local ? Failure::notRunning : Failure::other;
        case ECONNREFUSED:
            // A socket file without a listener behind it is a service that is gone; a port
            // without one may also be a service that does not take remote callers.
            return local ? Failure::notRunning : Failure::connectionRefused;
        case EACCES:
        case EPERM:
            return local ? Failure::notPermitted : Failure::other;
        case ETIMEDOUT:
        case EAGAIN:  // the local listener's queue is full: a service too busy to take it
            return Failure::noAnswer;
        case EHOSTUNREACH:
        case ENETUNREACH:
        case EHOSTDOWN:
        case ENETDOWN:
            return Failure::unreachable;
        case ECONNRESET:
        case ECONNABORTED:
        case EPIPE:
            return Failure::connectionLost;
        default:
            return Failure::other;
    }
}

Failure failureOf(const std::exception& e) {
    if (const auto* transport = dynamic_cast<const TransportError*>(&e))
        return transport->kind();
    return Failure::other;
}

}  // namespace ov::rpc
