#pragma once
// One of the document's two icon lists (20x16 or 64x64 pictures) with the bytes it came in.
// Bytes the codec cannot read are kept and sent back exactly as received, so a list that
// this program cannot show is never destroyed by a save, unless the user replaced it.
#include <QImage>
#include <QSize>
#include <QString>
#include <QVector>
#include <functional>

#include "desktop/common/icon_list_codec.h"

namespace ov::editor {

// How icon lists are read and written; the programs use the stored form of the service's
// icon files, the tests may substitute their own.
struct IconCodec {
    std::function<gui::IconListDecodeResult(const gui::Bytes&, QSize)> decode;
    std::function<gui::Bytes(const QVector<QImage>&, QSize)> encode;
};

// The stored form of the service's icon files.
IconCodec standardIconCodec();

class IconList {
  public:
    IconList(const IconCodec* codec, QSize size) : m_codec(codec), m_size(size) {}

    // Takes the bytes the service sent. An empty array is an empty list; bytes that do not
    // read leave an empty list shown and are kept for the next save.
    void receive(const gui::Bytes& bytes);
    // The user's new list (the icon-list form).
    void replace(const QVector<QImage>& icons);
    // What a save sends.
    gui::Bytes stored() const;

    const QVector<QImage>& icons() const { return m_icons; }
    QSize size() const { return m_size; }
    // Why the received bytes could not be read; empty when they were.
    const QString& error() const { return m_error; }

  private:
    const IconCodec* m_codec;
    QSize m_size;
    QVector<QImage> m_icons;
    gui::Bytes m_unreadBytes;  // set while the list holds bytes the codec could not read
    bool m_unread = false;
    QString m_error;
};

}  // namespace ov::editor
