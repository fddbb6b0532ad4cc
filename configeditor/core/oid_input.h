#pragma once
// The check that typed OID text passes before it reaches the model. A field whose text is
// refused shows the stored OID again, so the model never holds half of a typed OID.
#include <QString>
#include <optional>

#include "model/snmp_value.h"

namespace ov::editor {

// The most sub-identifiers an OID may have on the wire (RFC 2578).
inline constexpr int kMaxOidLength = 128;

struct OidInput {
    // The parsed OID; empty text gives an empty OID (the object has none). Unset when refused.
    std::optional<snmp_oid> oid;
    // Why the text was refused, for the user.
    QString error;
};

// Dotted decimal text with an optional leading dot and surrounding blanks, each number
// 0 to 4294967295, at most kMaxOidLength numbers.
OidInput parseOidInput(const QString& text);
// The text an OID field shows for the stored OID.
QString oidDisplayText(const snmp_oid& oid);

}  // namespace ov::editor
