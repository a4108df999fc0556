#include "customerdisplay.h"

#include "comport.h"
#include "session.h"
#include "textroutines.h"

QStringList DisplayModelItems()
{
    return { QStringLiteral("无顾显"), QLatin1String(DisplayModelPdLed8),
        QLatin1String(DisplayModelIc851) };
}

QStringList DisplayPortItems()
{
    return { QStringLiteral("COM1"), QStringLiteral("COM2") };
}

QString DisplayAmountText(double amount)
{
    // The shared number format the display was made for: width 12, two decimals, no blanks.
    const QString text = FormatNumber(12, 2, true, amount);
    return text.isEmpty() ? QStringLiteral("0.00") : text;
}

QByteArray CustomerDisplayBytes(const QString &model, int type, const QString &amountText)
{
    // ESC "QA" <amount> CR shows the amount on both models.
    QByteArray amount("\x1B\x51\x41", 3);
    amount += amountText.toLatin1();
    amount += '\r';

    if (model == QLatin1String(DisplayModelPdLed8)) {
        QByteArray bytes = amount;
        if (type == DisplayTotal || type == DisplayPaid || type == DisplayChange) {
            // ESC "s" and the lamp's digit.
            bytes += "\x1B\x73";
            bytes += char('0' + type);
        }
        return bytes;
    }
    if (model == QLatin1String(DisplayModelIc851)) {
        // Clear, then lamp 2 (total) or lamp 5 (change) on and the other one off.
        static const QByteArray totalLamps("\x1B\x0C\x1B\x73\x02\x01\x1B\x0C\x1B\x73\x05\x00", 12);
        static const QByteArray changeLamps("\x1B\x0C\x1B\x73\x05\x01\x1B\x0C\x1B\x73\x02\x00", 12);
        if (type == DisplayTotal)
            return totalLamps + amount;
        if (type == DisplayChange)
            return changeLamps + amount;
        return amount;
    }
    return QByteArray();
}

int DisplayPortNumberOf(const QString &port)
{
    if (port == QLatin1String("COM1"))
        return 1;
    if (port == QLatin1String("COM2"))
        return 2;
    return 0;
}

bool ShowOnCustomerDisplay(const QString &model, int portNumber, int type, double amount)
{
    const QByteArray bytes = CustomerDisplayBytes(model, type, DisplayAmountText(amount));
    if (bytes.isEmpty())
        return false;
    if (model == QLatin1String(DisplayModelIc851) && !com_init(portNumber, 9600))
        return false;
    // The PD-LED8 relies on the port its window opened; a closed port sends nothing.
    return com_send(bytes);
}

bool ShowOnCustomerDisplay(int type, double amount)
{
    if (!currentSession || currentSession->DisplayModel.isEmpty() || currentSession->DisplayPort.isEmpty())
        return false;
    if (currentSession->DisplayPort == QLatin1String("COM1") || currentSession->DisplayPort == QLatin1String("COM2"))
        currentSession->DisplayPortNumber = DisplayPortNumberOf(currentSession->DisplayPort);
    return ShowOnCustomerDisplay(currentSession->DisplayModel, currentSession->DisplayPortNumber, type, amount);
}
