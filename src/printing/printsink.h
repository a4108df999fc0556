#pragma once

#include "reportengine.h"

#include <QList>
#include <QString>

class QWidget;

namespace report {

// Where laid-out reports go: the preview window or straight to the default printer. The
// program uses the real windows; tests install a recorder so nothing waits for a person.
class PrintSink
{
public:
    virtual ~PrintSink() = default;
    // Shows the report in the preview window (modal); the user prints or saves from there.
    virtual void preview(const ReportDocument &doc, QWidget *parent) = 0;
    // Prints every page once on the default printer, without a dialog.
    virtual bool printDirect(const ReportDocument &doc, QString *error) = 0;

    static PrintSink &instance();
    // Takes ownership; nullptr restores the real windows.
    static void install(PrintSink *sink);
};

// Keeps what would have been shown or printed; optionally writes each as a PDF file too.
class RecordingPrintSink : public PrintSink
{
public:
    QList<ReportDocument> previewed;
    QList<ReportDocument> printed;
    bool failDirect = false;        // act as if there were no printer
    QString pdfFolder;              // when set: preview-N.pdf / print-N.pdf written there

    void preview(const ReportDocument &doc, QWidget *parent) override;
    bool printDirect(const ReportDocument &doc, QString *error) override;
    QString lastPdf() const { return m_lastPdf; }

private:
    QString m_lastPdf;
};

} // namespace report
