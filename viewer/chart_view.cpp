#include "viewer/chart_view.h"

#include <QAreaSeries>
#include <QChart>
#include <QCursor>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGraphicsItem>
#include <QLegend>
#include <QLineSeries>
#include <QLocale>
#include <QPainter>
#include <QToolTip>
#include <QValueAxis>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/chart_time.h"
#include "viewer/core/date_formats.h"
#include "viewer/core/display_forms.h"
#include "viewer/viewer_strings.h"

namespace ov::viewer {

// The labels of both axes and the note over a shortened period, drawn over the chart: the
// time labels at round times with the date once per day, the values in grouped digits.
// Qt's own axes can do neither.
class ChartAxisLabels : public QGraphicsItem {
  public:
    ChartAxisLabels(QChart* chart, const QFont& font)
        : QGraphicsItem(chart), m_chart(chart), m_font(font) {
        setZValue(100);
    }

    void setRanges(double xMin, double xMax, const ValueScale& y) {
        m_xMin = xMin;
        m_xMax = xMax;
        takeValueScale(y);
        relayout();
    }
    void setValueScale(const ValueScale& y) {
        takeValueScale(y);
        update();
    }
    void setNote(const QString& note) {
        m_note = note;
        update();
    }
    const QString& note() const { return m_note; }

    // The time ticks for the plot area's width, then a repaint.
    void relayout() {
        prepareGeometryChange();
        const QFontMetrics metrics(m_font);
        // The widest label of the axis row ("23:59:59", "31.12", "12.2026"), and the date
        // under it, each with a gap.
        const int labelWidth = metrics.horizontalAdvance(QStringLiteral("00:00:00")) + 12;
        const int dateWidth = metrics.horizontalAdvance(QStringLiteral("00.00.0000")) + 12;
        m_ticks = timeTicks(m_xMin, m_xMax, static_cast<int>(m_chart->plotArea().width()),
                            labelWidth, dateWidth);
        update();
    }

    QStringList valueLabels() const {
        QStringList labels;
        forEachValue([&](double v) { labels << valueText(v); });
        return labels;
    }
    const std::vector<TimeTick>& ticks() const { return m_ticks; }

    // The widest value label: the room the chart leaves at the left.
    int valueLabelWidth() const {
        const QFontMetrics metrics(m_font);
        int widest = 0;
        forEachValue(
            [&](double v) { widest = std::max(widest, metrics.horizontalAdvance(valueText(v))); });
        return widest;
    }

    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), m_chart->size()); }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        const QRectF plot = m_chart->plotArea();
        if (plot.isEmpty())
            return;
        painter->save();
        painter->setFont(m_font);
        painter->setPen(QColor(0x40, 0x40, 0x40));
        const QFontMetrics metrics(m_font);
        const int line = metrics.height();
        if (m_xMax > m_xMin) {
            for (const TimeTick& tick : m_ticks) {
                const double x =
                    plot.left() + (tick.time - m_xMin) / (m_xMax - m_xMin) * plot.width();
                painter->drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 4));
                drawCentred(*painter, tick.label, x, plot.bottom() + 5, line);
                if (!tick.date.isEmpty())
                    drawCentred(*painter, tick.date, x, plot.bottom() + 5 + line, line);
            }
        }
        if (m_yMax > m_yMin) {
            forEachValue([&](double v) {
                const double y = plot.bottom() - (v - m_yMin) / (m_yMax - m_yMin) * plot.height();
                painter->drawText(QRectF(0, y - line / 2.0, plot.left() - 6, line),
                                  Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip,
                                  valueText(v));
            });
        }
        if (!m_note.isEmpty()) {
            painter->setPen(QColor(0xA0, 0x00, 0x00));
            // Over the plot and the legend: the whole width the chart has.
            const double width = m_chart->size().width() - plot.left() - 4;
            painter->drawText(QRectF(plot.left(), 2, width, plot.top() - 2),
                              Qt::AlignLeft | Qt::AlignVCenter,
                              metrics.elidedText(m_note, Qt::ElideRight, static_cast<int>(width)));
        }
        painter->restore();
    }

  private:
    void takeValueScale(const ValueScale& y) {
        m_yMin = y.min;
        m_yMax = y.max;
        m_y = y.ticks;
        m_largestTick = 0.0;
        forEachValue([&](double t) { m_largestTick = std::max(m_largestTick, std::fabs(t)); });
    }

    // One unit for every label of the axis: that of its largest tick.
    QString valueText(double v) const { return axisNumber(v, m_y, m_largestTick); }

    template <typename F>
    void forEachValue(F&& f) const {
        if (!(m_yMax > m_yMin) || !(m_y.step > 0.0))
            return;
        for (int i = 0; i < 200; ++i) {
            const double v = m_y.first + i * m_y.step;
            if (v > m_yMax + m_y.step * 1e-9)
                break;
            // -0 and rounding noise read as the tick they are
            f(std::fabs(v) < m_y.step * 1e-9 ? 0.0 : v);
        }
    }

    void drawCentred(QPainter& painter, const QString& text, double x, double top, int line) const {
        const QFontMetrics metrics(m_font);
        const double w = metrics.horizontalAdvance(text);
        // Kept inside the chart at both ends.
        const double left =
            std::clamp(x - w / 2.0, 0.0, std::max(0.0, m_chart->size().width() - w));
        painter.drawText(QRectF(left, top, w + 1, line),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
    }

    QChart* m_chart;
    QFont m_font;
    double m_xMin = 0.0;
    double m_xMax = 0.0;
    double m_yMin = 0.0;
    double m_yMax = 0.0;
    ValueTicks m_y;
    double m_largestTick = 0.0;  // of m_y's ticks, in magnitude
    std::vector<TimeTick> m_ticks;
    QString m_note;
};

