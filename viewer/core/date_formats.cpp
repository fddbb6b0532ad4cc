/*
 * Formats a moment as local date or time text by walking a locale's format pattern by hand.
 * wallClock turns seconds since 1970 into calendar fields through the chart-time scale and
 * std::chrono. formatWithPattern then expands each run of pattern letters and copies quoted and
 * other text as it stands. FormatShortDate and FormatTime fall back to fixed patterns when the
 * locale's pattern gives nothing.
 */
#include "viewer/core/date_formats.h"

#include <chrono>
#include <cmath>

#include "platform/chart_time.h"

namespace ov::viewer {

namespace {

struct WallClock {
    int year = 1970;
    int month = 1;
    int day = 1;
    int weekday = 4;  // Monday 1 .. Sunday 7
    int hour = 0;
    int minute = 0;
    int second = 0;
};

WallClock wallClock(int64_t utc) {
    constexpr int64_t kDay = 86400;
    // The moment goes onto the chart-time scale and back by its epoch offset, floored to whole
    // seconds, so the fields follow the clock the chart shows.
    const auto local = static_cast<int64_t>(std::floor(ov::platform::to_chart_time(utc))) -
                       ov::platform::chart_time_epoch_offset;
    int64_t days = local / kDay;
    int64_t ofDay = local % kDay;
    // C++ division truncates toward zero, so a moment before 1970 leaves a negative remainder: -1
    // s gives days 0 and ofDay -1, corrected to days -1 and ofDay 86399, that is 23:59:59 on 31
    // December 1969.
    if (ofDay < 0) {
        ofDay += kDay;
        --days;
    }
    using namespace std::chrono;
    const sys_days date{std::chrono::days{days}};
    const year_month_day ymd{date};
    WallClock w;
    w.year = static_cast<int>(ymd.year());
    w.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    w.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    // The ISO encoding numbers Monday 1 to Sunday 7, the same numbering locale.dayName takes.
    w.weekday = static_cast<int>(weekday{date}.iso_encoding());
    w.hour = static_cast<int>(ofDay / 3600);
    w.minute = static_cast<int>(ofDay / 60 % 60);
    w.second = static_cast<int>(ofDay % 60);
    return w;
}

QString number(int value, int width) {
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

}  // namespace

QString formatWithPattern(int64_t utc, const QString& pattern, const QLocale& locale) {
    const WallClock w = wallClock(utc);
    QString out;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('\'')) {
            const qsizetype end = pattern.indexOf(QLatin1Char('\''), i + 1);
            // Two quotes in a row write one quote.
            if (end == i + 1) {
                out += QLatin1Char('\'');
                i += 2;
                continue;
            }
            // An unclosed quote copies the rest of the pattern as text and ends the walk.
            const qsizetype stop = end < 0 ? pattern.size() : end;
            out += pattern.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        // Counts the run of one letter: "dd.MM.yyyy" gives runs of 2, 1, 2, 1 and 4.
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        const char letter = c.toLatin1();
        switch (letter) {
            case 'd':
                // One or two letters give the day number padded to that width; three or four give
                // the weekday's short or long name; longer runs write nothing.
                if (run <= 2)
                    out += number(w.day, static_cast<int>(run));
                else if (run == 3)
                    out += locale.dayName(w.weekday, QLocale::ShortFormat);
                else if (run == 4)
                    out += locale.dayName(w.weekday, QLocale::LongFormat);
                break;
            case 'M':
                if (run <= 2)
                    out += number(w.month, static_cast<int>(run));
                else if (run == 3)
                    out += locale.monthName(w.month, QLocale::ShortFormat);
                else if (run == 4)
                    out += locale.monthName(w.month, QLocale::LongFormat);
                break;
            case 'y':
                // "y" gives the last digit, "yy" the last two (2024 gives 24) and "yyyy" all four;
                // three letters or more than four write nothing.
                if (run == 1)
                    out += number(w.year % 10, 1);
                else if (run == 2)
                    out += number(w.year % 100, 2);
                else if (run == 4)
                    out += number(w.year, 4);
                break;
            case 'H':
                if (run <= 2)
                    out += number(w.hour, static_cast<int>(run));
                break;
            case 'h':
                // On the 12-hour clock both 0 and 12 show as 12, and 13 shows as 1.
                if (run <= 2)
                    out += number(w.hour % 12 == 0 ? 12 : w.hour % 12, static_cast<int>(run));
                break;
            case 'm':
                if (run <= 2)
                    out += number(w.minute, static_cast<int>(run));
                break;
            case 's':
                if (run <= 2)
                    out += number(w.second, static_cast<int>(run));
                break;
            case 'A':
            case 'a':
                // An AP or ap pair is taken as one marker by setting the run to 2; a lone A or a
                // gives the same AM or PM text.
                if (i + 1 < pattern.size() &&
                    (pattern[i + 1] == QLatin1Char('P') || pattern[i + 1] == QLatin1Char('p'))) {
                    out += w.hour < 12 ? locale.amText() : locale.pmText();
                    run = 2;
                } else {
                    out += w.hour < 12 ? locale.amText() : locale.pmText();
                }
                break;
            case 't':
                // The zone letter writes nothing, and the blanks before it are trimmed, so
                // "HH:mm:ss t" ends at the seconds.
                while (out.endsWith(QLatin1Char(' ')))
                    out.chop(1);
                break;
            default:
                // Any other character, such as '.' or ':', is copied as it stands, its whole run
                // at once.
                out += pattern.mid(i, run);
                break;
        }
        i += run;
    }
    return out;
}

QString FormatShortDate(int64_t utc, const QLocale& locale) {
    QString text = formatWithPattern(utc, locale.dateFormat(QLocale::ShortFormat), locale);
    // A locale pattern that yields nothing, such as an empty one, falls back to year-month-day.
    if (text.isEmpty())
        text = formatWithPattern(utc, QStringLiteral("yyyy-MM-dd"), locale);
    return text;
}

QString FormatTime(int64_t utc, const QLocale& locale) {
    QString text = formatWithPattern(utc, locale.timeFormat(QLocale::LongFormat), locale);
    if (text.isEmpty())
        text = formatWithPattern(utc, QStringLiteral("HH:mm:ss"), locale);
    return text;
}

}  // namespace ov::viewer
