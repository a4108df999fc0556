// The libxlsxwriter functions the program calls. The library, with the minizip and OpenSSL
// crypto libraries it needs, is loaded at the first Excel file written, not at the start.
#include "ondemandlibrary.h"

#include <xlsxwriter.h>

namespace {
// Stores only the soname until a forwarder first runs. workbook_new_opt and lxw_strerror look up
// through function() and can report failure; every other forwarder uses required().
OnDemandLibrary xlsxwriter(BRELNO_XLSXWRITER_SONAME);
}

// Every write starts here: without the library no workbook is made, and the caller reports
// the file as not written.
extern "C" lxw_workbook *workbook_new_opt(const char *filename, lxw_workbook_options *options)
{
    // Resolved once: a null result is cached as well, so a library missing at the first write
    // stays missing for the rest of the run. function() has already warned by then.
    static const auto real = reinterpret_cast<decltype(&workbook_new_opt)>(
        xlsxwriter.function("workbook_new_opt"));
    // Returning null instead of stopping lets the caller report the file as not written. The
    // required() forwarders below expect a workbook to exist first.
    return real ? real(filename, options) : nullptr;
}

// Error text is always available, whether or not the library loaded, so reporting a failed write
// never stops the program itself.
extern "C" char *lxw_strerror(lxw_error error_num)
{
    static const auto real =
        reinterpret_cast<decltype(&lxw_strerror)>(xlsxwriter.function("lxw_strerror"));
    // A static array keeps the returned pointer valid after the call, and it matches the
    // signature's char *, which a string literal (const char[]) cannot convert to in C++.
    static char missing[] = "Excel library (libxlsxwriter) not installed";
    return real ? real(error_num) : missing;
}

// From here on every forwarder goes through required(). Reaching one with the library or function
// absent ends the program with both names. The lxw_row_t and lxw_col_t parameter types come from
// xlsxwriter.h and must match its declarations.
BRELNO_ON_DEMAND(xlsxwriter, lxw_error, workbook_close, (lxw_workbook *workbook), (workbook))
BRELNO_ON_DEMAND(xlsxwriter, lxw_worksheet *, workbook_add_worksheet,
                 (lxw_workbook *workbook, const char *sheetname), (workbook, sheetname))
BRELNO_ON_DEMAND(xlsxwriter, lxw_format *, workbook_add_format, (lxw_workbook *workbook), (workbook))

BRELNO_ON_DEMAND(xlsxwriter, void, format_set_align, (lxw_format *format, uint8_t alignment),
                 (format, alignment))
BRELNO_ON_DEMAND(xlsxwriter, void, format_set_border, (lxw_format *format, uint8_t style),
                 (format, style))
BRELNO_ON_DEMAND(xlsxwriter, void, format_set_font_name, (lxw_format *format, const char *font_name),
                 (format, font_name))
BRELNO_ON_DEMAND(xlsxwriter, void, format_set_font_size, (lxw_format *format, double size),
                 (format, size))
BRELNO_ON_DEMAND(xlsxwriter, void, format_set_num_format, (lxw_format *format, const char *num_format),
                 (format, num_format))

BRELNO_ON_DEMAND(xlsxwriter, lxw_error, worksheet_merge_range,
                 (lxw_worksheet *worksheet, lxw_row_t first_row, lxw_col_t first_col,
                  lxw_row_t last_row, lxw_col_t last_col, const char *string, lxw_format *format),
                 (worksheet, first_row, first_col, last_row, last_col, string, format))
BRELNO_ON_DEMAND(xlsxwriter, lxw_error, worksheet_set_column,
                 (lxw_worksheet *worksheet, lxw_col_t first_col, lxw_col_t last_col, double width,
                  lxw_format *format),
                 (worksheet, first_col, last_col, width, format))
BRELNO_ON_DEMAND(xlsxwriter, lxw_error, worksheet_set_row,
                 (lxw_worksheet *worksheet, lxw_row_t row, double height, lxw_format *format),
                 (worksheet, row, height, format))
BRELNO_ON_DEMAND(xlsxwriter, lxw_error, worksheet_write_blank,
                 (lxw_worksheet *worksheet, lxw_row_t row, lxw_col_t col, lxw_format *format),
                 (worksheet, row, col, format))
BRELNO_ON_DEMAND(xlsxwriter, lxw_error, worksheet_write_boolean,
                 (lxw_worksheet *worksheet, lxw_row_t row, lxw_col_t col, int value,
                  lxw_format *format),
                 (worksheet, row, col, value, format))
BRELNO_ON_DEMAND(xlsxwriter, lxw_error, worksheet_write_datetime,
                 (lxw_worksheet *worksheet, lxw_row_t row, lxw_col_t col, lxw_datetime *datetime,
                  lxw_format *format),
                 (worksheet, row, col, datetime, format))
BRELNO_ON_DEMAND(xlsxwriter, lxw_error, worksheet_write_formula_str,
                 (lxw_worksheet *worksheet, lxw_row_t row, lxw_col_t col, const char *formula,
                  lxw_format *format, const char *result),
                 (worksheet, row, col, formula, format, result))
BRELNO_ON_DEMAND(xlsxwriter, lxw_error, worksheet_write_number,
                 (lxw_worksheet *worksheet, lxw_row_t row, lxw_col_t col, double number,
                  lxw_format *format),
                 (worksheet, row, col, number, format))
BRELNO_ON_DEMAND(xlsxwriter, lxw_error, worksheet_write_string,
                 (lxw_worksheet *worksheet, lxw_row_t row, lxw_col_t col, const char *string,
                  lxw_format *format),
                 (worksheet, row, col, string, format))
