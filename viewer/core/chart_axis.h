#pragma once
// The chart's axis labels: time ticks at round times chosen for the plot's width, the date
// written once where the day changes, and numbers in plain grouped digits (a unit prefix for
// the very large), never in exponent form.
#include <QLocale>
#include <QString>
#include <vector>

namespace ov::viewer {

struct TimeTick {
    double time = 0.0;  // chart time
    QString label;      // the time ("14:30"), or the date for ticks a day or more apart
    QString date;       // "15.12.2026" at the first tick and where the day changes, else empty
    bool operator==(const TimeTick&) const = default;
};

// The step between ticks (seconds; a month counts 30 days, a year 365) for a period of
// `span` seconds on `width` pixels where a label needs `labelWidth` pixels: the smallest of
// 1, 2, 5, 10, 15, 30 s, 1, 2, 5, 10, 15, 30 min, 1, 2, 3, 6, 12 h, 1, 2, 7 days, 1, 3, 6
// months and whole years whose labels do not run into each other.
double timeTickStep(double span, int width, int labelWidth);

// The ticks inside [start, stop] (chart times) at multiples of that step in local wall-clock
// time: whole minutes, hours, midnights, Mondays, the 1st of a month, the 1st of January.
// A date needs `dateWidth` pixels of its own row; the first tick's date is left out where
// the first midnight's would run into it.
std::vector<TimeTick> timeTicks(double start, double stop, int width, int labelWidth,
                                int dateWidth = 0);

// A number in the locale's form with `decimals` decimals and grouped thousands
// ("1 500 000"); from a thousand million on with a unit prefix ("1,5 Г", "2 Т"), and
// beyond the prefixes as a power of ten ("1,7·10³⁰").
QString groupedNumber(double value, int decimals, const QLocale& locale = QLocale());

// Value-axis ticks: a round step (1, 2 or 5 times a power of ten) that gives at most
// `maxTicks` ticks over [low, high], and the first tick at or above low.
struct ValueTicks {
    double first = 0.0;
    double step = 1.0;
    int decimals = 0;  // the decimals the step needs
    bool operator==(const ValueTicks&) const = default;
};
ValueTicks valueTicks(double low, double high, int maxTicks);

// A label of a value axis whose ticks reach `largest` at most (in size): as groupedNumber
// below a thousand million; from there on every label in the unit of the largest, with the
// decimals its step needs ("0", "0,2 Г" ... "1,0 Г"), so one axis never mixes
// "800 000 000" with "1 Г".
QString axisNumber(double value, const ValueTicks& ticks, double largest,
                   const QLocale& locale = QLocale());

// The value axis for values from `low` to `high` (low > high: no values): the range with a
// margin of a twentieth on each side, and its ticks. Whatever the values (a jump to 10^9, a
// counter near 2^64 that does not move, a stored 1e308) the range is finite and at least a
// billionth of the values' size wide, so a step adds many units in the last place to a tick
// and whoever walks the ticks from min to max stops after at most about maxTicks of them.
struct ValueScale {
    double min = 0.0;
    double max = 1.0;
    ValueTicks ticks;
    bool operator==(const ValueScale&) const = default;
};
ValueScale valueScale(double low, double high, int maxTicks);

}  // namespace ov::viewer
