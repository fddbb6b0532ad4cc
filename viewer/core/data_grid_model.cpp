/*
 * Presents a data reader's table as a Qt table model. refresh takes the row count, the headings
 * and each column's measure once, and data() then reads values from the reader cell by cell. Model
 * column 0 holds the row's time, and model column n is reader column n - 1. Backgrounds mark
 * missing readings and readings that the measure's checks flag at the clock's current time. The
 * model does not own the reader.
 */
#include "viewer/core/data_grid_model.h"

#include <QDateTime>

#include "desktop/common/qt_text.h"
#include "model/config.h"
#include "model/measure_types.h"
#include "platform/chart_time.h"
#include "viewer/core/client_readers.h"
#include "viewer/core/data_export.h"
#include "viewer/core/display_names.h"
#include "viewer/core/meter.h"

namespace ov::viewer {

namespace {

int64_t systemNow() {
    return QDateTime::currentSecsSinceEpoch();
}

// Both the reader's own kNoValue and the model's missing-value mark count as missing.
bool isMissing(double v) {
    return v == kNoValue || is_missing_value(v);
}

}  // namespace

QString columnHeading(CQLMSNMPDataClientReader& reader, int column) {
    const qlm_snmp_device* device = findDevice(reader.config(), reader.GetDevice(column));
    const qlm_snmp_measure* measure = findDeviceMeasure(device, reader.GetMeasure(column));
    // With the device and measure found the display name is used; otherwise the ids, e.g. device
    // 12 and measure 7 give "[12] 7".
    if (device && measure)
        return ov::gui::toQString(measure_display_name(*device, *measure));
    return QStringLiteral("[%1] %2").arg(reader.GetDevice(column)).arg(reader.GetMeasure(column));
}

DataGridModel::DataGridModel(QObject* parent) : QAbstractTableModel(parent), m_clock(systemNow) {
    // Routed through setLocale so the no-group-separator option holds for the default locale too.
    setLocale(QLocale());
}

DataGridModel::~DataGridModel() = default;

void DataGridModel::setReader(CQLMSNMPDataClientReader* reader) {
    m_reader = reader;
    refresh();
}

void DataGridModel::setLocale(const QLocale& locale) {
    m_locale = locale;
    // Two decimals as they stand: a thousands separator would only crowd the cell.
    m_locale.setNumberOptions(QLocale::OmitGroupSeparator);
}

void DataGridModel::setClock(Clock clock) {
    // An empty clock falls back to the system time, so m_clock is always callable.
    m_clock = clock ? std::move(clock) : Clock(systemNow);
}

void DataGridModel::refresh() {
    // A full reset, because the rows and the columns can both change at once.
    beginResetModel();
    m_headings.clear();
    m_measures.clear();
    m_rows = 0;
    if (m_reader) {
        // No time column or a count of -1 before a table both give zero rows.
        m_rows = m_reader->GetTimes() ? std::max(0, m_reader->GetCount()) : 0;
        for (int32_t c = 0; c < m_reader->GetMeasureCount(); ++c) {
            const qlm_snmp_device* device = findDevice(m_reader->config(), m_reader->GetDevice(c));
            // The measures and headings grow together, one entry per reader column, so index
            // column - 1 reaches both.
            m_measures.push_back(findDeviceMeasure(device, m_reader->GetMeasure(c)));
            m_headings.push_back(columnHeading(*m_reader, c));
        }
    }
    endResetModel();
}

int DataGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int DataGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_headings.size()) + 1;
}

double DataGridModel::value(int row, int column) const {
    const double* values = m_reader ? m_reader->GetValues(column) : nullptr;
    // A column without values reads as kNoValue and so shows as missing.
    return values ? values[row] : kNoValue;
}

QVariant DataGridModel::data(const QModelIndex& index, int role) const {
    // Rows past the count taken at refresh give nothing, even if the reader changed since.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
        !m_reader || index.row() >= m_rows)
        return {};
    const int row = index.row();
    if (index.column() == 0) {
        if (role != Qt::DisplayRole)
            return {};
        const double* times = m_reader->GetTimes();
        if (!times)
            return {};
        const int64_t utc = ov::platform::utc_from_chart_time(times[row]);
        return shortDateTime(utc, m_locale);
    }
    const int column = index.column() - 1;
    const double v = value(row, column);
    switch (role) {
        case Qt::DisplayRole:
            if (isMissing(v))
                return QString();
            // Two decimals in the locale's style: 3.14159 shows as 3,14 where the decimal sign is
            // a comma.
            return m_locale.toString(v, 'f', 2);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        case Qt::BackgroundRole: {
            if (isMissing(v))
                return missingColor();
            // In range, because columnCount comes from m_headings, which has as many entries as
            // m_measures.
            const qlm_snmp_measure* measure = m_measures[static_cast<size_t>(column)];
            // The checks are judged at the clock's current time, not at the row's start time.
            if (measure && measure_in_alarm(*measure, v, m_clock()))
                return alarmColor();
            return {};
        }
        default:
            return {};
    }
}

QVariant DataGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and sections outside the columns are left to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
        case Qt::DisplayRole:
            return section == 0 ? QStringLiteral("Дата начала") : m_headings[section - 1];
        case Qt::TextAlignmentRole:
            // Long names wrap inside the double-height heading row.
            return static_cast<int>(Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap);
        default:
            return {};
    }
}

}  // namespace ov::viewer
