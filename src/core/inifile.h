#pragma once

#include <QString>
#include <QStringList>

// The settings file (Default.ini). Sections and keys are case-insensitive, values are kept
// raw (backslashes and all), the file's lines and order survive a rewrite, and every write
// goes to disk at once through a temporary file and a rename, with mode 0600.
//
// A file that is no valid UTF-8 is read as GBK (older installations wrote it so) and written
// back in GBK; lines that were not changed are written back byte for byte, line ends included.
class IniFile
{
public:
    explicit IniFile(const QString &path);

    QString path() const { return m_path; }
    // Re-reads the file; a missing file is an empty settings file.
    void reload();

    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue = QString()) const;
    // An integer; the default when the key is missing or not a whole number.
    int readInteger(const QString &section, const QString &key, int defaultValue = 0) const;
    bool valueExists(const QString &section, const QString &key) const;
    bool sectionExists(const QString &section) const;
    QStringList keys(const QString &section) const;

    // Each write saves the file; false (with lastError()) when it could not be written. A
    // section, key or value with a line break, or a key with "=", is refused (false).
    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInteger(const QString &section, const QString &key, int value);
    bool deleteKey(const QString &section, const QString &key);

    // Groups several writes into one save; the file is written by endUpdate().
    void beginUpdate();
    bool endUpdate();

    QString lastError() const { return m_error; }

private:
    struct Line {
        QString text;       // the line as read (comments, blanks, section headers)
        QString section;    // lower-case section the line belongs to
        QString key;        // lower-case key for key lines, empty otherwise
        QByteArray raw;     // the bytes read, without the line end; null for a changed line
        QByteArray eol;     // the line end read ("\r\n", "\n", or empty at the end of file)
    };
    QByteArray encodeLine(const QString &text, bool *ok) const;
    int findKey(const QString &section, const QString &key) const;
    bool save();

    QString m_path;
    QList<Line> m_lines;
    int m_batch = 0;
    bool m_dirty = false;
    bool m_gbk = false;     // the file was read as GBK
    bool m_bom = false;     // the file began with a UTF-8 byte order mark
    QString m_error;
};
