#include "desktop/common/icon_list_codec.h"

#include <algorithm>

#include "desktop/common/qt_text.h"

// The stored form, little-endian throughout:
//
//   list header (28 bytes): magic "IL", version 0x0101, image count, capacity, growth,
//     picture width, picture height, background colour (32 bits), flags, four overlay
//     indexes (16 bits each)
//   image bitmap: a BMP file (file header, info header, bottom-up rows padded to 4 bytes)
//     holding the pictures in rows of four, left to right, top to bottom
//   mask bitmap (only when the flags say the list is masked): a 1-bit BMP of the same
//     layout, a set bit marking a transparent pixel
//   filler up to the end of the memory file's buffer (multiples of 1024, at least 4096)
//
// The reader stops at the end of the bitmaps and ignores the filler.

namespace ov::gui {

namespace {

constexpr uint16_t kMagic = 0x4C49;  // "IL"
constexpr uint16_t kVersion = 0x0101;
constexpr uint16_t kFlagMask = 0x0001;
constexpr uint16_t kFlagColour24 = 0x0018;
constexpr uint32_t kNoBackground = 0xFFFFFFFFu;
constexpr int kTilesPerRow = 4;
constexpr size_t kListHeaderSize = 28;
constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr size_t kMaskPaletteSize = 8;
constexpr size_t kBufferStep = 1024;
constexpr size_t kMinimumBuffer = 4096;

// What the list is called in messages.
QString listName(QSize size) {
    if (size == kSmallIconSize) {
        return latin("Orvane.icn");
    }
    if (size == kBigIconSize) {
        return latin("Orvane.Bcn");
    }
    return QStringLiteral("список значков %1x%2").arg(size.width()).arg(size.height());
}

class Reader {
  public:
    explicit Reader(const Bytes& bytes) : m_bytes(bytes) {}

    size_t position() const { return m_pos; }
    size_t remaining() const { return m_bytes.size() - m_pos; }
    bool has(size_t n) const { return remaining() >= n; }
    const uint8_t* data() const { return m_bytes.data() + m_pos; }
    void skip(size_t n) { m_pos += n; }

    uint16_t u16() {
        const uint16_t v = static_cast<uint16_t>(m_bytes[m_pos] | (m_bytes[m_pos + 1] << 8));
        m_pos += 2;
        return v;
    }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) {
            v = (v << 8) | m_bytes[m_pos + static_cast<size_t>(i)];
        }
        m_pos += 4;
        return v;
    }

  private:
    const Bytes& m_bytes;
    size_t m_pos = 0;
};

void putU16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void putU32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
    }
}

size_t rowStride(int width, int bitsPerPixel) {
    return ((static_cast<size_t>(width) * static_cast<size_t>(bitsPerPixel) + 31) / 32) * 4;
}

// One bitmap of the stream, as read: its rows top-down.
struct Bitmap {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    bool bottomUp = true;
    const uint8_t* bits = nullptr;
    size_t stride = 0;

    const uint8_t* row(int y) const {
        const int stored = bottomUp ? height - 1 - y : y;
        return bits + static_cast<size_t>(stored) * stride;
    }
};

