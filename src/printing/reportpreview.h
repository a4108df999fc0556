#pragma once

#include "reportengine.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QScrollArea;
class QSpinBox;

namespace report {

// The preview window: one page at a time at the chosen zoom, page navigation, print (with
// the printer dialog) and save as PDF. Pages are painted when shown, not all at once.
class ReportPreview : public QDialog
{
    Q_OBJECT
public:
    explicit ReportPreview(const ReportDocument &doc, QWidget *parent = nullptr);

    int currentPage() const { return m_page; }
    double zoom() const { return m_zoom; }

public Q_SLOTS:
    void showPage(int page);   // 0-based
    void setZoom(double zoom); // 1.0 = real size
    void firstPage() { showPage(0); }
    void previousPage() { showPage(m_page - 1); }
    void nextPage() { showPage(m_page + 1); }
    void lastPage() { showPage(m_doc.pageCount() - 1); }
    void printWithDialog();
    void saveAsPdf();
    // "查找": asks for a text and shows the next page that holds it (a repeated search goes
    // on after the current page, round to the first). False when no page holds it.
    bool find();
    bool findText(const QString &text);
    // "页面设置": paper, orientation and margins; the report is laid out again on them.
    void pageSetup();
    void applyPageSetup(const report::PageSetup &page);

    const ReportDocument &document() const { return m_doc; }

private:
    void zoomChosen(int index);
    void render();
    void showProblems();

    ReportDocument m_doc;
    QString m_lastFind;
    int m_page = 0;
    double m_zoom = 1.0;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_view = nullptr;
    QSpinBox *m_pageBox = nullptr;
    QLabel *m_pageCount = nullptr;
    QComboBox *m_zoomBox = nullptr;
    QLabel *m_problems = nullptr;
};

} // namespace report
