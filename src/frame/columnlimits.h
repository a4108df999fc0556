#pragma once

#include <QString>

class QLineEdit;

// Text boxes that fill a table column take no more characters than the column holds, as the
// schema declares it (a longer text would be cut or refused by the database on save).
// Returns the width applied; 0 for a column that is no text column (nothing is limited).
int limitToColumn(QLineEdit *box, const QString &table, const QString &column);
// The declared width of a text column; 0 when the column is unknown or not text.
int textColumnWidth(const QString &table, const QString &column);
