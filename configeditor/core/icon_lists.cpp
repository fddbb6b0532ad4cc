/*
 * Holds one icon list either as decoded pictures or, when the codec fails, as the exact bytes
 * received. stored() sends those raw bytes back until replace() drops them, and otherwise
 * re-encodes the pictures.
 */
#include "configeditor/core/icon_lists.h"

namespace ov::editor {

IconCodec standardIconCodec() {
    return IconCodec{&gui::decodeIconList, &gui::encodeIconList};
}

void IconList::receive(const gui::Bytes& bytes) {
    // All state is reset first, so bytes or an error from an earlier receive never outlive new
    // data.
    m_icons.clear();
    m_unreadBytes.clear();
    m_unread = false;
    m_error.clear();
    if (bytes.empty())
        return;
    gui::IconListDecodeResult result = m_codec->decode(bytes, m_size);
    if (result.icons) {
        m_icons = std::move(*result.icons);
        return;
    }
    m_unread = true;
    m_unreadBytes = bytes;
    m_error = result.error;
}

void IconList::replace(const QVector<QImage>& icons) {
    m_icons = icons;
    m_unread = false;
    m_unreadBytes.clear();
    m_error.clear();
}

gui::Bytes IconList::stored() const {
    if (m_unread)
        return m_unreadBytes;
    return m_codec->encode(m_icons, m_size);
}

}  // namespace ov::editor
