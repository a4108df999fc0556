#pragma once

#include <QFont>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractItemModel;
class DataGrid;

// Writes a data set to an .xlsx workbook: the title merged over the visible fields in row 1
// (in the title font), the field labels in row 2, the rows from row 3 with a number format
// per field type, all framed from row 2 down, columns fitted to their contents. Invisible
// fields are left out.
class ExcelExporter : public QObject
{
    Q_OBJECT
public:
    explicit ExcelExporter(QObject *owner = nullptr);

    void setDataSet(QAbstractItemModel *dataSet) { m_dataSet = dataSet; }
    QAbstractItemModel *DataSet() const { return m_dataSet; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }
    QString FileName() const { return m_fileName; }
    void setTitle(const QString &title) { m_title = title; }
    QString Title() const { return m_title; }
    // The exporter owns its font; assigning copies it.
    void setTitleFont(const QFont &font) { m_titleFont = font; }
    QFont &TitleFont() { return m_titleFont; }
    // Columns left out besides the invisible fields (those the user's rights hide).
    void setLeftOutColumns(const QList<int> &columns) { m_leftOut = columns; }
    // Headings for columns whose field has no label of its own (the grid's titles).
    void setColumnLabels(const QHash<int, QString> &labels) { m_labels = labels; }

    // Writes the file; false with the reason in lastError().
    bool SaveToExcel();
    QString lastError() const { return m_error; }

private:
    QPointer<QAbstractItemModel> m_dataSet;
    QString m_fileName;
    QString m_title;
    QFont m_titleFont;
    QList<int> m_leftOut;
    QHash<int, QString> m_labels;
    QString m_error;
};

// The lists' export: checks the export right "21", asks for the file (the title as the
// proposed name), writes it and opens it in the desktop's spreadsheet program. True when a
// file was written.
bool ExportToExcel(
    QAbstractItemModel *dataSet, const QString &title, const QString &fontName, int fontSize);
// The grid's rows as its filter and sort leave them; columns the user's rights hide in the
// grid (costs without right "10") are left out too.
bool ExportToExcel(DataGrid *grid, const QString &title, const QString &fontName, int fontSize);

namespace ExcelExport {
// How a written file is opened; the default hands it to the desktop, except on the
// offscreen platform (tests), where nothing is opened.
void setOpener(std::function<void(const QString &path)> opener);
void open(const QString &path);
// Where the export right is read; the default reads the logged-in user's row of BM_YG.
void setRightsSource(std::function<QString()> source);
QString rightsText();
} // namespace ExcelExport
