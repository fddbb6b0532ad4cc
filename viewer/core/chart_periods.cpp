/*
 * Serves the period and interval tables to the viewer: their labels for lists, their rows by
 * index, comparisons of their spans, and their timer lengths in milliseconds. It also holds the
 * meter sizes and styles, picks the load a timer tick asks for on the page shown, and says what
 * switching to a page does. A row lookup returns null for an index outside its table, and each
 * caller here turns that null into false, 0 or a fallback.
 */
#include "viewer/core/chart_periods.h"

#include <algorithm>
#include <array>

#include "desktop/common/qt_text.h"

namespace ov::viewer {

namespace {

QStringList labels(std::span<const period_row> rows) {
    QStringList out;
    for (const period_row& row : rows)
        out << ov::gui::toQString(row.label);
    return out;
}

const period_row* rowAt(std::span<const period_row> rows, int index) {
    if (index < 0 || static_cast<size_t>(index) >= rows.size())
        return nullptr;
    return &rows[static_cast<size_t>(index)];
}

constexpr std::array<int, 9> kMeterSizes = {32, 48, 64, 96, 128, 196, 256, 384, 512};

}  // namespace

QStringList periodLabels() {
    return labels(period_list());
}

QStringList intervalLabels() {
    return labels(interval_list());
}

const period_row* periodRow(int index) {
    return rowAt(period_list(), index);
}

const period_row* intervalRow(int index) {
    return rowAt(interval_list(), index);
}

bool intervalLongerThanPeriod(int periodIndex, int intervalIndex) {
    const period_row* period = periodRow(periodIndex);
    const period_row* interval = intervalRow(intervalIndex);
    return period && interval && period_span(*interval) > period_span(*period);
}

// True when exactly one whole interval fits in the period. For example, 90 s holds one 60 s
// interval because 90 < 120, while 120 s holds two. The doubling is done in 64 bits.
bool periodHoldsOneInterval(int periodIndex, int intervalIndex) {
    const period_row* period = periodRow(periodIndex);
    const period_row* interval = intervalRow(intervalIndex);
    return period && interval && !intervalLongerThanPeriod(periodIndex, intervalIndex) &&
           period_span(*period) < 2 * int64_t{period_span(*interval)};
}

int timerIntervalMs(int intervalIndex) {
    const period_row* row = intervalRow(intervalIndex);
    if (!row)
        return 0;
    // The product is taken in 64 bits so a long span cannot overflow int. The clamp then raises a
    // zero span to 1 ms and caps the rest at kMaxTimerMs.
    const int64_t ms = int64_t{period_span(*row)} * 1000;
    return static_cast<int>(std::clamp<int64_t>(ms, 1, kMaxTimerMs));
}

int alarmTimerMs(int checkPeriodIndex) {
    const int ms = timerIntervalMs(checkPeriodIndex);
    // Only an index outside the table yields 0 here, and in that case the first interval's length
    // is used instead.
    return ms > 0 ? ms : timerIntervalMs(0);
}

std::span<const int> meterSizeList() {
    return kMeterSizes;
}

QStringList meterStyleLabels() {
    return {QStringLiteral("Полукруглая шкала"), QStringLiteral("Круглая шкала"),
            QStringLiteral("Широкоугольная шкала"), QStringLiteral("Угловая шкала"),
            QStringLiteral("Горизонтальная шкала")};
}

int meterSize(int index, int fallbackIndex) {
    // fallbackIndex is used without a check, so it must lie within the nine sizes.
    if (index < 0 || static_cast<size_t>(index) >= kMeterSizes.size())
        index = fallbackIndex;
    return kMeterSizes[static_cast<size_t>(index)];
}

LoadKind timerLoad(int timerId, ChartPage shown, int measureAndTrapCount) {
    // Without measures or traps there is no load, whichever timer fired.
    if (measureAndTrapCount <= 0)
        return LoadKind::None;
    if (timerId == kChartTimerId)
        return shown == ChartPage::Chart ? LoadKind::DataTable : LoadKind::None;
    if (timerId == 2 || timerId == 4) {
        return shown == ChartPage::CurrentValues || shown == ChartPage::Scheme
                   ? LoadKind::CurrentValues
                   : LoadKind::None;
    }
    return LoadKind::None;
}

PageActivation pageActivation(ChartPage page) {
    switch (page) {
        case ChartPage::DataTable:
        case ChartPage::Scheme:
            return {true, 0};
        case ChartPage::Chart:
        case ChartPage::CurrentValues:
            // These two pages get false and the page's enum value plus one.
            return {false, static_cast<int>(page) + 1};
    }
    return {};
}

}  // namespace ov::viewer
