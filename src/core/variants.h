#pragma once

#include <QMetaType>
#include <QVariant>

// Which of Qt's value types are numbers: the one list of them, for the grids, the reports and
// the table exchange alike.
enum class NumberKind {
    None,
    Integer, // any width, signed or not
    Float, // double or float
};

NumberKind numberKindOf(QMetaType type);

// Whether a value is held as a number (any integer or floating type), not as text.
bool isNumberValue(const QVariant &value);