// One entry of the legend: a marker in its series' colour (none for the device heading) and
// the rows of its name; the whole name is its tooltip.
class LegendEntryItem : public QGraphicsItem {
  public:
    LegendEntryItem(QGraphicsItem* parent, LegendEntry entry, QColor colour, const QFont& font,
                    const QString& fullName)
        : QGraphicsItem(parent), m_entry(std::move(entry)), m_colour(colour), m_font(font) {
        setToolTip(fullName);
    }

    const LegendEntry& entry() const { return m_entry; }

    QRectF boundingRect() const override { return m_entry.box; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        const QFontMetricsF metrics(m_font);
        const double line = metrics.height();
        double x = m_entry.box.left();
        if (m_entry.series >= 0) {
            const double side = std::max(4.0, line * 0.7);
            const QRectF marker(x, m_entry.box.top() + (line - side) / 2, side, side);
            painter->fillRect(marker, m_colour);
            painter->setPen(m_colour.darker(150));
            painter->drawRect(marker);
            x += side + 5.0;
        }
        painter->setFont(m_font);
        painter->setPen(QColor(0x20, 0x20, 0x20));
        double y = m_entry.box.top();
        for (const QString& text : m_entry.lines) {
            painter->drawText(QRectF(x, y, m_entry.box.right() - x + 1, line),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, text);
            y += line;
        }
    }

  private:
    LegendEntry m_entry;
    QColor m_colour;
    QFont m_font;
};

// The chart's legend where the view's layout leaves it room (beside or under the plot).
class ChartLegend : public QGraphicsItem {
  public:
    ChartLegend(QChart* chart, const QFont& font) : QGraphicsItem(chart), m_font(font) {
        setFlag(QGraphicsItem::ItemHasNoContents);
        setZValue(100);
    }

    void setLayout(const LegendLayout& layout, const std::vector<QString>& names,
                   const std::vector<QColor>& colours) {
        // A refresh of the same names at the same size keeps the entries (and a tooltip
        // being shown).
        if (layout == m_layout && !childItems().isEmpty())
            return;
        m_layout = layout;
        prepareGeometryChange();
        for (QGraphicsItem* child : childItems())
            delete child;
        const QString heading = sharedDevicePrefix(names).trimmed();
        for (const LegendEntry& e : layout.entries) {
            const auto i = static_cast<size_t>(e.series);
            new LegendEntryItem(this, e, e.series >= 0 ? colours[i] : QColor(), m_font,
                                e.series >= 0 ? names[i] : heading);
        }
        m_size = layout.size;
    }

