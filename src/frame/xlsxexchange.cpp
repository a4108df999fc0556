/*
 * Exports and imports one table as an .xlsx workbook whose only sheet is Sheet1. XlsxWriter
 * streams rows through XlsxSheetWriter into a temporary file beside the target, and finish moves
 * that file onto the target. XlsxReader runs the external unzip program to read workbook.xml, its
 * relationships and the shared strings whole. It then keeps a second unzip running for the sheet
 * and feeds that output to a QXmlStreamReader one row at a time. The first row becomes the column
 * names, and every column is typed as text. format() bundles the whole-table functions and both
 * factories for TableExchange.
 */
#include "xlsxexchange.h"

#include "errortext.h"
#include "xlsxwriterutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QXmlStreamReader>

using TableExchange::ColumnInfo;
using TableExchange::TableData;
using TableExchange::ValueType;

namespace XlsxExchange {

namespace {

// The writer gives its only sheet this name, and the reader looks only for a sheet of this name,
// matched without letter case.
const char sheetName[] = "Sheet1";

// Callers may pass a null error pointer; the message is then dropped.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

namespace {

QString shown(const QString &file)
{
    return QDir::toNativeSeparators(file);
}

// Excel's column letters of a 0-based column: 0 -> "A", 26 -> "AA".
QString columnLetters(int column)
{
    // This is bijective base 26. Column 27 starts with n=28, and (28-1)%26=1 prepends 'B'. Then
    // n=(28-1)/26=1, and (1-1)%26=0 prepends 'A', giving "AB".
    QString out;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        out.prepend(QChar(u'A' + (n - 1) % 26));
    return out;
}

// Writes the column names as sheet row 0 and then one sheet row per write call. start must succeed
// before write or finish is called.
class XlsxWriter : public TableExchange::RowWriter
{
public:
    XlsxWriter(const QString &file, const QList<ColumnInfo> &columns)
        : m_file(file)
        , m_temp(file + QStringLiteral(".part.xlsx"))
        , m_columns(columns)
    {
    }

    bool start()
    {
        // Written beside the target and renamed, so an earlier export stays until this one
        // is whole. Rows stream to a temporary file: a large table is not held in memory.
        QFile::remove(m_temp);
        // Both date formats are created before any row, so every date cell reuses the same two.
        XlsxSheetWriter::Options options;
        options.sheetName = QLatin1String(sheetName);
        options.streamRows = true;
        options.nullAsBlank = false;
        options.emptyTextAsFormula = true;
        options.cutLongText = false; // a text Excel cannot hold fails the export, never shortened
        m_xlsx = std::make_unique<XlsxSheetWriter>(m_temp, options);
        if (!m_xlsx->isOpen()) {
            m_error = QStringLiteral("不能写入文件：%1").arg(shown(m_file));
            return false;
        }
        m_dateFormat = m_xlsx->format(QStringLiteral("yyyy-mm-dd"));
        m_dateTimeFormat = m_xlsx->format(QStringLiteral("yyyy-mm-dd hh:mm:ss"));
        // The header takes sheet row 0, so data rows begin at row 1.
        for (int c = 0; c < m_columns.size(); ++c)
            m_xlsx->writeText(0, c, m_columns.at(c).name);
        return true;
    }

