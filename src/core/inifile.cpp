#include "inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

IniFile::IniFile(const QString &path)
    : m_path(path)
{
    reload();
}

void IniFile::reload()
{
    m_lines.clear();
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QStringList rows = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    QString section;
    for (int i = 0; i < rows.size(); ++i) {
        QString text = rows.at(i);
        if (text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        if (i == rows.size() - 1 && text.isEmpty())
            break;   // the final newline
        Line line{text, section, QString()};
        const QString t = text.trimmed();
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
    const QString s = section.trimmed().toLower();
    const QString k = key.trimmed().toLower();
    for (int i = 0; i < m_lines.size(); ++i) {
        if (!m_lines[i].key.isEmpty() && m_lines[i].section == s && m_lines[i].key == k)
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
    return t.mid(t.indexOf(QLatin1Char('=')) + 1);
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    bool ok = false;
    const int v = readString(section, key).trimmed().toInt(&ok);
    return ok ? v : defaultValue;
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    return findKey(section, key) >= 0;
}

bool IniFile::sectionExists(const QString &section) const
{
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
    const QString s = section.trimmed().toLower();
    const QString k = key.trimmed().toLower();
    const int i = findKey(section, key);
    if (i >= 0) {
        Line &l = m_lines[i];
        const QString newText = l.text.left(l.text.indexOf(QLatin1Char('=')) + 1) + value;
        if (newText == l.text)
            return true;
        l.text = newText;
    } else {
        // Append after the section's last line, or start the section at the end.
        int last = -1;
        for (int j = 0; j < m_lines.size(); ++j) {
            if (m_lines[j].section == s && (j == 0 || !m_lines[j].text.trimmed().isEmpty()))
                last = j;
        }
        Line l{key.trimmed() + QLatin1Char('=') + value, s, k};
        if (last < 0) {
            if (!m_lines.isEmpty() && !m_lines.last().text.trimmed().isEmpty())
                m_lines.append(Line{QString(), m_lines.last().section, QString()});
            m_lines.append(Line{QLatin1Char('[') + section.trimmed() + QLatin1Char(']'), s, QString()});
            m_lines.append(l);
        } else {
            m_lines.insert(last + 1, l);
        }
    }
    m_dirty = true;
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
    if (m_batch > 0 && --m_batch > 0)
        return true;
    return m_dirty ? save() : true;
}

bool IniFile::save()
{
    m_error.clear();
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly)) {
        m_error = f.errorString();
        return false;
    }
    QByteArray out;
    for (const Line &l : m_lines) {
        out += l.text.toUtf8();
        out += "\r\n";
    }
    f.write(out);
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!f.commit()) {
        m_error = f.errorString();
        return false;
    }
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_dirty = false;
    return true;
}