    QStringList lines() const {
        QStringList all;
        for (QGraphicsItem* child : childItems())
            all << static_cast<LegendEntryItem*>(child)->entry().lines;
        return all;
    }

    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), m_size); }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

  private:
    QFont m_font;
    QSizeF m_size;
    LegendLayout m_layout;
};

namespace {

QColor halfStrength(QColor color) {
    color.setAlpha(0x80);
    return color;
}

// The run, clipped to the side of the mark the check watches, and the mark under it: the
// points where the line crosses the mark are added, so the fill ends exactly there.
void fillLines(const std::vector<ChartPoint>& run, double mark, bool above, QLineSeries& upper,
               QLineSeries& lower) {
    auto clip = [&](double v) { return above ? std::max(v, mark) : std::min(v, mark); };
    QList<QPointF> up;
    QList<QPointF> low;
    for (size_t i = 0; i < run.size(); ++i) {
        if (i > 0) {
            const ChartPoint& a = run[i - 1];
            const ChartPoint& b = run[i];
            if ((a.value - mark) * (b.value - mark) < 0) {
                const double t =
                    a.time + (b.time - a.time) * (mark - a.value) / (b.value - a.value);
                up.append(QPointF(t, mark));
                low.append(QPointF(t, mark));
            }
        }
        up.append(QPointF(run[i].time, clip(run[i].value)));
        low.append(QPointF(run[i].time, mark));
    }
    upper.replace(up);
    lower.replace(low);
}

// "23 сут. 4 ч", "5 ч 30 мин", "40 мин".
QString spanText(double seconds) {
    const auto total = static_cast<qint64>(std::max(0.0, seconds) / 60.0);
    const qint64 days = total / 1440;
    const qint64 hours = total / 60 % 24;
    const qint64 minutes = total % 60;
    if (days > 0)
        return hours > 0 ? text::spanDaysHours(days, hours) : text::spanDays(days);
    if (hours > 0)
        return minutes > 0 ? text::spanHoursMinutes(hours, minutes) : text::spanHours(hours);
    return text::spanMinutes(std::max<qint64>(1, minutes));
}

// Moves a value axis to a new range and step without its ticks ever outnumbering those of
// the old or the new scale: Qt lays out an axis's ticks the moment its range changes, so a
// range far wider than the step in use (40 jumping to 10^8 at a step of 2) would first make
// millions of tick items, and a step far finer than the range in use the same the other way.
// The larger of the two steps goes first, then the range, then the new range's step.
void moveValueAxis(QValueAxis& axis, const ValueScale& scale) {
    axis.setTickInterval(std::max(axis.tickInterval(), scale.ticks.step));
    axis.setTickAnchor(scale.ticks.first);
    axis.setRange(scale.min, scale.max);
    axis.setTickInterval(scale.ticks.step);
}

// The font in the pixels of the chart: a font in points is drawn at the device's resolution,
// so on a printer's page, on top of the chart's scaling, its letters would come out a dozen
// times too large for the room laid out for them.
QFont pixelFont(QFont font) {
    font.setPixelSize(std::max(1, QFontInfo(font).pixelSize()));
    return font;
}

}  // namespace

ChartView::ChartView(QWidget* parent) : QChartView(parent) {
    setRenderHint(QPainter::Antialiasing);
    // The view's own chart: one set in its place would leave this one behind for good.
    chart()->legend()->hide();
    m_font = pixelFont(chart()->font());
    connect(&m_watcher, &QFutureWatcher<ChartModel>::finished, this, &ChartView::onBuilt);
}

ChartView::~ChartView() {
    // The chart is taken apart after this object's members: its last layout changes must
    // not reach labels that are going with it.
    m_labels = nullptr;
    m_legend = nullptr;
    disconnect(chart(), nullptr, this, nullptr);
}

