#pragma once

#include <QString>
#include <QStringList>

// The settings file (Default.ini). Sections and keys are case-insensitive, values are kept
// raw (backslashes and all), the file's lines and order survive a rewrite, and every write
// goes to disk at once through a temporary file and a rename, with mode 0600.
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

    // Each write saves the file; false (with lastError()) when it could not be written.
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
    };
    int findKey(const QString &section, const QString &key) const;
    bool save();

    QString m_path;
    QList<Line> m_lines;
    int m_batch = 0;
    bool m_dirty = false;
    QString m_error;
};
