/*
 * IniFile reads the settings file into a list of Line records, each holding the decoded text, the
 * section it falls in, its lower-case key, the bytes it was read from and its line end. Every read
 * scans that list, and every write edits it and then has save() rewrite the whole file from it.
 * The encoding is fixed by reload(): UTF-8 when a byte order mark is present or the bytes decode
 * as UTF-8, GBK otherwise. beginUpdate() and endUpdate() nest a counter, so writes made between
 * them only mark the list dirty, and one save follows when the counter drops back to zero.
 */
#include "inifile.h"

#include "errortext.h"
#include "gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

IniFile::IniFile(const QString &path)
    : m_path(path)
{
    reload();
}

void IniFile::reload()
{
    m_lines.clear();
    m_gbk = false;
    m_bom = false;
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
        m_bom = true;
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString asUtf8 = utf8.decode(bytes);
    Q_UNUSED(asUtf8);
    // A byte order mark keeps the file UTF-8 even when some of its bytes are not valid UTF-8; the
    // decode above is done only to set the decoder's error state.
    m_gbk = !m_bom && utf8.hasError();
    QString section;
    qsizetype pos = 0;
    // Each line ends at a '\n'; a final piece without one gets an empty line end. A file ending in
    // '\n' adds no empty last line. For example, "a\r\nb" gives "a" with "\r\n" and "b" with
    // nothing.
    while (pos < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', pos);
        QByteArray eol = "\n";
        if (end < 0) {
            end = bytes.size();
            eol.clear();
        }
        QByteArray raw = bytes.mid(pos, end - pos);
        pos = end + 1;
        if (raw.endsWith('\r')) {
            raw.chop(1);
            eol.prepend('\r');
        }
        const QString text = m_gbk ? Gbk::decode(raw) : QString::fromUtf8(raw);
        Line line{text, section, QString(), raw, eol};
        const QString t = text.trimmed();
        // The header line itself belongs to the section it opens. Lines before any header have an
        // empty section. Comments (';') and lines without '=' get no key, so findKey never matches
        // them.
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            section = t.mid(1, t.size() - 2).trimmed().toLower();
            line.section = section;
        } else if (!t.isEmpty() && !t.startsWith(QLatin1Char(';')) && t.contains(QLatin1Char('='))) {
            line.key = t.left(t.indexOf(QLatin1Char('='))).trimmed().toLower();
        }
        m_lines.append(line);
    }
}

