#pragma once

#include <QByteArray>
#include <QString>

// GBK, the encoding of older Chinese Windows files and of receipt printers. Qt converts it when
// built with ICU; otherwise the C library's iconv does.
namespace Gbk {

// The text's GBK bytes; `ok` false (and the result incomplete) when a character has none.
QByteArray encode(const QString &text, bool *ok = nullptr);
// The text of GBK bytes; `ok` false when the bytes are no valid GBK.
QString decode(const QByteArray &bytes, bool *ok = nullptr);
// The same for GB18030, which holds GBK and GB2312 and adds four-byte characters: the reading
// of text that names any of the three.
QString decodeGb18030(const QByteArray &bytes, bool *ok = nullptr);

} // namespace Gbk
