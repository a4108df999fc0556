#pragma once

// Reads the text of a PDF back with pdftotext, for checks of printed output.
//
// The PDF writer maps some CJK glyphs back to the radical code points that share them
// (页 comes back as U+2EDA, 角 as U+2F93); those are turned back into the ideographs here.

#include <QFontDatabase>
#include <QHash>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QSizeF>
#include <QRawFont>
#include <QStandardPaths>
#include <QString>

inline QString pdfToolPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
}

inline QString unifyRadicals(const QString &text)
{
    static QHash<char32_t, char32_t> cache;
    QString out;
    for (char32_t c : text.toUcs4()) {
        // Kangxi radicals (⾓ for 角) have a compatibility mapping to their ideograph.
        if (c >= 0x2F00 && c <= 0x2FDF) {
            const QList<uint> mapped
                = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KC).toUcs4();
            if (mapped.size() == 1)
                c = mapped.first();
        }
        if (c >= 0x2E80 && c <= 0x2FDF) {
            auto it = cache.constFind(c);
            if (it == cache.constEnd()) {
                char32_t found = c;
                for (const char *family : {"Noto Sans CJK SC", "Noto Serif CJK SC"}) {
                    QFont f(QString::fromLatin1(family));
                    f.setPixelSize(20);
                    const QRawFont raw = QRawFont::fromFont(f);
                    const auto g = raw.glyphIndexesForString(QString::fromUcs4(&c, 1));
                    if (g.isEmpty() || g[0] == 0)
                        continue;
                    for (char32_t u = 0x4E00; u <= 0x9FFF && found == c; ++u) {
                        const auto h = raw.glyphIndexesForString(QString::fromUcs4(&u, 1));
                        if (!h.isEmpty() && h[0] == g[0])
                            found = u;
                    }
                    if (found != c)
                        break;
                }
                it = cache.insert(c, found);
            }
            c = it.value();
        }
        out += QString::fromUcs4(&c, 1);
    }
    return out;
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
    return unifyRadicals(QString::fromUtf8(p.readAllStandardOutput()));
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
        w.text = unifyRadicals(m.captured(7));
        w.box = QRectF(QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()) * mmPerPoint,
                       QPointF(m.captured(5).toDouble(), m.captured(6).toDouble()) * mmPerPoint);
        out.words << w;
    }
    return out;
}