// Reads one BMP of the stream; `what` names it for messages. Leaves the reader after it.
std::optional<Bitmap> readBitmap(Reader& in, const QString& what, QString& error) {
    const size_t start = in.position();
    if (!in.has(kFileHeaderSize + kInfoHeaderSize)) {
        error = QStringLiteral("%1 обрывается до заголовка").arg(what);
        return std::nullopt;
    }
    if (in.u16() != 0x4D42) {  // "BM"
        error = QStringLiteral("%1 не начинается с «BM»").arg(what);
        return std::nullopt;
    }
    in.skip(8);  // file size and two reserved words: the info header and offset say it all
    const uint32_t offBits = in.u32();
    const uint32_t infoSize = in.u32();
    if (infoSize < kInfoHeaderSize) {
        error = QStringLiteral("%1: заголовок растра длиной %2 байт").arg(what).arg(infoSize);
        return std::nullopt;
    }
    Bitmap bmp;
    bmp.width = static_cast<int32_t>(in.u32());
    const int32_t height = static_cast<int32_t>(in.u32());
    const uint16_t planes = in.u16();
    bmp.bitsPerPixel = in.u16();
    const uint32_t compression = in.u32();
    if (planes != 1 || compression != 0) {
        error = QStringLiteral("%1: сжатый или многоплоскостной растр не поддерживается").arg(what);
        return std::nullopt;
    }
    if (bmp.bitsPerPixel != 1 && bmp.bitsPerPixel != 24 && bmp.bitsPerPixel != 32) {
        error =
            QStringLiteral("%1: %2 бит на точку не поддерживается").arg(what).arg(bmp.bitsPerPixel);
        return std::nullopt;
    }
    // 32768 x 32768 bounds the multiplications below well inside size_t.
    // An empty list's strip has no rows.
    if (bmp.width <= 0 || height < -32768 || height > 32768 || bmp.width > 32768) {
        error = QStringLiteral("%1: размер растра %2x%3").arg(what).arg(bmp.width).arg(height);
        return std::nullopt;
    }
    bmp.bottomUp = height > 0;
    bmp.height = height > 0 ? height : -height;
    bmp.stride = rowStride(bmp.width, bmp.bitsPerPixel);
    const size_t bitsSize = bmp.stride * static_cast<size_t>(bmp.height);
    const size_t available = in.remaining() + (in.position() - start);
    if (offBits < kFileHeaderSize + infoSize || offBits > available) {
        error = QStringLiteral("%1: смещение точек %2 вне растра").arg(what).arg(offBits);
        return std::nullopt;
    }
    in.skip(start + offBits - in.position());
    if (!in.has(bitsSize)) {
        error = QStringLiteral("%1 обрывается: нужно %2 байт точек").arg(what).arg(bitsSize);
        return std::nullopt;
    }
    bmp.bits = in.data();
    in.skip(bitsSize);
    return bmp;
}

bool maskBit(const Bitmap& mask, int x, int y) {
    const uint8_t byte = mask.row(y)[x / 8];
    return (byte >> (7 - (x % 8))) & 1;
}

QImage picture(const Bitmap& image, const Bitmap* mask, int index, QSize size) {
    const int column = index % (image.width / size.width());
    const int tileRow = index / (image.width / size.width());
    const int x0 = column * size.width();
    const int y0 = tileRow * size.height();
    const bool alpha = mask != nullptr || image.bitsPerPixel == 32;
    QImage out(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const int bytesPerPixel = image.bitsPerPixel / 8;
    for (int y = 0; y < size.height(); ++y) {
        const uint8_t* row = image.row(y0 + y);
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const uint8_t* p =
                row + static_cast<size_t>(x0 + x) * static_cast<size_t>(bytesPerPixel);
            int a = 255;
            if (mask != nullptr) {
                a = maskBit(*mask, x0 + x, y0 + y) ? 0 : 255;
            } else if (bytesPerPixel == 4) {
                a = p[3];
            }
            line[x] = qRgba(p[2], p[1], p[0], a);
        }
    }
    // A 32-bit list whose alpha bytes are all zero was never meant to be transparent.
    if (mask == nullptr && bytesPerPixel == 4) {
        bool anyAlpha = false;
        for (int y = 0; y < size.height() && !anyAlpha; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(out.constScanLine(y));
            anyAlpha =
                std::any_of(line, line + size.width(), [](QRgb c) { return qAlpha(c) != 0; });
        }
        if (!anyAlpha) {
            out = out.convertToFormat(QImage::Format_RGB32);
        }
    }
    return out;
}

