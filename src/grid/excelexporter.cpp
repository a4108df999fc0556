/*
 * Writes the visible columns of a model to an .xlsx sheet through XlsxSheetWriter and
 * libxlsxwriter calls, and wraps this in the interactive export: a rights check, a save dialog, a
 * wait cursor, an error message, and opening the file. SaveToExcel picks a cell type and format
 * per column, writes a title row, a label row and then one row per record while tracking each
 * column's widest text, and sets the column widths last. The records come either from
 * SqlResultModel::forEachRow or from each model index. The opener and the rights source are
 * replaceable hooks.
 */
#include "excelexporter.h"

#include "columnlayout.h"
#include "database.h"
#include "datagrid.h"
#include "datasetfields.h"
#include "errortext.h"
#include "prompt.h"
#include "session.h"
#include "sqlresultmodel.h"
#include "textroutines.h"
#include "xlsxwriterutil.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSqlQuery>
#include <QUrl>

namespace {

// The function-local static is built on first call, so it is ready whenever setOpener() or open()
// runs; it stays empty until setOpener() is called.
std::function<void(const QString &)> &opener()
{
    static std::function<void(const QString &)> f;
    return f;
}

// Empty until setRightsSource() is called, and while it is empty rightsText() uses its default
// lookup.
std::function<QString()> &rightsSource()
{
    static std::function<QString()> f;
    return f;
}

struct ExportColumn
{
    // The model column, which differs from the sheet column once columns are skipped. For example,
    // if model columns 0 and 2 are kept, sheet column 1 holds model column 2.
    int column;
    FieldType type;
    lxw_format *format;
    int width; // widest text so far, in GBK bytes (about Excel's character units)
};

// The cell type and Excel number format of a field.
XlsxSheetWriter::CellType cellTypeOf(FieldType type, QString *numberFormat)
{
    // Date and DateTime share a format that shows only the day. Boolean and unlisted types clear
    // the number format, and unlisted types are written as text.
    switch (type) {
    case FieldType::Date:
    case FieldType::DateTime:
        *numberFormat = QStringLiteral("yyyy.mm.dd");
        return XlsxSheetWriter::CellType::Date;
    case FieldType::Time:
        *numberFormat = QStringLiteral("hh:mm:ss");
        return XlsxSheetWriter::CellType::Time;
    case FieldType::Float:
        *numberFormat = QStringLiteral("0.00");
        return XlsxSheetWriter::CellType::Number;
    case FieldType::Integer:
        *numberFormat = QStringLiteral("0_ ");
        return XlsxSheetWriter::CellType::Number;
    case FieldType::String:
    case FieldType::Memo:
        *numberFormat = QStringLiteral("@");
        return XlsxSheetWriter::CellType::Text;
    case FieldType::Boolean:
        numberFormat->clear();
        return XlsxSheetWriter::CellType::Boolean;
    default:
        numberFormat->clear();
        return XlsxSheetWriter::CellType::Text;
    }
}

} // namespace

ExcelExporter::ExcelExporter(QObject *owner)
    : QObject(owner)
{
}

