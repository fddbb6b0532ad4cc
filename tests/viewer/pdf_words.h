#pragma once
// The words of a PDF page with their boxes, as poppler's pdftotext (package poppler-utils)
// reads them back: what a printed or exported page really says, and where.
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <vector>

namespace ov::viewer::testing {

struct PdfWord {
    QString text;
    QRectF box;  // in points from the page's top left corner
};

// False with the cause in `error` when the tool is missing or cannot read the file.
inline std::vector<PdfWord> pdfWords(const QString& path, QString& error) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty()) {
        error = QStringLiteral("pdftotext (package poppler-utils) is needed to read the page");
        return {};
    }
    QProcess process;
    process.start(tool, {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        error = QStringLiteral("pdftotext could not read %1: %2")
                    .arg(path, QString::fromLocal8Bit(process.readAllStandardError()));
        return {};
    }
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    std::vector<PdfWord> words;
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    for (const QRegularExpressionMatch& m : word.globalMatch(html)) {
        QString text = m.captured(5);
        text.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        words.push_back(
            {text, QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                          QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return words;
}

}  // namespace ov::viewer::testing
