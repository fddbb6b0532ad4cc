#include "viewer/data_grid_page.h"

#include <QHeaderView>
#include <algorithm>

#include "viewer/core/data_grid_model.h"
#include "viewer/core/viewer_document.h"

namespace ov::viewer {

namespace {

// Room around a cell's text for the grid lines and the style's padding.
constexpr int kCellPadding = 16;
// A measure column never grows past this; a longer name wraps onto the second line.
constexpr int kMaxColumnWidth = 260;

}  // namespace

DataGridPage::DataGridPage(ViewerDocument& document, QWidget* parent)
    : QTableView(parent), m_model(new DataGridModel(this)) {
    setObjectName(QStringLiteral("dataPage"));
    setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setWordWrap(false);
    verticalHeader()->hide();
    QHeaderView* heading = horizontalHeader();
    heading->setHighlightSections(false);
    heading->setDefaultAlignment(Qt::AlignHCenter | Qt::AlignTop | Qt::Alignment(Qt::TextWordWrap));
    heading->setFixedHeight(2 * verticalHeader()->defaultSectionSize());
    m_model->setReader(document.dataReader());
    sizeColumns();
}

DataGridPage::~DataGridPage() = default;

void DataGridPage::fill() {
    m_model->refresh();
    sizeColumns();
}

void DataGridPage::sizeColumns() {
    const QFontMetrics metrics(font());
    // The locale's own form may be longer than the digits-only sample (month names).
    const int timeWidth =
        std::max(metrics.horizontalAdvance(DataGridModel::timeWidthSample()),
                 metrics.horizontalAdvance(m_model->index(0, 0).data().toString()));
    setColumnWidth(0, timeWidth + kCellPadding);
    const QFontMetrics headingMetrics(horizontalHeader()->font());
    const int numberWidth = metrics.horizontalAdvance(QStringLiteral("-99999.99")) + kCellPadding;
    for (int c = 1; c < m_model->columnCount(); ++c) {
        const QString heading = m_model->headerData(c, Qt::Horizontal).toString();
        // Half the name on each of the heading's two lines.
        const int half = headingMetrics.horizontalAdvance(heading) / 2 + 2 * kCellPadding;
        setColumnWidth(c, std::clamp(half, numberWidth, kMaxColumnWidth));
    }
}

}  // namespace ov::viewer
