/*
 * Rules for goods rows in BM_SP: proposing free codes, reading a category's points rule, the
 * duplicate-barcode check, clearing every goods, resetting opening stock, copying a row,
 * regenerating pinyin abbreviations and inserting a new goods. Each function takes an optional
 * database and falls back to the main one through orMain. Proposing a code calls nextCodeAfter to
 * step the last code, then firstFreeCode to skip codes already taken at the same width. The bulk
 * writers run inside a TransactionGuard and report failure text through an optional error pointer.
 */
#include "goodsrules.h"

#include "database.h"
#include "numbersign.h"
#include "pinyin.h"
#include "session.h"
#include "textroutines.h"
#include "txguard.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <optional>

namespace GoodsRules {

namespace {

// A default-constructed QSqlDatabase is invalid, so callers passing {} get the main database.
QSqlDatabase orMain(const QSqlDatabase &db)
{
    return db.isValid() ? db : Db::main();
}

bool allDigits(const QString &text)
{
    // Empty text counts as not digits, so incremented refuses an empty suffix.
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// The digits plus 1 at the same width; a carry out of the first digit is dropped (999 -> 000).
std::optional<QString> incremented(const QString &digits)
{
    if (!allDigits(digits))
        return std::nullopt;
    QString out = digits;
    // Works from the last digit, turning 9s into 0 until a digit can grow. Example: "0199" becomes
    // "0200".
    for (qsizetype i = out.size() - 1; i >= 0; --i) {
        if (out[i] != QLatin1Char('9')) {
            out[i] = QChar(out[i].unicode() + 1);
            return out;
        }
        out[i] = QLatin1Char('0');
    }
    return out;
}

// ok is false when the query failed, and the result is then false too, so callers must check ok
// before trusting "not in use".
bool codeInUse(QSqlDatabase db, const QString &code, bool *ok)
{
    QSqlQuery q = Db::query(db, QStringLiteral("select BM from BM_SP where BM=?"), { code });
    *ok = q.isActive();
    return q.next();
}

} // namespace

QString nextCodeAfter(const QString &category, const QString &lastCode)
{
    // Examples with category "01": no last code gives "010001", and "010009" gives "010010". A
    // last code that is outside the category and not all digits gives empty.
    if (lastCode.isEmpty())
        return category + QStringLiteral("0001");
    if (lastCode.size() > category.size() && lastCode.startsWith(category, Qt::CaseInsensitive)) {
        const auto suffix = incremented(lastCode.mid(category.size()));
        return suffix ? category + *suffix : QString();
    }
    return incremented(lastCode).value_or(QString());
}

QString firstFreeCode(const QString &code, const QString &fixedPrefix, QSqlDatabase db)
{
    db = orMain(db);
    if (code.isEmpty())
        return {};
    bool ok = false;
    // A free code is returned as it is. A failed lookup returns empty rather than a code that
    // might be taken.
    if (!codeInUse(db, code, &ok))
        return ok ? code : QString();

    // Codes compare without case, like the key column.
    QSet<QString> taken;
    // Steps keep the width, so only codes of the same length can collide.
    QSqlQuery q = Db::query(
        db, QStringLiteral("select BM from BM_SP where length(BM)=?"), { int(code.size()) });
    if (!q.isActive())
        return {};
    while (q.next())
        taken.insert(q.value(0).toString().toUpper());

    // The prefix is held fixed only when the code starts with it and is longer than it. Otherwise
    // the whole code is stepped and must be all digits.
    const QString fixed = !fixedPrefix.isEmpty() && code.size() > fixedPrefix.size()
            && code.startsWith(fixedPrefix, Qt::CaseInsensitive)
        ? code.left(fixedPrefix.size())
        : QString();
    QString varying = code.mid(fixed.size());
    // At most `taken` codes are in use, so one more step than that finds a free one if the
    // width has any left.
    for (qsizetype i = 0; i <= taken.size(); ++i) {
        const auto next = incremented(varying);
        if (!next)
            return {};
        varying = *next;
        const QString candidate = fixed + varying;
        // Wrapping back to the starting code means every code of this width that was tried is
        // taken. Example: for "010003" with 010003 and 010004 taken, the loop tries 010004 and
        // then returns 010005.
        if (candidate.compare(code, Qt::CaseInsensitive) == 0)
            return {};
        if (!taken.contains(candidate.toUpper()))
            return candidate;
    }
    return {};
}

QString proposeCode(const QString &category, const QString &lastCode, QSqlDatabase db)
{
    const QString code = nextCodeAfter(category, lastCode);
    if (code.isEmpty())
        return {};
    // True when nextCodeAfter kept the category prefix, so only the suffix is stepped.
    const bool inCategory
        = code.size() > category.size() && code.startsWith(category, Qt::CaseInsensitive);
    return firstFreeCode(code, inCategory ? category : QString(), db);
}

QString highestCodeOf(const QString &category, QSqlDatabase db)
{
    // Returns empty when the category has no goods, because max over no rows is NULL.
    QSqlQuery q = Db::query(
        orMain(db), QStringLiteral("select max(BM) from BM_SP where LB=?"), { category });
    return q.next() ? q.value(0).toString() : QString();
}

QString pointsRuleOf(const QString &category, QSqlDatabase db)
{
    // The root category and an empty category have no points rule.
    if (category.isEmpty() || category == rootCategory)
        return {};
    QSqlQuery q = Db::query(
        orMain(db), QStringLiteral("select JFGZ from BM_SPLB where BM=?"), { category });
    return q.next() ? q.value(0).toString() : QString();
}

GoodsRef goodsWithBarcode(
    const QString &barcode, const QString &exceptCode, QString *error, QSqlDatabase db)
{
    const QString b = barcode.trimmed();
    // A blank barcode never conflicts.
    if (b.isEmpty())
        return {};
    QString failure;
    // The edited goods' own row is left out without regard to case. When several goods share the
    // barcode, the lowest code is reported.
    const QList<QSqlRecord> rows = Db::preparedRecords(orMain(db),
        QStringLiteral(
            "select BM, MC from BM_SP where TXM = ? and lower(BM) <> lower(?) order by BM"),
        { b, exceptCode }, &failure);
    // A failed query is told apart from "no owner" only through error.
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return {};
    }
    if (rows.isEmpty())
        return {};
    return { rows.first().value(0).toString(), rows.first().value(1).toString() };
}

QString duplicateBarcodeText(const QString &barcode, const GoodsRef &owner)
{
    // The replace drops the space before the closing quote when the name is empty. Example: “0101
    // ” becomes “0101”.
    return QStringLiteral("条形码“%1”已被商品“%2 %3”使用，不能重复！")
        .arg(barcode.trimmed(), owner.code, owner.name)
        .replace(QStringLiteral(" ”"), QStringLiteral("”"));
}

bool userHasRight(const QString &userCode, const QString &right, QSqlDatabase db)
{
    QSqlQuery q
        = Db::query(orMain(db), QStringLiteral("select QXQT from BM_YG where BM=?"), { userCode });
    // An unknown user code has no rights.
    return q.next() && Session::rightsGrant(q.value(0).toString(), right);
}

Outcome clearAllGoods(const QString &userCode, QString *error, QSqlDatabase db)
{
    db = orMain(db);
    // Right "13" is checked before any writing, so NoRight leaves the data untouched.
    if (!userHasRight(userCode, QStringLiteral("13"), db))
        return Outcome::NoRight;
    TransactionGuard tx(db);
    if (!tx.isActive() || !Db::exec(db, QStringLiteral("delete from BM_SP"), {}, error)) {
        // The delete's own error text is kept, and the guard's error is used only when that text
        // is empty.
        if (error && error->isEmpty())
            *error = tx.lastError();
        return Outcome::Failed;
    }
    if (!tx.commit()) {
        if (error)
            *error = tx.lastError();
        return Outcome::Failed;
    }
    return Outcome::Done;
}

bool zeroOpeningStock(QString *error, QSqlDatabase db)
{
    db = orMain(db);
    TransactionGuard tx(db);
    if (!tx.isActive()) {
        if (error)
            *error = tx.lastError();
        return false;
    }
    // On failure the function returns without commit.
    if (!Db::exec(db, QStringLiteral("update BM_SP set QCKC=0"), {}, error))
        return false;
    if (!tx.commit()) {
        if (error)
            *error = tx.lastError();
        return false;
    }
    return true;
}

QVariantMap copyableColumns(const QString &code, QSqlDatabase db)
{
    QSqlQuery q = Db::query(orMain(db), QStringLiteral("select * from BM_SP where BM=?"), { code });
    QVariantMap columns;
    if (!q.next())
        return columns;
    const QSqlRecord r = q.record();
    // Every column except BM goes in, with the names upper-cased. A missing row gives an empty
    // map.
    for (int i = 0; i < r.count(); ++i) {
        if (r.fieldName(i).compare(QLatin1String("BM"), Qt::CaseInsensitive) != 0)
            columns.insert(r.fieldName(i).toUpper(), q.value(i));
    }
    return columns;
}

bool regeneratePinyin(const QList<CodeAndName> &goods, const std::function<void(int)> &progress,
    QString *error, QSqlDatabase db)
{
    QList<Pinyin::KeyedName> rows;
    rows.reserve(goods.size());
    for (const CodeAndName &g : goods)
        rows.append({ { g.code }, g.name });
    return Pinyin::writeAbbrevs(
        orMain(db), QStringLiteral("BM_SP"), { QStringLiteral("BM") }, rows, progress, error);
}

Decimal typedPrice(const QString &text)
{
    const QString t = text.trimmed();
    // Text that is not numeric, or that fails to parse, counts as 0.
    if (!IsNumericText(t))
        return Decimal(0);
    return Decimal::parse(t).value_or(Decimal(0));
}

QString newGoodsPriceRefusal(const NewGoods &g)
{
    // Text that is no number still counts 0; a negative number is refused, not made 0.
    const std::pair<const QString *, const char *> prices[]
        = { { &g.purchasePrice, "进价" }, { &g.retailPrice, "零售价" } };
    // The purchase price is checked before the retail price, and the first refusal is returned.
    for (const auto &[text, title] : prices) {
        const QString why
            = Money::signRefusal(Decimal::parse(text->trimmed()).value_or(Decimal()).toVariant(),
                Money::Sign::NotNegative, QString::fromUtf8(title));
        if (!why.isEmpty())
            return why;
    }
    return {};
}

bool insertNewGoods(const NewGoods &g, QString *error, QSqlDatabase db)
{
    // Prices are checked before any database work.
    if (const QString why = newGoodsPriceRefusal(g); !why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    db = orMain(db);
    QString err;
    const QString jp = PinyinAbbrev(db, g.name, &err);
    // A failed abbreviation lookup stops the insert.
    if (!err.isEmpty()) {
        if (error)
            *error = err;
        return false;
    }
    // The points rule is copied from the category when the goods is inserted.
    const QString rule = pointsRuleOf(g.category, db);
    // Empty text fields are stored as NULL, TDZ and TJF are always set to 1, and the category is
    // stored exactly as given.
    auto orNull = [](const QString &s) { return s.isEmpty() ? QVariant() : QVariant(s); };
    return Db::exec(db,
        QStringLiteral("insert into BM_SP (BM, MC, JJ, LSJ, TXM, XH, DW, SCCJ, BZ, TDZ, "
                       "TJF, LB, JP, JFGZ) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
        { g.code, orNull(g.name), typedPrice(g.purchasePrice).toVariant(),
            typedPrice(g.retailPrice).toVariant(), orNull(g.barcode), orNull(g.model),
            orNull(g.unit), orNull(g.attribute), orNull(g.note), 1, 1, g.category, orNull(jp),
            orNull(rule) },
        error);
}

} // namespace GoodsRules
