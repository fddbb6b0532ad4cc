// Renders the project's icon art into the default icon lists "Orvane.icn" (20x16) and
// "Orvane.Bcn" (64x64) in the stored form the editor and the service use.
//
//   ov_make_icon_lists <folder>                 the two lists into <folder>
//   ov_make_icon_lists <folder> --sheet <png>   also a contact sheet of every picture
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QSaveFile>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "desktop/common/icon_list_codec.h"
#include "icon_art.h"

namespace {

bool writeList(const QString& path, QSize size) {
    QVector<QImage> icons;
    for (int i = 0; i < ov::icons::kIconCount; ++i)
        icons.push_back(ov::icons::renderIcon(i, size));
    const ov::gui::Bytes bytes = ov::gui::encodeIconList(icons, size);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !file.commit()) {
        std::fprintf(stderr, "ov_make_icon_lists: %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        return false;
    }
    return true;
}

// Each picture at 20x16 (on white and on the blue of a selected row), at 20x16 enlarged four
// times (to judge its pixels) and at 64x64, with its index and title; pages of 24 pictures,
// "<png>" becoming "<name>-1.png", "<name>-2.png" and so on.
bool writeSheet(const QString& path) {
    constexpr int kColumns = 3;
    constexpr int kRows = 8;
    constexpr int kCellWidth = 300;
    constexpr int kCellHeight = 84;
    constexpr int kPerPage = kColumns * kRows;
    QString stem = path;
    if (stem.endsWith(QStringLiteral(".png")))
        stem.chop(4);
    for (int first = 0; first < ov::icons::kIconCount; first += kPerPage) {
        QImage sheet(kColumns * kCellWidth, kRows * kCellHeight, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        QPainter p(&sheet);
        QFont font = p.font();
        font.setPixelSize(11);
        p.setFont(font);
        for (int i = first; i < std::min(first + kPerPage, ov::icons::kIconCount); ++i) {
            const int cell = i - first;
            const QPoint at((cell % kColumns) * kCellWidth, (cell / kColumns) * kCellHeight);
            const QImage small = ov::icons::renderIcon(i, ov::gui::kSmallIconSize);
            const QImage big = ov::icons::renderIcon(i, ov::gui::kBigIconSize);
            p.fillRect(QRect(at + QPoint(4, 30), QSize(24, 20)), QColor(51, 153, 255));
            p.drawImage(at + QPoint(6, 8), small);
            p.drawImage(at + QPoint(6, 32), small);
            p.drawImage(QRect(at + QPoint(34, 8), QSize(80, 64)), small);
            p.drawImage(at + QPoint(122, 8), big);
            p.setPen(Qt::black);
            p.drawText(QRect(at + QPoint(192, 8), QSize(kCellWidth - 196, 64)),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                       QString::number(i) + QStringLiteral(": ") + ov::icons::iconTitle(i));
        }
        p.end();
        const QString page = stem + QLatin1Char('-') + QString::number(first / kPerPage + 1) +
                             QStringLiteral(".png");
        if (!sheet.save(page)) {
            std::fprintf(stderr, "ov_make_icon_lists: %s cannot be written\n", qPrintable(page));
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && QByteArray(argv[2]) == "--sheet")) {
        std::fprintf(stderr, "usage: ov_make_icon_lists <folder> [--sheet <png>]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    bool ok = writeList(folder + QStringLiteral("Orvane.icn"), ov::gui::kSmallIconSize) &&
              writeList(folder + QStringLiteral("Orvane.Bcn"), ov::gui::kBigIconSize);
    if (ok && argc == 4) {
        // Text needs a font database, hence an application; the build has no display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        int appArgc = 1;
        QGuiApplication app(appArgc, argv);
        ok = writeSheet(QString::fromLocal8Bit(argv[3]));
    }
    return ok ? 0 : 1;
}
