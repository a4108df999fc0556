#pragma once

#include <QObject>
#include <QString>

class QTabBar;
class IniFile;

// The data module: the login values every window reads and the settings file. One instance
// for the run (`currentSession`), created first at start-up. The connections themselves live in Db.
class Session : public QObject
{
    Q_OBJECT
public:
    explicit Session(QObject *parent = nullptr);
    ~Session() override;

    // Login values, filled by the login.
    QString CurrentUserCode;
    QString CurrentUserName;
    QString DefaultWarehouse;
    QString UserRights;            // "QX-" and two-digit codes with commas
    QString CostMethod;            // xsd HSFS, "加权平均" by default
    QString MembersPerWarehouse;   // xsd CKKH, "T" by default
    QString DisplayModel;          // xsd GXXH, "F" by default
    QString DisplayPort;           // xsd GXDK, "F" by default
    int DisplayPortNumber = 0;
    QString SqlServerMode;         // "TSQL" after a login to the network edition
    QString BarcodeLibraryOpen;    // "T" when data/SP.db is open

    // Filled by the main window's creation.
    int PriceDecimals = 2;
    QString PriceFormat;
    QTabBar *TabBar = nullptr;

    // Filled by the settings window's save (and by the login from xsd DDH).
    QString ShortBillNumbers;

    // Set by each caller of the cash drawer just before the call.
    QString DrawerPort;
    QString DrawerByteMode;
    int DrawerBaud = 9600;
    QString DrawerCommand;

    // Placeholder brackets of the text receipt.
    QString FieldOpenBracket = QStringLiteral("[");
    QString FieldCloseBracket = QStringLiteral("]");

    bool isServer() const { return SqlServerMode == QLatin1String("TSQL"); }
    // True when the user's other-rights text grants the two-digit code.
    bool hasRight(const QString &code) const;
    static bool rightsGrant(const QString &rights, const QString &code);

    // The settings file of the program folder, open for the run.
    IniFile &ini();
    // Clears the login values (a new login in the same run, tests).
    void resetLoginValues();

private:
    IniFile *m_ini = nullptr;
};

extern Session *currentSession;
