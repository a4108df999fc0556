#include "pdftextmap.h"

#include <QFile>
#include <QGlyphRun>
#include <QMutex>
#include <QRawFont>
#include <QSaveFile>
#include <QSet>
#include <QTextLayout>

namespace report {

namespace {

// Glyph → the lowest code point (from 1, as the writer counts) that the font maps to it.
using WriterNames = QHash<quint32, char32_t>;

QString fontKey(const QRawFont &font)
{
    return font.familyName() + QLatin1Char('|') + font.styleName() + QLatin1Char('|')
        + QString::number(font.weight()) + QLatin1Char('|') + QString::number(int(font.style()));
}

WriterNames writerNamesOf(const QRawFont &font)
{
    static QMutex lock;
    static QHash<QString, WriterNames> cache;
    const QString key = fontKey(font);
    const QMutexLocker locker(&lock);
    auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return found.value();
    // The whole basic plane in one look-up; surrogate code units stand alone there and are
    // skipped, as the writer finds no glyph for them.
    QString plane(0x10000, QChar(u' '));
    for (char32_t u = 0; u < 0x10000; ++u) {
        if (u < 0xD800 || u > 0xDFFF)
            plane[qsizetype(u)] = QChar(char16_t(u));
    }
    QList<quint32> glyphs(plane.size());
    int count = int(plane.size());
    WriterNames names;
    if (font.glyphIndexesForChars(plane.constData(), int(plane.size()), glyphs.data(), &count)
        && count == plane.size()) {
        for (char32_t u = 1; u < 0x10000; ++u) {
            const quint32 g = glyphs[qsizetype(u)];
            if (g && (u < 0xD800 || u > 0xDFFF) && !names.contains(g))
                names.insert(g, u);
        }
    }
    return cache.insert(key, names).value();
}

// The font and glyph that `font` draws `c` with, after fallback to other faces.
bool glyphOf(const QFont &font, char32_t c, QRawFont *raw, quint32 *glyph)
{
    QTextLayout layout(QString::fromUcs4(&c, 1), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() != 1 || runs.first().glyphIndexes().size() != 1)
        return false;
    *raw = runs.first().rawFont();
    *glyph = runs.first().glyphIndexes().first();
    return raw->isValid() && *glyph != 0;
}

QByteArray hex4(char32_t c)
{
    return QByteArray::number(uint(c), 16).toUpper().rightJustified(4, '0');
}

// The destinations of one bfrange or bfchar section, repaired.
void fixSection(QByteArray &pdf, qsizetype from, qsizetype to, bool ranges,
                const QHash<char32_t, char32_t> &repairs)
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
        const qsizetype bracket = pdf.indexOf('[', lineStart);
        const bool array = bracket >= 0 && bracket < lineEnd;
        qsizetype firstDestination = ranges ? 2 : 1;
        // A range onto consecutive code points names its glyphs by its start alone: it is
        // left as it is unless it covers one glyph. (The writer makes such ranges of ten and
        // more glyphs in a row with code points in a row, which shared glyphs never are.)
        if (ranges && !array && codes.size() == 3
            && pdf.mid(codes[0], 4) != pdf.mid(codes[1], 4))
            firstDestination = codes.size();
        for (qsizetype k = firstDestination; k < codes.size(); ++k) {
            bool ok = false;
            const char32_t written = pdf.mid(codes[k], 4).toUInt(&ok, 16);
            if (!ok)
                continue;
            const auto repair = repairs.constFind(written);
            if (repair != repairs.constEnd() && repair.value() <= 0xFFFF)
                pdf.replace(codes[k], 4, hex4(repair.value()));
        }
        lineStart = lineEnd + 1;
    }
}

} // namespace

char32_t pdfWriterCodePoint(const QRawFont &font, char32_t c)
{
    if (!font.isValid() || c == 0 || c > 0xFFFF)
        return c;
    const QChar ch = QChar(char16_t(c));
    quint32 glyph = 0;
    int count = 1;
    if (!font.glyphIndexesForChars(&ch, 1, &glyph, &count) || count != 1 || glyph == 0)
        return c;
    return writerNamesOf(font).value(glyph, c);
}

QHash<char32_t, char32_t> textMappingRepairs(const QList<PrintedText> &printed)
{
    QSet<char32_t> drawn;
    QHash<QString, QPair<QFont, QSet<char32_t>>> byFont;
    for (const PrintedText &p : printed) {
        auto &entry = byFont[p.font.key()];
        entry.first = p.font;
        for (const char32_t c : p.text.toUcs4()) {
            drawn.insert(c);
            entry.second.insert(c);
        }
    }
    QHash<char32_t, char32_t> repairs;
    for (const auto &entry : std::as_const(byFont)) {
        for (const char32_t c : entry.second) {
            QRawFont raw;
            quint32 glyph = 0;
            if (c > 0xFFFF || !glyphOf(entry.first, c, &raw, &glyph))
                continue;
            const char32_t written = writerNamesOf(raw).value(glyph, c);
            if (written != c && !drawn.contains(written) && !repairs.contains(written))
                repairs.insert(written, c);
        }
    }
    return repairs;
}

QByteArray fixPdfTextMapping(const QByteArray &input, const QHash<char32_t, char32_t> &repairs)
{
    QByteArray pdf = input;
    if (repairs.isEmpty())
        return pdf;
    for (const bool ranges : {true, false}) {
        const QByteArray open = ranges ? "beginbfrange" : "beginbfchar";
        const QByteArray close = ranges ? "endbfrange" : "endbfchar";
        qsizetype at = 0;
        while ((at = pdf.indexOf(open, at)) >= 0) {
            const qsizetype end = pdf.indexOf(close, at);
            if (end < 0)
                break;
            fixSection(pdf, at + open.size(), end, ranges, repairs);
            at = end + close.size();
        }
    }
    return pdf;
}

bool fixPdfTextMapping(const QString &path, const QHash<char32_t, char32_t> &repairs)
{
    if (repairs.isEmpty())
        return true;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray pdf = in.readAll();
    in.close();
    const QByteArray fixed = fixPdfTextMapping(pdf, repairs);
    if (fixed == pdf)
        return true;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(fixed) != fixed.size())
        return false;
    return out.commit();
}

} // namespace report
