#pragma once
// The icon lists of the configuration ("Orvane.icn", 20x16 pictures, and "Orvane.Bcn", 64x64)
// in the form the service stores and sends them: an image-list stream inside an archive in a
// memory file. Decoding refuses bytes it cannot read with a message naming what is wrong;
// encoding writes the stored form byte-exact.
#include <QImage>
#include <QSize>
#include <QString>
#include <QVector>
#include <optional>

#include "desktop/common/service_client.h"

namespace ov::gui {

// The picture sizes of the two lists.
inline constexpr QSize kSmallIconSize{20, 16};
inline constexpr QSize kBigIconSize{64, 64};

struct IconListDecodeResult {
    // Set when the bytes were read; an empty array gives an empty list.
    std::optional<QVector<QImage>> icons;
    // Why they could not be read, naming the list and the cause.
    QString error;
};

// Reads a stored icon list of pictures of `size`.
IconListDecodeResult decodeIconList(const Bytes& bytes, QSize size);
// Writes a list in the stored form; an empty list gives the stored form of an empty list.
Bytes encodeIconList(const QVector<QImage>& icons, QSize size);

}  // namespace ov::gui