    bool write(const QVariantList &row) override
    {
        // The pre-increment puts the first data row at 1, under the header.
        const int r = ++m_row;
        // Cells past the shorter of the column list and the row are skipped, so a short row leaves
        // its trailing cells empty.
        for (int c = 0; c < m_columns.size() && c < row.size(); ++c) {
            const QVariant &v = row.at(c);
            if (v.isNull() || !v.isValid())
                continue; // NULL: no cell at all
            // A date before 1900 falls through to the column-type switch, where it ends as a text
            // cell unless its text parses as a number.
            const int id = v.metaType().id();
            // Dates Excel can hold are date cells; older ones stay text.
            if (id == QMetaType::QDate && v.toDate().year() >= 1900) {
                m_xlsx->write(r, c, v, XlsxSheetWriter::CellType::Date, m_dateFormat);
                continue;
            }
            if (id == QMetaType::QDateTime && v.toDateTime().date().year() >= 1900) {
                m_xlsx->write(r, c, v, XlsxSheetWriter::CellType::Date, m_dateTimeFormat);
                continue;
            }
            switch (m_columns.at(c).type) {
            case ValueType::Integer:
            case ValueType::Boolean:
            case ValueType::Decimal: {
                // Through the value's text, so a decimal read as text stays that decimal.
                bool ok = false;
                // For example, a Decimal column holding the text "12.50" becomes the number 12.5.
                // Text that does not parse, such as "n/a", breaks out of the switch and is written
                // as a text cell.
                const double x = v.toString().toDouble(&ok);
                if (ok) {
                    m_xlsx->writeNumber(r, c, x);
                    continue;
                }
                break;
            }
            case ValueType::Blob:
                // Blob bytes are stored as Base64 text.
                m_xlsx->writeText(r, c, QString::fromLatin1(v.toByteArray().toBase64()));
                continue;
            default:
                break;
            }
            // This writes every other type, and any number whose text did not parse, as text.
            m_xlsx->write(r, c, v, XlsxSheetWriter::CellType::Text);
        }
        // The sheet writer's failure is checked once per row, after all of that row's cells are
        // written.
        if (m_xlsx->failed()) {
            m_error = QStringLiteral("不能写入文件 %1").arg(shown(m_file));
            return false;
        }
        return true;
    }

    bool finish() override
    {
        // The steps run in order: close the temporary workbook, remove the old target, then
        // rename. Each failure removes the temporary file.
        QString detail;
        const bool closed = m_xlsx->close(&detail);
        // The reset comes before the rename, so the destructor no longer treats the temporary file
        // as unfinished and leaves the renamed result alone.
        m_xlsx.reset();
        if (!closed) {
            QFile::remove(m_temp);
            m_error = QStringLiteral("不能写入文件 %1：%2").arg(shown(m_file), detail);
            return false;
        }
        // QFile::rename does not overwrite an existing file, so the target is removed first.
        if (QFileInfo::exists(m_file) && !QFile::remove(m_file)) {
            QFile::remove(m_temp);
            m_error = QStringLiteral("不能替换文件：%1").arg(shown(m_file));
            return false;
        }
        if (!QFile::rename(m_temp, m_file)) {
            QFile::remove(m_temp);
            m_error = ErrorText::file(m_file, QFileDevice::RenameError);
            return false;
        }
        return true;
    }

    QString error() const override { return m_error; }

    // A writer destroyed before finish still holds m_xlsx. It closes the sheet writer and deletes
    // the partial file.
    ~XlsxWriter() override
    {
        if (m_xlsx) {
            m_xlsx.reset();
            QFile::remove(m_temp);
        }
    }

private:
    QString m_file;
    QString m_temp;
    QList<ColumnInfo> m_columns;
    std::unique_ptr<XlsxSheetWriter> m_xlsx;
    lxw_format *m_dateFormat = nullptr;
    lxw_format *m_dateTimeFormat = nullptr;
    // Sheet row of the last data row written; 0 is the header.
    int m_row = 0;
    QString m_error;
};

// One member of the workbook. `missing` is set when the package has no such member.
bool unzipMember(
    const QString &file, const QString &member, QByteArray *out, bool *missing, QString *error)
{
    // unzip -p prints the member's bytes to standard output.
    QProcess p;
    p.setProgram(QStringLiteral("unzip"));
    p.setArguments({ QStringLiteral("-p"), file, member });
    p.start();
    // If unzip has not started within ten seconds, it is treated as not installed.
    if (!p.waitForStarted(10000)) {
        setError(error, QStringLiteral("不能运行解压程序 unzip，请先安装它。"));
        return false;
    }
    p.closeWriteChannel();
    QByteArray all;
    // Output is drained while unzip runs, so a large member cannot stall it on a full pipe. Sixty
    // seconds with no output while the process still runs counts as a timeout and kills it.
    while (p.state() != QProcess::NotRunning) {
        if (!p.waitForReadyRead(60000) && p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
            setError(error, QStringLiteral("读取文件超时：%1").arg(shown(file)));
            return false;
        }
        all += p.readAllStandardOutput();
    }
    // Collects output that arrived between the last read and the exit.
    all += p.readAllStandardOutput();
    // unzip says 11 when the member is not in the package.
    *missing = p.exitCode() == 11;
    // Exit code 11 counts as success with *missing set. Any other nonzero code, or a crash,
    // reports the file as invalid.
    if (p.exitStatus() != QProcess::NormalExit || (p.exitCode() != 0 && !*missing)) {
        setError(error, QStringLiteral("不是有效的 Excel 文件：%1").arg(shown(file)));
        return false;
    }
    *out = all;
    return true;
}

QString attr(const QXmlStreamReader &x, const char *name)
{
    // This compares local names only, so "id" also finds the namespaced r:id of a sheet element. A
    // missing attribute gives an empty string.
    for (const QXmlStreamAttribute &a : x.attributes()) {
        if (a.name() == QLatin1String(name))
            return a.value().toString();
    }
    return {};
}

// The member that holds the sheet called "Sheet1" (any letter case).
QString sheetMember(const QByteArray &workbook, const QByteArray &rels)
{
    // The lookup has two steps: workbook.xml maps the sheet name to a relationship id, and
    // workbook.xml.rels maps that id to a member path.
    QString rid;
    QXmlStreamReader x(workbook);
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("sheet")
            && attr(x, "name").compare(QLatin1String(sheetName), Qt::CaseInsensitive) == 0) {
            rid = attr(x, "id");
            break;
        }
    }
    // With no Sheet1 the result is empty, and open reports that.
    if (rid.isEmpty())
        return {};
    QXmlStreamReader r(rels);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("Relationship")
            && attr(r, "Id") == rid) {
            QString target = attr(r, "Target");
            // A target starting with a slash is rooted at the package. A relative one is under
            // xl/, so "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml".
            if (target.startsWith(QLatin1Char('/')))
                return target.mid(1);
            return QStringLiteral("xl/") + target;
        }
    }
    return {};
}