QString ChartView::hoverText(double chartTime, double value, const QString& seriesName) {
    const QLocale locale;
    return QStringLiteral(" %1 = %2  %3")
        .arg(formatWithPattern(ov::platform::utc_from_chart_time(chartTime),
                               chartTimeLabelPattern(), locale),
             // As stored: the shortest digits that give the value back, grouped, no exponent.
             std::fabs(value) < 1e15 ? locale.toString(value, 'f', QLocale::FloatingPointShortest)
                                     : groupedNumber(value, 2, locale),
             seriesName);
}

QString ChartView::hoverTextAt(int column, double chartTime) const {
    const QString name = column >= 0 && static_cast<size_t>(column) < m_seriesNames.size()
                             ? m_seriesNames[static_cast<size_t>(column)]
                             : QString();
    ChartPoint point;
    if (m_source && nearestStoredPoint(*m_source, column, chartTime, point))
        return hoverText(point.time, point.value, name);
    return QString();
}

const std::vector<TimeTick>& ChartView::timeTicksShown() const {
    static const std::vector<TimeTick> none;
    return m_labels ? m_labels->ticks() : none;
}

QStringList ChartView::valueLabelsShown() const {
    return m_labels ? m_labels->valueLabels() : QStringList();
}

QString ChartView::shortenedNote() const {
    return m_labels ? m_labels->note() : QString();
}

int ChartView::legendWidthBound() const {
    return std::max(80, width() / 3);
}

void ChartView::setLegendPlacement(LegendPlacement placement) {
    m_legendPlacement = placement;
    layoutChart();
}

QStringList ChartView::legendLines() const {
    return m_legend ? m_legend->lines() : QStringList();
}

QRectF ChartView::legendRect() const {
    return m_legend ? m_legend->mapRectToParent(m_legend->boundingRect()) : QRectF();
}

int ChartView::reductionColumns() const {
    // The plot's width once the chart is laid out, else the whole view's.
    const QRectF plot = chart()->plotArea();
    const int columns = plot.width() > 1.0 ? static_cast<int>(plot.width()) : width();
    return std::max(200, columns);
}

void ChartView::resizeEvent(QResizeEvent* event) {
    QChartView::resizeEvent(event);
    // The value ticks were chosen for the old height: made smaller (a maximised window
    // restored), they would stand closer than their labels until the next refresh.
    if (m_labels && m_yAxis && valueTickBudget() != m_valueTickBudget)
        m_labels->setValueScale(placeValueTicks());
    layoutChart();
    // A wider chart than the series were reduced for would show their steps.
    if (m_source && !m_building && reductionColumns() > m_builtColumns)
        build();
}

void ChartView::showSource(std::shared_ptr<const ChartSource> source, bool legendShown) {
    m_source = std::move(source);
    m_legendShown = legendShown;
    build();
}

void ChartView::build() {
    m_building = true;
    m_builtColumns = reductionColumns();
    std::shared_ptr<const ChartSource> source = m_source;
    const int columns = m_builtColumns;
    m_watcher.setFuture(
        QtConcurrent::run([source, columns] { return buildChartModel(*source, columns); }));
}

void ChartView::onBuilt() {
    if (m_watcher.isCanceled())
        return;
    const std::shared_ptr<const ChartSource> source = m_source;
    showModel(m_watcher.result(), m_legendShown);
    m_source = source;  // showModel forgets the source of a model handed in directly
    m_building = false;
}

// What decides the chart's items: a model of the same shape only moves their points.
QString ChartView::shapeOf(const ChartModel& model, bool legendShown) {
    QString key = legendShown ? QStringLiteral("L") : QStringLiteral("-");
    for (const ChartSeries& s : model.series) {
        key += QStringLiteral("|%1#%2:").arg(s.name).arg(s.color);
        for (const auto& run : s.segments)
            key += run.size() == 1 ? QLatin1Char('1') : QLatin1Char('n');
        key += QLatin1Char('/');
        for (const ChartMark& mark : s.marks)
            key += mark.fillAbove   ? QLatin1Char('a')
                   : mark.fillBelow ? QLatin1Char('b')
                                    : QLatin1Char('m');
    }
    return key;
}

