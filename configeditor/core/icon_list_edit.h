#pragma once
// The edits of the icon-list form on the document's two icon lists (20x16 pictures for the
// navigation and the lists, 64x64 for the forms). Every object names its picture by one
// index into both lists, so the lists keep the same length: a picture added to one list is
// added, scaled, to the other too.
#include <QImage>
#include <QSize>
#include <QString>
#include <QVector>

namespace ov::editor {

enum class IconTarget { Small, Big };

struct IconLists {
    QVector<QImage> small;
    QVector<QImage> big;
};

// The picture sizes of the lists.
QSize iconSize(IconTarget target);

// The picture fitted into `size`: scaled with its proportions kept and centred on a
// transparent canvas.
QImage fitIcon(const QImage& image, QSize size);

// Appends the picture to the target list and a scaled copy to the other.
void addIcon(IconLists& lists, IconTarget target, const QImage& image);
// Replaces the picture at `index` of the target list only (a list's pictures may be drawn
// apart); false when the index is outside the list.
bool replaceIcon(IconLists& lists, IconTarget target, int index, const QImage& image);
// Removes the picture at `index` from both lists; false when neither list has it.
bool deleteIcon(IconLists& lists, int index);

struct IconFile {
    QImage image;   // null when the file could not be read
    QString error;  // why, naming the file
};

// Reads a picture file for a list of pictures of `size`. A file named *.ico (any case) is an
// icon file: of its pictures the smallest that covers `size` is taken (else the largest),
// with its transparency. Any other file is a bitmap whose black pixels are transparent.
IconFile loadIconFile(const QString& path, QSize size);

}  // namespace ov::editor