// The picture as the list keeps it: exactly `size`, scaled when it is not.
QImage fitted(const QImage& icon, QSize size) {
    QImage argb = icon.convertToFormat(QImage::Format_ARGB32);
    if (argb.size() != size) {
        argb = argb.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return argb;
}

void putBitmapHeaders(Bytes& out, int width, int height, int bitsPerPixel, size_t paletteSize) {
    const size_t bitsSize = rowStride(width, bitsPerPixel) * static_cast<size_t>(height);
    const auto offBits = static_cast<uint32_t>(kFileHeaderSize + kInfoHeaderSize + paletteSize);
    putU16(out, 0x4D42);
    putU32(out, offBits + static_cast<uint32_t>(bitsSize));
    putU16(out, 0);
    putU16(out, 0);
    putU32(out, offBits);
    putU32(out, kInfoHeaderSize);
    putU32(out, static_cast<uint32_t>(width));
    putU32(out, static_cast<uint32_t>(height));
    putU16(out, 1);
    putU16(out, static_cast<uint16_t>(bitsPerPixel));
    putU32(out, 0);  // no compression
    putU32(out, static_cast<uint32_t>(bitsSize));
    putU32(out, 0);  // no resolution
    putU32(out, 0);
    putU32(out, 0);  // palette entries: all, or none
    putU32(out, 0);
}

}  // namespace

IconListDecodeResult decodeIconList(const Bytes& bytes, QSize size) {
    IconListDecodeResult result;
    if (bytes.empty()) {
        result.icons.emplace();
        return result;
    }
    const QString name = listName(size);
    auto fail = [&](const QString& cause) {
        result.error = QStringLiteral("Список значков %1 не читается: %2").arg(name, cause);
        return result;
    };
    Reader in(bytes);
    if (!in.has(kListHeaderSize)) {
        return fail(QStringLiteral("в нём %1 байт, меньше заголовка").arg(bytes.size()));
    }
    if (in.u16() != kMagic) {
        return fail(QStringLiteral("нет метки «IL» в начале"));
    }
    const uint16_t version = in.u16();
    if (version != kVersion) {
        return fail(
            QStringLiteral("неизвестная версия 0x%1").arg(version, 4, 16, QLatin1Char('0')));
    }
    const uint16_t count = in.u16();
    const uint16_t capacity = in.u16();
    in.skip(2);  // growth
    const uint16_t cx = in.u16();
    const uint16_t cy = in.u16();
    in.skip(4);  // background colour
    const uint16_t flags = in.u16();
    in.skip(8);  // overlay indexes
    if (cx != size.width() || cy != size.height()) {
        return fail(QStringLiteral("значки %1x%2 вместо %3x%4")
                        .arg(cx)
                        .arg(cy)
                        .arg(size.width())
                        .arg(size.height()));
    }
    if (count > capacity) {
        return fail(QStringLiteral("значков %1 при ёмкости %2").arg(count).arg(capacity));
    }
    QString error;
    const auto image = readBitmap(in, QStringLiteral("растр значков"), error);
    if (!image) {
        return fail(error);
    }
    if (image->bitsPerPixel == 1) {
        return fail(QStringLiteral("растр значков одноцветный"));
    }
    const int columns = image->width / size.width();
    const int rowsNeeded = columns > 0 ? (count + columns - 1) / columns : 0;
    if (count > 0 && (columns == 0 || image->height < rowsNeeded * size.height())) {
        return fail(QStringLiteral("растр %1x%2 не вмещает %3 значков")
                        .arg(image->width)
                        .arg(image->height)
                        .arg(count));
    }
    std::optional<Bitmap> mask;
    if (flags & kFlagMask) {
        mask = readBitmap(in, QStringLiteral("растр маски"), error);
        if (!mask) {
            return fail(error);
        }
        if (mask->bitsPerPixel != 1 || mask->width < image->width || mask->height < image->height) {
            return fail(QStringLiteral("маска %1x%2 (%3 бит) не подходит к растру %4x%5")
                            .arg(mask->width)
                            .arg(mask->height)
                            .arg(mask->bitsPerPixel)
                            .arg(image->width)
                            .arg(image->height));
        }
    }
    QVector<QImage> icons;
    icons.reserve(count);
    for (int i = 0; i < count; ++i) {
        icons.push_back(picture(*image, mask ? &*mask : nullptr, i, size));
    }
    result.icons = std::move(icons);
    return result;
}

