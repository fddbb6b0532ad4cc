#include "viewer/core/chart_legend.h"

#include <algorithm>

namespace ov::viewer {

namespace {

const QString kEllipsis = QStringLiteral("…");

// Room between an entry's marker and its text, and between entries.
constexpr double kMarkerGap = 5.0;
constexpr double kEntryGap = 16.0;
constexpr double kRowGap = 3.0;

bool breaksAfter(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('.') || c == QLatin1Char(',');
}

// The text cut to `width` with "…" at its end; at least its first character.
QString elided(const QString& text, double width, const TextWidth& measure) {
    if (measure(text) <= width)
        return text;
    qsizetype keep = text.size() - 1;
    while (keep > 1 && measure(text.left(keep).trimmed() + kEllipsis) > width)
        --keep;
    return text.left(std::max<qsizetype>(1, keep)).trimmed() + kEllipsis;
}

double markerSide(double line) {
    return std::max(4.0, line * 0.7);
}

}  // namespace

QString sharedDevicePrefix(const std::vector<QString>& names) {
    if (names.empty() || !names.front().startsWith(QLatin1Char('[')))
        return QString();
    const qsizetype close = names.front().indexOf(QStringLiteral("] "));
    if (close < 0)
        return QString();
    const QString prefix = names.front().left(close + 2);
    for (const QString& name : names) {
        // A name that is nothing but the device has no entry left without it.
        if (!name.startsWith(prefix) || name.size() == prefix.size())
            return QString();
    }
    return prefix;
}

QStringList wrapText(const QString& text, double width, const TextWidth& measure, int maxLines,
                     bool* cut) {
    // The pieces between break points, each with the break that ends it.
    QStringList pieces;
    QString piece;
    for (const QChar c : text) {
        piece += c;
        if (breaksAfter(c)) {
            pieces << piece;
            piece.clear();
        }
    }
    if (!piece.isEmpty())
        pieces << piece;

    QStringList lines;
    QString current;
    auto flush = [&] {
        if (!current.trimmed().isEmpty())
            lines << current.trimmed();
        current.clear();
    };
    for (const QString& p : pieces) {
        if (measure((current + p).trimmed()) <= width) {
            current += p;
            continue;
        }
        flush();
        if (measure(p.trimmed()) <= width) {
            current = p;
            continue;
        }
        // A word wider than the whole row gets a row of its own, cut with "…": broken in
        // the middle ("Темпера" over "тура") it would read as two words.
        lines << elided(p.trimmed(), width, measure);
        if (cut)
            *cut = true;
    }
    flush();
    if (lines.isEmpty())
        lines << text.trimmed();
    if (lines.size() > std::max(1, maxLines)) {
        const qsizetype kept = std::max(1, maxLines) - 1;
        const QString rest = lines.mid(kept).join(QLatin1Char(' '));
        lines = lines.mid(0, kept);
        lines << elided(rest, width, measure);
        if (cut)
            *cut = true;
    }
    return lines;
}

LegendLayout layoutLegend(const std::vector<QString>& names, LegendPlacement placement,
                          double width, double widest, double line, const TextWidth& measure) {
    LegendLayout layout;
    if (names.empty())
        return layout;
    const double marker = markerSide(line) + kMarkerGap;
    const QString prefix = sharedDevicePrefix(names);
    struct Text {
        int series;
        QString text;
    };
    std::vector<Text> texts;
    if (!prefix.isEmpty())
        texts.push_back({-1, prefix.trimmed()});
    for (size_t i = 0; i < names.size(); ++i)
        texts.push_back({static_cast<int>(i), names[i].mid(prefix.size())});
    auto indent = [&](const Text& t) { return t.series < 0 ? 0.0 : marker; };
    auto entry = [&](const Text& t, double room, bool* cut) {
        LegendEntry e;
        e.series = t.series;
        const double full = std::max(1.0, room - indent(t));
        bool cutHere = false;
        e.lines = wrapText(t.text, full, measure, kLegendMaxLines, &cutHere);
        if (e.lines.size() > 1 && !cutHere) {
            // Rows of even length: the narrowest width that still needs no more rows, so a
            // name does not leave a lone "(%)" on its last row.
            double low = full / static_cast<double>(e.lines.size());
            double high = full;
            for (int i = 0; i < 12 && high - low > 1.0; ++i) {
                const double mid = (low + high) / 2;
                bool cutThere = false;
                if (wrapText(t.text, mid, measure, kLegendMaxLines, &cutThere).size() ==
                        e.lines.size() &&
                    !cutThere)
                    high = mid;
                else
                    low = mid;
            }
            e.lines = wrapText(t.text, high, measure, kLegendMaxLines);
        }
        if (cut && cutHere)
            *cut = true;
        double textWidth = 0.0;
        for (const QString& l : e.lines)
            textWidth = std::max(textWidth, measure(l));
        e.box = QRectF(0.0, 0.0, indent(t) + textWidth, line * e.lines.size());
        return e;
    };

    if (placement == LegendPlacement::Right) {
        double needed = 0.0;
        for (const Text& t : texts)
            needed = std::max(needed, indent(t) + measure(t.text));
        // Wider than asked, a few pixels at a time, only while a name is still cut.
        for (double room = std::min(needed, width);; room += 8.0) {
            bool cut = false;
            layout.entries.clear();
            double y = 0.0;
            double right = 0.0;
            for (const Text& t : texts) {
                LegendEntry e = entry(t, room, &cut);
                e.box.moveTop(y);
                right = std::max(right, e.box.width());
                y = e.box.bottom() + kRowGap;
                layout.entries.push_back(std::move(e));
            }
            layout.size = QSizeF(right, y - kRowGap);
            if (!cut || room >= std::min(needed, widest))
                return layout;
        }
    }

    double x = 0.0;
    double y = 0.0;
    double rowHeight = 0.0;
    double right = 0.0;
    for (const Text& t : texts) {
        // An entry takes the whole row at most; a longer name wraps inside it.
        LegendEntry e = entry(t, width, nullptr);
        if (x > 0.0 && x + e.box.width() > width) {
            x = 0.0;
            y += rowHeight + kRowGap;
            rowHeight = 0.0;
        }
        e.box.moveTopLeft(QPointF(x, y));
        rowHeight = std::max(rowHeight, e.box.height());
        right = std::max(right, e.box.right());
        x = e.box.right() + kEntryGap;
        layout.entries.push_back(std::move(e));
    }
    layout.size = QSizeF(right, y + rowHeight);
    return layout;
}

}  // namespace ov::viewer
