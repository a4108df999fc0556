#include "gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <iconv.h>

namespace {

// iconv from one encoding to another; false when a character cannot be converted.
bool convert(const char *to, const char *from, const QByteArray &in, QByteArray *out)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return false;
    out->resize(in.size() * 2 + 16);
    QByteArray source = in;
    char *inPtr = source.data();
    size_t inLeft = size_t(source.size());
    char *outPtr = out->data();
    size_t outLeft = size_t(out->size());
    const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    out->truncate(out->size() - qsizetype(outLeft));
    return r != size_t(-1) && inLeft == 0;
}

bool qtKnowsGbk()
{
    static const bool known = QStringEncoder("GBK").isValid();
    return known;
}

} // namespace

QByteArray Gbk::encode(const QString &text, bool *ok)
{
    QByteArray out;
    bool good = true;
    if (qtKnowsGbk()) {
        QStringEncoder enc("GBK", QStringConverter::Flag::Stateless);
        out = enc.encode(text);
        // An unknown character comes out as a substitute: only a round trip proves the bytes.
        good = !enc.hasError() && decode(out) == text;
    } else {
        good = convert("GBK", "UTF-8", text.toUtf8(), &out);
    }
    if (ok)
        *ok = good;
    return out;
}

namespace {

// The text of bytes in GBK or GB18030; `ok` false when they are not valid in it.
QString decodeAs(const char *encoding, const QByteArray &bytes, bool *ok)
{
    QString out;
    bool good = true;
    if (qtKnowsGbk()) {
        QStringDecoder dec(encoding, QStringConverter::Flag::Stateless);
        out = dec.decode(bytes);
        good = !dec.hasError() && !out.contains(QChar::ReplacementCharacter);
    } else {
        QByteArray utf8;
        good = convert("UTF-8", encoding, bytes, &utf8);
        out = QString::fromUtf8(utf8);
    }
    if (ok)
        *ok = good;
    return out;
}

} // namespace

QString Gbk::decode(const QByteArray &bytes, bool *ok)
{
    return decodeAs("GBK", bytes, ok);
}

QString Gbk::decodeGb18030(const QByteArray &bytes, bool *ok)
{
    return decodeAs("GB18030", bytes, ok);
}
