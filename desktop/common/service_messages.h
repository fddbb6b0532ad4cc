#pragma once
// What the desktop programs tell the user when the service could not be reached or did not do
// what was asked: in Russian, what failed and what to do, chosen by the failure's kind, and
// the transport's own text after it as detail. Both programs take their messages from here,
// so the same failure reads the same everywhere, whatever language the system speaks.
#include <QString>

#include "desktop/common/service_client.h"

namespace ov::gui {

// The error of an exception the transport (or anything below it) threw.
ServiceError serviceErrorOf(const std::exception& e);

// "<cause>. <what to do>" for a failure (the caller ends the sentence).
QString explainServiceFailure(ServiceFailure failure);

// The same for an error: a changed certificate names both fingerprints and the settings file
// that keeps the trusted one, where the error knows them.
QString explainServiceFailure(const ServiceError& error);

// "<cause>" alone, for a one-line caption with no room for what to do; a tooltip or a message
// beside it gives the whole explanation.
QString shortServiceFailure(ServiceFailure failure);

// "<cause>. <what to do>." followed by the technical text as detail: what a message says
// after its action.
QString explainServiceError(const ServiceError& error);

// "<action>: <cause>. <what to do>." followed by the technical text as detail; just the
// action for an error that says nothing (no kind, no text).
QString serviceErrorMessage(const QString& action, const ServiceError& error);

// The detail part alone: "\n\nПодробности: <technical>", or "" for an empty text.
QString technicalDetail(const QString& technical);

}  // namespace ov::gui
