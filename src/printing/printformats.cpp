/*
 * Maps print-format keys to template files and carries a bill or list from its template to the
 * printer or a preview. PrintFormats looks a key up in gg_dj, whose DZ column holds the template's
 * file name, and resolves that name inside the print-format directory. For keys in the built-in
 * table it writes the bundled template when the file is missing, or on request restores it after
 * keeping a backup. PrintSteps loads a template, adds a company data set and a DXJE variable to
 * the caller's data, runs the report engine, and either prints directly or opens a preview,
 * showing each failure as a warning. It also expands label lists into one row per copy and prints
 * the configured extra sales copies.
 */
#include "printformats.h"

#include "apppaths.h"
#include "database.h"
#include "session.h"
#include "settings_rules.h"
#include "inifile.h"
#include "printsink.h"
#include "reportdesigner.h"
#include "printtable.h"
#include "prompt.h"
#include "textroutines.h"

#include <QDir>

#include <cmath>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>

// Kept outside every namespace because Q_INIT_RESOURCE cannot be used inside one; writeDefault
// calls it before opening a :/printing/templates/ resource.
static void initPrintingResources()
{
    Q_INIT_RESOURCE(printing);
}

namespace PrintFormats {

namespace {

struct DefaultFormat {
    const char *key;
    const char *resource;   // file under :/printing/templates/
    const char *fileName;   // the name a fresh database stores in DZ
};

// The file names match the rows a new database ships with.
constexpr DefaultFormat defaults[] = {
    {"rkd", "rkd.xml", "采购入库单打印格式.frf"},
    {"thd", "thd.xml", "采购退货单打印格式.frf"},
    {"xsd", "xsd.xml", "销售出库单打印格式.frf"},
    {"xtd", "xtd.xml", "销售退货单打印格式.frf"},
    {"pdd", "pdd.xml", "盘点单打印格式.frf"},
    {"DBD", "dbd.xml", "调拨单打印格式.frf"},
    {"skd", "skd.xml", "收款单打印格式.frf"},
    {"fkd", "fkd.xml", "付款单打印格式.frf"},
    {"djf", "djf.xml", "兑现积分单打印格式.frf"},
    {"CZD", "czd.xml", "充值单打印格式.frf"},
    {"srd", "srd.xml", "其它收入单打印格式.frf"},
    {"zcd", "zcd.xml", "费用支出单打印格式.frf"},
    {"TXM", "txm.xml", "条形码打印格式.frf"},
    {"TXMBQ", "txmbq.xml", "标签打印格式.frf"},
    {"bb_xsd", "bb_xsd.xml", "销售出库单查询打印格式.frf"},
    {"bb_rkd", "bb_rkd.xml", "采购入库单查询打印格式.frf"},
    {"bb_thd", "bb_thd.xml", "采购退货单查询打印格式.frf"},
    {"bb_xtd", "bb_xtd.xml", "销售退货单查询打印格式.frf"},
    {"bb_pdd", "bb_pdd.xml", "盘点单查询打印格式.frf"},
    {"bb_dbd", "bb_dbd.xml", "调拨单查询打印格式.frf"},
    {"bb_skd", "bb_skd.xml", "收款单查询打印格式.frf"},
    {"bb_fkd", "bb_fkd.xml", "付款单查询打印格式.frf"},
    {"bb_czd", "bb_czd.xml", "充值单查询打印格式.frf"},
    {"bb_srd", "bb_srd.xml", "其它收入单查询打印格式.frf"},
    {"bb_zcd", "bb_zcd.xml", "费用支出单查询打印格式.frf"},
    {"bb_djf", "bb_djf.xml", "兑现积分单查询打印格式.frf"},
    {"bb_xsdmx", "bb_xsdmx.xml", "销售出库明细打印格式.frf"},
    {"bb_rkdmx", "bb_rkdmx.xml", "采购入库明细打印格式.frf"},
    {"bb_thdmx", "bb_thdmx.xml", "采购退货明细打印格式.frf"},
    {"bb_xtdmx", "bb_xtdmx.xml", "销售退货明细打印格式.frf"},
    {"bb_skdmx", "bb_skdmx.xml", "收款明细打印格式.frf"},
    {"bb_fkdmx", "bb_fkdmx.xml", "付款明细打印格式.frf"},
    {"bb_dbdmx", "bb_dbdmx.xml", "调拨单明细打印格式.frf"},
    {"kc_kcdtb", "kc_kcdtb.xml", "库存明细打印格式.frf"},
    {"bb_xsd_HZ", "bb_xsd_hz.xml", "销售出库单业绩汇总打印格式.frf"},
    {"bb_jxchz", "bb_jxchz.xml", "进销存汇总表打印格式.frf"},
    {"BB_LSZ", "bb_lsz.xml", "流水账打印格式1.frf"},
    {"rb", "cash_daily.xml", "现金报表打印格式.frf"},
};

// Keys compare without case, so "dbd" finds "DBD"; the first matching entry wins, and nullptr
// means the key has no bundled default.
const DefaultFormat *findDefault(const QString &key)
{
    for (const DefaultFormat &d : defaults) {
        if (key.compare(QLatin1String(d.key), Qt::CaseInsensitive) == 0)
            return &d;
    }
    return nullptr;
}

// Keeps only the last path component after trimming and AppPaths::normalized, so a DZ of
// "x/y/a.frf" resolves to "a.frf" inside the print-format directory.
QString fileNameOnly(const QString &fileName)
{
    return QFileInfo(AppPaths::normalized(fileName.trimmed())).fileName();
}

} // namespace

bool findRow(const QString &key, FormatRow *row, QString *error)
{
    // DM is matched without case, the same way findDefault matches keys; if several rows match,
    // the first one is used.
    QSqlQuery q = Db::query(QStringLiteral("select DM, MC, DZ from gg_dj where lower(DM) = lower(?)"),
                            {key});
    // An inactive query means the read itself failed, which gets a different message from a key
    // that simply has no row.
    if (!q.isActive()) {
        if (error)
            *error = QStringLiteral("读取打印格式失败：%1").arg(q.lastError().text());
        return false;
    }
    if (!q.next()) {
        if (error)
            *error = QStringLiteral("没有设置打印格式（%1），请先在打印格式设置中设置。").arg(key);
        return false;
    }
    row->DM = q.value(0).toString();
    row->MC = q.value(1).toString();
    row->DZ = q.value(2).toString();
    return true;
}

QString templatePath(const QString &fileName)
{
    return QDir(AppPaths::printFormatDir()).filePath(fileNameOnly(fileName));
}

QString defaultResource(const QString &key)
{
    const DefaultFormat *d = findDefault(key);
    return d ? QStringLiteral(":/printing/templates/") + QLatin1String(d->resource) : QString();
}

QStringList defaultKeys()
{
    QStringList keys;
    for (const DefaultFormat &d : defaults)
        keys << QLatin1String(d.key);
    return keys;
}

QString defaultFileName(const QString &key)
{
    const DefaultFormat *d = findDefault(key);
    return d ? QString::fromUtf8(d->fileName) : QString();
}

QString cashReportFileName()
{
    return defaultFileName(cashReportKey());
}

// An existing file is used as it is. A missing file is recreated only when the key has a bundled
// default and the file name equals that default's name without regard to case (key "xsd" with
// "销售出库单打印格式.frf"); any other missing name is an error, so the default is never written under a
// name the shop chose.
bool ensureDefaultTemplate(const QString &key, const QString &fileName, QString *error)
{
    const QString path = templatePath(fileName);
    if (QFile::exists(path))
        return true;
    if (defaultResource(key).isEmpty()
        || fileNameOnly(fileName).compare(defaultFileName(key), Qt::CaseInsensitive) != 0) {
        if (error)
            *error = QStringLiteral("打印格式文件不存在：%1").arg(path);
        return false;
    }
    return writeDefaultIfMissing(key, fileName, error);
}

namespace {

// Copies the bundled resource's bytes to the template path. QSaveFile writes to a temporary file
// and replaces the target only on commit, so a failed write leaves any old file untouched.
bool writeDefault(const QString &key, const QString &fileName, QString *error)
{
    const QString path = templatePath(fileName);
    const QString resource = defaultResource(key);
    if (resource.isEmpty() || fileNameOnly(fileName).isEmpty()) {
        if (error)
            *error = QStringLiteral("打印格式文件不存在：%1").arg(path);
        return false;
    }
    initPrintingResources();
    QFile src(resource);
    if (!src.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("默认打印格式缺失：%1").arg(resource);
        return false;
    }
    const QByteArray data = src.readAll();
    // If the directory cannot be made, the open below fails and the error names the path.
    QDir().mkpath(AppPaths::printFormatDir());
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit()) {
        if (error)
            *error = QStringLiteral("打印格式文件无法写入：%1").arg(path);
        return false;
    }
    return true;
}

} // namespace

