/*
 * Exports a Qt item model to a new .xlsx file through libxlsxwriter, and offers the save dialog,
 * rights check and file opening around it. ExportToExcel gathers the columns to leave out and
 * calls exportModel. exportModel checks the export right through ExcelExport::rightsText, asks for
 * a file name, and configures a TCovExcel object. TCovExcel::SaveToExcel writes a title row, a
 * label row and one row per record, widening each column to its longest text. Two hooks, one for
 * opening the finished file and one for the rights text, are held in function-local statics; while
 * a hook is empty, the desktop or the database is used instead.
 */
#include "tcovexcel.h"

#include "columnlayout.h"
#include "database.h"
#include "datagrid.h"
#include "datasetfields.h"
#include "dm_cs.h"
#include "prompt.h"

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

#include <xlsxwriter.h>

namespace {

// The hook is built on first use and stays empty until setOpener stores one, so open() tests it
// before every call.
std::function<void(const QString &)> &opener()
{
    static std::function<void(const QString &)> f;
    return f;
}

// Empty until setRightsSource stores a function; while empty, rightsText reads the rights from the
// database or DM_CS.
std::function<QString()> &rightsSource()
{
    static std::function<QString()> f;
    return f;
}

// Excel's limit for one cell's text.
constexpr int maxCellText = 32767;

// One exported column: the model column it reads, its field type, the cell format shared by all
// its cells, and a running width.
struct ExportColumn
{
    int column;
    FieldType type;
    lxw_format *format;
    int width; // widest text so far, in GBK bytes (about Excel's character units)
};

// Cuts the text to Excel's per-cell limit before encoding, so an overlong cell is written
// shortened instead of failing.
QByteArray utf8(const QString &s)
{
    return s.left(maxCellText).toUtf8();
}

// The second keeps the millisecond fraction, so 12 s 500 ms becomes 12.5.
lxw_datetime toLxw(const QDateTime &dt)
{
    lxw_datetime out {};
    out.year = dt.date().year();
    out.month = dt.date().month();
    out.day = dt.date().day();
    out.hour = dt.time().hour();
    out.min = dt.time().minute();
    out.sec = dt.time().second() + dt.time().msec() / 1000.0;
    return out;
}


} // namespace

TCovExcel::TCovExcel(QObject *owner)
    : QObject(owner)
{
}

