#include "reportdesigner.h"

#include <QFile>

namespace report {

ReportDesigner::ReportDesigner(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ReportDesigner"));
    setWindowTitle(QStringLiteral("报表设计"));
}

bool ReportDesigner::openFile(const QString &path, QString *error)
{
    m_path = path;
    if (!QFile::exists(path)) {
        m_tmpl = ReportTemplate();
        return true;
    }
    return m_tmpl.load(path, error);
}

bool ReportDesigner::save()
{
    return m_tmpl.save(m_path, nullptr);
}

} // namespace report