// Unlike ensureDefaultTemplate this does not compare the name with the default's, so any file name
// gets the key's bundled content; printExtraCopies relies on this for names read from the ini
// file.
bool writeDefaultIfMissing(const QString &key, const QString &fileName, QString *error)
{
    if (QFile::exists(templatePath(fileName)))
        return true;
    return writeDefault(key, fileName, error);
}

bool restoreDefaultTemplate(const QString &key, const QString &fileName, QString *error)
{
    if (defaultResource(key).isEmpty()) {
        if (error)
            *error = QStringLiteral("“%1”没有默认打印格式。").arg(key);
        return false;
    }
    const QString path = templatePath(fileName);
    if (QFile::exists(path)) {
        // The replaced design is kept beside it, so nothing the shop drew is lost.
        const QString backup = path + QStringLiteral(".bak");
        // QFile::copy does not overwrite an existing file, so an older backup is removed first;
        // otherwise the copy would fail.
        QFile::remove(backup);
        if (!QFile::copy(path, backup)) {
            if (error)
                *error = QStringLiteral("打印格式文件无法备份：%1").arg(backup);
            return false;
        }
    }
    return writeDefault(key, fileName, error);
}

// Returns false when the designer should not open: a default could not be written, an old-format
// file has no default, the user declined, or the restore failed.
bool prepareForDesign(const QString &key, const QString &fileName)
{
    const QString path = templatePath(fileName);
    QString error;
    if (!QFile::exists(path)) {
        // Without a default the designer starts a new, empty template.
        if (!defaultResource(key).isEmpty() && !writeDefaultIfMissing(key, fileName, &error)) {
            ShowMsg(error, QStringLiteral("提示"), Prompt::Icon::Warning);
            return false;
        }
        return true;
    }
    QFile f(path);
    // Only the first 4096 bytes are checked. A file that cannot be opened also returns true, which
    // leaves the designer's openFile to report it.
    if (!f.open(QIODevice::ReadOnly) || !report::ReportTemplate::isForeignFormat(f.read(4096)))
        return true;
    f.close();
    if (defaultResource(key).isEmpty()) {
        ShowMsg(QStringLiteral("“%1”是旧版程序的打印格式文件，本系统无法读取。").arg(fileNameOnly(fileName)),
                QStringLiteral("提示"), Prompt::Icon::Warning);
        return false;
    }
    // Yes leads to restoreDefaultTemplate, which keeps the old file as "<name>.bak", as the
    // question promises.
    if (Ask(QStringLiteral("“%1”是旧版程序的打印格式文件，本系统无法读取。\n"
                           "是否从默认格式开始重新设计？（原文件另存为“%1.bak”）")
                .arg(fileNameOnly(fileName)))
        != Prompt::Answer::Yes)
        return false;
    if (!restoreDefaultTemplate(key, fileName, &error)) {
        ShowMsg(error, QStringLiteral("提示"), Prompt::Icon::Warning);
        return false;
    }
    return true;
}

