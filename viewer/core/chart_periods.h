#pragma once
// What a chart window decides without widgets: the rows of its period, interval and refresh
// combos (from the model's period arithmetic), the timer periods those rows give, and which
// load a timer tick or a page switch starts. The chart window's widget binds to these and
// only shows the result.
#include <QStringList>
#include <cstdint>
#include <span>

#include "model/period_arithmetic.h"

namespace ov::viewer {

// The labels of period_list() and interval_list(), a combo index being a row index.
QStringList periodLabels();
QStringList intervalLabels();

// A row of the list, or null for an index outside it.
const period_row* periodRow(int index);
const period_row* intervalRow(int index);

// An interval row longer than a period row: the period holds no second row of the grid,
// so its chart has no line to draw. False for indexes outside the lists.
bool intervalLongerThanPeriod(int periodIndex, int intervalIndex);
// An interval row that goes into a period row less than twice ("3 минуты" with "2 минуты"):
// the period's grid has one row of values, so each line of its chart is a single point.
// False for indexes outside the lists and where the interval is longer than the period.
bool periodHoldsOneInterval(int periodIndex, int intervalIndex);

// The longest period a QTimer can hold (its interval is an int of milliseconds, a little
// under 25 days). The month and quarter rows are longer: their timers run at this period,
// which reloads a little more often than the row says but never less.
inline constexpr int kMaxTimerMs = 2147483647;

// The timer period of an interval row in milliseconds, capped at kMaxTimerMs; 0 (no timer)
// for an index outside the list.
int timerIntervalMs(int intervalIndex);

// The main window's alarm timer: the check period setting is a row of interval_list; a row
// outside the list (a damaged setting) runs it at the first row's 10 s.
int alarmTimerMs(int checkPeriodIndex);

// Meter sizes in pixels (the meter width and height indices are rows of it) and the meter
// styles' labels.
std::span<const int> meterSizeList();
QStringList meterStyleLabels();
// The size at a row; the row 4 / 2 defaults when the index is outside the list.
int meterSize(int index, int fallbackIndex);

// The pages of a chart window, in tab order.
enum class ChartPage : int { Chart = 0, CurrentValues = 1, DataTable = 2, Scheme = 3 };

// The two timers of a chart window: the chart's reload (interval row) and the current
// values' refresh (refresh row). A page refresh uses the shown page's index + 1 as its id.
inline constexpr int kChartTimerId = 1;
inline constexpr int kValueTimerId = 2;

enum class LoadKind { None, DataTable, CurrentValues };

// What a timer tick (or a page refresh with the page index + 1) loads on the shown page:
// the data table for the chart page on timer 1, the current values for the current-value
// and scheme pages on ids 2 and 4. A window without measures and traps loads nothing; the
// data table page reloads only when it is activated.
LoadKind timerLoad(int timerId, ChartPage shown, int measureAndTrapCount);

// What activating a page does: the data table and scheme pages reload the period ending
// now; the chart and current-value pages run the timer of their index + 1.
struct PageActivation {
    bool reloadPeriod = false;
    int timerId = 0;  // 0: none
};
PageActivation pageActivation(ChartPage page);

}  // namespace ov::viewer
