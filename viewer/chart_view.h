#pragma once
// The chart page of a measure window: draws a ChartModel (chart_series.h) with Qt Charts. One
// line per gap-free run of a column, so a missing reading breaks the line; one mark line per
// check threshold in the series colour at half strength, with the side the check watches
// filled; time labels at round times with the date written where the day changes; values in
// grouped digits; the legend under the plot, on the screen as on paper, when the window
// shows it, laid out again at every resize (so a narrow window keeps its plot's width and
// the names wrap between words); the time, value and name of the nearest stored point as
// the hover text.
//
// Every text is drawn in a font sized in the chart's own pixels, so a chart rendered onto a
// printer's page is scaled as a whole and reads as on the screen.
//
// A window's table is handed over as a ChartSource: the series are built and reduced to the
// plot's width on a pool thread, and only the few thousand points that can be seen reach the
// chart on the GUI thread.
#include <QChartView>
#include <QFutureWatcher>
#include <QLineSeries>
#include <QValueAxis>
#include <memory>
#include <utility>
#include <vector>

#include "viewer/core/chart_axis.h"
#include "viewer/core/chart_legend.h"
#include "viewer/core/chart_series.h"

namespace ov::viewer {

class ChartAxisLabels;
class ChartLegend;

class ChartView : public QChartView {
    Q_OBJECT
  public:
    explicit ChartView(QWidget* parent = nullptr);
    ~ChartView() override;

    // Builds the series from the table on a pool thread and shows them when done; a newer
    // call replaces one still being built.
    void showSource(std::shared_ptr<const ChartSource> source, bool legendShown);
    // True while a showSource build has not been shown yet.
    bool isBuilding() const { return m_building; }

    // Replaces what the chart shows at once. A model that is not drawn leaves an empty chart.
    void showModel(const ChartModel& model, bool legendShown);

    // The object names of the chart's series, so the tests can tell them apart.
    static constexpr const char* kSegmentName = "segment";
    static constexpr const char* kMarkName = "mark";
    static constexpr const char* kFillName = "fill";

    // The hover text of a point: " time = value  name".
    static QString hoverText(double chartTime, double value, const QString& seriesName);
    // The text shown for the point last hovered (empty after the pointer left it).
    QString currentHoverText() const { return m_hoverText; }
    // What hovering column `column` at `chartTime` shows: the nearest stored point.
    QString hoverTextAt(int column, double chartTime) const;

    // The time ticks and value labels drawn now.
    const std::vector<TimeTick>& timeTicksShown() const;
    QStringList valueLabelsShown() const;
    // The note over a shortened period; empty when the table covers the window.
    QString shortenedNote() const;

    // Where the legend goes; under the plot unless told otherwise.
    void setLegendPlacement(LegendPlacement placement);
    // The width the legend beside the plot is given for its names: a third of the chart;
    // longer names wrap, and only one that three rows cannot hold gets up to half.
    int legendWidthBound() const;
    // The rows of text the legend shows (the shared device first), and where it lies in the
    // chart; empty without a legend.
    QStringList legendLines() const;
    QRectF legendRect() const;

    // The pixel columns a series is reduced to for this view.
    int reductionColumns() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void onBuilt();
    void build();
    static QString shapeOf(const ChartModel& model, bool legendShown);
    // Sets the points, ranges and labels of the items showModel made for the model's shape.
    void updatePoints(const ChartModel& model);
    // The value ticks the view's height has room for, and the value axis moved to the scale
    // of the values last shown with that many.
    int valueTickBudget() const;
    ValueScale placeValueTicks();
    // The margins around the plot for the value labels, the note, the time labels and the
    // legend, and the legend's rows for the chart's width.
    void layoutChart();
    void placeLegend();

    QString m_hoverText;
    std::shared_ptr<const ChartSource> m_source;  // what the hover texts read
    std::vector<QString> m_seriesNames;
    bool m_legendShown = false;
    bool m_building = false;
    int m_builtColumns = 0;
    QFutureWatcher<ChartModel> m_watcher;
    quint64 m_generation = 0;
    ChartAxisLabels* m_labels = nullptr;
    ChartLegend* m_legend = nullptr;
    LegendPlacement m_legendPlacement = LegendPlacement::Bottom;
    QFont m_font;  // in pixels: see the top of this file
    bool m_shortened = false;
    std::vector<QColor> m_seriesColours;
    // The current chart's items in model order, and the shape they were made for.
    QString m_shape;
    QValueAxis* m_xAxis = nullptr;
    QValueAxis* m_yAxis = nullptr;
    // The lowest and highest value last shown, and the ticks the scale was chosen for.
    double m_valueLow = 0.0;
    double m_valueHigh = 0.0;
    int m_valueTickBudget = 0;
    std::vector<QLineSeries*> m_runLines;
    std::vector<QLineSeries*> m_markLines;
    std::vector<std::pair<QLineSeries*, QLineSeries*>> m_fillLines;  // upper, lower
};

}  // namespace ov::viewer
