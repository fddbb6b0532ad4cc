/*
 * Turns alarm records into grid cells, row colours, headings and CSV text. setRecords copies the
 * records in the service's order and resets the model. recordAt reverses the row index so that row
 * 0 is the last record, and cellText, rowColor and data all go through it; a row out of range
 * therefore gives an empty cell or no colour. The clock is read only to age trap alarms for the
 * full list's colours.
 */
#include "viewer/core/alarm_grid_model.h"

#include <cstdio>
#include <ctime>

#include "desktop/common/qt_text.h"
#include "model/measure_types.h"
#include "viewer/core/client_readers.h"
#include "viewer/core/date_formats.h"
#include "viewer/viewer_strings.h"

namespace ov::viewer {

namespace {

// Column positions shared by both grids: the open grid shows RaiseTime through Alarm, the first
// six, and the full grid adds the four release columns.
enum Column {
    RaiseTime,
    Device,
    Measure,
    Value,
    Condition,
    Alarm,
    ReleaseTime,
    ReleaseValue,
    ReleaseCondition,
    ReleaseAlarm,
};

QString dateTimeText(int64_t utc, const QLocale& locale) {
    return FormatShortDate(utc, locale) + QLatin1Char(' ') + FormatTime(utc, locale);
}

// A value the service had none for (the unknown record's) shows as an empty cell.
QString valueText(double value, const QLocale& locale) {
    // kNoValue and anything above it count as no value. Other values show up to 12 significant
    // digits with the locale's decimal sign.
    if (value >= kNoValue)
        return {};
    return locale.toString(value, 'g', 12);
}

}  // namespace

QString alarmGridHeading(int column) {
    switch (column) {
        case RaiseTime:
            return text::alarmColumnRaiseTime();
        case Device:
            return text::alarmColumnDevice();
        case Measure:
            return text::alarmColumnMeasure();
        // The value and the release value share one heading.
        case Value:
        case ReleaseValue:
            return text::alarmColumnValue();
        case Condition:
            return text::alarmColumnCondition();
        case Alarm:
            return text::alarmColumnAlarm();
        case ReleaseTime:
            return text::alarmColumnReleaseTime();
        case ReleaseCondition:
            return text::alarmColumnReleaseCondition();
        case ReleaseAlarm:
            return text::alarmColumnReleaseAlarm();
        default:
            return {};
    }
}

QString conditionText(int32_t comparer, double border) {
    char number[64];
    // %g keeps six significant digits in the shorter of plain and exponent form: 30.0 becomes "30"
    // and 0.00001 becomes "1e-05".
    std::snprintf(number, sizeof number, "%g", border);
    return ov::gui::toQString(comparer_name(comparer)) + QLatin1Char(' ') +
           QString::fromLatin1(number);
}

AlarmGridModel::AlarmGridModel(AlarmGridKind kind, Clock clock, QLocale locale, QObject* parent)
    : QAbstractTableModel(parent),
      m_kind(kind),
      m_clock(std::move(clock)),
      m_locale(std::move(locale)) {}

void AlarmGridModel::setRecords(CQLMSNMPAlarmClientReader& reader) {
    std::vector<qlm_snmp_alarm_list_record> records;
    const int32_t count = reader.GetCount();
    // A negative count is treated as zero for the reserve, and the loop then runs no times.
    records.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i)
        if (const qlm_snmp_alarm_list_record* r = reader.GetRecord(i))
            records.push_back(*r);
    setRecords(std::move(records));
}

void AlarmGridModel::setRecords(std::vector<qlm_snmp_alarm_list_record> records) {
    // A full reset is used because the whole list is replaced at once.
    beginResetModel();
    m_records = std::move(records);
    endResetModel();
}

const qlm_snmp_alarm_list_record* AlarmGridModel::recordAt(int row) const {
    if (row < 0 || row >= static_cast<int>(m_records.size()))
        return nullptr;
    // With 3 records, row 0 reads index 2 and row 2 reads index 0.
    return &m_records[m_records.size() - 1 - static_cast<size_t>(row)];
}

int AlarmGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_records.size());
}

int AlarmGridModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return m_kind == AlarmGridKind::Active ? kActiveColumns : kAllColumns;
}