// Returns false with m_error set when the workbook cannot be started or written. A null data set
// still produces a workbook, with one sheet and no rows.
bool TCovExcel::SaveToExcel()
{
    m_error.clear();
    const QByteArray path = QFile::encodeName(m_fileName);
    const QByteArray tmp = QFile::encodeName(QDir::tempPath());
    // Rows are streamed to a temporary file, so a large list does not sit in memory twice.
    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE;
    // tmp is a local that lives until the function returns, so the directory name is still valid
    // when workbook_close runs.
    options.tmpdir = const_cast<char *>(tmp.constData());
    lxw_workbook *wb = workbook_new_opt(path.constData(), &options);
    if (!wb) {
        m_error = QStringLiteral("打开Excel失败！");
        return false;
    }
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    if (!ws) {
        workbook_close(wb);
        m_error = QStringLiteral("打开Excel失败！");
        return false;
    }

    QAbstractItemModel *model = m_dataSet.data();
    if (model) {
        // A model that loads lazily is read to its end first, so rowCount() below counts every
        // record and not just the first batch.
        while (model->canFetchMore({}))
            model->fetchMore({});

        QList<ExportColumn> cols;
        for (int c = 0; c < model->columnCount(); ++c) {
            // The index i in cols is the Excel column, and col.column is the model column. With
            // model column 1 hidden, Excel column 1 shows model column 2.
            if (!DataSetInfo::fieldVisible(model, c) || m_leftOut.contains(c))
                continue;
            // Each column gets its own bordered format, so every cell in it, including blanks,
            // keeps the frame and number format. The width starts at 0 and grows with the label
            // and the data.
            ExportColumn col { c, DataSetInfo::fieldType(model, c), workbook_add_format(wb), 0 };
            format_set_border(col.format, LXW_BORDER_THIN);
            switch (col.type) {
            case FieldType::Date:
            case FieldType::DateTime:
                format_set_num_format(col.format, "yyyy.mm.dd");
                break;
            case FieldType::Time:
                format_set_num_format(col.format, "hh:mm:ss");
                break;
            case FieldType::Float:
                format_set_num_format(col.format, "0.00");
                break;
            case FieldType::Integer:
                format_set_num_format(col.format, "0_ ");
                break;
            case FieldType::String:
            case FieldType::Memo:
                format_set_num_format(col.format, "@");
                break;
            default:
                break;
            }
            cols.append(col);
        }
        // n is the number of exported columns; it may be 0.
        const int n = int(cols.size());

        // Row 1: the title over the visible columns.
        lxw_format *titleFormat = workbook_add_format(wb);
        const QByteArray fontName = m_titleFont.family().toUtf8();
        if (!fontName.isEmpty())
            format_set_font_name(titleFormat, fontName.constData());
        // A font with no point size, for example one sized in pixels, falls back to 11 points.
        const double pointSize = m_titleFont.pointSizeF() > 0 ? m_titleFont.pointSizeF() : 11.0;
        format_set_font_size(titleFormat, pointSize);
        format_set_align(titleFormat, LXW_ALIGN_CENTER);
        format_set_align(titleFormat, LXW_ALIGN_VERTICAL_CENTER);
        // The row is at least 15 high, or 1.5 times the font; an 18-point title gives 27.
        worksheet_set_row(ws, 0, qMax(15.0, pointSize * 1.5), nullptr);
        const QByteArray title = utf8(m_title);
        // The title is merged across columns 0 to n-1. With one column or none, it is written into
        // A1 alone, because a range must span more than one cell.
        if (n > 1)
            worksheet_merge_range(ws, 0, 0, 0, lxw_col_t(n - 1), title.constData(), titleFormat);
        else
            worksheet_write_string(ws, 0, 0, title.constData(), titleFormat);

        // Row 2: the labels, framed.
        lxw_format *labelFormat = workbook_add_format(wb);
        format_set_border(labelFormat, LXW_BORDER_THIN);
        for (int i = 0; i < n; ++i) {
            const QString label = DataSetInfo::fieldLabel(model, cols.at(i).column);
            worksheet_write_string(ws, 1, lxw_col_t(i), utf8(label).constData(), labelFormat);
            // The label's width is the starting width, so a column is never narrower than its
            // heading.
            cols[i].width = GbkText::byteLength(label);
        }

        // From row 3: one row per record.
        const int rows = model->rowCount();
        for (int r = 0; r < rows; ++r) {
            // Records start at Excel row 2 (zero-based), below the title row and the label row.
            const lxw_row_t xr = lxw_row_t(r + 2);
            for (int i = 0; i < n; ++i) {
                ExportColumn &col = cols[i];
                const lxw_col_t xc = lxw_col_t(i);
                const QVariant v = model->index(r, col.column).data(Qt::EditRole);
                int len = 0;
                // Null, invalid and empty-text values become blank cells that keep the column's
                // border and format; they do not count towards the width.
                if (v.isNull() || !v.isValid()
                    || (v.metaType().id() == QMetaType::QString && v.toString().isEmpty())) {
                    worksheet_write_blank(ws, xr, xc, col.format);
                    continue;
                }
                switch (col.type) {
                case FieldType::Float:
                case FieldType::Integer: {
                    bool ok = false;
                    const double d = v.toDouble(&ok);
                    if (ok) {
                        worksheet_write_number(ws, xr, xc, d, col.format);
                        // The width is the length of the text DisplayFormat gives for the column's
                        // pattern, plus one. For example, 1234.5 under "0.00" is "1234.50", 7
                        // characters, so the width is 8.
                        len = int(DisplayFormat::formatNumber(
                                      v, col.type == FieldType::Float ? QStringLiteral("0.00")
                                                                      : QStringLiteral("0"))
                                      .size())
                            + 1;
                    } else {
                        // A value that does not convert to a number is kept as text, so nothing
                        // from the source is lost.
                        const QString s = v.toString();
                        worksheet_write_string(ws, xr, xc, utf8(s).constData(), col.format);
                        len = GbkText::byteLength(s);
                    }
                    break;
                }
                case FieldType::Date:
                case FieldType::DateTime: {
                    const QDateTime dt = DisplayFormat::dateTimeOf(v);
                    if (dt.isValid()) {
                        lxw_datetime x = toLxw(dt);
                        worksheet_write_datetime(ws, xr, xc, &x, col.format);
                        // 10 is the length of a date shown as yyyy.mm.dd.
                        len = 10;
                    } else {
                        const QString s = v.toString();
                        worksheet_write_string(ws, xr, xc, utf8(s).constData(), col.format);
                        len = GbkText::byteLength(s);
                    }
                    break;
                }
                case FieldType::Time: {
                    const QTime t = v.toTime();
                    // The date parts stay zero from the value-initialisation; only hour, minute
                    // and whole seconds are set.
                    lxw_datetime x {};
                    x.hour = t.hour();
                    x.min = t.minute();
                    x.sec = t.second();
                    worksheet_write_datetime(ws, xr, xc, &x, col.format);
                    len = 8;
                    break;
                }
                case FieldType::Boolean:
                    worksheet_write_boolean(ws, xr, xc, v.toBool() ? 1 : 0, col.format);
                    // 5 matches the longest boolean text, FALSE.
                    len = 5;
                    break;
                default: {
                    const QString s
                        = v.metaType().id() == QMetaType::QByteArray ? QString() : v.toString();
                    worksheet_write_string(ws, xr, xc, utf8(s).constData(), col.format);
                    len = GbkText::byteLength(s);
                    break;
                }
                }
                col.width = qMax(col.width, len);
            }
        }

        // Columns fitted to their widest text (Excel counts a Chinese character as two).
        for (int i = 0; i < n; ++i) {
            // The width is bounded between 4 and 100 characters. A widest text of 10 gives 10 ×
            // 1.1 + 2 = 13; an empty column gives 2, raised to 4.
            const double w = qBound(4.0, cols.at(i).width * 1.1 + 2.0, 100.0);
            worksheet_set_column(ws, lxw_col_t(i), lxw_col_t(i), w, nullptr);
        }
    }

    // The file is written and wb released here, with or without a model; the result of this call
    // alone decides the return value.
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR) {
        // libxlsxwriter's own words follow ours, for whoever looks into the failure.
        m_error = QStringLiteral("保存Excel文件失败：%1\n（%2）")
                      .arg(QDir::toNativeSeparators(m_fileName),
                           QString::fromUtf8(lxw_strerror(err)));
        return false;
    }
    return true;
}

