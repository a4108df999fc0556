#pragma once

// Reads the text of a PDF back with pdftotext, for checks of printed output.
// The text comes back exactly as printed (no radical code points for 日 or 页), so a search in
// the PDF finds what the bill shows.

#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QSizeF>
#include <QStandardPaths>
#include <QString>

inline QString pdfToolPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
}

// The text of every page; empty when the tool is missing or fails.
inline QString pdfText(const QString &pdf, bool layout = true)
{
    const QString tool = pdfToolPath();
    if (tool.isEmpty())
        return {};
    QProcess p;
    QStringList args;
    if (layout)
        args << QStringLiteral("-layout");
    args << pdf << QStringLiteral("-");
    p.start(tool, args);
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A word of a PDF page with its box, in millimetres from the page's top left corner.
struct PdfWord {
    int page = 0;   // from 0
    QString text;
    QRectF box;
};

struct PdfLayout {
    QList<QSizeF> pages;   // millimetres
    QList<PdfWord> words;
};

// Pages and word boxes as pdftotext -bbox reads them; empty when the tool is missing.
inline PdfLayout pdfLayout(const QString &pdf)
{
    PdfLayout out;
    const QString tool = pdfToolPath();
    if (tool.isEmpty())
        return out;
    QProcess p;
    p.start(tool, {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000))
        return out;
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    constexpr double mmPerPoint = 25.4 / 72.0;
    static const QRegularExpression tag(QStringLiteral(
        "<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">|<word xMin=\"([\\d.]+)\" "
        "yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (!m.captured(1).isEmpty()) {
            out.pages << QSizeF(m.captured(1).toDouble() * mmPerPoint,
                                m.captured(2).toDouble() * mmPerPoint);
            continue;
        }
        PdfWord w;
        w.page = int(out.pages.size()) - 1;
        w.text = m.captured(7);
        w.box = QRectF(QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()) * mmPerPoint,
                       QPointF(m.captured(5).toDouble(), m.captured(6).toDouble()) * mmPerPoint);
        out.words << w;
    }
    return out;
}