// An empty key skips the default-file step, so a missing file then fails inside tmpl->load.
bool loadFileTemplate(const QString &fileName, const QString &key, report::ReportTemplate *tmpl,
                      QString *path, QString *error)
{
    if (fileNameOnly(fileName).isEmpty()) {
        if (error)
            *error = QStringLiteral("没有指定打印格式文件。");
        return false;
    }
    const QString p = templatePath(fileName);
    if (path)
        *path = p;
    if (!key.isEmpty() && !ensureDefaultTemplate(key, fileName, error))
        return false;
    return tmpl->load(p, error);
}

bool loadKeyTemplate(const QString &key, report::ReportTemplate *tmpl, QString *path,
                     QString *error)
{
    FormatRow row;
    if (!findRow(key, &row, error))
        return false;
    return loadFileTemplate(row.DZ, key, tmpl, path, error);
}

} // namespace PrintFormats

namespace PrintSteps {

// If the query fails, an empty data set is returned and the error text is dropped, so printing
// goes on without company rows.
report::DataSetPtr companyDataSet()
{
    QString error;
    auto ds = report::MemoryDataSet::fromSql(QStringLiteral("select * from BM_GSXX"), {}, &error);
    if (!ds)
        return std::make_shared<report::MemoryDataSet>();
    return ds;
}

// False without a current session.
bool directPrintSetting()
{
    return currentSession && SettingsRules::xsdSwitch(currentSession->ini(), QStringLiteral("yl"));
}

bool output(const report::ReportTemplate &tmpl, const report::ReportData &data, Output out,
            QWidget *parent, QString *error)
{
    report::ReportEngine engine(tmpl);
    engine.setData(data);
    const report::ReportDocument doc = engine.run();
    if (out == Output::Direct) {
        if (!report::PrintSink::instance().printDirect(doc, error))
            return false;
        // Printed without preview: the problems are told afterwards, so the paper's "#错误"
        // is explained. (The preview shows them in its status line.)
        if (!doc.warnings.isEmpty()) {
            // At most ten warnings are listed, followed by a count line: 14 warnings give ten
            // lines and "……共 14 处".
            QStringList shown = doc.warnings.mid(0, 10);
            if (doc.warnings.size() > shown.size())
                shown << QStringLiteral("……共 %1 处").arg(doc.warnings.size());
            ShowMsg(QStringLiteral("已打印，但打印格式有以下问题（出错处印为“#错误”），请在打印格式设置中修改：\n")
                        + shown.join(QLatin1Char('\n')),
                    QStringLiteral("提示"), Prompt::Icon::Warning);
        }
        return true;
    }
    report::PrintSink::instance().preview(doc, parent);
    return true;
}

namespace {

// A company set the caller already supplied is kept.
report::ReportData withCompany(report::ReportData data)
{
    if (!data.find(QStringLiteral("company")))
        data.add(QStringLiteral("company"), companyDataSet());
    return data;
}

// DXJE, the bill's total in capital numerals, unless the window answers it itself: ZJE of the
// header row, or the settled amount of receipts and payments that have no ZJE.
report::ReportData withAmountInWords(report::ReportData data)
{
    const report::DataSetPtr header = data.find(QStringLiteral("header"));
    const report::VariableFn own = data.variables;
    // The window's own variables are asked first; only an invalid QVariant falls through to the
    // DXJE fallback, and any other name returns invalid.
    data.variables = [own, header](const QString &name) -> QVariant {
        if (own) {
            const QVariant v = own(name);
            if (v.isValid())
                return v;
        }
        if (header && header->rowCount() > 0
            && name.compare(QLatin1String("DXJE"), Qt::CaseInsensitive) == 0) {
            // Checked in the order ZJE, SS, JE; the first column that exists in the header's first
            // row is converted, even when its value is null.
            for (const char *field : {"ZJE", "SS", "JE"}) {
                const int c = header->columnIndex(QLatin1String(field));
                if (c >= 0)
                    return AmountInWords(header->value(0, c));
            }
        }
        return {};
    };
    return data;
}

bool fail(const QString &error)
{
    ShowMsg(error, QStringLiteral("提示"), Prompt::Icon::Warning);
    return false;
}

} // namespace

report::ReportData billData(report::ReportData data)
{
    return withAmountInWords(withCompany(std::move(data)));
}

bool printBill(const QString &key, report::ReportData data, QWidget *parent, bool successMessage)
{
    const bool direct = directPrintSetting();
    report::ReportTemplate tmpl;
    QString error;
    if (!PrintFormats::loadKeyTemplate(key, &tmpl, nullptr, &error))
        return fail(error);
    if (!output(tmpl, withAmountInWords(withCompany(std::move(data))),
                direct ? Output::Direct : Output::Preview, parent, &error))
        return fail(error);
    if (successMessage)
        ShowMsg(QStringLiteral("打印成功"));
    return true;
}

bool printPreview(const QString &key, report::ReportData data, QWidget *parent,
                  const QString &successText, const QString &successCaption)
{
    report::ReportTemplate tmpl;
    QString error;
    if (!PrintFormats::loadKeyTemplate(key, &tmpl, nullptr, &error))
        return fail(error);
    output(tmpl, withAmountInWords(withCompany(std::move(data))), Output::Preview, parent, &error);
    if (!successText.isEmpty())
        ShowMsg(successText, successCaption);
    return true;
}

bool printFile(const QString &fileName, const QString &defaultKey, report::ReportData data,
               Output out, QWidget *parent)
{
    report::ReportTemplate tmpl;
    QString error;
    if (!PrintFormats::loadFileTemplate(fileName, defaultKey, &tmpl, nullptr, &error))
        return fail(error);
    if (!output(tmpl, withAmountInWords(withCompany(std::move(data))), out, parent, &error))
        return fail(error);
    return true;
}

// The ini file is reloaded so that settings changed since the session opened are used. Each of
// dyld1 and dyld2 prints only when its flag is "T", using the file named in "<flag>_DZ".
bool printExtraCopies(const report::ReportData &data, QWidget *parent)
{
    if (!currentSession)
        return true;
    IniFile &ini = currentSession->ini();
    ini.reload();
    const Output out = directPrintSetting() ? Output::Direct : Output::Preview;
    bool ok = true;
    for (const char *copy : {"dyld1", "dyld2"}) {
        const QString flag = QLatin1String(copy);
        if (ini.readString(QStringLiteral("xsd"), flag, QStringLiteral("F")) != QLatin1String("T"))
            continue;
        const QString file = ini.readString(QStringLiteral("xsd"), flag + QStringLiteral("_DZ"));
        QString error;
        if (!PrintFormats::writeDefaultIfMissing(QStringLiteral("xsd"), file, &error)) {
            ok = fail(error);
            continue;
        }
        // printFile is placed before && ok so that it still runs after an earlier copy failed; ok
        // stays false once any copy fails.
        ok = printFile(file, QString(), data, out, parent) && ok;
    }
    return ok;
}

void designFile(const QString &fileName, const QString &defaultKey,
                const report::ReportData &previewData, QWidget *parent)
{
    if (!PrintFormats::prepareForDesign(defaultKey, fileName))
        return;
    report::ReportDesigner designer(parent);
    designer.setPreviewData(previewData);
    QString error;
    if (!designer.openFile(PrintFormats::templatePath(fileName), &error)) {
        fail(error);
        return;
    }
    designer.exec();
}

// Builds a data set with the same columns and one row per label copy, capped at maxLabelCopies
// rows; a negative or missing count field gives a single copy per row.
std::shared_ptr<report::MemoryDataSet> labelCopies(const report::DataSet &list,
                                                   const QString &countField, QString *warning)
{
    QStringList names;
    QStringList labels;
    for (int c = 0; c < list.columnCount(); ++c) {
        names << list.columnName(c);
        labels << list.columnLabel(c);
    }
    auto copies = std::make_shared<report::MemoryDataSet>(names, labels);
    const int count = list.columnIndex(countField);
    qint64 asked = 0;
    for (int r = 0; r < list.rowCount(); ++r) {
        qint64 n = 1;
        if (count >= 0) {
            // Counts arrive as numbers or text; NaN, infinities and huge values are held to
            // the limit instead of overflowing an int.
            const double d = list.value(r, count).toDouble();
            // Examples: "3" gives 3; 2.7 gives 2 by truncation; -5 clamps to -1 and is skipped;
            // +inf gives 1e15; NaN and -inf give 0 and are skipped.
            n = std::isfinite(d) ? qint64(std::clamp(d, -1.0, 1e15)) : (d > 0 ? qint64(1e15) : 0);
        }
        if (n <= 0)
            continue;
        asked += n;
        // Once the cap is reached no more rows are added, but asked keeps counting, so the warning
        // reports the full number requested.
        const qint64 room = maxLabelCopies - copies->rowCount();
        if (room <= 0)
            continue;
        QVariantList row;
        for (int c = 0; c < list.columnCount(); ++c)
            row << list.value(r, c);
        for (qint64 i = 0; i < std::min(n, room); ++i)
            copies->addRow(row);
    }
    if (asked > maxLabelCopies) {
        const QString text = QStringLiteral("标签份数共 %1 张，超过一次最多打印的 %2 张，只打印前 %2 张。")
                                 .arg(asked)
                                 .arg(maxLabelCopies);
        if (warning)
            *warning = text;
        else
            ShowMsg(text, QStringLiteral("提示"), Prompt::Icon::Warning);
    }
    return copies;
}

bool printReport(const QString &key, const QString &caption, report::DataSetPtr list,
                 report::VariableFn variables, QWidget *parent)
{
    report::ReportTemplate tmpl;
    QString error;
    // When the template fails to load, the error is not shown and the call still returns true.
    if (!PrintFormats::loadKeyTemplate(key, &tmpl, nullptr, &error)) {
        // No usable template: the list still prints, as a plain table.
        PrintDataSetTable(caption, QString(), QString(), list, 9, true, 0, 0, parent);
        return true;
    }
    // The list's own name heads the preview and names the PDF, not the template's.
    tmpl.title = caption;
    report::ReportData data;
    data.add(QStringLiteral("list"), list);
    data.add(QStringLiteral("company"), companyDataSet());
    // Caller variables come first; TITLE, in any case, falls back to the caption.
    data.variables = [variables, caption](const QString &name) -> QVariant {
        if (variables) {
            const QVariant v = variables(name);
            if (v.isValid())
                return v;
        }
        if (name.compare(QLatin1String("TITLE"), Qt::CaseInsensitive) == 0)
            return caption;
        return {};
    };
    // A print that failed is told as such, never followed by the success message.
    if (!output(tmpl, data, Output::Preview, parent, &error)) {
        ShowMsg(QStringLiteral("打印失败：") + error, QStringLiteral("提示"), Prompt::Icon::Warning);
        return false;
    }
    ShowMsg(QStringLiteral("打印成功"));
    return true;
}

} // namespace PrintSteps
