/*
 * Sends laid-out reports to a modal preview window or to the system default printer through one
 * shared sink. instance creates the window sink on first use; install replaces it and deletes the
 * previous one, e.g. with the recording sink, which only collects documents and can also write
 * them as PDF files.
 */
#include "printsink.h"

#include "reportpreview.h"
#include "reportrenderer.h"

#include <QDir>
#include <QPrinter>
#include <QPrinterInfo>

#include <memory>

namespace report {

namespace {

class WindowPrintSink : public PrintSink
{
public:
    void preview(const ReportDocument &doc, QWidget *parent) override
    {
        ReportPreview dlg(doc, parent);
        dlg.exec();
    }

    bool printDirect(const ReportDocument &doc, QString *error) override
    {
        // With no default printer the call returns false with a message before any printer is set
        // up.
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull()) {
            if (error)
                *error = QStringLiteral("没有默认打印机，请先在系统中设置默认打印机。");
            return false;
        }
        // One collated copy of every page is printed at high resolution.
        QPrinter printer(info, QPrinter::HighResolution);
        printer.setCopyCount(1);
        printer.setCollateCopies(true);
        printer.setPrintRange(QPrinter::AllPages);
        return printDocument(doc, &printer, error);
    }
};

std::unique_ptr<PrintSink> &current()
{
    static std::unique_ptr<PrintSink> sink;
    return sink;
}

} // namespace

PrintSink &PrintSink::instance()
{
    if (!current())
        current() = std::make_unique<WindowPrintSink>();
    return *current();
}

void PrintSink::install(PrintSink *sink)
{
    current().reset(sink);
}

void RecordingPrintSink::preview(const ReportDocument &doc, QWidget *parent)
{
    Q_UNUSED(parent);
    previewed << doc;
    if (!pdfFolder.isEmpty()) {
        // Files are numbered by the count after the append, so the first preview writes
        // preview-1.pdf; m_lastPdf keeps the newest path.
        m_lastPdf = QDir(pdfFolder).filePath(QStringLiteral("preview-%1.pdf").arg(previewed.size()));
        exportPdf(doc, m_lastPdf);
    }
}

bool RecordingPrintSink::printDirect(const ReportDocument &doc, QString *error)
{
    // Failing gives the same message as the window sink with no printer, and the document is not
    // recorded.
    if (failDirect) {
        if (error)
            *error = QStringLiteral("没有默认打印机，请先在系统中设置默认打印机。");
        return false;
    }
    printed << doc;
    if (!pdfFolder.isEmpty()) {
        m_lastPdf = QDir(pdfFolder).filePath(QStringLiteral("print-%1.pdf").arg(printed.size()));
        exportPdf(doc, m_lastPdf);
    }
    return true;
}

} // namespace report