bool ExcelExporter::SaveToExcel()
{
    // Cleared so that an earlier failure's message does not outlive a later successful save.
    m_error.clear();
    XlsxSheetWriter::Options options;
    options.streamRows = true;
    XlsxSheetWriter xlsx(m_fileName, options);
    if (!xlsx.isOpen()) {
        m_error = QStringLiteral("打开Excel失败！");
        return false;
    }
    lxw_worksheet *ws = xlsx.sheet();

    QAbstractItemModel *model = m_dataSet.data();
    // When there is no model, whether never set or deleted since (m_dataSet is a QPointer),
    // nothing is written and the workbook is just closed.
    if (model) {
        // A query shown as it comes (no filter, no sort) is written straight from the
        // statement, so a year's lines never sit in memory at once.
        const SqlResultModel *query = qobject_cast<const SqlResultModel *>(model);
        // A filter that passes its source rows is unwrapped. If its source is not a
        // SqlResultModel, query becomes null and the filter itself is read.
        if (auto *filter = qobject_cast<const DataSetFilter *>(model);
            filter && filter->passesSourceRows())
            query = qobject_cast<const SqlResultModel *>(filter->sourceModel());
        if (!query) {
            // Any other model has all of its rows fetched first, so rowCount() covers every
            // record.
            while (model->canFetchMore({}))
                model->fetchMore({});
        }

        QList<ExportColumn> cols;
        QList<XlsxSheetWriter::CellType> cellTypes;
        for (int c = 0; c < model->columnCount(); ++c) {
            // Hidden fields and the columns in m_leftOut get no sheet column. The cell type and
            // format are worked out once per column, not once per cell.
            if (!DataSetInfo::fieldVisible(model, c) || m_leftOut.contains(c))
                continue;
            const FieldType type = DataSetInfo::fieldType(model, c);
            QString numberFormat;
            cellTypes.append(cellTypeOf(type, &numberFormat));
            cols.append({ c, type, xlsx.format(numberFormat, true), 0 });
        }
        const int n = int(cols.size());

        // Row 1: the title over the visible columns.
        lxw_format *titleFormat = xlsx.newFormat();
        const QByteArray fontName = m_titleFont.family().toUtf8();
        if (!fontName.isEmpty())
            format_set_font_name(titleFormat, fontName.constData());
        // A font without a point size (pointSizeF() not positive) falls back to 11. The row height
        // is at least 15 points, otherwise 1.5 times the size, so 18 gives 27.
        const double pointSize = m_titleFont.pointSizeF() > 0 ? m_titleFont.pointSizeF() : 11.0;
        format_set_font_size(titleFormat, pointSize);
        format_set_align(titleFormat, LXW_ALIGN_CENTER);
        format_set_align(titleFormat, LXW_ALIGN_VERTICAL_CENTER);
        xlsx.check(worksheet_set_row(ws, 0, qMax(15.0, pointSize * 1.5), nullptr));
        // A merge needs at least two columns; with one column or none, the title goes into the
        // first cell alone.
        if (n > 1)
            xlsx.check(worksheet_merge_range(
                ws, 0, 0, 0, lxw_col_t(n - 1), xlsx.textBytes(m_title).constData(), titleFormat));
        else
            xlsx.writeText(0, 0, m_title, titleFormat);

        // Row 2: the labels, framed.
        lxw_format *labelFormat = xlsx.format(QString(), true);
        for (int i = 0; i < n; ++i) {
            // A label given for a model column overrides the model's own label.
            const QString label
                = m_labels.value(cols.at(i).column, DataSetInfo::fieldLabel(model, cols.at(i).column));
            xlsx.writeText(1, i, label, labelFormat);
            // The width starts at the label's width, so a column is never narrower than its
            // heading.
            cols[i].width = TextByteWidth(label);
        }

        // From row 3: one row per record.
        auto writeRow = [&](int r, const std::function<QVariant(int column)> &valueAt) {
            for (int i = 0; i < n; ++i) {
                ExportColumn &col = cols[i];
                QVariant v = valueAt(col.column);
                // Raw bytes (pictures) have no text to show.
                if (cellTypes.at(i) == XlsxSheetWriter::CellType::Text
                    && v.metaType().id() == QMetaType::QByteArray)
                    v = QString();
                int len = 0;
                // The width is estimated from the kind of value that was written. For a number, it
                // is the length of its text in 0.00 or 0 plus one, so seven characters give 8.
                // Dates take 10 characters, times 8, and booleans 5.
                switch (xlsx.write(r + 2, i, v, cellTypes.at(i), col.format)) {
                case XlsxSheetWriter::Written::Number:
                    len = int(DisplayFormat::formatNumber(v,
                              col.type == FieldType::Float ? QStringLiteral("0.00")
                                                           : QStringLiteral("0"))
                                  .size())
                        + 1;
                    break;
                case XlsxSheetWriter::Written::DateTime:
                    len = 10;
                    break;
                case XlsxSheetWriter::Written::Time:
                    len = 8;
                    break;
                case XlsxSheetWriter::Written::Boolean:
                    len = 5;
                    break;
                case XlsxSheetWriter::Written::Text:
                    len = TextByteWidth(v.toString());
                    break;
                default:
                    break;
                }
                // Only the widest value is kept for each column.
                col.width = qMax(col.width, len);
            }
        };
        if (query) {
            int r = 0;
            // r counts the rows written, and returning true asks for the next row. A false result
            // from forEachRow stops the export with the read error.
            const bool read = query->forEachRow([&](const QList<QVariant> &row) {
                // row.value() gives an invalid QVariant for a column the row does not have.
                writeRow(r++, [&row](int column) { return row.value(column); });
                return true;
            });
            if (!read) {
                m_error
                    = QStringLiteral("读取数据失败：\n") + ErrorText::reading(query->lastError());
                return false;
            }
        } else {
            const int rows = model->rowCount();
            for (int r = 0; r < rows; ++r)
                writeRow(r, [&](int column) { return model->index(r, column).data(Qt::EditRole); });
        }

        // Columns fitted to their widest text (Excel counts a Chinese character as two).
        for (int i = 0; i < n; ++i) {
            // The width is the byte width times 1.1 plus 2, bounded to 4..100. A width of 10 gives
            // 13, and an empty column gives 4.
            const double w = qBound(4.0, cols.at(i).width * 1.1 + 2.0, 100.0);
            xlsx.check(worksheet_set_column(ws, lxw_col_t(i), lxw_col_t(i), w, nullptr));
        }
    }

    QString detail;
    // The file is written by close(), so an error at that point means nothing was saved.
    if (!xlsx.close(&detail)) {
        // libxlsxwriter's own words follow ours, for whoever looks into the failure.
        m_error = QStringLiteral("保存Excel文件失败：%1\n（%2）")
                      .arg(QDir::toNativeSeparators(m_fileName), detail);
        return false;
    }
    return true;
}

