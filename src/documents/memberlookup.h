#pragma once

#include <QString>
#include <QVariant>

#include <optional>

class QWidget;

// The member look-up of the top-up and the points exchange: "999" finds the walk-in customer
// exactly; any other text searches code, card number, name, pinyin initials and phone (among
// the default warehouse's members when each warehouse has its own).
struct MemberFound
{
    QString code;
    QString name;
    QVariant storedValue; // ZHYE
    QVariant remainingPoints; // SYJF
};

// The first `limit` members matching `text`.
QList<MemberFound> findMembers(const QString &text, int limit = 2);

// One member for `text`: none shows "您所输入的编码不存在！", several open the customer picker
// under `tag` with the text in its filter.
std::optional<MemberFound> lookUpMember(QWidget *parent, const QString &text, const QString &tag);