void ChartView::showModel(const ChartModel& model, bool legendShown) {
    m_hoverText.clear();
    m_source.reset();
    // A refresh of the same columns, runs and marks moves the points of the items there are:
    // building a chart's items anew costs far more than the points they draw.
    if (model.drawn && m_labels && m_xAxis && m_yAxis && shapeOf(model, legendShown) == m_shape) {
        updatePoints(model);
        return;
    }
    auto* chart = new QChart();
    chart->setMargins(QMargins(4, 4, 4, 4));
    QChart* old = this->chart();
    // The old chart's labels go with it; nothing of the old chart may reach them while it is
    // taken apart.
    m_labels = nullptr;
    m_legend = nullptr;
    m_xAxis = nullptr;
    m_yAxis = nullptr;
    m_runLines.clear();
    m_markLines.clear();
    m_fillLines.clear();
    m_shape.clear();
    disconnect(old, nullptr, this, nullptr);
    setChart(chart);
    delete old;
    m_seriesNames.clear();
    m_seriesColours.clear();
    for (const ChartSeries& s : model.series) {
        m_seriesNames.push_back(s.name);
        m_seriesColours.push_back(colorFromColorRef(s.color));
    }
    chart->legend()->hide();
    if (!model.drawn)
        return;

    auto* xAxis = new QValueAxis(chart);
    xAxis->setLabelsVisible(false);
    xAxis->setGridLineVisible(false);
    xAxis->setTickCount(2);
    auto* yAxis = new QValueAxis(chart);
    yAxis->setGridLineColor(QColor(0xC0, 0xC0, 0xC0));
    yAxis->setLabelsVisible(false);
    yAxis->setTickType(QValueAxis::TicksDynamic);
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    m_xAxis = xAxis;
    m_yAxis = yAxis;

    auto attach = [&](QAbstractSeries* series) {
        chart->addSeries(series);
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
    };

    int column = -1;
    for (const ChartSeries& s : model.series) {
        ++column;
        const QColor color = colorFromColorRef(s.color);
        for (const auto& run : s.segments) {
            auto* line = new QLineSeries(chart);
            line->setObjectName(QLatin1String(kSegmentName));
            line->setName(s.name);
            line->setPen(QPen(color, 2));
            // A run of one reading has no line to draw; its point shows it.
            line->setPointsVisible(run.size() == 1);
            connect(line, &QLineSeries::hovered, this,
                    [this, column](const QPointF& point, bool state) {
                        if (!state) {
                            m_hoverText.clear();
                            QToolTip::hideText();
                            return;
                        }
                        m_hoverText = hoverTextAt(column, point.x());
                        if (m_hoverText.isEmpty())
                            m_hoverText = hoverText(point.x(), point.y(),
                                                    m_seriesNames[static_cast<size_t>(column)]);
                        QToolTip::showText(QCursor::pos(), m_hoverText, this);
                    });
            attach(line);
            m_runLines.push_back(line);
        }
        for (const ChartMark& mark : s.marks) {
            auto* line = new QLineSeries(chart);
            line->setObjectName(QLatin1String(kMarkName));
            line->setPen(QPen(halfStrength(color), 1));
            attach(line);
            m_markLines.push_back(line);
            if (!mark.fillAbove && !mark.fillBelow)
                continue;
            for (size_t r = 0; r < s.segments.size(); ++r) {
                auto* upper = new QLineSeries(chart);
                auto* lower = new QLineSeries(chart);
                auto* fill = new QAreaSeries(upper, lower);
                fill->setParent(chart);
                fill->setObjectName(QLatin1String(kFillName));
                fill->setPen(Qt::NoPen);
                fill->setBrush(halfStrength(color));
                attach(fill);
                m_fillLines.emplace_back(upper, lower);
            }
        }
    }

    m_labels = new ChartAxisLabels(chart, m_font);
    if (legendShown)
        m_legend = new ChartLegend(chart, m_font);
    connect(chart, &QChart::plotAreaChanged, this, [this] {
        if (m_labels)
            m_labels->relayout();
        placeLegend();
    });
    m_shape = shapeOf(model, legendShown);
    updatePoints(model);
}

