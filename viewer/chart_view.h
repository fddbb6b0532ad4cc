#pragma once
// The chart page of a measure window: draws a ChartModel (chart_series.h) with Qt Charts. One
// line per gap-free run of a column, so a missing reading breaks the line; one mark line per
// check threshold in the series colour at half strength, with the side the check watches
// filled; a date axis; the legend on the right when the window shows it; the time, value and
// name of a point as the hover text.
#include <QChartView>
#include <QDateTimeAxis>
#include <QPointer>

#include "viewer/core/chart_series.h"

namespace ov::viewer {

class ChartView : public QChartView {
    Q_OBJECT
  public:
    explicit ChartView(QWidget* parent = nullptr);
    ~ChartView() override;

    // Replaces what the chart shows. A model that is not drawn leaves an empty chart.
    void showModel(const ChartModel& model, bool legendShown);

    // The object names of the chart's series, so the tests can tell them apart.
    static constexpr const char* kSegmentName = "segment";
    static constexpr const char* kMarkName = "mark";
    static constexpr const char* kFillName = "fill";

    // The hover text of a point: " time = value  name".
    static QString hoverText(double chartTime, double value, const QString& seriesName);
    // The text shown for the point last hovered (empty after the pointer left it).
    QString currentHoverText() const { return m_hoverText; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    // As many time labels as fit the width.
    void fitTimeTicks();

    QString m_hoverText;
    QPointer<QDateTimeAxis> m_timeAxis;
};

}  // namespace ov::viewer
