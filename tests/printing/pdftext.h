#pragma once

// Reads the text of a PDF back with pdftotext, for checks of printed output.
//
// The PDF writer maps some CJK glyphs back to the radical code points that share them
// (页 comes back as U+2EDA, 角 as U+2F93); those are turned back into the ideographs here.

#include <QFontDatabase>
#include <QHash>
#include <QProcess>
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
