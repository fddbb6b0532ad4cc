#pragma once
// Dates and times as the user's locale writes them, for the chart axis, the data grid and
// the export. The locale's pattern is walked letter run by letter run over the local wall
// clock of the chart-time helper, so the texts follow TZ exactly as the chart does.
#include <QLocale>
#include <QString>
#include <cstdint>

namespace ov::viewer {

// Expands a locale pattern for the UTC instant: d, dd (day), ddd, dddd (day names); M, MM
// (month), MMM, MMMM (month names); y (last digit), yy (two digits), yyyy (year); H, HH,
// h, hh (24- and 12-hour), m, mm, s, ss, AP / ap (the day-half marker); text in single
// quotes as it stands. A run of another length adds nothing; any other character is
// copied; a time-zone letter (t) and the blanks before it are left out.
QString formatWithPattern(int64_t utc, const QString& pattern, const QLocale& locale);

// The short date and the time of the locale (the program's default unless given). An empty result
// falls back to the ISO form.
QString FormatShortDate(int64_t utc, const QLocale& locale = QLocale());
QString FormatTime(int64_t utc, const QLocale& locale = QLocale());

}  // namespace ov::viewer
