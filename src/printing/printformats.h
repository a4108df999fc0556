#pragma once

#include "reportengine.h"
#include "reporttemplate.h"

#include <QString>

class QWidget;

// Print formats: the gg_dj row of each print key names its template file in PrintFormat;
// every key has a built-in default that is written there the first time it is needed.
namespace PrintFormats {

struct FormatRow {
    QString DM;
    QString MC;
    QString DZ;
};

// The row of a key; keys compare without regard to case ("czd" finds "CZD"). False with a
// message when there is no row or the database fails.
bool findRow(const QString &key, FormatRow *row, QString *error);

// PrintFormat folder + the file's name (any folder part of `fileName` is dropped).
QString templatePath(const QString &fileName);

// The built-in template of a key (":/printing/templates/..."), empty for an unknown key.
QString defaultResource(const QString &key);
// Every key that has a built-in template.
QStringList defaultKeys();
// The file name a fresh database gives the key; empty for an unknown key.
QString defaultFileName(const QString &key);
// The cash daily report's fixed template.
QString cashReportFileName();
inline QString cashReportKey() { return QStringLiteral("rb"); }

// Writes the key's built-in template under `fileName` in PrintFormat when that file is
// missing and is the key's own default name. True when the file is there afterwards.
bool ensureDefaultTemplate(const QString &key, const QString &fileName, QString *error);
// The same under any name (the extra copies of the sales bill, whose names the settings give).
bool writeDefaultIfMissing(const QString &key, const QString &fileName, QString *error);

// Writes the key's built-in template under `fileName` in PrintFormat, replacing the file that
// is there; the file replaced is kept as "<name>.bak". False with a message.
bool restoreDefaultTemplate(const QString &key, const QString &fileName, QString *error);

// Before the designer opens PrintFormat/`fileName`: a missing file starts as the key's default
// (under any name); a file of an older program's format is offered to be started again from
// the key's default (the old file kept as "<name>.bak"). False when the user declines or the
// file cannot be written (already told).
bool prepareForDesign(const QString &key, const QString &fileName);

// The template of a key: row, file, default on first use, read. False with a message in
// the system's words; `path` gets the file's path when there is a row.
bool loadKeyTemplate(const QString &key, report::ReportTemplate *tmpl, QString *path,
                     QString *error);
// A template named by file (cash report, extra copies); `key` names its default, if any.
bool loadFileTemplate(const QString &fileName, const QString &key, report::ReportTemplate *tmpl,
                      QString *path, QString *error);

} // namespace PrintFormats

// The print steps that every printable window shares.
namespace PrintSteps {

enum class Output { Preview, Direct };

// The company record (BM_GSXX) as the data set "company" that templates print as header.
report::DataSetPtr companyDataSet();

// "T" in key yl of section xsd: bills print at once without preview.
bool directPrintSetting();

// Lays the report out and previews or prints it; false with the reason.
bool output(const report::ReportTemplate &tmpl, const report::ReportData &data, Output out,
            QWidget *parent, QString *error);

// Bills (rkd, thd, xsd, xtd, pdd, DBD, skd, fkd, djf): the key's template with the data and
// the company record, printed at once when yl is "T", else previewed; then "打印成功" when
// `successMessage`. DXJE is the header's ZJE in capital numerals unless the window's variable
// callback answers it. Data sets: "header", "lines" (and "company", added here).
// A missing row, an unreadable template or a failed print is reported and returns false.
bool printBill(const QString &key, report::ReportData data, QWidget *parent = nullptr,
               bool successMessage = true);
// What a bill's template receives besides the window's "header" and "lines": the company
// record and DXJE. The designer opened from the bill gets the same.
report::ReportData billData(report::ReportData data);

// Top-up, income, expense and label lists: always previewed; `successText` (empty for
// none) is shown afterwards.
bool printPreview(const QString &key, report::ReportData data, QWidget *parent = nullptr,
                  const QString &successText = QStringLiteral("打印成功"),
                  const QString &successCaption = QStringLiteral("提示"));

// A template named by file in PrintFormat (extra copies of the sales bill, the cash report).
bool printFile(const QString &fileName, const QString &defaultKey, report::ReportData data,
               Output out, QWidget *parent = nullptr);

// The extra copies of the sales bill, after its own print: the settings are read again, then
// the templates named by dyld1_DZ and dyld2_DZ (section xsd) print when dyld1 / dyld2 are
// "T", at once when yl is "T", else previewed. A missing file starts as the sales bill's
// default. False when one of them failed (already reported).
bool printExtraCopies(const report::ReportData &data, QWidget *parent = nullptr);

// The design button of a window with a fixed template file (the cash daily report): the
// designer on PrintFormat/`fileName`, the key's default written first when it is missing.
void designFile(const QString &fileName, const QString &defaultKey,
                const report::ReportData &previewData = {}, QWidget *parent = nullptr);

// Label sheets print one row per copy: each row of `list` repeated as often as its count
// field says (rows with 0 or less print nothing; fractions are cut off). Nothing of this is
// stored. At most maxLabelCopies labels in all: a larger count (a typo such as 1e10) is cut
// to it and `warning` says so; without `warning` the message is shown.
constexpr int maxLabelCopies = 10000;
std::shared_ptr<report::MemoryDataSet> labelCopies(const report::DataSet &list,
                                                   const QString &countField = QStringLiteral("SL"),
                                                   QString *warning = nullptr);

// Report windows: the key's template over the list (data set "list", caption as [TITLE]),
// previewed, then "打印成功"; when the key has no usable template the list prints as a
// plain table instead.
bool printReport(const QString &key, const QString &caption, report::DataSetPtr list,
                 report::VariableFn variables = {}, QWidget *parent = nullptr);

} // namespace PrintSteps