Bytes encodeIconList(const QVector<QImage>& icons, QSize size) {
    QVector<QImage> pictures;
    pictures.reserve(icons.size());
    bool masked = false;
    for (const QImage& icon : icons) {
        pictures.push_back(fitted(icon, size));
        const QImage& p = pictures.back();
        for (int y = 0; y < p.height() && !masked; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(p.constScanLine(y));
            masked = std::any_of(line, line + p.width(), [](QRgb c) { return qAlpha(c) < 128; });
        }
    }
    const auto count = static_cast<uint16_t>(std::min<qsizetype>(pictures.size(), 0xFFFF));
    // An empty list writes a strip without rows, so it stays within the first 4096 bytes.
    const int tileRows = (count + kTilesPerRow - 1) / kTilesPerRow;
    const int width = size.width() * kTilesPerRow;
    const int height = size.height() * tileRows;

    Bytes out;
    putU16(out, kMagic);
    putU16(out, kVersion);
    putU16(out, count);
    putU16(out, count);  // capacity: the list holds exactly its pictures
    putU16(out, 1);      // growth
    putU16(out, static_cast<uint16_t>(size.width()));
    putU16(out, static_cast<uint16_t>(size.height()));
    putU32(out, kNoBackground);
    putU16(out, static_cast<uint16_t>(kFlagColour24 | (masked ? kFlagMask : 0)));
    for (int i = 0; i < 4; ++i) {
        putU16(out, 0xFFFF);  // no overlays
    }

    // The strip as one picture, transparent pixels black as a masked list keeps them.
    QImage strip(width, std::max(height, 1), QImage::Format_ARGB32);
    strip.fill(Qt::black);
    for (int i = 0; i < count; ++i) {
        const QPoint at((i % kTilesPerRow) * size.width(), (i / kTilesPerRow) * size.height());
        for (int y = 0; y < size.height(); ++y) {
            const auto* src = reinterpret_cast<const QRgb*>(pictures[i].constScanLine(y));
            auto* dst = reinterpret_cast<QRgb*>(strip.scanLine(at.y() + y)) + at.x();
            for (int x = 0; x < size.width(); ++x) {
                dst[x] = qAlpha(src[x]) < 128 ? qRgb(0, 0, 0) : (src[x] | 0xFF000000u);
            }
        }
    }

    putBitmapHeaders(out, width, height, 24, 0);
    const size_t stride24 = rowStride(width, 24);
    for (int y = height - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(strip.constScanLine(y));
        const size_t rowStart = out.size();
        for (int x = 0; x < width; ++x) {
            out.push_back(static_cast<uint8_t>(qBlue(line[x])));
            out.push_back(static_cast<uint8_t>(qGreen(line[x])));
            out.push_back(static_cast<uint8_t>(qRed(line[x])));
        }
        out.resize(rowStart + stride24, 0);
    }

    if (masked) {
        putBitmapHeaders(out, width, height, 1, kMaskPaletteSize);
        putU32(out, 0x00000000);  // clear bit: the picture shows
        putU32(out, 0x00FFFFFF);  // set bit: transparent
        const size_t stride1 = rowStride(width, 1);
        for (int y = height - 1; y >= 0; --y) {
            const size_t rowStart = out.size();
            out.resize(rowStart + stride1, 0);
            const int tileRow = y / size.height();
            for (int x = 0; x < width; ++x) {
                const int index = tileRow * kTilesPerRow + x / size.width();
                // Space after the last picture is transparent, as an unused slot is.
                const bool clear =
                    index >= count ||
                    qAlpha(pictures[index].pixel(x % size.width(), y % size.height())) < 128;
                if (clear) {
                    out[rowStart + static_cast<size_t>(x / 8)] |=
                        static_cast<uint8_t>(0x80u >> (x % 8));
                }
            }
        }
    }

    // The memory file's buffer: it grows in steps of 1024 bytes from the archive's 4096.
    const size_t stored =
        std::max(kMinimumBuffer, (out.size() + kBufferStep - 1) / kBufferStep * kBufferStep);
    out.resize(stored, 0);
    return out;
}

}  // namespace ov::gui
