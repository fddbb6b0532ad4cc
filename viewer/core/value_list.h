#pragma once
// What the current-value page shows: one picture and text per measure column of a window,
// then one per trap. Two-state measures of the standard types show a state picture, other
// measures their meter, traps their icon, tinted red while their alarm is open. The page's
// widget only places what valueListEntries gives.
#include <QImage>
#include <QSize>
#include <QString>
#include <QVector>
#include <cstdint>
#include <optional>
#include <vector>

class qlm_snmp_config;
class qlm_snmp_measure;

namespace ov::viewer {

class ViewerDocument;

// The picture shown when a measure's picture cannot be made.
inline constexpr int kNoPictureId = 189;

// The state picture of a measure whose type is at `position` in the configuration's list of
// measure types, in alarm or not, on (a non-zero value) or off; 0 for the types that show
// their meter instead.
int statePictureId(int position, bool alarm, bool on);

// Whether a value counts as on: its whole part is not zero. A missing value counts as on.
bool valueIsOn(double value);

// The position of the measure's type in the configuration's list, -1 when it is not there.
int measureTypePosition(const qlm_snmp_config& config, const qlm_snmp_measure& measure);

// The picture of a state id drawn into `size`, centred; a null image for an unknown id.
QImage statePicture(int id, QSize size);

// The trap picture of an open alarm: every colour ANDed with RGB(255, 128, 128), the alpha
// kept, so the icon keeps its outline but turns red.
QImage redTinted(const QImage& image);

struct ValueListEntry {
    QString text;
    QImage picture;  // of the list's picture size
};

// The entries of a window's list: its measure columns, then its traps. An entry is empty
// where the column's device or measure, or the trap's device or trap, is no longer in the
// configuration: the list keeps what it showed there. `bigIcons` is the configuration's
// 64 x 64 icon list.
std::vector<std::optional<ValueListEntry>> valueListEntries(const ViewerDocument& document,
                                                            const QVector<QImage>& bigIcons,
                                                            QSize pictureSize, int64_t nowUtc);

// The list's picture size: the document's meter width and height.
QSize valueListPictureSize(const ViewerDocument& document);

}  // namespace ov::viewer