// The sheet is read as unzip hands it over, a row at a time, so memory stays bounded whatever
// the sheet's size (the shared strings, which any row may use, are read whole).
class XlsxReader : public TableExchange::RowReader
{
public:
    // Nothing is read until open; the other calls mean something only after open returns true.
    explicit XlsxReader(const QString &file)
        : m_file(file)
    {
    }
    ~XlsxReader() override
    {
        // Stops an unzip that is still streaming, for example when the caller stops before the end
        // of the sheet.
        if (m_unzip.state() != QProcess::NotRunning) {
            m_unzip.kill();
            m_unzip.waitForFinished();
        }
    }

    bool open()
    {
        // The order matters. The workbook and its relationships locate the sheet. The shared
        // strings must be complete before any row refers to them. Only then does the sheet stream
        // start.
        QByteArray workbook, rels, shared;
        bool missing = false;
        if (!unzipMember(m_file, QStringLiteral("xl/workbook.xml"), &workbook, &missing, &m_error))
            return false;
        if (missing)
            return fail(QStringLiteral("不是有效的 Excel 文件：%1").arg(shown(m_file)));
        // If the relationships member is missing, rels stays empty, so the lookup below fails with
        // the no-Sheet1 message.
        if (!unzipMember(m_file, QStringLiteral("xl/_rels/workbook.xml.rels"), &rels, &missing, &m_error))
            return false;
        const QString member = sheetMember(workbook, rels);
        if (member.isEmpty())
            return fail(QStringLiteral("文件 %1 中没有工作表 Sheet1").arg(shown(m_file)));
        QString err;
        // A workbook may have no shared strings, so a missing member is accepted. A failing unzip
        // is not accepted, and its detail is replaced by this message.
        if (!unzipMember(m_file, QStringLiteral("xl/sharedStrings.xml"), &shared, &missing, &err))
            return fail(QStringLiteral("文件 %1 的共享字符串表（xl/sharedStrings.xml）读不出来").arg(shown(m_file)));
        if (!missing && !readSharedStrings(shared))
            return false;

        m_unzip.setProgram(QStringLiteral("unzip"));
        m_unzip.setArguments({ QStringLiteral("-p"), m_file, member });
        m_unzip.start();
        if (!m_unzip.waitForStarted(10000))
            return fail(QStringLiteral("不能运行解压程序 unzip，请先安装它。"));
        m_unzip.closeWriteChannel();

        // m_columns is still empty here, so the header row is not padded. Its width runs to its
        // last filled cell.
        QVariantList header;
        if (!readRow(&header)) {
            // fail keeps any error nextToken already set, so the empty-sheet text appears only
            // when the sheet ended cleanly.
            if (m_error.isEmpty())
                fail(QStringLiteral("文件 %1 的工作表 Sheet1 是空的").arg(shown(m_file)));
            return false;
        }
        for (const QVariant &n : std::as_const(header))
            m_columns << ColumnInfo { n.toString().trimmed(), ValueType::Text, 0 };
        return true;
    }

