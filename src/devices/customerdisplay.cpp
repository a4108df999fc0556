#include "customerdisplay.h"

#include "comport.h"
#include "dm_cs.h"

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
    if (amount == 0 || !qIsFinite(amount))
        return QStringLiteral("0.00");
    // Round the amount as it reads in decimals (2.675 is 2.68), not its binary neighbour.
    QString text = QString::number(amount, 'f', 6);
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative)
        text.remove(0, 1);
    const int dot = int(text.indexOf(QLatin1Char('.')));
    QString digits = text.left(dot) + text.mid(dot + 1, 2); // cents as digits
    const bool up = text.at(dot + 3) >= QLatin1Char('5');
    if (up) {
        int i = int(digits.size()) - 1;
        while (i >= 0 && digits.at(i) == QLatin1Char('9'))
            digits[i--] = QLatin1Char('0');
        if (i < 0)
            digits.prepend(QLatin1Char('1'));
        else
            digits[i] = QChar(digits.at(i).unicode() + 1);
    }
    QString result = digits.left(digits.size() - 2) + QLatin1Char('.') + digits.right(2);
    if (negative && result != QLatin1String("0.00"))
        result.prepend(QLatin1Char('-'));
    return result;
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
    if (!DM_CS || DM_CS->DisplayModel.isEmpty() || DM_CS->DisplayPort.isEmpty())
        return false;
    if (DM_CS->DisplayPort == QLatin1String("COM1") || DM_CS->DisplayPort == QLatin1String("COM2"))
        DM_CS->DisplayPortNumber = DisplayPortNumberOf(DM_CS->DisplayPort);
    return ShowOnCustomerDisplay(DM_CS->DisplayModel, DM_CS->DisplayPortNumber, type, amount);
}
