/*
 * Lists the stock batches with a non-zero quantity, joined with their goods, by expiry date. It
 * shows either the expired ones, or the unexpired ones up to N days ahead or with no limit. The
 * radio buttons and the check box are read at each query. Closing the window empties the list and
 * sets the day box to 1.
 */
#include "expiryalarmwindow.h"

#include "clock.h"
#include "database.h"
#include "prompt.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLineEdit>
#include <QRadioButton>

namespace {

const QList<ReminderWindow::Column> &columns()
{
    static const QList<ReminderWindow::Column> list = {
        { "Y.BM", "商品编码" },
        { "Y.MC", "商品名称" },
        { "Y.TXM", "条形码" },
        { "Y.XH", "型号" },
        { "Y.DW", "单位" },
        { "Y.SCCJ", "生产厂家" },
        { "K.YXQZ", "有效期至", "yyyy-MM-dd" },
        { "K.KCSL", "库存数量" },
        { "Y.LSJ", "零售价" },
        { "Y.LB", "类别" },
        { "Y.BZ", "备注" },
        { "K.SCPH", "批号" },
        { "K.CKBM", "仓库" },
    };
    return list;
}

} // namespace

ExpiryAlarmWindow::ExpiryAlarmWindow(QWidget *parent)
    : ReminderWindow("TYXQ", QStringLiteral("有效期报警"), 0, parent)
{
    resize(794, 512);
    m_checkWhileTyping = false;
    m_unexpired = new QRadioButton(QStringLiteral("未过期"), this);
    m_unexpired->setObjectName(QStringLiteral("CX1"));
    m_unexpired->setChecked(true);
    m_expired = new QRadioButton(QStringLiteral("已过期药品"), this);
    m_expired->setObjectName(QStringLiteral("CX2"));
    m_limitDays = new QCheckBox(QStringLiteral("查询离过期天数<="), this);
    m_limitDays->setObjectName(QStringLiteral("CheckBox1"));
    m_limitDays->setChecked(true);
    bar()->addWidget(m_unexpired);
    bar()->addWidget(m_expired);
    bar()->addSpacing(20);
    bar()->addWidget(m_limitDays);
    bar()->addWidget(m_days);
    bar()->addStretch();
    m_days->setText(QStringLiteral("30"));
    query();
}

bool ExpiryAlarmWindow::acceptDayCount()
{
    bool ok = false;
    // Only parses the text and does not call the base check, so zero and negative counts pass.
    m_days->text().trimmed().toInt(&ok);
    if (!ok) {
        ShowMsg(QStringLiteral("请输入整数天数！"));
        m_days->setFocus();
    }
    return ok;
}

MemberRules::Statement ExpiryAlarmWindow::statement(
    const QDate &today, int days, bool expired, bool limitDays)
{
    // Expiry is compared as yyyy-MM-dd text against today in the same form. A row without an
    // expiry date fails every comparison and is never listed.
    const QString expiry = Db::dialect().dateText(QStringLiteral("K.YXQZ"));
    const QString day = today.toString(QStringLiteral("yyyy-MM-dd"));
    MemberRules::Statement s { QStringLiteral("select %1 from KC_KCDTB K, BM_SP Y "
                                              "where K.SPBM = Y.BM and K.KCSL <> 0")
                                   .arg(columnList(columns())),
        {} };
    // A row expiring today appears in both lists: it is <= today for expired and >= today for
    // unexpired.
    if (expired) {
        s.sql += QStringLiteral(" and %1 <= ?").arg(expiry);
        s.values << day;
    } else {
        s.sql += QStringLiteral(" and %1 >= ?").arg(expiry);
        s.values << day;
        if (limitDays) {
            s.sql += QStringLiteral(" and %1 <= ?").arg(expiry);
            // Today 2024-05-01 with 30 days gives 2024-05-01 to 2024-05-31, both ends included.
            // With −5 the end lies before the start, so nothing is listed.
            s.values << today.addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
        }
    }
    // Sorted by goods code, then warehouse, then batch, so one goods' batches stand together.
    s.sql += QStringLiteral(" order by Y.BM, K.CKBM, K.SCPH");
    return s;
}

bool ExpiryAlarmWindow::query()
{
    if (!acceptDayCount())
        return false;
    return showRows(
        statement(Clock::today(), days(), m_expired->isChecked(), m_limitDays->isChecked()),
        columns());
}

void ExpiryAlarmWindow::hideEvent(QHideEvent *event)
{
    ReminderWindow::hideEvent(event);
    if (event->spontaneous())
        return;
    clearRows();
    // The day box holds 1 after closing, not the 30 set on opening.
    m_days->setText(QStringLiteral("1"));
}
