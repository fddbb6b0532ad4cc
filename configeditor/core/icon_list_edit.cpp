/*
 * Edits the two icon lists and reads picture files for them. addIcon fits one picture to both list
 * sizes and appends it to each list, which keeps both lists the same length. replaceIcon changes
 * only the target list, and deleteIcon removes the index from both. loadIconFile takes .ico files
 * through readIcon, which picks the best frame, and keeps their alpha. Other formats are read as
 * one bitmap whose pure black becomes transparent.
 */
#include "configeditor/core/icon_list_edit.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include "configeditor/core/editor_strings.h"
#include "desktop/common/icon_list_codec.h"
#include "desktop/common/qt_text.h"

namespace ov::editor {

namespace {

IconTarget other(IconTarget target) {
    return target == IconTarget::Small ? IconTarget::Big : IconTarget::Small;
}

QVector<QImage>& listOf(IconLists& lists, IconTarget target) {
    return target == IconTarget::Small ? lists.small : lists.big;
}

bool covers(QSize image, QSize size) {
    return image.width() >= size.width() && image.height() >= size.height();
}

qint64 area(QSize size) {
    return qint64(size.width()) * size.height();
}

QImage readIcon(QImageReader& reader, QSize size) {
    // An icon file holds one picture per size; the one nearest above the list's size scales
    // down best.
    QImage best;
    do {
        QImage image = reader.read();
        if (image.isNull())
            break;
        // The first frame is always taken. A covering frame beats a non-covering one or a larger
        // covering one, and among non-covering frames the larger wins. For a 64x64 list with
        // frames 32, 48, 128 and 256 read in that order, 48 replaces 32, 128 replaces 48, and 256
        // loses to 128.
        const bool better =
            best.isNull() ||
            (covers(image.size(), size) &&
             (!covers(best.size(), size) || area(image.size()) < area(best.size()))) ||
            (!covers(image.size(), size) && !covers(best.size(), size) &&
             area(image.size()) > area(best.size()));
        if (better)
            best = std::move(image);
    } while (reader.jumpToNextImage());
    return best;
}

QImage blackTransparent(const QImage& bitmap) {
    QImage image = bitmap.convertToFormat(QImage::Format_ARGB32);
    // The colour bits are masked so the alpha is ignored: only exact black turns fully
    // transparent, and near-black pixels stay opaque.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0x00FFFFFFu) == 0)
                line[x] = qRgba(0, 0, 0, 0);
    }
    return image;
}

}  // namespace

QSize iconSize(IconTarget target) {
    return target == IconTarget::Small ? gui::kSmallIconSize : gui::kBigIconSize;
}

QImage fitIcon(const QImage& image, QSize size) {
    QImage canvas(size, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    if (image.isNull())
        return canvas;
    // A picture already at the list size is drawn as it is, without a smoothing pass.
    const QImage scaled = image.size() == size
                              ? image
                              : image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&canvas);
    // Integer halves centre the picture. A 32x32 picture in a 20x16 canvas scales to 16x16 and is
    // drawn at (2, 0).
    painter.drawImage((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2,
                      scaled);
    return canvas;
}

void addIcon(IconLists& lists, IconTarget target, const QImage& image) {
    listOf(lists, target).push_back(fitIcon(image, iconSize(target)));
    listOf(lists, other(target)).push_back(fitIcon(image, iconSize(other(target))));
}

bool replaceIcon(IconLists& lists, IconTarget target, int index, const QImage& image) {
    QVector<QImage>& list = listOf(lists, target);
    if (index < 0 || index >= list.size())
        return false;
    list[index] = fitIcon(image, iconSize(target));
    return true;
}

bool deleteIcon(IconLists& lists, int index) {
    bool removed = false;
    // Each list that holds the index loses it, so the result is true even when only one list was
    // long enough.
    for (QVector<QImage>* list : {&lists.small, &lists.big})
        if (index >= 0 && index < list->size()) {
            list->removeAt(index);
            removed = true;
        }
    return removed;
}

IconFile loadIconFile(const QString& path, QSize size) {
    IconFile result;
    const bool icon =
        QFileInfo(path).suffix().compare(QLatin1String("ico"), Qt::CaseInsensitive) == 0;
    // An empty format lets the reader detect the type itself, and .ico forces the icon plugin.
    QImageReader reader(path, icon ? QByteArrayLiteral("ico") : QByteArray());
    QImage image = icon ? readIcon(reader, size) : reader.read();
    if (image.isNull()) {
        result.error = gui::toQString(text::kCannotLoadIcon).arg(path, reader.errorString());
        return result;
    }
    // Icon frames keep their own transparency, while bitmaps get black as the transparent colour.
    result.image = icon ? image.convertToFormat(QImage::Format_ARGB32) : blackTransparent(image);
    return result;
}

}  // namespace ov::editor
