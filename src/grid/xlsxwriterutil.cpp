/*
 * Implements XlsxSheetWriter, a one-sheet .xlsx writer over libxlsxwriter. The constructor starts
 * the workbook and its sheet. format() caches formats by number format and frame. write() sends a
 * QVariant to the matching typed writer according to the caller's CellType and the Options. Each
 * libxlsxwriter result passes through check(), which keeps only the first failure. close() writes
 * the file and reports that failure; the destructor closes a workbook that close() has not.
 */
#include "xlsxwriterutil.h"

#include "datasetfields.h"

#include <QDir>
#include <QFile>

namespace {

// Excel's limit for one cell's text.
constexpr int maxCellText = 32767;

lxw_datetime toLxw(const QDateTime &dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    // The aggregate fields are in libxlsxwriter's order: year, month, day, hour, minute, then
    // seconds with the millisecond fraction.
    return lxw_datetime { d.year(), d.month(), d.day(), t.hour(), t.minute(),
        t.second() + t.msec() / 1000.0 };
}

} // namespace

XlsxSheetWriter::XlsxSheetWriter(const QString &path)
    : XlsxSheetWriter(path, Options {})
{
}

XlsxSheetWriter::XlsxSheetWriter(const QString &path, const Options &options)
    : m_options(options)
{
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook_options o {};
    if (m_options.streamRows) {
        // The directory is kept in a member because the workbook uses it until it is closed, after
        // this constructor has returned.
        m_tempDir = QFile::encodeName(QDir::tempPath());
        o.constant_memory = LXW_TRUE;
        o.tmpdir = m_tempDir.data();
    }
    m_workbook = workbook_new_opt(file.constData(), &o);
    // On failure both pointers stay null; isOpen() is then false, and close() reports a
    // file-creation error.
    if (!m_workbook)
        return;
    const QByteArray name = m_options.sheetName.toUtf8();
    // An empty name passes null, so libxlsxwriter picks the default sheet name.
    m_sheet = workbook_add_worksheet(m_workbook, name.isEmpty() ? nullptr : name.constData());
}

XlsxSheetWriter::~XlsxSheetWriter()
{
    if (m_workbook)
        workbook_close(m_workbook);
}

lxw_format *XlsxSheetWriter::format(const QString &numberFormat, bool framed)
{
    // The "|" prefix keeps framed and unframed formats apart, so "0.00" and "|0.00" are two
    // different cached formats.
    const QString key = (framed ? QStringLiteral("|") : QString()) + numberFormat;
    if (lxw_format *f = m_formats.value(key))
        return f;
    lxw_format *f = newFormat();
    // Without a workbook, null is returned and nothing is cached, so a later call tries again.
    if (!f)
        return nullptr;
    if (framed)
        format_set_border(f, LXW_BORDER_THIN);
    if (!numberFormat.isEmpty())
        format_set_num_format(f, numberFormat.toUtf8().constData());
    m_formats.insert(key, f);
    return f;
}

lxw_format *XlsxSheetWriter::newFormat()
{
    return m_workbook ? workbook_add_format(m_workbook) : nullptr;
}

QByteArray XlsxSheetWriter::textBytes(const QString &text) const
{
    // With cutLongText off, text longer than a cell allows is passed through whole, and the
    // failing write is recorded by check().
    return (m_options.cutLongText ? text.left(maxCellText) : text).toUtf8();
}

void XlsxSheetWriter::writeText(int row, int column, const QString &text, lxw_format *format)
{
    check(worksheet_write_string(
        m_sheet, lxw_row_t(row), lxw_col_t(column), textBytes(text).constData(), format));
}

void XlsxSheetWriter::writeNumber(int row, int column, double value, lxw_format *format)
{
    check(worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(column), value, format));
}

void XlsxSheetWriter::writeDateTime(int row, int column, const QDateTime &value, lxw_format *format)
{
    lxw_datetime x = toLxw(value);
    check(worksheet_write_datetime(m_sheet, lxw_row_t(row), lxw_col_t(column), &x, format));
}

XlsxSheetWriter::Written XlsxSheetWriter::write(
    int row, int column, const QVariant &value, CellType type, lxw_format *format)
{
    const lxw_row_t xr = lxw_row_t(row);
    const lxw_col_t xc = lxw_col_t(column);
    // Null goes to a blank cell with the format, or to no cell when nullAsBlank is off; callers
    // can tell the two apart by Written.
    if (value.isNull() || !value.isValid()) {
        if (!m_options.nullAsBlank)
            return Written::Nothing;
        check(worksheet_write_blank(m_sheet, xr, xc, format));
        return Written::Blank;
    }
    const bool emptyText
        = value.metaType().id() == QMetaType::QString && value.toString().isEmpty();
    // Empty text is always handled as Text, so Number and Date never see it, and it ends at the
    // formula or a blank below.
    switch (emptyText ? CellType::Text : type) {
    case CellType::Number: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (ok) {
            writeNumber(row, column, d, format);
            return Written::Number;
        }
        // A failed conversion leaves the switch and is written as text; for example, "abc" in a
        // Number column stays "abc".
        break;
    }
    case CellType::Date: {
        const QDateTime dt = DisplayFormat::dateTimeOf(value);
        if (dt.isValid()) {
            writeDateTime(row, column, dt, format);
            return Written::DateTime;
        }
        break;
    }
    case CellType::Time: {
        const QTime t = value.toTime();
        lxw_datetime x {};
        x.hour = t.hour();
        x.min = t.minute();
        x.sec = t.second();
        check(worksheet_write_datetime(m_sheet, xr, xc, &x, format));
        return Written::Time;
    }
    case CellType::Boolean:
        check(worksheet_write_boolean(m_sheet, xr, xc, value.toBool() ? 1 : 0, format));
        return Written::Boolean;
    case CellType::Text:
        break;
    }
    // This point is reached for Text, and for Number and Date values that did not convert. It can
    // also be reached with a non-string value whose text form is empty.
    const QString text = value.toString();
    if (!text.isEmpty()) {
        writeText(row, column, text, format);
        return Written::Text;
    }
    if (m_options.emptyTextAsFormula) {
        // The formula ="" with an empty cached result shows nothing, but unlike a blank cell it is
        // not empty.
        check(worksheet_write_formula_str(m_sheet, xr, xc, "=\"\"", format, ""));
        return Written::Text;
    }
    check(worksheet_write_blank(m_sheet, xr, xc, format));
    return Written::Blank;
}

void XlsxSheetWriter::check(lxw_error e)
{
    // Later failures are dropped, so the message from close() names the first thing that went
    // wrong.
    if (e != LXW_NO_ERROR && m_failure == LXW_NO_ERROR)
        m_failure = e;
}

bool XlsxSheetWriter::close(QString *detail)
{
    if (!m_workbook) {
        if (detail)
            *detail = QString::fromUtf8(lxw_strerror(LXW_ERROR_CREATING_XLSX_FILE));
        return false;
    }
    const lxw_error closed = workbook_close(m_workbook);
    // The pointers are cleared so the destructor does not close again; a second close() reports a
    // file-creation error.
    m_workbook = nullptr;
    m_sheet = nullptr;
    check(closed);
    if (m_failure == LXW_NO_ERROR)
        return true;
    if (detail)
        *detail = QString::fromUtf8(lxw_strerror(m_failure));
    return false;
}
