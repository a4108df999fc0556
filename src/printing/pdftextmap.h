#pragma once

#include <QByteArray>
#include <QString>

namespace report {

// The face Chinese text is printed with when the template's own font has no such glyphs (the
// templates name 宋体, which a Linux PC rarely has): the Simplified Chinese one, so that a shop
// sees the shapes it reads.
inline constexpr char chineseFallbackFamily[] = "Noto Sans CJK SC";

// Qt's PDF writer tells a reader which character each glyph stands for by the first code point
// the font maps to it. CJK fonts give a radical (U+2F47 ⽇) the same glyph as its ideograph
// (U+65E5 日), and the radical comes first, so a search for "日期" in the PDF failed and copied
// text held radicals. This maps such radicals back to the ideograph in the PDF's ToUnicode
// tables. The replacement has the same length, so offsets in the file stay valid.
QByteArray fixPdfTextMapping(const QByteArray &pdf);
// The same for a written file; false when it could not be read or written back.
bool fixPdfTextMapping(const QString &path);

// The ideograph a radical code point is shown as, or the code point itself.
char32_t ideographForRadical(char32_t c);

} // namespace report