namespace ExcelExport {

void setOpener(std::function<void(const QString &)> f)
{
    // Passing an empty function brings back the default behaviour of open().
    opener() = std::move(f);
}

void open(const QString &path)
{
    if (opener()) {
        opener()(path);
        return;
    }
    // On the offscreen platform, with no hook set, nothing is opened.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void setRightsSource(std::function<QString()> source)
{
    rightsSource() = std::move(source);
}

QString rightsText()
{
    // The order is: the hook, then an empty result without a session, then the user's row in the
    // database, then the rights cached in the session.
    if (rightsSource())
        return rightsSource()();
    if (!currentSession)
        return {};
    // The user's row as it stands, so a change made in the rights editor counts at once.
    if (Db::isOpen()) {
        QSqlQuery q = Db::query(QStringLiteral("select QXQT from BM_YG where BM = ?"),
            { currentSession->CurrentUserCode });
        if (q.next())
            return q.value(0).toString();
        // A query that ran but found no row gives no rights; a query that failed falls back to the
        // session's copy.
        if (q.isActive())
            return {};
    }
    return currentSession->UserRights;
}

} // namespace ExcelExport

namespace {

bool exportModel(QAbstractItemModel *dataSet, const QString &title, const QString &fontName,
    int fontSize, const QList<int> &leftOut, const QHash<int, QString> &labels = {})
{
    if (!Session::rightsGrant(ExcelExport::rightsText(), QStringLiteral("21"))) {
        ShowMsg(QStringLiteral("您没有导出权！"));
        return false;
    }
    // The title is the proposed name; characters no file name may hold become "_".
    QString proposed = title;
    // For example, a title "A/B" proposes "A_B.xlsx".
    for (QChar &c : proposed) {
        if (QStringLiteral("\\/:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    }
    QString file = Prompt::instance().saveFile(QStringLiteral("另存为"),
        proposed + QStringLiteral(".xlsx"), QStringLiteral("Excel 文件 (*.xlsx)"));
    if (file.isEmpty())
        return false;
    // The suffix is added only when the name has none, so a name the user gave with another suffix
    // is kept as it is.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".xlsx");

    // Pending events are handled once before the wait cursor is set and the export blocks.
    QApplication::processEvents();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ExcelExporter exporter;
    exporter.setFileName(file);
    exporter.setDataSet(dataSet);
    exporter.setLeftOutColumns(leftOut);
    exporter.setColumnLabels(labels);
    exporter.setTitle(title);
    QFont font(fontName);
    // A size of zero or less gives an 18-point title.
    font.setPointSize(fontSize > 0 ? fontSize : 18);
    exporter.setTitleFont(font);
    const bool ok = exporter.SaveToExcel();
    // The cursor is restored before any message box, whether the save succeeded or failed.
    QApplication::restoreOverrideCursor();
    if (!ok) {
        ShowMsg(exporter.lastError(), QStringLiteral("提示"), Prompt::Icon::Critical);
        return false;
    }
    ExcelExport::open(file);
    return true;
}

} // namespace

bool ExportToExcel(
    QAbstractItemModel *dataSet, const QString &title, const QString &fontName, int fontSize)
{
    // No columns are left out and no labels are given, so only field visibility limits the
    // columns.
    return exportModel(dataSet, title, fontName, fontSize, {});
}

bool ExportToExcel(DataGrid *grid, const QString &title, const QString &fontName, int fontSize)
{
    // Without a grid, the rights check and the dialog still run, and an empty workbook is written.
    if (!grid)
        return exportModel(nullptr, title, fontName, fontSize, {});
    QList<int> leftOut;
    // A field without a label of its own is headed as the grid heads it, not by its name.
    QHash<int, QString> labels;
    const QAbstractItemModel *model = grid->dataSet();
    // Columns that ColumnLayout::mayShow refuses are left out. A shown column whose label equals
    // its field name is headed with the grid's title, with line breaks turned into spaces, so
    // "Unit\nPrice" becomes "Unit Price".
    for (int c = 0; c < grid->columnCountOf(); ++c) {
        if (!ColumnLayout::mayShow(grid, c))
            leftOut << c;
        else if (DataSetInfo::fieldLabel(model, c) == DataSetInfo::fieldName(model, c))
            labels.insert(c, grid->columnTitle(c).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }
    return exportModel(grid->dataSet(), title, fontName, fontSize, leftOut, labels);
}
