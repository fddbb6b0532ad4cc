#include "viewer/core/chart_axis.h"

#include <QDate>
#include <algorithm>
#include <array>
#include <cmath>

namespace ov::viewer {

namespace {

constexpr double kDay = 86400.0;
constexpr double kMonth = 30 * kDay;
constexpr double kYear = 365 * kDay;

// Two weeks come between a week and a month: a month's chart narrowed by its legend has room
// for two or three Mondays, where the 1st of the month alone would leave it one date.
constexpr std::array<double, 24> kSteps = {
    1,     2,    5,        10,       15,        30,     60,         120,
    300,   600,  900,      1800,     3600,      7200,   10800,      21600,
    43200, kDay, 2 * kDay, 7 * kDay, 14 * kDay, kMonth, 3 * kMonth, 6 * kMonth};

// Chart time counts seconds from 0001-01-01 00:00 of the local wall clock, a Monday.
QDate dateOf(double chartTime) {
    return QDate(1, 1, 1).addDays(static_cast<qint64>(std::floor(chartTime / kDay)));
}

double chartTimeOf(const QDate& date) {
    return static_cast<double>(QDate(1, 1, 1).daysTo(date)) * kDay;
}

QString two(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString dateText(const QDate& d) {
    return QStringLiteral("%1.%2.%3")
        .arg(two(d.day()), two(d.month()))
        .arg(d.year(), 4, 10, QLatin1Char('0'));
}

QString timeText(double chartTime, bool seconds) {
    const auto inDay = static_cast<int>(chartTime - std::floor(chartTime / kDay) * kDay);
    QString text = two(inDay / 3600) + QLatin1Char(':') + two(inDay / 60 % 60);
    if (seconds)
        text += QLatin1Char(':') + two(inDay % 60);
    return text;
}

QString superscript(int n) {
    static const char16_t digits[] = u"⁰¹²³⁴⁵⁶⁷⁸⁹";
    QString text;
    for (QChar c : QString::number(n))
        text += c == QLatin1Char('-') ? QChar(u'⁻') : QChar(digits[c.unicode() - u'0']);
    return text;
}

}  // namespace

double timeTickStep(double span, int width, int labelWidth) {
    // Adjacent labels stand step * width / span pixels apart; a plot narrower than two
    // labels still gets one label per period rather than none.
    const double label = std::max(1, labelWidth);
    const double room = std::max<double>(width, 2.0 * label);
    const double least = span * label / room;
    for (double step : kSteps) {
        if (step >= least)
            return step;
    }
    return std::max(1.0, std::ceil(least / kYear)) * kYear;
}

std::vector<TimeTick> timeTicks(double start, double stop, int width, int labelWidth,
                                int dateWidth) {
    std::vector<TimeTick> ticks;
    // Chart times lie within the years 1 to 9999; anything else is no time to label.
    constexpr double kLast = 3.2e11;
    if (!(start >= 0.0) || !(stop <= kLast) || stop < start)
        return ticks;
    const double step = timeTickStep(stop - start, width, labelWidth);
    std::vector<double> times;
    if (step < kMonth) {
        for (double t = std::ceil(start / step) * step; t <= stop; t += step)
            times.push_back(t);
    } else {
        // Months and years fall on the calendar's 1st, not on multiples of 30 days.
        const int months = step >= kYear ? 12 * static_cast<int>(std::lround(step / kYear))
                                         : static_cast<int>(std::lround(step / kMonth));
        if (months < 1)
            return ticks;
        const QDate first = dateOf(start);
        int index = first.year() * 12 + first.month() - 1;
        index = (index + months - 1) / months * months;
        for (;; index += months) {
            const double t = chartTimeOf(QDate(index / 12, index % 12 + 1, 1));
            if (t > stop)
                break;
            if (t >= start)
                times.push_back(t);
        }
    }
    QDate previous;
    for (double t : times) {
        TimeTick tick;
        tick.time = t;
        const QDate day = dateOf(t);
        if (step >= kMonth) {
            tick.label = two(day.month()) + QLatin1Char('.') + QString::number(day.year());
        } else if (step >= kDay) {
            tick.label = two(day.day()) + QLatin1Char('.') + two(day.month());
            if (!previous.isValid() || previous.year() != day.year())
                tick.date = QString::number(day.year());
        } else {
            tick.label = timeText(t, step < 60);
            if (previous != day)
                tick.date = dateText(day);
        }
        previous = day;
        ticks.push_back(tick);
    }
    // Ticks closer than a day: the first midnight's date may come too near the first tick's
    // to be written beside it; the midnight's names the day, so the first gives way.
    if (step < kDay && stop > start) {
        const double pixels = std::max(width, 1) / (stop - start);
        for (size_t i = 1; i < ticks.size(); ++i) {
            if (ticks[i].date.isEmpty())
                continue;
            if ((ticks[i].time - ticks.front().time) * pixels < std::max(dateWidth, labelWidth))
                ticks.front().date.clear();
            break;
        }
    }
    return ticks;
}

namespace {

// The unit prefixes from a thousand million on: group 3 is 10^9.
const std::array<QString, 6> kPrefixes = {QStringLiteral("Г"), QStringLiteral("Т"),
                                          QStringLiteral("П"), QStringLiteral("Э"),
                                          QStringLiteral("З"), QStringLiteral("И")};

// The group of three decimal places `magnitude` (1e9 or more) is written in, when a prefix
// names it; -1 beyond the prefixes.
int prefixGroup(double magnitude) {
    const int group = static_cast<int>(std::floor(std::log10(magnitude))) / 3;
    return group - 3 < static_cast<int>(kPrefixes.size()) ? group : -1;
}

}  // namespace

QString groupedNumber(double value, int decimals, const QLocale& locale) {
    if (!std::isfinite(value))
        return QStringLiteral("—");
    const double magnitude = std::fabs(value);
    if (magnitude < 1e9)
        return locale.toString(value, 'f', std::clamp(decimals, 0, 9));
    if (const int group = prefixGroup(magnitude); group >= 0) {
        const double scaled = value / std::pow(10.0, group * 3);
        QString text = locale.toString(scaled, 'f', 2);
        // "1,50 Г" reads as "1,5 Г"
        const QString point = locale.decimalPoint();
        while (text.endsWith(QLatin1Char('0')) && text.contains(point))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(point.size());
        return text + QChar(0x00A0) + kPrefixes[static_cast<size_t>(group - 3)];
    }
    const int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
    QString mantissa = locale.toString(value / std::pow(10.0, exponent), 'f', 1);
    return mantissa + QStringLiteral("·10") + superscript(exponent);
}

QString axisNumber(double value, const ValueTicks& ticks, double largest, const QLocale& locale) {
    largest = std::fabs(largest);
    const int group = std::isfinite(largest) && largest >= 1e9 ? prefixGroup(largest) : -1;
    if (group < 0 || !std::isfinite(value))
        return groupedNumber(value, ticks.decimals, locale);
    if (value == 0.0)
        return QStringLiteral("0");
    const double unit = std::pow(10.0, group * 3);
    const double step = ticks.step / unit;
    const int decimals =
        step > 0.0 && step < 1.0
            ? std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 9)
            : 0;
    return locale.toString(value / unit, 'f', decimals) + QChar(0x00A0) +
           kPrefixes[static_cast<size_t>(group - 3)];
}

ValueTicks valueTicks(double low, double high, int maxTicks) {
    ValueTicks ticks;
    if (!std::isfinite(low) || !std::isfinite(high) || !(high > low)) {
        ticks.first = std::isfinite(low) ? low : 0.0;
        return ticks;
    }
    const double rough = (high - low) / std::max(1, maxTicks - 1);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power;
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        step = m * power;
        if (std::floor(high / step) - std::ceil(low / step) + 1 <= maxTicks)
            break;
    }
    ticks.step = step;
    ticks.first = std::ceil(low / step) * step;
    ticks.decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    return ticks;
}

ValueScale valueScale(double low, double high, int maxTicks) {
    ValueScale scale;
    if (std::isnan(low) || std::isnan(high) || low > high) {
        scale.ticks = valueTicks(scale.min, scale.max, maxTicks);
        return scale;
    }
    // Beyond this a margin or a difference of two values would overflow to infinity.
    constexpr double kLimit = 1e300;
    low = std::clamp(low, -kLimit, kLimit);
    high = std::clamp(high, -kLimit, kLimit);
    // A billionth of the values' size: far above a double's rounding step (about 1e-16 of
    // it), so ticks a tenth of the range apart stay apart.
    const double least = std::max(std::fabs(low), std::fabs(high)) * 1e-9;
    if (low == high) {
        const double half = std::max(1.0, least / 2);
        scale.min = low - half;
        scale.max = high + half;
    } else {
        const double pad = std::max((high - low) * 0.05, (least - (high - low)) / 2);
        scale.min = low - pad;
        scale.max = high + pad;
    }
    scale.ticks = valueTicks(scale.min, scale.max, maxTicks);
    return scale;
}

}  // namespace ov::viewer
