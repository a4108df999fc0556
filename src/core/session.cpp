/*
 * Holds the run's login values and its settings file. Constructing a Session makes it
 * `currentSession`, and destroying it clears that pointer only while it still points at this
 * instance. The settings file is opened on first use and opened again whenever the path it was
 * opened with no longer matches the program's current one.
 */
#include "session.h"

#include "apppaths.h"
#include "inifile.h"

Session *currentSession = nullptr;

Session::Session(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("DM_CS"));
    currentSession = this;
}

Session::~Session()
{
    delete m_ini;
    if (currentSession == this)
        currentSession = nullptr;
}

IniFile &Session::ini()
{
    if (!m_ini || m_ini->path() != AppPaths::iniFile()) {
        delete m_ini;
        m_ini = new IniFile(AppPaths::iniFile());
    }
    return *m_ini;
}

bool Session::rightsGrant(const QString &rights, const QString &code)
{
    // "QX-10,12,21," : codes follow the prefix, each closed by a comma.
    QString body = rights.trimmed();
    if (body.startsWith(QLatin1String("QX-"), Qt::CaseInsensitive))
        body = body.mid(3);
    const QStringList parts = body.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &p : parts) {
        // Each code is compared exactly after trimming. For "QX-10,12,21," the body is "10,12,21,"
        // and "12" is granted but "1" is not.
        if (p.trimmed() == code)
            return true;
    }
    return false;
}

bool Session::hasRight(const QString &code) const
{
    return rightsGrant(UserRights, code);
}

void Session::resetLoginValues()
{
    CurrentUserCode.clear();
    CurrentUserName.clear();
    DefaultWarehouse.clear();
    UserRights.clear();
    CostMethod.clear();
    MembersPerWarehouse.clear();
    DisplayModel.clear();
    DisplayPort.clear();
    DisplayPortNumber = 0;
    SqlServerMode.clear();
    ShortBillNumbers.clear();
}
