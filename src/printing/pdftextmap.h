#pragma once

#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QList>
#include <QString>

class QRawFont;

namespace report {

// The face Chinese text is printed with when the template's own font has no such glyphs (the
// templates name 宋体, which a Linux PC rarely has): the Simplified Chinese one, so that a shop
// sees the shapes it reads.
inline constexpr char chineseFallbackFamily[] = "Noto Sans CJK SC";

// Qt's PDF writer tells a reader which character each glyph stands for by the lowest code
// point that the font maps to that glyph. Fonts give one glyph to several code points: the
// Simplified Chinese face draws the radical ⼾ (U+2F3E) with the glyph of 户, ⽇ (U+2F47) with
// that of 日, the full-width ／ with that of ∕ (U+2215), the tab with that of the blank. A
// search for "客户" in the PDF then failed and copied text held the wrong characters. The
// routines below work out, from the characters printed and the fonts that drew them, which
// code points the writer put in their place, and put the printed ones back into the PDF's
// ToUnicode tables.

// The code point the writer names the glyph of `c` in `font` by: the lowest one in the basic
// plane with the same glyph (c itself when it has the glyph alone, or none).
char32_t pdfWriterCodePoint(const QRawFont &font, char32_t c);

// One piece of printed text and the font it was drawn in.
struct PrintedText {
    QFont font;
    QString text;
};

// Written code point → printed character, for every printed character the writer names by
// another code point. A code point that is printed itself is never replaced: the glyph it
// shares then stands for both, and the PDF can name only one.
QHash<char32_t, char32_t> textMappingRepairs(const QList<PrintedText> &printed);

// Puts the printed characters back into the ToUnicode tables of a PDF that Qt wrote. The
// replacement has the same length, so offsets in the file stay valid.
QByteArray fixPdfTextMapping(const QByteArray &pdf, const QHash<char32_t, char32_t> &repairs);
// The same for a written file; false when it could not be read or written back.
bool fixPdfTextMapping(const QString &path, const QHash<char32_t, char32_t> &repairs);

} // namespace report
