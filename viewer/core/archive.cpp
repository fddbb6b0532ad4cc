/*
 * Writes and reads the workspace file's binary forms. ArchiveWriter appends little-endian
 * integers, doubles and strings to a byte array of its own. ArchiveReader moves a cursor through a
 * byte array it holds only by reference, so that array must outlive the reader. Each read checks
 * the bytes left, through need or a bound of its own, before it moves the cursor, so a short file
 * or an oversized length throws ArchiveError instead of reading past the end. The readers mirror
 * the writers byte for byte.
 */
#include "viewer/core/archive.h"

#include <cstring>

#include "desktop/common/qt_text.h"
#include "platform/cp1251.h"

namespace ov::viewer {

// Least significant byte first: 0x12345678 goes out as 78 56 34 12.
void ArchiveWriter::writeUInt32(uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        m_bytes.append(static_cast<char>(static_cast<uint8_t>(v >> shift)));
}

void ArchiveWriter::writeInt32(int32_t v) {
    writeUInt32(static_cast<uint32_t>(v));
}

void ArchiveWriter::writeUInt16(uint16_t v) {
    m_bytes.append(static_cast<char>(static_cast<uint8_t>(v)));
    m_bytes.append(static_cast<char>(static_cast<uint8_t>(v >> 8)));
}

void ArchiveWriter::writeByte(uint8_t v) {
    m_bytes.append(static_cast<char>(v));
}

// The double's bit pattern goes out as two 32-bit words, low word first, which is the order
// readDouble reads them back in.
void ArchiveWriter::writeDouble(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    writeUInt32(static_cast<uint32_t>(bits));
    writeUInt32(static_cast<uint32_t>(bits >> 32));
}

void ArchiveWriter::writeBytes(const QByteArray& bytes) {
    m_bytes.append(bytes);
}

void ArchiveWriter::writeString(const QString& text) {
    // 0xFF then 0xFFFE is the mark that readString takes for the Unicode form; after it the length
    // is written again from its one-byte step.
    writeByte(0xFF);
    writeUInt16(0xFFFE);
    const auto length = static_cast<uint32_t>(text.size());
    // 0xFF, 0xFFFE and 0xFFFF act as escapes, so none of them can be a length at its own width. A
    // string of 255 units therefore takes the 16-bit form. Example: 300 units give FF FE FF FF 2C
    // 01, then 600 bytes of units.
    if (length < 0xFF) {
        writeByte(static_cast<uint8_t>(length));
    } else if (length < 0xFFFE) {
        writeByte(0xFF);
        writeUInt16(static_cast<uint16_t>(length));
    } else {
        writeByte(0xFF);
        writeUInt16(0xFFFF);
        writeUInt32(length);
    }
    for (QChar c : text)
        writeUInt16(c.unicode());
}

void ArchiveWriter::writeCountedUtf16(const QString& text) {
    writeInt32(static_cast<int32_t>(text.size()));
    for (QChar c : text)
        writeUInt16(c.unicode());
}

ArchiveReader::ArchiveReader(const QByteArray& bytes) : m_bytes(bytes) {}

// A negative n, which readBytes can pass on, is refused along with one past the end. The message
// gives the offset where the read began.
void ArchiveReader::need(qsizetype n, const char* what) const {
    if (n < 0 || n > remaining()) {
        throw ArchiveError(std::string("the file ends inside ") + what + " (offset " +
                           std::to_string(m_position) + ")");
    }
}

uint8_t ArchiveReader::readByte(const char* what) {
    need(1, what);
    return static_cast<uint8_t>(m_bytes[m_position++]);
}

uint16_t ArchiveReader::readUInt16(const char* what) {
    need(2, what);
    const auto* p = reinterpret_cast<const uint8_t*>(m_bytes.constData() + m_position);
    m_position += 2;
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ArchiveReader::readUInt32(const char* what) {
    need(4, what);
    const auto* p = reinterpret_cast<const uint8_t*>(m_bytes.constData() + m_position);
    m_position += 4;
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

int32_t ArchiveReader::readInt32(const char* what) {
    return static_cast<int32_t>(readUInt32(what));
}

double ArchiveReader::readDouble(const char* what) {
    // All eight bytes are checked first, so a file cut inside the high word fails before the low
    // word is taken.
    need(8, what);
    const uint64_t low = readUInt32(what);
    const uint64_t high = readUInt32(what);
    const uint64_t bits = low | high << 32;
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

QByteArray ArchiveReader::readBytes(qsizetype n, const char* what) {
    need(n, what);
    QByteArray out = m_bytes.mid(m_position, n);
    m_position += n;
    return out;
}

QString ArchiveReader::readString(const char* what) {
    // The length comes in widening steps; 0xFFFE in place of a 16-bit length marks the
    // Unicode form, after which the length starts again.
    bool unicode = false;
    uint64_t length = readByte(what);
    if (length == 0xFF) {
        length = readUInt16(what);
        if (length == 0xFFFE) {
            unicode = true;
            length = readByte(what);
            if (length == 0xFF)
                length = readUInt16(what);
        }
        if (length == 0xFFFF) {
            length = readUInt32(what);
            if (length == 0xFFFFFFFFu) {
                const uint64_t low = readUInt32(what);
                length = low | uint64_t{readUInt32(what)} << 32;
            }
        }
    }
    // The length can reach 64 bits. The check divides the bytes left by the unit size rather than
    // multiplying the length, so it cannot overflow, and only a length that passes it is narrowed
    // to qsizetype.
    const uint64_t unit = unicode ? 2 : 1;
    if (length > static_cast<uint64_t>(remaining()) / unit) {
        throw ArchiveError(std::string("the length of ") + what + " (" + std::to_string(length) +
                           ") is more than the " + std::to_string(remaining()) +
                           " bytes left (offset " + std::to_string(m_position) + ")");
    }
    const auto n = static_cast<qsizetype>(length);
    if (!unicode) {
        // Without the mark, the bytes are code page 1251 text, converted to UTF-8 and then to a
        // QString.
        const QByteArray bytes = readBytes(n, what);
        return ov::gui::toQString(ov::platform::cp1251_to_utf8(
            std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))));
    }
    QString text(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        text[i] = QChar(readUInt16(what));
    return text;
}

QString ArchiveReader::readCountedUtf16(const char* what) {
    const int32_t n = readCount(2, what);
    QString text(n, Qt::Uninitialized);
    for (int32_t i = 0; i < n; ++i)
        text[i] = QChar(readUInt16(what));
    return text;
}

int32_t ArchiveReader::readCount(qsizetype minRecordSize, const char* what) {
    // The offset is kept from before the count is read, so the error points at the count itself.
    const qsizetype at = m_position;
    const int32_t count = readInt32(what);
    // A minRecordSize of 0 skips the fit check and refuses only negative counts. readCountedUtf16
    // passes 2, the size of one unit.
    if (count < 0 || (minRecordSize > 0 && count > remaining() / minRecordSize)) {
        throw ArchiveError(std::string("the count of ") + what + " (" + std::to_string(count) +
                           ") does not fit in the " + std::to_string(remaining()) +
                           " bytes left (offset " + std::to_string(at) + ")");
    }
    return count;
}

}  // namespace ov::viewer
