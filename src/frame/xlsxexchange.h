#pragma once

#include "tableexchange.h"

#include <QString>

// The ".xlsx" file format of the table exchange: the sheet "Sheet1" with the column names in
// its first row and one table row per sheet row. NULL is an empty cell; an empty text is a cell
// holding the formula ="" so the two stay apart. Numbers, dates and texts keep their cell types.
// Reading unpacks the workbook with the system's `unzip` and streams the sheet a row at a time;
// a cell reference that is no Excel cell, a shared-string index the file lacks or a broken
// shared-strings table stops it with a message naming the file, sheet and cell.
namespace XlsxExchange {

bool write(const QString &file, const TableExchange::TableData &data, QString *error);
// The sheet's rows as strings, doubles and bools; the import converts them to the columns'
// types.
bool read(const QString &file, TableExchange::TableData *data, QString *error);

std::unique_ptr<TableExchange::RowReader> openReader(const QString &file, QString *error);
std::unique_ptr<TableExchange::RowWriter> openWriter(const QString &file, const QString &table,
    const QList<TableExchange::ColumnInfo> &columns, QString *error);

TableExchange::FileFormat format();

} // namespace XlsxExchange