    // The table name is the file name without its last suffix, so "a.b.xlsx" gives "a.b".
    QString table() const override { return QFileInfo(m_file).completeBaseName(); }
    const QList<ColumnInfo> &columns() const override { return m_columns; }
    QString error() const override { return m_error; }
    QString where(int column) const override { return cellName(column, m_rowNumber); }

    bool next(QVariantList *row) override
    {
        // The loop stops once an error is set, so no row is returned after a failure. A row whose
        // cells are all null is skipped and the next one is read.
        while (m_error.isEmpty()) {
            if (!readRow(row))
                return false;
            // Rows without any value are gaps in the sheet, not table rows.
            for (const QVariant &v : std::as_const(*row)) {
                if (!v.isNull())
                    return true;
            }
        }
        return false;
    }

private:
    QString cellName(int column, qint64 row) const
    {
        return QStringLiteral("文件 %1 工作表 %2 单元格 %3%4")
            .arg(shown(m_file), QLatin1String(sheetName), columnLetters(column))
            .arg(row);
    }

    // The first error is kept, and later ones, often caused by the first, do not replace it. It
    // always returns false, so callers can write return fail(...).
    bool fail(const QString &why)
    {
        if (m_error.isEmpty())
            m_error = why;
        return false;
    }

    // Each <si> becomes one entry, and its index is the number an s-type cell stores.
    bool readSharedStrings(const QByteArray &xml)
    {
        QXmlStreamReader x(xml);
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("si"))
                m_strings << readStringItem(x);
        }
        if (x.hasError())
            return fail(QStringLiteral("文件 %1 的共享字符串表（xl/sharedStrings.xml）损坏：%2")
                            .arg(shown(m_file), x.errorString()));
        return true;
    }

    // The text of an <si> element of the whole shared-strings document: its <t> pieces,
    // without phonetic runs.
    static QString readStringItem(QXmlStreamReader &x)
    {
        QString text;
        // phonetic counts the open rPh elements, so a <t> inside a phonetic run is ignored. The
        // <t> pieces of several runs are joined: <r><t>ab</t></r><r><t>c</t></r> gives "abc".
        int phonetic = 0;
        bool inText = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement()) {
                if (x.name() == QLatin1String("rPh"))
                    ++phonetic;
                else if (x.name() == QLatin1String("t"))
                    inText = phonetic == 0;
            } else if (x.isCharacters() && inText) {
                text += x.text();
            } else if (x.isEndElement()) {
                if (x.name() == QLatin1String("rPh"))
                    --phonetic;
                else if (x.name() == QLatin1String("t"))
                    inText = false;
                else if (x.name() == QLatin1String("si"))
                    break;
            }
        }
        return text;
    }

    // The next token of the sheet, feeding the reader from unzip as it needs more.
    bool nextToken()
    {
        // PrematureEndOfDocumentError means the reader has run out of data, not that the XML is
        // bad. More unzip output is appended and the token is read again.
        for (;;) {
            m_xml.readNext();
            if (m_xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
                break;
            QByteArray more = m_unzip.readAllStandardOutput();
            // Waits in sixty-second steps while unzip runs. Empty output from a finished process
            // means the stream is over.
            while (more.isEmpty() && m_unzip.state() != QProcess::NotRunning) {
                m_unzip.waitForReadyRead(60000);
                more = m_unzip.readAllStandardOutput();
            }
            if (more.isEmpty()) {
                // The document is still unfinished here. A failed unzip means a bad package, no
                // data at all means an empty sheet, and otherwise the sheet was cut short.
                if (m_unzip.exitStatus() != QProcess::NormalExit || m_unzip.exitCode() != 0)
                    return fail(QStringLiteral("不是有效的 Excel 文件：%1").arg(shown(m_file)));
                if (!m_started)
                    return fail(QStringLiteral("文件 %1 的工作表 Sheet1 是空的").arg(shown(m_file)));
                return fail(QStringLiteral("文件 %1 的工作表不完整").arg(shown(m_file)));
            }
            m_started = true;
            m_xml.addData(more);
        }
        if (m_xml.hasError())
            return fail(QStringLiteral("文件 %1 的工作表损坏：%2").arg(shown(m_file), m_xml.errorString()));
        // Returning false at the end of the document with no error set is how readRow learns the
        // sheet is over.
        return !m_xml.atEnd();
    }

    // A cell reference "B12": 1 to 3 ASCII letters up to XFD (16,384 columns), then the row.
    bool columnOfRef(const QString &ref, int *column)
    {
        // For "B12", B gives col 2 with one letter and the digits "12" are accepted, so the column
        // is 1. "XFD" gives 24*676 + 6*26 + 4 = 16384, the highest column allowed.
        int letters = 0;
        int col = 0;
        for (const QChar ch : ref) {
            const char16_t u = ch.unicode();
            if (u >= u'a' && u <= u'z')
                col = col * 26 + (u - u'a' + 1);
            else if (u >= u'A' && u <= u'Z')
                col = col * 26 + (u - u'A' + 1);
            else
                break;
            // A fourth letter stops the scan with letters at 4, which the check below rejects.
            if (++letters > 3)
                break;
        }
        const QStringView digits = QStringView(ref).mid(letters);
        // Seven digits at most, which covers Excel's 1,048,576 rows.
        bool digitsOk = !digits.isEmpty() && digits.size() <= 7;
        for (const QChar ch : digits)
            digitsOk = digitsOk && ch.unicode() >= u'0' && ch.unicode() <= u'9';
        if (letters == 0 || letters > 3 || col > 16384 || !digitsOk)
            return fail(QStringLiteral("文件 %1 工作表 %2 第 %3 行：单元格位置“%4”不对")
                            .arg(shown(m_file), QLatin1String(sheetName))
                            .arg(m_rowNumber)
                            .arg(ref.left(20)));
        *column = col - 1;
        return true;
    }

    // One <row> of the sheet as a list of cells (padded to the header's width); false at the
    // end of the sheet or on an error.
    bool readRow(QVariantList *row)
    {
        // col is the 0-based column of the current cell. inInline and phonetic track nesting
        // inside an inline string, and inValue and inText say which buffer character data goes
        // into.
        bool inRow = false;
        int col = -1;
        QString cellType;
        QVariant cell;
        QString valueText;
        bool inValue = false;
        int inInline = 0; // depth inside <is>
        int phonetic = 0;
        bool inText = false;
        QString inlineText;
        row->clear();
        // Once the header is known, every row has its width, with nulls where the sheet leaves
        // cells out.
        if (!m_columns.isEmpty())
            row->resize(m_columns.size());
        while (nextToken()) {
            if (m_xml.isStartElement()) {
                const auto name = m_xml.name();
                if (name == QLatin1String("row")) {
                    inRow = true;
                    col = -1;
                    bool ok = false;
                    const qint64 r = attr(m_xml, "r").toLongLong(&ok);
                    // The row number comes from the r attribute, or is one past the previous row
                    // when r is absent. It is used in messages.
                    m_rowNumber = ok ? r : m_rowNumber + 1;
                } else if (name == QLatin1String("c") && inRow) {
                    const QString ref = attr(m_xml, "r");
                    // A cell without r is the one after the previous cell. Since col is reset to
                    // -1 at each row, the first such cell is column 0.
                    if (ref.isEmpty())
                        ++col;
                    else if (!columnOfRef(ref, &col))
                        return false;
                    cellType = attr(m_xml, "t");
                    // A formula cell whose result is text starts out as an empty text.
                    cell = cellType == QLatin1String("str") ? QVariant(QStringLiteral("")) : QVariant();
                } else if (name == QLatin1String("v")) {
                    inValue = true;
                    valueText.clear();
                } else if (name == QLatin1String("is")) {
                    ++inInline;
                    inlineText.clear();
                } else if (inInline && name == QLatin1String("rPh")) {
                    ++phonetic;
                } else if (inInline && name == QLatin1String("t")) {
                    inText = phonetic == 0;
                }
            } else if (m_xml.isCharacters()) {
                // Character data of one element can arrive in several tokens, so it is appended
                // and converted only at the end tag.
                if (inValue)
                    valueText += m_xml.text();
                else if (inText)
                    inlineText += m_xml.text();
            } else if (m_xml.isEndElement()) {
                const auto name = m_xml.name();
                if (name == QLatin1String("v")) {
                    inValue = false;
                    // The value is converted at </v>, using the cell type read from the cell's t
                    // attribute.
                    if (!cellValue(cellType, valueText, col, &cell))
                        return false;
                } else if (name == QLatin1String("t")) {
                    inText = false;
                } else if (name == QLatin1String("rPh")) {
                    --phonetic;
                } else if (name == QLatin1String("is")) {
                    --inInline;
                    // An inline string replaces the cell's value with its joined text.
                    cell = inlineText;
                } else if (name == QLatin1String("c") && inRow && col >= 0) {
                    // For the header, the row grows to the last cell present. For later rows,
                    // cells past the header's width are dropped.
                    if (m_columns.isEmpty()) {
                        if (row->size() <= col)
                            row->resize(col + 1);
                        (*row)[col] = cell;
                    } else if (col < m_columns.size()) {
                        (*row)[col] = cell;
                    }
                } else if (name == QLatin1String("row")) {
                    // Returns at </row>, leaving the stream just after it for the next call.
                    return true;
                }
            }
        }
        // Reached at the end of the sheet or on an error; callers tell the two apart through
        // error().
        return false;
    }

    bool cellValue(const QString &type, const QString &v, int col, QVariant *cell)
    {
        // With v "4" and only 3 shared strings, this fails and names the cell and the count.
        if (type == QLatin1String("s")) {
            bool ok = false;
            const qlonglong i = v.trimmed().toLongLong(&ok);
            if (!ok || i < 0 || i >= m_strings.size())
                return fail(cellName(col, m_rowNumber)
                    + QStringLiteral("：共享字符串编号“%1”不存在（文件共有 %2 个）")
                          .arg(v.left(20))
                          .arg(m_strings.size()));
            *cell = m_strings.at(qsizetype(i));
        } else if (type == QLatin1String("b")) {
            *cell = v.trimmed() == QLatin1String("1");
        } else if (type == QLatin1String("str") || type == QLatin1String("e")
                   || type == QLatin1String("d")) {
            // An empty element reads as a null string, which the database would store as
            // NULL: keep it an empty text.
            *cell = v.isNull() ? QStringLiteral("") : v;
        } else {
            // Numbers and untyped cells become a double when the text parses, so "1E3" gives 1000.
            // Otherwise the raw text is kept.
            bool ok = false;
            const double d = v.toDouble(&ok);
            *cell = ok ? QVariant(d) : QVariant(v);
        }
        return true;
    }

    QString m_file;
    QStringList m_strings;
    // Streams the sheet member for the reader's whole life. nextToken feeds m_xml from it.
    QProcess m_unzip;
    QXmlStreamReader m_xml;
    QList<ColumnInfo> m_columns;
    // Sheet row of the last <row> started, used in messages.
    qint64 m_rowNumber = 0;
    // Set once any sheet data has arrived, to tell an empty sheet from one cut short.
    bool m_started = false;
    QString m_error;
};

} // namespace

