#pragma once
// The data page of a measure window as a table: one row per row of the window's data table,
// the row's start time in column 0 and one column per measure column after it. A missing
// reading is an empty cell on a pale red; a reading that meets any check of its measure,
// enabled or not, is on a stronger red, so the grid shows every threshold a value crossed
// whether or not it raises an alarm. The checks judge a scratch copy of the measure's value
// storage: showing the grid never writes the configuration.
#include <QAbstractTableModel>
#include <QColor>
#include <QLocale>
#include <cstdint>
#include <functional>
#include <vector>

class qlm_snmp_measure;

namespace ov::viewer {

class CQLMSNMPDataClientReader;

// The heading of a measure column in the grid and the export: its display name, or its ids
// when the measure left the configuration.
QString columnHeading(CQLMSNMPDataClientReader& reader, int column);

class DataGridModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // Seconds since 1970 (UTC): the time the checks are judged at.
    using Clock = std::function<int64_t()>;

    static QColor missingColor() { return QColor(255, 150, 150); }
    static QColor alarmColor() { return QColor(255, 100, 100); }
    // What column 0 must be wide enough for.
    static QString timeWidthSample() { return QStringLiteral("99.99.9999 99:99:99"); }

    explicit DataGridModel(QObject* parent = nullptr);
    ~DataGridModel() override;

    // The reader is the window's and outlives the model; null shows an empty grid. Times and
    // numbers follow the locale (the program's default unless set).
    void setReader(CQLMSNMPDataClientReader* reader);
    void setLocale(const QLocale& locale);
    void setClock(Clock clock);

    // Takes the reader's rows, columns and headings again (the page's fill).
    void refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    double value(int row, int column) const;

    CQLMSNMPDataClientReader* m_reader = nullptr;
    QLocale m_locale = QLocale();
    Clock m_clock;
    // Taken at refresh, so painting never walks the configuration.
    int m_rows = 0;
    QStringList m_headings;                           // one per measure column
    std::vector<const qlm_snmp_measure*> m_measures;  // null where the measure is gone
};

}  // namespace ov::viewer
