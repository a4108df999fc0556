#include "pdftextmap.h"

#include <QFile>
#include <QFont>
#include <QHash>
#include <QRawFont>
#include <QSaveFile>

namespace report {

namespace {

bool isRadical(char32_t c)
{
    return c >= 0x2E80 && c <= 0x2FDF;
}

// Radicals of the supplement block have no compatibility mapping; the font tells which
// ideograph shares their glyph.
QHash<char32_t, char32_t> supplementFromFont()
{
    QHash<char32_t, char32_t> map;
    QFont f(QString::fromLatin1(chineseFallbackFamily));
    f.setPixelSize(20);
    const QRawFont raw = QRawFont::fromFont(f);
    if (!raw.isValid())
        return map;
    QString ideographs;
    for (char32_t u = 0x4E00; u <= 0x9FFF; ++u)
        ideographs += QChar(char16_t(u));
    const QList<quint32> glyphs = raw.glyphIndexesForString(ideographs);
    QHash<quint32, char32_t> byGlyph;
    for (int i = 0; i < glyphs.size(); ++i) {
        if (glyphs[i] && !byGlyph.contains(glyphs[i]))
            byGlyph.insert(glyphs[i], char32_t(0x4E00 + i));
    }
    QString radicals;
    for (char32_t c = 0x2E80; c <= 0x2EFF; ++c)
        radicals += QChar(char16_t(c));
    const QList<quint32> radicalGlyphs = raw.glyphIndexesForString(radicals);
    for (int i = 0; i < radicalGlyphs.size(); ++i) {
        const auto it = byGlyph.constFind(radicalGlyphs[i]);
        if (radicalGlyphs[i] && it != byGlyph.constEnd())
            map.insert(char32_t(0x2E80 + i), it.value());
    }
    return map;
}

QByteArray hex4(char32_t c)
{
    return QByteArray::number(uint(c), 16).toUpper().rightJustified(4, '0');
}

// The destinations of one bfrange or bfchar section, radicals replaced.
void fixSection(QByteArray &pdf, qsizetype from, qsizetype to, bool ranges)
{
    qsizetype lineStart = from;
    while (lineStart < to) {
        qsizetype lineEnd = pdf.indexOf('\n', lineStart);
        if (lineEnd < 0 || lineEnd > to)
            lineEnd = to;
        // "<src> <dst>" (bfchar), "<lo> <hi> <dst>" or "<lo> <hi> [<dst> ...]" (bfrange).
        QList<qsizetype> codes;
        for (qsizetype i = lineStart; i + 5 < lineEnd; ++i) {
            if (pdf[i] == '<' && pdf[i + 5] == '>')
                codes << i + 1;
        }
        const bool array = pdf.indexOf('[', lineStart) >= 0 && pdf.indexOf('[', lineStart) < lineEnd;
        qsizetype firstDestination = ranges ? 2 : 1;
        // A range onto one start value stays as it is unless it covers one glyph.
        if (ranges && !array && codes.size() == 3
            && pdf.mid(codes[0], 4) != pdf.mid(codes[1], 4))
            firstDestination = codes.size();
        for (qsizetype k = firstDestination; k < codes.size(); ++k) {
            bool ok = false;
            const char32_t c = pdf.mid(codes[k], 4).toUInt(&ok, 16);
            if (!ok || !isRadical(c))
                continue;
            const char32_t u = ideographForRadical(c);
            if (u != c && u <= 0xFFFF)
                pdf.replace(codes[k], 4, hex4(u));
        }
        lineStart = lineEnd + 1;
    }
}

} // namespace

char32_t ideographForRadical(char32_t c)
{
    if (!isRadical(c))
        return c;
    if (c >= 0x2F00) {
        // Kangxi radicals map to their ideograph by compatibility.
        const QList<uint> mapped
            = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KC).toUcs4();
        return mapped.size() == 1 ? char32_t(mapped.first()) : c;
    }
    static const QHash<char32_t, char32_t> supplement = supplementFromFont();
    return supplement.value(c, c);
}

QByteArray fixPdfTextMapping(const QByteArray &input)
{
    QByteArray pdf = input;
    for (const bool ranges : {true, false}) {
        const QByteArray open = ranges ? "beginbfrange" : "beginbfchar";
        const QByteArray close = ranges ? "endbfrange" : "endbfchar";
        qsizetype at = 0;
        while ((at = pdf.indexOf(open, at)) >= 0) {
            const qsizetype end = pdf.indexOf(close, at);
            if (end < 0)
                break;
            fixSection(pdf, at + open.size(), end, ranges);
            at = end + close.size();
        }
    }
    return pdf;
}

bool fixPdfTextMapping(const QString &path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray pdf = in.readAll();
    in.close();
    const QByteArray fixed = fixPdfTextMapping(pdf);
    if (fixed == pdf)
        return true;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(fixed) != fixed.size())
        return false;
    return out.commit();
}

} // namespace report
