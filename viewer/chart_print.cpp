#include "viewer/chart_print.h"

#include <QChart>
#include <QCoreApplication>
#include <QPainter>
#include <QPrinter>
#include <algorithm>

#include "resources/icons/icon_art.h"
#include "viewer/chart_view.h"
#include "viewer/core/chart_series.h"
#include "viewer/core/data_export.h"
#include "viewer/core/viewer_document.h"
#include "viewer/viewer_strings.h"

namespace ov::viewer {

namespace {

// Sizes are given in screen pixels (96 per inch) and scaled to the device, so the printed
// page looks like the window whatever the printer's resolution.
constexpr double kScreenDpi = 96.0;
constexpr int kLogoIndex = 15;  // the program's own picture
constexpr int kLogoSize = 48;
constexpr int kRuleWidth = 5;
constexpr int kHeaderPointSize = 8;
const QColor kRuleColor(230, 200, 20);

}  // namespace

void paintChartPage(QPainter& painter, const QRect& page, int dpi, ViewerDocument& document,
                    int64_t nowUtc) {
    const double scale = dpi / kScreenDpi;
    auto px = [scale](double screenPixels) { return static_cast<int>(screenPixels * scale); };
    QFont normal(QStringLiteral("Arial"));
    normal.setPointSize(kHeaderPointSize);
    QFont bold = normal;
    bold.setBold(true);
    painter.save();
    painter.setFont(normal);
    const int line = QFontMetrics(normal, painter.device()).height();
    int y = page.top();
    auto text = [&](const QString& s, const QFont& font) {
        painter.setFont(font);
        const QRect box(page.left(), y, page.width(), line);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, s);
        y += line;
    };

    y += line;  // an empty line above the logo
    const QImage logo = ov::icons::renderIcon(kLogoIndex, {64, 64});
    painter.drawImage(QRect(page.left(), y, px(kLogoSize), px(kLogoSize)), logo);
    y += px(kLogoSize) + px(2);
    painter.setPen(QPen(Qt::black, std::max(1, px(1))));
    painter.drawLine(page.left(), y, page.right(), y);
    y += px(2);
    painter.setPen(Qt::black);
    text(text::printProgramName(), bold);
    text(shortDateTime(nowUtc), normal);
    const int rule = std::max(1, px(kRuleWidth));
    painter.fillRect(QRect(page.left(), y, page.width(), rule), kRuleColor);
    y += rule;
    y += line;  // an empty line under the rule
    CQLMSNMPDataClientReader* reader = document.dataReader();
    const int32_t last = reader ? std::max(0, reader->GetCount()) : 0;
    text(chartPrintTitle(document.title(), document.RowTime(0), document.RowTime(last)), bold);
    y += px(4);

    const QRect chartArea(page.left(), y, page.width(), page.bottom() - y);
    if (chartArea.height() > 0 && reader) {
        // The chart laid out at the size it would have on the screen, then drawn scaled
        // onto the device: lines and labels keep their proportions.
        ChartView view;
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(static_cast<int>(chartArea.width() / scale),
                    static_cast<int>(chartArea.height() / scale));
        // On the tall page the legend goes under the chart, so long names leave the plot
        // the page's whole width.
        view.setLegendPlacement(LegendPlacement::Bottom);
        // Reduced to the chart's width: more points than pixels show nothing more.
        view.showModel(buildChartModel(captureChartSource(*reader, document.config().get(),
                                                          document.controlValuesShown()),
                                       view.reductionColumns()),
                       document.legendShown());
        view.show();
        // The chart lays itself out in posted layout requests; only those are run here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        view.render(&painter, QRectF(chartArea), view.viewport()->rect(), Qt::IgnoreAspectRatio);
        view.hide();
    }
    painter.restore();
}

bool printChartPage(QPrinter& printer, ViewerDocument& document, int64_t nowUtc, QString& error) {
    // No document name: the print queue shows the printer's default.
    printer.setDocName(QString());
    QPainter painter;
    if (!painter.begin(&printer)) {
        error = text::cannotPrint();
        return false;
    }
    const QRect page(QPoint(0, 0),
                     printer.pageLayout().paintRectPixels(printer.resolution()).size());
    // Where the print system cannot make the copies itself, each is a page of the job.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    for (int copy = 0; copy < copies; ++copy) {
        if (copy > 0 && !printer.newPage())
            break;
        paintChartPage(painter, page, printer.resolution(), document, nowUtc);
    }
    if (!painter.end()) {
        error = text::cannotPrint();
        return false;
    }
    return true;
}

}  // namespace ov::viewer
