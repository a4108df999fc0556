#pragma once

#include <QProcess>
#include <QString>

// What a test reads back from the files a report wrote.
namespace ReadBack {

// The text of a PDF, its CJK compatibility glyphs folded to the plain characters.
inline QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

// Every text of a written workbook (its shared strings and its sheet).
inline QString workbookText(const QString &file)
{
    QString all;
    for (const char *part : { "xl/sharedStrings.xml", "xl/worksheets/sheet1.xml" }) {
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), { QStringLiteral("-p"), file, QLatin1String(part) });
        unzip.waitForFinished(30000);
        all += QString::fromUtf8(unzip.readAllStandardOutput());
    }
    return all;
}

} // namespace ReadBack