namespace ExcelExport {

void setOpener(std::function<void(const QString &)> f)
{
    opener() = std::move(f);
}

// An injected opener takes precedence. Without a desktop (the offscreen platform) nothing is
// opened; otherwise the system's handler for the file opens it.
void open(const QString &path)
{
    if (opener()) {
        opener()(path);
        return;
    }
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
    // An injected source answers first. Without DM_CS the rights are empty, which means no rights.
    if (rightsSource())
        return rightsSource()();
    if (!DM_CS)
        return {};
    // The user's row as it stands, so a change made in the rights editor counts at once.
    if (Db::isOpen()) {
        QSqlQuery q = Db::query(
            QStringLiteral("select QXQT from BM_YG where BM = ?"), { DM_CS->CurrentUserCode });
        // A row found gives the stored rights. An active query with no row means the user is not
        // in BM_YG, so the result is empty rights. A failed query, or a closed database, falls
        // back to the rights cached in DM_CS.
        if (q.next())
            return q.value(0).toString();
        if (q.isActive())
            return {};
    }
    return DM_CS->UserRights;
}

} // namespace ExcelExport

namespace {

// Returns false when the right is missing, the dialog is cancelled or the save fails; each failure
// except the cancel shows a message.
bool exportModel(QAbstractItemModel *dataSet, const QString &title, const QString &fontName,
    int fontSize, const QList<int> &leftOut)
{
    // Right "21" is the export right; without it no dialog is shown.
    if (!TDM_CS::rightsGrant(ExcelExport::rightsText(), QStringLiteral("21"))) {
        ShowMsg(QStringLiteral("您没有导出权！"));
        return false;
    }
    // The title is the proposed name; characters no file name may hold become "_".
    QString proposed = title;
    // For example, "A/B:C" becomes "A_B_C" as the proposed name.
    for (QChar &c : proposed) {
        if (QStringLiteral("\\/:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    }
    QString file = Prompt::instance().saveFile(QStringLiteral("另存为"),
        proposed + QStringLiteral(".xlsx"), QStringLiteral("Excel files (*.xlsx)"));
    if (file.isEmpty())
        return false;
    // A name with no suffix gets ".xlsx". A name such as "list.v2" already has a suffix and is
    // kept as typed.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".xlsx");

    // Pending events run before the wait cursor is set and the write blocks the event loop.
    QApplication::processEvents();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TCovExcel exporter;
    exporter.setFileName(file);
    exporter.setDataSet(dataSet);
    exporter.setLeftOutColumns(leftOut);
    exporter.setTitle(title);
    QFont font(fontName);
    // A size of 0 or less means the default of 18 points.
    font.setPointSize(fontSize > 0 ? fontSize : 18);
    exporter.setTitleFont(font);
    const bool ok = exporter.SaveToExcel();
    // The cursor is restored before any message, so the error box does not show the wait cursor.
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
    return exportModel(dataSet, title, fontName, fontSize, {});
}

// Columns that ColumnLayout does not allow to show are left out. A null grid still goes through
// the rights check and the dialog, and produces a workbook with no rows.
bool ExportToExcel(DataGrid *grid, const QString &title, const QString &fontName, int fontSize)
{
    if (!grid)
        return exportModel(nullptr, title, fontName, fontSize, {});
    QList<int> leftOut;
    for (int c = 0; c < grid->columnCountOf(); ++c) {
        if (!ColumnLayout::mayShow(grid, c))
            leftOut << c;
    }
    return exportModel(grid->dataSet(), title, fontName, fontSize, leftOut);
}
