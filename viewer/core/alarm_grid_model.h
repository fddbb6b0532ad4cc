#pragma once
// The rows of the alarm bar's two grids: the open alarms (six columns) and the full alarm
// list (ten columns, the release part added). The newest alarm is the top row: the service
// lists alarms oldest first. A row's colour says what kind of alarm it is while the alarm
// still counts: a check alarm light red, a trap alarm light yellow; in the full list a
// released alarm, and a trap alarm past its hold time, lose their colour. The clock decides
// that age, so the colours are tested at a fixed time.
#include <QAbstractTableModel>
#include <QColor>
#include <QLocale>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/alarm_record.h"
#include "viewer/core/csv_writer.h"

namespace ov::viewer {

class CQLMSNMPAlarmClientReader;

enum class AlarmGridKind { Active, All };

// The row colours (all cells of a row).
inline const QColor kTrapAlarmColor{230, 230, 150};
inline const QColor kCheckAlarmColor{230, 150, 150};

class AlarmGridModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    using Clock = std::function<int64_t()>;  // wall time, seconds since the epoch

    static constexpr int kActiveColumns = 6;
    static constexpr int kAllColumns = 10;

    // No clock: the system's. Dates, times and numbers in the locale's forms.
    explicit AlarmGridModel(AlarmGridKind kind, Clock clock = {}, QLocale locale = QLocale(),
                            QObject* parent = nullptr);

    AlarmGridKind kind() const { return m_kind; }

    // Takes a copy of the reader's records, so the grid keeps showing them whatever later
    // happens to the reader.
    void setRecords(CQLMSNMPAlarmClientReader& reader);
    void setRecords(std::vector<qlm_snmp_alarm_list_record> records);
    // The record a row shows, null outside the rows.
    const qlm_snmp_alarm_list_record* recordAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The cell's text as the grid shows it.
    QString cellText(int row, int column) const;
    // The row's colour; invalid when the row has none.
    QColor rowColor(int row) const;

  private:
    int64_t now() const;

    AlarmGridKind m_kind;
    Clock m_clock;
    QLocale m_locale;
    std::vector<qlm_snmp_alarm_list_record> m_records;  // in the service's order
};

// The headings of the two grids.
QString alarmGridHeading(int column);

// A comparer and its border as the condition columns write them: the comparer's name, a
// blank and the border in the C locale's shortest form ("больше 30").
QString conditionText(int32_t comparer, double border);

// Every heading and every cell of the model, each quoted, cells separated by the
// separator, one line per row after the heading line.
QString gridCsvText(const QAbstractItemModel& model, const QString& separator);

// Writes the model as a CSV file in the locale's list separator; false with the reason.
bool ExportGridToCsv(const QAbstractItemModel& model, const QString& path, const QLocale& locale,
                     QString& error);

}  // namespace ov::viewer
