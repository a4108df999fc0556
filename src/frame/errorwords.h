#pragma once

#include <QString>

// An error on its way to the user: a driver's own (English) words get their plain-Chinese
// cause in front (ErrorText); a message the engine already wrote in Chinese stays as it is.
QString errorInWords(const QString &error);
