#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The customer pole display at the counter. Two models are driven; any other model text
// ("无顾显", "F", empty) means there is no display.
inline constexpr char DisplayModelPdLed8[] = "DIY PD-LED8";
inline constexpr char DisplayModelIc851[] = "LANPOS IC-851";

// The choices the settings window offers: "无顾显" and the two models; "COM1", "COM2".
QStringList DisplayModelItems();
QStringList DisplayPortItems();

// What the amount is, which also lights the display's lamp.
enum DisplayType { DisplayTotal = 2, DisplayPaid = 3, DisplayChange = 4 };

// FormatNumber (12, 2) of the amount: two decimals, half away from zero on the amount's
// decimal text, without blanks: "12.50"; "0.00" for nothing (and for no number at all).
QString DisplayAmountText(double amount);

// The bytes that show `amountText` as `type` on `model`; empty for a model without display.
QByteArray CustomerDisplayBytes(const QString &model, int type, const QString &amountText);

// 1 for "COM1", 2 for "COM2", 0 for any other port text.
int DisplayPortNumberOf(const QString &port);

// Shows the amount on the display of the login values (DisplayModel, DisplayPort), setting
// DisplayPortNumber from the port. The PD-LED8 writes to the port its window opened at
// 2400 baud; the IC-851 opens its port at 9600 on every call and leaves it open. Nothing is
// shown to the user when the display is missing or fails; the result says whether the bytes
// went out.
bool ShowOnCustomerDisplay(int type, double amount);

// The same for a caller that keeps its own port number (the checkout window).
bool ShowOnCustomerDisplay(const QString &model, int portNumber, int type, double amount);
