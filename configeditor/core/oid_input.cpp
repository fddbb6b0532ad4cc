/*
 * Turns typed OID text into an OID or a refusal for the user, and shows a stored OID as text;
 * every refusal leaves the result's OID unset.
 */
#include "configeditor/core/oid_input.h"

#include <QStringList>

#include "configeditor/core/editor_strings.h"
#include "desktop/common/qt_text.h"

namespace ov::editor {

OidInput parseOidInput(const QString& text) {
    OidInput result;
    QString digits = text.trimmed();
    // Blank or all-whitespace text is accepted as the empty OID, not refused.
    if (digits.isEmpty()) {
        result.oid = snmp_oid{};
        return result;
    }
    if (digits.startsWith(QLatin1Char('.')))
        digits.remove(0, 1);
    // Example: " .1.3.6 " loses its blanks and dot and splits into 1, 3 and 6; "1..3" or a lone
    // "." leaves an empty part and is refused.
    const QStringList parts = digits.split(QLatin1Char('.'));
    const QString shown = text.trimmed();
    snmp_oid oid;
    oid.reserve(static_cast<size_t>(parts.size()));
    for (const QString& part : parts) {
        if (part.isEmpty()) {
            result.error = gui::toQString(text::kOidInvalid).arg(shown);
            return result;
        }
        // Only ASCII digits pass, so a sign or letter inside a number is called invalid, not too
        // big.
        for (QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                result.error = gui::toQString(text::kOidInvalid).arg(shown);
                return result;
            }
        bool ok = false;
        const qulonglong n = part.toULongLong(&ok);
        if (!ok || n > 0xFFFFFFFFull) {
            result.error = gui::toQString(text::kOidNumberTooBig).arg(shown);
            return result;
        }
        oid.push_back(static_cast<uint32_t>(n));
    }
    // Length is checked after every number parsed, so 129 valid numbers are refused with 129 and
    // 128 in the message.
    if (parts.size() > kMaxOidLength) {
        result.error = gui::toQString(text::kOidTooLong).arg(parts.size()).arg(kMaxOidLength);
        return result;
    }
    result.oid = std::move(oid);
    return result;
}

QString oidDisplayText(const snmp_oid& oid) {
    return gui::toQString(oid_to_text(oid));
}

}  // namespace ov::editor
