/*
 * Sorts a Qt value type into integer, floating or no number by its type id; isNumberValue runs a
 * variant's stored type through the same switch.
 */
#include "variants.h"

NumberKind numberKindOf(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return NumberKind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return NumberKind::Float;
    // Bool, the char types, text and an invalid type all land here.
    default:
        return NumberKind::None;
    }
}

bool isNumberValue(const QVariant &value)
{
    return numberKindOf(value.metaType()) != NumberKind::None;
}