void ChartView::updatePoints(const ChartModel& model) {
    const double xMin = model.axisStart;
    const double xMax = model.axisStop > model.axisStart ? model.axisStop : model.axisStart + 1.0;
    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    size_t runIndex = 0;
    size_t markIndex = 0;
    size_t fillIndex = 0;
    for (const ChartSeries& s : model.series) {
        for (const auto& run : s.segments) {
            QList<QPointF> points;
            points.reserve(static_cast<qsizetype>(run.size()));
            for (const ChartPoint& p : run) {
                points.append(QPointF(p.time, p.value));
                low = std::min(low, p.value);
                high = std::max(high, p.value);
            }
            m_runLines[runIndex++]->replace(points);
        }
        for (const ChartMark& mark : s.marks) {
            low = std::min(low, mark.value);
            high = std::max(high, mark.value);
            m_markLines[markIndex++]->replace(
                {QPointF(xMin, mark.value), QPointF(xMax, mark.value)});
            if (!mark.fillAbove && !mark.fillBelow)
                continue;
            for (const auto& run : s.segments) {
                auto [upper, lower] = m_fillLines[fillIndex++];
                fillLines(run, mark.value, mark.fillAbove, *upper, *lower);
            }
        }
    }
    m_xAxis->setRange(xMin, xMax);
    m_valueLow = low;
    m_valueHigh = high;
    const ValueScale scale = placeValueTicks();

    m_shortened = model.shortened;
    m_labels->setNote(model.shortened ? text::periodShortened(spanText(model.shownSeconds))
                                      : QString());
    m_labels->setRanges(xMin, xMax, scale);
    layoutChart();
}

int ChartView::valueTickBudget() const {
    // Value ticks at round numbers, about one per 30 pixels of height.
    const int plotHeight = std::max(60, height() - 80);
    return std::clamp(plotHeight / 30, 2, 12);
}

ValueScale ChartView::placeValueTicks() {
    m_valueTickBudget = valueTickBudget();
    const ValueScale scale = valueScale(m_valueLow, m_valueHigh, m_valueTickBudget);
    moveValueAxis(*m_yAxis, scale);
    return scale;
}

void ChartView::layoutChart() {
    if (!m_labels)
        return;
    const QFontMetricsF metrics(m_font);
    const double line = std::ceil(metrics.height());
    const int valueRoom = m_labels->valueLabelWidth() + 8;
    // Under the plot: two rows of time labels (the time, the date where the day changes).
    const double timeRoom = 2 * line + 4;
    double right = 4;
    double bottom = timeRoom;
    if (m_legend) {
        const auto measure = [&metrics](const QString& text) {
            return metrics.horizontalAdvance(text);
        };
        const double chartWidth = chart()->size().width() > 0 ? chart()->size().width() : width();
        const bool beside = m_legendPlacement == LegendPlacement::Right;
        const double room = beside ? legendWidthBound() : chartWidth - valueRoom - 4;
        // A name that three rows cannot hold may take up to half the chart.
        const LegendLayout layout = layoutLegend(m_seriesNames, m_legendPlacement, room,
                                                 std::max(room, chartWidth / 2), line, measure);
        m_legend->setLayout(layout, m_seriesNames, m_seriesColours);
        if (beside)
            right += std::ceil(layout.size.width()) + 8;
        else
            bottom += std::ceil(layout.size.height()) + 6;
    }
    chart()->setMargins(QMargins(valueRoom, m_shortened ? static_cast<int>(line) + 4 : 4,
                                 static_cast<int>(right), static_cast<int>(bottom)));
    placeLegend();
}

void ChartView::placeLegend() {
    if (!m_legend)
        return;
    const QRectF plot = chart()->plotArea();
    const double line = std::ceil(QFontMetricsF(m_font).height());
    if (m_legendPlacement == LegendPlacement::Right)
        m_legend->setPos(plot.right() + 10, plot.top());
    else
        m_legend->setPos(plot.left(), plot.bottom() + 2 * line + 8);
}

}  // namespace ov::viewer
