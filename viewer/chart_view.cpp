#include "viewer/chart_view.h"

#include <QAreaSeries>
#include <QChart>
#include <QCursor>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLocale>
#include <QToolTip>
#include <QValueAxis>
#include <algorithm>
#include <limits>

#include "platform/chart_time.h"
#include "viewer/core/date_formats.h"
#include "viewer/core/display_forms.h"

namespace ov::viewer {

namespace {

// Chart times are local wall-clock seconds; the date axis wants the instant, which it shows
// in local time again.
qreal axisMs(double chartTime) {
    return static_cast<qreal>(ov::platform::utc_from_chart_time(chartTime)) * 1000.0;
}

QColor halfStrength(QColor color) {
    color.setAlpha(0x80);
    return color;
}

// The run, clipped to the side of the mark the check watches, and the mark under it: the
// points where the line crosses the mark are added, so the fill ends exactly there.
void fillLines(const std::vector<ChartPoint>& run, double mark, bool above, QLineSeries& upper,
               QLineSeries& lower) {
    auto clip = [&](double v) { return above ? std::max(v, mark) : std::min(v, mark); };
    for (size_t i = 0; i < run.size(); ++i) {
        if (i > 0) {
            const ChartPoint& a = run[i - 1];
            const ChartPoint& b = run[i];
            if ((a.value - mark) * (b.value - mark) < 0) {
                const double t =
                    a.time + (b.time - a.time) * (mark - a.value) / (b.value - a.value);
                upper.append(axisMs(t), mark);
                lower.append(axisMs(t), mark);
            }
        }
        upper.append(axisMs(run[i].time), clip(run[i].value));
        lower.append(axisMs(run[i].time), mark);
    }
}

void hideFromLegend(QChart& chart, QAbstractSeries* series) {
    for (QLegendMarker* marker : chart.legend()->markers(series))
        marker->setVisible(false);
}

}  // namespace

ChartView::ChartView(QWidget* parent) : QChartView(parent) {
    setRenderHint(QPainter::Antialiasing);
    setChart(new QChart());
    chart()->legend()->hide();
}

ChartView::~ChartView() = default;

QString ChartView::hoverText(double chartTime, double value, const QString& seriesName) {
    const QLocale locale;
    return QStringLiteral(" %1 = %2  %3")
        .arg(formatWithPattern(ov::platform::utc_from_chart_time(chartTime),
                               chartTimeLabelPattern(), locale),
             locale.toString(value), seriesName);
}

void ChartView::fitTimeTicks() {
    if (m_timeAxis)
        m_timeAxis->setTickCount(std::clamp(width() / 110, 2, 8));
}

void ChartView::resizeEvent(QResizeEvent* event) {
    QChartView::resizeEvent(event);
    fitTimeTicks();
}

void ChartView::showModel(const ChartModel& model, bool legendShown) {
    auto* chart = new QChart();
    chart->setMargins(QMargins(4, 4, 4, 4));
    QChart* old = this->chart();
    setChart(chart);
    delete old;
    m_hoverText.clear();
    if (!model.drawn) {
        chart->legend()->hide();
        return;
    }

    auto* xAxis = new QDateTimeAxis(chart);
    // The date over the time, so the labels keep their width on a narrow window.
    xAxis->setFormat(QStringLiteral("dd.MM.yyyy'<br>'HH:mm:ss"));
    xAxis->setLabelsAngle(0);
    m_timeAxis = xAxis;
    fitTimeTicks();
    xAxis->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(axisMs(model.axisStart))),
                    QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(axisMs(model.axisStop))));
    auto* yAxis = new QValueAxis(chart);
    yAxis->setGridLineColor(QColor(0xC0, 0xC0, 0xC0));
    yAxis->setLabelFormat(QStringLiteral("%g"));
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    xAxis->setGridLineVisible(false);

    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    auto attach = [&](QAbstractSeries* series) {
        chart->addSeries(series);
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
    };

    for (const ChartSeries& s : model.series) {
        const QColor color = colorFromColorRef(s.color);
        bool named = false;
        for (const auto& run : s.segments) {
            auto* line = new QLineSeries(chart);
            line->setObjectName(QLatin1String(kSegmentName));
            line->setName(s.name);
            line->setPen(QPen(color, 2));
            // A run of one reading has no line to draw; its point shows it.
            line->setPointsVisible(run.size() == 1);
            for (const ChartPoint& p : run) {
                line->append(axisMs(p.time), p.value);
                low = std::min(low, p.value);
                high = std::max(high, p.value);
            }
            const QString name = s.name;
            connect(line, &QLineSeries::hovered, this,
                    [this, name](const QPointF& point, bool state) {
                        if (!state) {
                            m_hoverText.clear();
                            QToolTip::hideText();
                            return;
                        }
                        const double chartTime =
                            ov::platform::to_chart_time(static_cast<int64_t>(point.x() / 1000.0));
                        m_hoverText = hoverText(chartTime, point.y(), name);
                        QToolTip::showText(QCursor::pos(), m_hoverText, this);
                    });
            attach(line);
            if (named)
                hideFromLegend(*chart, line);
            named = true;
        }
        if (!named) {
            // A column without a single reading still names itself in the legend.
            auto* empty = new QLineSeries(chart);
            empty->setName(s.name);
            empty->setPen(QPen(color, 2));
            attach(empty);
        }
        for (const ChartMark& mark : s.marks) {
            low = std::min(low, mark.value);
            high = std::max(high, mark.value);
            auto* line = new QLineSeries(chart);
            line->setObjectName(QLatin1String(kMarkName));
            line->setPen(QPen(halfStrength(color), 1));
            line->append(axisMs(model.axisStart), mark.value);
            line->append(axisMs(model.axisStop), mark.value);
            attach(line);
            hideFromLegend(*chart, line);
            if (!mark.fillAbove && !mark.fillBelow)
                continue;
            for (const auto& run : s.segments) {
                auto* upper = new QLineSeries(chart);
                auto* lower = new QLineSeries(chart);
                fillLines(run, mark.value, mark.fillAbove, *upper, *lower);
                auto* fill = new QAreaSeries(upper, lower);
                fill->setParent(chart);
                fill->setObjectName(QLatin1String(kFillName));
                fill->setPen(Qt::NoPen);
                fill->setBrush(halfStrength(color));
                attach(fill);
                hideFromLegend(*chart, fill);
            }
        }
    }
    if (low > high) {
        low = 0.0;
        high = 1.0;
    } else if (low == high) {
        low -= 1.0;
        high += 1.0;
    } else {
        const double pad = (high - low) * 0.05;
        low -= pad;
        high += pad;
    }
    yAxis->setRange(low, high);
    yAxis->applyNiceNumbers();

    chart->legend()->setVisible(legendShown);
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->legend()->setShowToolTips(true);
}

}  // namespace ov::viewer
