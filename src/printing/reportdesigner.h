#pragma once

#include "reportengine.h"
#include "reporttemplate.h"

#include <QDialog>

namespace report {

// The template designer (being filled in): opens a template file and saves it back.
class ReportDesigner : public QDialog
{
    Q_OBJECT
public:
    explicit ReportDesigner(QWidget *parent = nullptr);

    bool openFile(const QString &path, QString *error);
    bool save();
    void setPreviewData(const ReportData &data) { m_previewData = data; }
    const ReportTemplate &reportTemplate() const { return m_tmpl; }

private:
    QString m_path;
    ReportTemplate m_tmpl;
    ReportData m_previewData;
};

} // namespace report