std::unique_ptr<TableExchange::RowWriter> openWriter(
    const QString &file, const QString &table, const QList<ColumnInfo> &columns, QString *error)
{
    // The table name is not used, because the sheet is always named Sheet1.
    Q_UNUSED(table);
    auto w = std::make_unique<XlsxWriter>(file, columns);
    // On failure the writer is destroyed here, and its destructor removes the temporary file.
    if (!w->start()) {
        setError(error, w->error());
        return nullptr;
    }
    return w;
}

std::unique_ptr<TableExchange::RowReader> openReader(const QString &file, QString *error)
{
    auto r = std::make_unique<XlsxReader>(file);
    // On failure the reader is destroyed here, and its destructor kills any unzip it started.
    if (!r->open()) {
        setError(error, r->error());
        return nullptr;
    }
    return r;
}

bool write(const QString &file, const TableData &data, QString *error)
{
    // Whole-table writing goes through TableExchange, using this format's functions.
    return TableExchange::writeAll(file, data, format(), error);
}

bool read(const QString &file, TableData *data, QString *error)
{
    return TableExchange::readAll(file, data, format(), error);
}

TableExchange::FileFormat format()
{
    // Pairs the .xlsx suffix with this namespace's functions for TableExchange.
    return { QStringLiteral(".xlsx"), &write, &read, &openReader, &openWriter };
}

} // namespace XlsxExchange
