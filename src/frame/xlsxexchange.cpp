#include "xlsxexchange.h"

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

const char sheetName[] = "Sheet1";

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

bool write(const QString &file, const TableData &data, QString *error)
{
    // Written beside the target and renamed, so an earlier export stays until this one is whole.
    const QString temp = file + QStringLiteral(".part.xlsx");
    QFile::remove(temp);
    XlsxSheetWriter::Options options;
    options.sheetName = QLatin1String(sheetName);
    options.nullAsBlank = false;
    options.emptyTextAsFormula = true;
    options.cutLongText = false; // a text Excel cannot hold fails the export, never shortened
    XlsxSheetWriter xlsx(temp, options);
    if (!xlsx.isOpen()) {
        setError(error, QStringLiteral("不能写入文件：%1").arg(QDir::toNativeSeparators(file)));
        return false;
    }
    lxw_format *dateFormat = xlsx.format(QStringLiteral("yyyy-mm-dd"));
    lxw_format *dateTimeFormat = xlsx.format(QStringLiteral("yyyy-mm-dd hh:mm:ss"));

    for (int c = 0; c < data.columns.size(); ++c)
        xlsx.writeText(0, c, data.columns.at(c).name);
    for (int r = 0; r < data.rows.size() && !xlsx.failed(); ++r) {
        const QVariantList &row = data.rows.at(r);
        for (int c = 0; c < data.columns.size() && c < row.size(); ++c) {
            const QVariant &v = row.at(c);
            if (v.isNull() || !v.isValid())
                continue; // NULL: no cell at all
            const int id = v.metaType().id();
            // Dates Excel can hold are date cells; older ones stay text.
            if (id == QMetaType::QDate && v.toDate().year() >= 1900) {
                xlsx.write(r + 1, c, v, XlsxSheetWriter::CellType::Date, dateFormat);
                continue;
            }
            if (id == QMetaType::QDateTime && v.toDateTime().date().year() >= 1900) {
                xlsx.write(r + 1, c, v, XlsxSheetWriter::CellType::Date, dateTimeFormat);
                continue;
            }
            switch (data.columns.at(c).type) {
            case ValueType::Integer:
            case ValueType::Boolean:
            case ValueType::Decimal: {
                // Through the value's text, so a decimal read as text stays that decimal.
                bool ok = false;
                const double x = v.toString().toDouble(&ok);
                if (ok) {
                    xlsx.writeNumber(r + 1, c, x);
                    continue;
                }
                break;
            }
            case ValueType::Blob:
                xlsx.writeText(r + 1, c, QString::fromLatin1(v.toByteArray().toBase64()));
                continue;
            default:
                break;
            }
            xlsx.write(r + 1, c, v, XlsxSheetWriter::CellType::Text);
        }
    }
    QString detail;
    if (!xlsx.close(&detail)) {
        QFile::remove(temp);
        setError(error,
            QStringLiteral("不能写入文件 %1：%2").arg(QDir::toNativeSeparators(file), detail));
        return false;
    }
    if (QFileInfo::exists(file) && !QFile::remove(file)) {
        QFile::remove(temp);
        setError(error, QStringLiteral("不能替换文件：%1").arg(QDir::toNativeSeparators(file)));
        return false;
    }
    if (!QFile::rename(temp, file)) {
        QFile::remove(temp);
        setError(error, QStringLiteral("不能写入文件：%1").arg(QDir::toNativeSeparators(file)));
        return false;
    }
    return true;
}

namespace {

// One member of the workbook. `missing` is set when the package has no such member.
bool unzipMember(
    const QString &file, const QString &member, QByteArray *out, bool *missing, QString *error)
{
    QProcess p;
    p.setProgram(QStringLiteral("unzip"));
    p.setArguments({ QStringLiteral("-p"), file, member });
    p.start();
    if (!p.waitForStarted(10000)) {
        setError(error, QStringLiteral("不能运行解压程序 unzip，请先安装它。"));
        return false;
    }
    p.closeWriteChannel();
    QByteArray all;
    while (p.state() != QProcess::NotRunning) {
        if (!p.waitForReadyRead(60000) && p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
            setError(error, QStringLiteral("读取文件超时：%1").arg(QDir::toNativeSeparators(file)));
            return false;
        }
        all += p.readAllStandardOutput();
    }
    all += p.readAllStandardOutput();
    // unzip says 11 when the member is not in the package.
    *missing = p.exitCode() == 11;
    if (p.exitStatus() != QProcess::NormalExit || (p.exitCode() != 0 && !*missing)) {
        setError(
            error, QStringLiteral("不是有效的 Excel 文件：%1").arg(QDir::toNativeSeparators(file)));
        return false;
    }
    *out = all;
    return true;
}

bool isAttr(const QXmlStreamAttribute &a, const char *name)
{
    return a.name() == QLatin1String(name);
}

QString attr(const QXmlStreamReader &x, const char *name)
{
    for (const QXmlStreamAttribute &a : x.attributes()) {
        if (isAttr(a, name))
            return a.value().toString();
    }
    return {};
}

// The text of an <si> or <is> element: its <t> pieces, without phonetic runs.
QString readStringItem(QXmlStreamReader &x)
{
    const QString end = x.name().toString();
    QString text;
    int phonetic = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (x.name() == QLatin1String("t") && phonetic == 0)
                text += x.readElementText();
        } else if (x.isEndElement()) {
            if (x.name() == QLatin1String("rPh"))
                --phonetic;
            else if (x.name() == end)
                break;
        }
    }
    return text;
}

