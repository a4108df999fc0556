#include "sqlstatements.h"

QStringList splitSqlStatements(const QString &text)
{
    QStringList out;
    qsizetype start = 0;
    bool content = false; // the current statement has more than blanks and comments
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto at = [&](qsizetype k) { return k < n ? text.at(k) : QChar(); };
    while (i < n) {
        const QChar c = text.at(i);
        if (c == u';') {
            if (content)
                out << text.mid(start, i - start).trimmed();
            content = false;
            start = ++i;
        } else if (c == u'-' && at(i + 1) == u'-') {
            while (i < n && text.at(i) != u'\n')
                ++i;
        } else if (c == u'/' && at(i + 1) == u'*') {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == u'\'' || c == u'"') {
            // A doubled quote inside is the quote itself: the scan just goes on past it.
            content = true;
            const qsizetype end = text.indexOf(c, i + 1);
            i = end < 0 ? n : end + 1;
        } else if (c == u'$') {
            content = true;
            // $tag$ … $tag$ (tag of letters, digits and _, possibly empty); a lone $1 is text.
            qsizetype k = i + 1;
            while (k < n && (text.at(k).isLetterOrNumber() || text.at(k) == u'_'))
                ++k;
            if (k < n && text.at(k) == u'$' && !(k > i + 1 && text.at(i + 1).isDigit())) {
                const QString tag = text.mid(i, k - i + 1);
                const qsizetype end = text.indexOf(tag, k + 1);
                i = end < 0 ? n : end + tag.size();
            } else {
                i = k;
            }
        } else {
            if (!c.isSpace())
                content = true;
            ++i;
        }
    }
    if (content)
        out << text.mid(start).trimmed();
    return out;
}
