#include "viewer/core/chart_legend.h"

#include <gtest/gtest.h>

namespace ov::viewer {
namespace {

// Every character 7 pixels wide, rows 14 high.
const TextWidth kMeasure = [](const QString& text) { return 7.0 * text.size(); };
constexpr double kLine = 14.0;

QString joined(const QStringList& lines) {
    return lines.join(QString()).remove(QLatin1Char(' '));
}

TEST(LegendDevice, SharedOnlyWhenEveryNameHasIt) {
    EXPECT_EQ(sharedDevicePrefix({QStringLiteral("[Сервер] Температура.(°C)"),
                                  QStringLiteral("[Сервер] Зал.Влажность.(%)")}),
              QStringLiteral("[Сервер] "));
    EXPECT_EQ(sharedDevicePrefix({QStringLiteral("[Сервер] Температура.(°C)"),
                                  QStringLiteral("[Шлюз] Температура.(°C)")}),
              QString());
    // A device whose name begins like another's is not shared.
    EXPECT_EQ(
        sharedDevicePrefix({QStringLiteral("[Сервер] a.()"), QStringLiteral("[Сервер 2] a.()")}),
        QString());
    EXPECT_EQ(sharedDevicePrefix({QStringLiteral("1.3.6.1 (нет измерения)")}), QString());
    EXPECT_EQ(sharedDevicePrefix({}), QString());
}

TEST(LegendWrap, AfterSpacesAndPointsNeverInsideAWord) {
    bool cut = false;
    // 20 characters a row.
    QStringList lines =
        wrapText(QStringLiteral("Датчики.Температура процессора.(°C)"), 140.0, kMeasure, 3, &cut);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Датчики.Температура"),
                                  QStringLiteral("процессора.(°C)")}));
    EXPECT_FALSE(cut);
    // Never inside a word: a word wider than the row has a row of its own, cut to it.
    lines = wrapText(QStringLiteral("Датчики.Температура процессора"), 63.0, kMeasure, 3, &cut);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Датчики."), QStringLiteral("Температ…"),
                                  QStringLiteral("процессо…")}));
    EXPECT_TRUE(cut);
    cut = false;
    // More than the rows allowed: the last ends in "…" within the width.
    lines = wrapText(QStringLiteral("a b c d e f g"), 14.0, kMeasure, 3, &cut);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(cut);
    EXPECT_TRUE(lines.back().endsWith(QStringLiteral("…")));
    for (const QString& l : lines)
        EXPECT_LE(kMeasure(l), 14.0) << l.toStdString();
    // No room at all still shows a character and the mark of the cut.
    lines = wrapText(QStringLiteral("ab"), 0.0, kMeasure, 3, &cut);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("a…")}));
}

TEST(LegendLayout, BesideThePlotTheSharedDeviceOnceAndNamesWrappedWhole) {
    const std::vector<QString> names{
        QStringLiteral("[Этот компьютер] Датчики.Температура процессора.(°C)"),
        QStringLiteral("[Этот компьютер] Датчики.Загрузка процессора.(%)")};
    const LegendLayout l =
        layoutLegend(names, LegendPlacement::Right, 180.0, 300.0, kLine, kMeasure);
    ASSERT_EQ(l.entries.size(), 3u);
    EXPECT_EQ(l.entries[0].series, -1);
    EXPECT_EQ(l.entries[0].lines, QStringList{QStringLiteral("[Этот компьютер]")});
    for (size_t i = 1; i < 3; ++i) {
        const LegendEntry& e = l.entries[i];
        EXPECT_EQ(e.series, static_cast<int>(i - 1));
        EXPECT_GT(e.lines.size(), 1);
        EXPECT_EQ(joined(e.lines), joined({names[i - 1].mid(17)}));
        EXPECT_LE(e.box.width(), 180.0);
        EXPECT_GE(e.box.top(), l.entries[i - 1].box.bottom());
    }
    EXPECT_LE(l.size.width(), 180.0);
    EXPECT_EQ(l.size.height(), l.entries.back().box.bottom());

    // With the room the names need, each has one row and the legend is no wider than that.
    const LegendLayout wide =
        layoutLegend(names, LegendPlacement::Right, 600.0, 600.0, kLine, kMeasure);
    EXPECT_EQ(wide.entries[1].lines.size(), 1);
    EXPECT_LT(wide.size.width(), 400.0);
}

TEST(LegendLayout, BesideThePlotWiderOnlyWhereANameWouldBeCut) {
    const std::vector<QString> names{
        QStringLiteral("[A] ") + QStringLiteral("xxxx ").repeated(12).trimmed(),
        QStringLiteral("[B] y")};
    // 63 characters do not go into three rows of 12: the legend widens until they do.
    const LegendLayout l =
        layoutLegend(names, LegendPlacement::Right, 84.0, 400.0, kLine, kMeasure);
    EXPECT_EQ(joined(l.entries[0].lines), joined({names[0]}));
    EXPECT_LE(l.entries[0].lines.size(), kLegendMaxLines);
    EXPECT_LT(l.size.width(), 200.0);
    // Up to the widest it may be; past that the name is cut.
    const LegendLayout capped =
        layoutLegend(names, LegendPlacement::Right, 84.0, 84.0, kLine, kMeasure);
    EXPECT_TRUE(capped.entries[0].lines.back().endsWith(QStringLiteral("…")));
    EXPECT_LE(capped.size.width(), 84.0);
}

TEST(LegendLayout, UnderThePlotInRowsThatNeverOverlap) {
    const std::vector<QString> names{QStringLiteral("[Сервер] Температура.(°C)"),
                                     QStringLiteral("[Шлюз] Температура.(°C)"),
                                     QStringLiteral("[Шлюз] Электропитание.Мощность.(Вт)")};
    const LegendLayout l =
        layoutLegend(names, LegendPlacement::Bottom, 400.0, 400.0, kLine, kMeasure);
    ASSERT_EQ(l.entries.size(), 3u);
    EXPECT_EQ(l.entries[0].box.top(), l.entries[1].box.top());  // two go side by side
    EXPECT_GT(l.entries[2].box.top(), l.entries[0].box.top());  // the third on a second row
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(l.entries[i].lines, QStringList{names[i]});
        EXPECT_LE(l.entries[i].box.right(), 400.0);
        for (size_t j = i + 1; j < 3; ++j)
            EXPECT_FALSE(l.entries[i].box.intersects(l.entries[j].box)) << i << j;
    }
    EXPECT_EQ(l.size.height(), l.entries[2].box.bottom());
    EXPECT_TRUE(
        layoutLegend({}, LegendPlacement::Bottom, 400, 400, kLine, kMeasure).entries.empty());
}

}  // namespace
}  // namespace ov::viewer
