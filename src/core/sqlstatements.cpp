#include "sqlstatements.h"

namespace {

// How a `$` is read where a dollar quote could start.
enum class Dollars {
    Quote, // $tag$ always opens a dollar quote
    NotInWord, // a `$` right after a letter, digit, `_` or `$` belongs to that name
               // (PostgreSQL's x$a$ is a name)
};
// SQLite knows no dollar quotes, but its driver refuses a text that goes on after the first
// statement, so no second statement runs there whichever way `$` is read.

bool nameCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() >= 0x80;
}

// `backslashes`: a backslash escapes the next character in every quoted text, as on a
// PostgreSQL server with standard_conforming_strings off.
QStringList split(const QString &text, bool backslashes, Dollars dollars)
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
            // PostgreSQL ends a line comment at a carriage return too.
            while (i < n && text.at(i) != u'\n' && text.at(i) != u'\r')
                ++i;
        } else if (c == u'/' && at(i + 1) == u'*') {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == u'\'' || c == u'"') {
            // A doubled quote inside is the quote itself: the scan just goes on past it. In
            // PostgreSQL's E'…' a backslash escapes the next character, a quote too.
            content = true;
            const bool escapes = backslashes
                || (c == u'\'' && i > 0 && text.at(i - 1).toLower() == u'e'
                    && (i == 1 || !(text.at(i - 2).isLetterOrNumber() || text.at(i - 2) == u'_')));
            qsizetype k = i + 1;
            while (k < n && text.at(k) != c)
                k += (escapes && text.at(k) == u'\\') ? 2 : 1;
            i = k < n ? k + 1 : n;
        } else if (c == u'$'
            && !(dollars == Dollars::NotInWord && i > 0 && nameCharacter(text.at(i - 1)))) {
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

} // namespace

QStringList splitSqlStatements(const QString &text)
{
    // Where the readings (backslash escapes or not, each way of reading `$`) differ, the one
    // that finds the most statements counts: a second statement is never run for want of
    // knowing how the server reads the text.
    QStringList most;
    for (const bool backslashes : { false, true }) {
        for (const Dollars dollars : { Dollars::Quote, Dollars::NotInWord }) {
            QStringList statements = split(text, backslashes, dollars);
            if (statements.size() > most.size())
                most = std::move(statements);
        }
    }
    return most;
}