int IniFile::findKey(const QString &section, const QString &key) const
{
    // Sections and keys are kept in lower case; a scan reads several settings per line, so
    // the names asked with are compared as they are, without lower-case copies.
    const QStringView s = QStringView(section).trimmed();
    const QStringView k = QStringView(key).trimmed();
    for (int i = 0; i < m_lines.size(); ++i) {
        const Line &l = m_lines.at(i);
        // The size checks reject most lines before the case-insensitive compares. The first match
        // wins, so a later duplicate of a key is never read.
        if (l.key.size() == k.size() && !l.key.isEmpty() && l.section.size() == s.size()
            && l.key.compare(k, Qt::CaseInsensitive) == 0
            && l.section.compare(s, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString IniFile::readString(const QString &section, const QString &key,
                            const QString &defaultValue) const
{
    const int i = findKey(section, key);
    if (i < 0)
        return defaultValue;
    const QString &t = m_lines[i].text;
    // The value is everything after the first '=' of the line as read, without trimming: "Name = x
    // " gives " x ".
    return t.mid(t.indexOf(QLatin1Char('=')) + 1);
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    bool ok = false;
    // A missing key reads as an empty string, which fails toInt, so the default is returned.
    const int v = readString(section, key).trimmed().toInt(&ok);
    return ok ? v : defaultValue;
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    return findKey(section, key) >= 0;
}

bool IniFile::sectionExists(const QString &section) const
{
    // A section whose only line is its header still counts as existing.
    const QString s = section.trimmed().toLower();
    for (const Line &l : m_lines) {
        if (l.section == s)
            return true;
    }
    return false;
}

QStringList IniFile::keys(const QString &section) const
{
    const QString s = section.trimmed().toLower();
    QStringList out;
    for (const Line &l : m_lines) {
        if (l.section == s && !l.key.isEmpty())
            out << l.text.left(l.text.indexOf(QLatin1Char('='))).trimmed();
    }
    return out;
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    // A line break would end the line early and could start a section of its own.
    const auto hasBreak = [](const QString &t) {
        return t.contains(QLatin1Char('\n')) || t.contains(QLatin1Char('\r'));
    };
    if (hasBreak(section) || hasBreak(key) || hasBreak(value) || key.contains(QLatin1Char('='))
        || key.trimmed().isEmpty()) {
        m_error = QStringLiteral("设置项 [%1] %2 的值不能包含换行（键名不能包含“=”），没有保存。")
                      .arg(section.simplified(), key.simplified());
        return false;
    }
    const QString s = section.trimmed().toLower();
    const QString k = key.trimmed().toLower();
    const int i = findKey(section, key);
    if (i >= 0) {
        Line &l = m_lines[i];
        // Everything up to and including '=' is kept, so the key's spelling and spacing survive.
        // An unchanged value returns at once without saving.
        const QString newText = l.text.left(l.text.indexOf(QLatin1Char('=')) + 1) + value;
        if (newText == l.text)
            return true;
        l.text = newText;
        // A null raw marks the line as changed, so save() encodes it again.
        l.raw = QByteArray();
    } else {
        // Append after the section's last line, or start the section at the end.
        int last = -1;
        // Blank lines count only at index 0, so the new key goes after the section's last
        // non-blank line, ahead of the blank lines that separate it from the next section.
        for (int j = 0; j < m_lines.size(); ++j) {
            if (m_lines[j].section == s && (j == 0 || !m_lines[j].text.trimmed().isEmpty()))
                last = j;
        }
        Line l{key.trimmed() + QLatin1Char('=') + value, s, k, {}, {}};
        if (last < 0) {
            // The separator blank line takes the last line's section, so it stays with that
            // section rather than the new one.
            if (!m_lines.isEmpty() && !m_lines.last().text.trimmed().isEmpty())
                m_lines.append(Line{QString(), m_lines.last().section, QString(), {}, {}});
            m_lines.append(Line{QLatin1Char('[') + section.trimmed() + QLatin1Char(']'), s,
                                QString(), {}, {}});
            m_lines.append(l);
        } else {
            m_lines.insert(last + 1, l);
        }
    }
    m_dirty = true;
    // Inside a batch the write reports success at once; a failure to save is reported by
    // endUpdate().
    return m_batch > 0 ? true : save();
}

bool IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::deleteKey(const QString &section, const QString &key)
{
    const int i = findKey(section, key);
    if (i < 0)
        return true;
    // Only the first matching line is removed; a later duplicate of the key then becomes the one
    // read.
    m_lines.removeAt(i);
    m_dirty = true;
    return m_batch > 0 ? true : save();
}

void IniFile::beginUpdate()
{
    ++m_batch;
}

bool IniFile::endUpdate()
{
    // An outer endUpdate() saves only if something was written; a call without a matching
    // beginUpdate() saves too.
    if (m_batch > 0 && --m_batch > 0)
        return true;
    return m_dirty ? save() : true;
}

bool IniFile::save()
{
    m_error.clear();
    // A folder that cannot be made shows up as the open failure below.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly)) {
        m_error = ErrorText::file(f);
        return false;
    }
    // A GBK file stays GBK unless a new value has a character GBK lacks; then the whole file
    // becomes UTF-8, the one form that holds every value.
    bool encodable = true;
    // Only changed lines are tried, because the kept raw bytes are GBK already. One failure clears
    // every raw so that all lines are written as UTF-8, and m_gbk stays false for later saves.
    if (m_gbk) {
        for (const Line &l : std::as_const(m_lines)) {
            if (l.raw.isNull())
                encodeLine(l.text, &encodable);
            if (!encodable)
                break;
        }
        if (!encodable) {
            m_gbk = false;
            for (Line &l : m_lines)
                l.raw = QByteArray();
        }
    }
    QByteArray out;
    if (m_bom)
        out += "\xEF\xBB\xBF";
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Line &l = m_lines.at(i);
        out += l.raw.isNull() ? encodeLine(l.text, nullptr) : l.raw;
        // Kept lines keep their own line end; new ones (and a last line that had none, when
        // lines follow it) end in CR LF.
        out += l.eol.isEmpty() && (l.raw.isNull() || i + 1 < m_lines.size()) ? QByteArray("\r\n") : l.eol;
    }
    f.write(out);
    // The mode is set on the temporary file before the rename and again on the final path after
    // it.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!f.commit()) {
        m_error = ErrorText::file(m_path, f.error(), f.errorString());
        return false;
    }
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_dirty = false;
    return true;
}

QByteArray IniFile::encodeLine(const QString &text, bool *ok) const
{
    if (!m_gbk) {
        if (ok)
            *ok = true;
        return text.toUtf8();
    }
    return Gbk::encode(text, ok);
}
