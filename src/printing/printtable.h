#pragma once

#include "dataset.h"
#include "reporttemplate.h"

#include <QString>

class DataGrid;
class QAbstractItemModel;
class QWidget;

// Any data set as a plain table: title on the first page, the page header, framed column
// headers repeated on every page, framed rows and "第[PAGE#]页" at the foot. Shown in the
// preview, from which the user prints. Portrait turns to landscape when the columns are more
// than 20 percent wider than the portrait page.
void PrintDataSetTable(const QString &title, const QString &pageHeader,
                       const QString &pageFooter, report::DataSetPtr dataSet, int paperSize,
                       bool landscape, int titleAlignment, int headerAlignment,
                       QWidget *parent = nullptr);
// The same for a model, as it shows its rows.
void PrintDataSetTable(const QString &title, const QString &pageHeader,
                       const QString &pageFooter, const QAbstractItemModel *model, int paperSize,
                       bool landscape, int titleAlignment, int headerAlignment,
                       QWidget *parent = nullptr);
// The same for a grid: its shown columns, titles, formats and row order.
void PrintDataSetTable(const QString &title, const QString &pageHeader,
                       const QString &pageFooter, const DataGrid *grid, int paperSize,
                       bool landscape, int titleAlignment, int headerAlignment,
                       QWidget *parent = nullptr);

namespace report {

// The table's template before its columns are filled in from the data set (data set "list").
ReportTemplate plainTableTemplate(const QString &title, const QString &pageHeader,
                                  const QString &pageFooter, int paperSize, bool landscape,
                                  int headerAlignment);

// Windows paper codes as the callers pass them (9 = A4, 8 = A3, 11 = A5, ...).
QPageSize::PageSizeId pageSizeFromPaperCode(int code);

} // namespace report