int columnOfRef(const QString &ref)
{
    int col = 0;
    for (const QChar ch : ref) {
        if (!ch.isLetter())
            break;
        col = col * 26 + (ch.toUpper().unicode() - 'A' + 1);
    }
    return col - 1;
}

// The member that holds the sheet called "Sheet1" (any letter case).
QString sheetMember(const QByteArray &workbook, const QByteArray &rels)
{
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
    if (rid.isEmpty())
        return {};
    QXmlStreamReader r(rels);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("Relationship")
            && attr(r, "Id") == rid) {
            QString target = attr(r, "Target");
            if (target.startsWith(QLatin1Char('/')))
                return target.mid(1);
            return QStringLiteral("xl/") + target;
        }
    }
    return {};
}

} // namespace

bool read(const QString &file, TableData *data, QString *error)
{
    QByteArray workbook, rels, shared, sheet;
    bool missing = false;
    if (!unzipMember(file, QStringLiteral("xl/workbook.xml"), &workbook, &missing, error))
        return false;
    if (missing) {
        setError(
            error, QStringLiteral("不是有效的 Excel 文件：%1").arg(QDir::toNativeSeparators(file)));
        return false;
    }
    if (!unzipMember(file, QStringLiteral("xl/_rels/workbook.xml.rels"), &rels, &missing, error))
        return false;
    const QString member = sheetMember(workbook, rels);
    if (member.isEmpty()) {
        setError(error,
            QStringLiteral("文件 %1 中没有工作表 Sheet1").arg(QDir::toNativeSeparators(file)));
        return false;
    }
    if (!unzipMember(file, QStringLiteral("xl/sharedStrings.xml"), &shared, &missing, error))
        return false;
    QStringList strings;
    if (!missing) {
        QXmlStreamReader x(shared);
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("si"))
                strings << readStringItem(x);
        }
    }
    if (!unzipMember(file, member, &sheet, &missing, error))
        return false;

    TableData result;
    result.table = QFileInfo(file).completeBaseName();
    QXmlStreamReader x(sheet);
    bool header = true;
    QVariantList row;
    int col = -1;
    QString cellType;
    QVariant cell;
    bool inRow = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == QLatin1String("row")) {
                inRow = true;
                row = QVariantList();
                col = -1;
            } else if (x.name() == QLatin1String("c") && inRow) {
                const QString ref = attr(x, "r");
                col = ref.isEmpty() ? col + 1 : columnOfRef(ref);
                cellType = attr(x, "t");
                // A formula cell whose result is text starts out as an empty text.
                cell = cellType == QLatin1String("str") ? QVariant(QStringLiteral("")) : QVariant();
            } else if (x.name() == QLatin1String("v")) {
                const QString v = x.readElementText();
                if (cellType == QLatin1String("s")) {
                    const int i = v.toInt();
                    cell = i >= 0 && i < strings.size() ? strings.at(i) : QString();
                } else if (cellType == QLatin1String("b")) {
                    cell = v.trimmed() == QLatin1String("1");
                } else if (cellType == QLatin1String("str") || cellType == QLatin1String("e")) {
                    // An empty element reads as a null string, which the database would store
                    // as NULL: keep it an empty text.
                    cell = v.isNull() ? QStringLiteral("") : v;
                } else {
                    bool ok = false;
                    const double d = v.toDouble(&ok);
                    cell = ok ? QVariant(d) : QVariant(v);
                }
            } else if (x.name() == QLatin1String("is")) {
                cell = readStringItem(x);
            }
        } else if (x.isEndElement()) {
            if (x.name() == QLatin1String("c") && inRow && col >= 0) {
                if (header) {
                    while (row.size() <= col)
                        row << QVariant();
                    row[col] = cell;
                } else if (col < result.columns.size()) {
                    row[col] = cell;
                }
            } else if (x.name() == QLatin1String("row")) {
                inRow = false;
                if (header) {
                    for (const QVariant &n : std::as_const(row))
                        result.columns << ColumnInfo { n.toString().trimmed(), ValueType::Text, 0 };
                    header = false;
                } else {
                    bool any = false;
                    for (const QVariant &v : std::as_const(row))
                        any = any || !v.isNull();
                    if (any)
                        result.rows << row;
                }
                row = QVariantList();
                for (int i = 0; i < result.columns.size(); ++i)
                    row << QVariant();
            }
        }
        if (x.isStartElement() && x.name() == QLatin1String("row") && !header) {
            row = QVariantList();
            for (int i = 0; i < result.columns.size(); ++i)
                row << QVariant();
        }
    }
    if (x.hasError()) {
        setError(error,
            QStringLiteral("文件 %1 的工作表损坏：%2")
                .arg(QDir::toNativeSeparators(file), x.errorString()));
        return false;
    }
    if (result.columns.isEmpty()) {
        setError(error,
            QStringLiteral("文件 %1 的工作表 Sheet1 是空的").arg(QDir::toNativeSeparators(file)));
        return false;
    }
    *data = result;
    return true;
}

TableExchange::FileFormat format()
{
    return { QStringLiteral(".xlsx"), &write, &read };
}

} // namespace XlsxExchange
