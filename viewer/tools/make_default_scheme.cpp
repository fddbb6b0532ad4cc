// Draws the scheme page's default picture, "defmap.jpg": a plain light sheet with a faint
// grid, so a new scheme page shows where indicators can go without suggesting a place.
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.jpg>\n", argv[0]);
        return 2;
    }
    QGuiApplication app(argc, argv);  // the image writers are plug-ins
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(QColor(0xF4, 0xF4, 0xF0));
    QPainter painter(&image);
    painter.setPen(QPen(QColor(0xDD, 0xDD, 0xD8), 1));
    for (int x = 0; x < image.width(); x += 25)
        painter.drawLine(x, 0, x, image.height());
    for (int y = 0; y < image.height(); y += 25)
        painter.drawLine(0, y, image.width(), y);
    painter.setPen(QPen(QColor(0xC8, 0xC8, 0xC0), 1));
    for (int x = 0; x < image.width(); x += 100)
        painter.drawLine(x, 0, x, image.height());
    for (int y = 0; y < image.height(); y += 100)
        painter.drawLine(0, y, image.width(), y);
    painter.end();
    if (!image.save(QString::fromLocal8Bit(argv[1]), "JPG", 90)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
