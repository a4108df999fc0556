#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>

#include <xlsxwriter.h>

// One sheet of a new .xlsx workbook, written with libxlsxwriter: QVariant cells by the type the
// caller gives, number formats shared, the first failure kept until close(). The list export
// and the table exchange both write through it; where their files differ is in Options.
class XlsxSheetWriter
{
public:
    // How a value is written.
    enum class CellType {
        Text,
        Number, // text that is no number is written as text
        Date, // a date, date-time or text holding one; other values as text
        Time,
        Boolean,
    };
    // What a cell became, for callers that fit their columns.
    enum class Written { Nothing, Blank, Text, Number, DateTime, Time, Boolean };

    struct Options
    {
        QString sheetName; // empty: "Sheet1"
        // Rows go to a temporary file as they are written, so a large list is not held in
        // memory twice; rows must then be written from the top down.
        bool streamRows = false;
        // NULL as a blank cell (keeping its format); otherwise no cell at all.
        bool nullAsBlank = true;
        // An empty text as the formula ="", so that it stays apart from NULL; otherwise blank.
        bool emptyTextAsFormula = false;
        // A text longer than a cell takes is cut; otherwise writing it fails.
        bool cutLongText = true;
    };

    explicit XlsxSheetWriter(const QString &path, const Options &options);
    explicit XlsxSheetWriter(const QString &path);
    // Closes a workbook that close() has not, ignoring its errors.
    ~XlsxSheetWriter();
    XlsxSheetWriter(const XlsxSheetWriter &) = delete;
    XlsxSheetWriter &operator=(const XlsxSheetWriter &) = delete;

    // False when the file could not be started; nothing may be written then.
    bool isOpen() const { return m_sheet != nullptr; }
    lxw_workbook *workbook() const { return m_workbook; }
    lxw_worksheet *sheet() const { return m_sheet; }

    // A format with the Excel number format (empty: none) and, if asked, a thin frame; formats
    // asked for twice are the same one.
    lxw_format *format(const QString &numberFormat, bool framed = false);
    // A format of one's own (a title's font and alignment).
    lxw_format *newFormat();

    // The value as `type` by the rules in Options.
    Written write(
        int row, int column, const QVariant &value, CellType type, lxw_format *format = nullptr);
    void writeText(int row, int column, const QString &text, lxw_format *format = nullptr);
    void writeNumber(int row, int column, double value, lxw_format *format = nullptr);
    void writeDateTime(int row, int column, const QDateTime &value, lxw_format *format = nullptr);
    // The text as a cell takes it (cut to Excel's limit when Options say so), for direct calls.
    QByteArray textBytes(const QString &text) const;

    // Keeps the first failure of a libxlsxwriter call made directly on sheet().
    void check(lxw_error e);
    bool failed() const { return m_failure != LXW_NO_ERROR; }

    // Writes the file out. False when it or any cell failed, with libxlsxwriter's words for the
    // first failure in `detail`.
    bool close(QString *detail = nullptr);

private:
    QByteArray m_tempDir;
    Options m_options;
    lxw_workbook *m_workbook = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    QHash<QString, lxw_format *> m_formats;
    lxw_error m_failure = LXW_NO_ERROR;
};