int64_t AlarmGridModel::now() const {
    // Without an injected clock, std::time gives seconds since the epoch.
    return m_clock ? m_clock() : static_cast<int64_t>(std::time(nullptr));
}

QString AlarmGridModel::cellText(int row, int column) const {
    const qlm_snmp_alarm_list_record* r = recordAt(row);
    if (!r || column < 0 || column >= columnCount())
        return {};
    // A released alarm shows when it ended. A trap alarm's release is its hold time running
    // out: it has no value, condition or notification of its own.
    if (column >= ReleaseTime &&
        (r->release_time() == 0 || (r->alarm_type() != alarm_type_check && column != ReleaseTime)))
        return {};
    switch (column) {
        case RaiseTime:
            return dateTimeText(r->raise_time(), m_locale);
        case Device:
            return ov::gui::toQString(r->device_caption());
        case Measure:
            return ov::gui::toQString(r->measure_caption());
        case Value:
            return valueText(r->value(), m_locale);
        case Condition:
            return conditionText(r->comparer(), r->border_value());
        case Alarm:
            return ov::gui::toQString(r->alarm_name());
        case ReleaseTime:
            return dateTimeText(r->release_time(), m_locale);
        case ReleaseValue:
            return valueText(r->release_value(), m_locale);
        case ReleaseCondition:
            return conditionText(r->release_comparer(), r->release_border_value());
        case ReleaseAlarm:
            return ov::gui::toQString(r->release_alarm_name());
        default:
            return {};
    }
}

QColor AlarmGridModel::rowColor(int row) const {
    const qlm_snmp_alarm_list_record* r = recordAt(row);
    if (!r)
        return {};
    // In the open grid every check or trap row is coloured. In the full grid a row keeps its
    // colour only while it is unreleased and, for a trap raised at T, while now() is at most T +
    // trap_alarm_hold_seconds.
    if (m_kind == AlarmGridKind::All) {
        if (r->release_time() != 0)
            return {};
        if (r->alarm_type() == alarm_type_trap && r->raise_time() + trap_alarm_hold_seconds < now())
            return {};
    }
    // Any other alarm type gets no colour.
    switch (r->alarm_type()) {
        case alarm_type_trap:
            return kTrapAlarmColor;
        case alarm_type_check:
            return kCheckAlarmColor;
        default:
            return {};
    }
}

QVariant AlarmGridModel::data(const QModelIndex& index, int role) const {
    // Indexes of another model, out of range, or with a parent are rejected.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
        case Qt::DisplayRole:
            return cellText(index.row(), index.column());
        case Qt::BackgroundRole: {
            const QColor color = rowColor(index.row());
            // An invalid colour becomes an empty QVariant, so the view keeps its default
            // background.
            return color.isValid() ? QVariant(color) : QVariant();
        }
        case Qt::TextAlignmentRole:
            if (index.column() == Value || index.column() == ReleaseValue)
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        default:
            return {};
    }
}

QVariant AlarmGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < columnCount() ? QVariant(alarmGridHeading(section))
                                                       : QVariant();
    // Vertical headings number the rows from 1.
    return section + 1;
}

// Reads only through the model interface, so any model is exported in its display order; for the
// alarm grid that means newest first.
QString gridCsvText(const QAbstractItemModel& model, const QString& separator) {
    const int columns = model.columnCount();
    std::vector<CsvCell> cells(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c)
        cells[static_cast<size_t>(c)] = {model.headerData(c, Qt::Horizontal).toString(), true};
    QString out = csvLine(cells, separator);
    for (int r = 0; r < model.rowCount(); ++r) {
        for (int c = 0; c < columns; ++c)
            cells[static_cast<size_t>(c)] = {model.index(r, c).data().toString(), true};
        out += csvLine(cells, separator);
    }
    return out;
}

bool ExportGridToCsv(const QAbstractItemModel& model, const QString& path, const QLocale& locale,
                     QString& error) {
    // Only the separator is taken from the locale's CSV format.
    return writeCsvFile(path, gridCsvText(model, csvFormatFor(locale).separator), error);
}

}  // namespace ov::viewer
