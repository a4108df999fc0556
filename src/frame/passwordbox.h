#pragma once

#include <QString>

class QLineEdit;
class QWidget;

// Login passwords: the login box and the password-change boxes take the same length. Typing
// stops at it; a longer paste is refused whole with a message instead of being cut, so what
// the user typed is what is stored or compared.
constexpr int maxPasswordLength = 12;

QLineEdit *newPasswordBox(QWidget *parent, const char *objectName);
// The message for a password longer than the boxes take; empty when it fits.
QString passwordLengthError(const QString &password);
