#pragma once
// The binary forms of the workspace file: little-endian integers and doubles, and the
// length-prefixed string form (a Unicode mark, then a one-, three- or seven-byte length,
// then UTF-16LE units). The reader checks every length and count against the bytes left, so
// a damaged or hostile file is refused with a message that says where, never over-read.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace ov::viewer {

// A file that cannot be read as a workspace: what was being read and why.
class ArchiveError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class ArchiveWriter {
  public:
    void writeInt32(int32_t v);
    void writeUInt32(uint32_t v);
    void writeUInt16(uint16_t v);
    void writeByte(uint8_t v);
    void writeDouble(double v);
    void writeBytes(const QByteArray& bytes);
    // The Unicode string form: 0xFF 0xFE 0xFF, then the length in UTF-16 units as one byte
    // below 255, else 0xFF and 16 bits below 0xFFFE, else 0xFF 0xFFFF and 32 bits; then the
    // units.
    void writeString(const QString& text);
    // A count in int32 then that many UTF-16 units.
    void writeCountedUtf16(const QString& text);

    const QByteArray& bytes() const { return m_bytes; }

  private:
    QByteArray m_bytes;
};

class ArchiveReader {
  public:
    explicit ArchiveReader(const QByteArray& bytes);

    // Every read throws ArchiveError naming `what` when the bytes run out.
    int32_t readInt32(const char* what);
    uint32_t readUInt32(const char* what);
    uint16_t readUInt16(const char* what);
    uint8_t readByte(const char* what);
    double readDouble(const char* what);
    QByteArray readBytes(qsizetype n, const char* what);
    // Both string forms: with the Unicode mark (UTF-16LE units) and without it (code page
    // 1251 bytes), lengths up to 64 bits, each bounded by the bytes left.
    QString readString(const char* what);
    QString readCountedUtf16(const char* what);
    // A count of records of at least minRecordSize bytes each; refused when negative or
    // when that many records cannot fit in the bytes left.
    int32_t readCount(qsizetype minRecordSize, const char* what);

    qsizetype position() const { return m_position; }
    qsizetype remaining() const { return m_bytes.size() - m_position; }

  private:
    void need(qsizetype n, const char* what) const;

    const QByteArray& m_bytes;
    qsizetype m_position = 0;
};

}  // namespace ov::viewer
