/*
 * Builds the shared window for one-record money bills and moves a bill between the screen and its
 * BillModel. The constructor lays out the button bar, the number row and the record area, where a
 * bill's window puts its boxes through formLayout. Typing a number in Edit_ID loads that bill, and
 * newBill gets a fresh one; both end in showBill. showBill fills date, note and the bill's boxes
 * while m_showing suppresses change marks, then clears the modified flag. save copies date, note
 * and takeRecord into the model before saving, and the close question reads the modified flag that
 * touched sets.
 */
#include "moneyrecordwindow.h"

#include "actions.h"
#include "billno.h"
#include "billwindow.h"
#include "clock.h"
#include "dataset.h"
#include "printformats.h"
#include "printformatwindow.h"
#include "prompt.h"
#include "schema.h"
#include "textroutines.h"

#include <QCloseEvent>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

MoneyRecordWindow::MoneyRecordWindow(const BillDescriptor &descriptor, QWidget *parent)
    : QWidget(parent)
    , m_bill(new BillModel(descriptor, this))
{
    setObjectName(descriptor.windowName);
    setWindowTitle(descriptor.caption);
    // Ctrl + keypad 0 opens the stock detail through its menu item, so its rights apply.
    Actions::addStockDetailKey(this);
    auto *outer = new QVBoxLayout(this);
    auto *bar = new QWidget(this);
    m_buttons = new QHBoxLayout(bar);
    m_buttons->setContentsMargins(0, 0, 0, 0);
    addBillButtons(this, bar, m_buttons);
    m_buttons->addStretch();
    outer->addWidget(bar);

    // The number stays open for typing; the bill's own boxes take input only while a bill is
    // shown (new or loaded), so nothing is typed that no save could store.
    auto *numberRow = new QWidget(this);
    auto *numberLayout = new QHBoxLayout(numberRow);
    Edit_ID = line("Edit_ID");
    Edit_ID->setMaxLength(16);
    m_date = new QDateEdit(Clock::today(), numberRow);
    m_date->setObjectName(QStringLiteral("RQ"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    numberLayout->addWidget(new QLabel(QStringLiteral("单    号："), numberRow));
    numberLayout->addWidget(Edit_ID, 1);
    numberLayout->addWidget(new QLabel(QStringLiteral("日期："), numberRow));
    numberLayout->addWidget(m_date, 1);
    outer->addWidget(numberRow);

    m_record = new QWidget(this);
    auto *recordLayout = new QVBoxLayout(m_record);
    recordLayout->setContentsMargins(0, 0, 0, 0);
    auto *form = new QWidget(m_record);
    m_form = new QGridLayout(form);
    // Two columns of boxes, as the number row has them, also where a bill fills only one.
    m_form->setColumnStretch(1, 1);
    m_form->setColumnStretch(3, 1);
    DBMemo1 = new QPlainTextEdit(m_record);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setMaximumHeight(60);
    recordLayout->addWidget(form);
    recordLayout->addWidget(new QLabel(QStringLiteral("备注："), m_record));
    recordLayout->addWidget(DBMemo1);
    outer->addWidget(m_record);
    outer->addStretch();
    showBillState();

    // Each non-empty change loads the number typed so far; clearing the box only updates which
    // boxes are enabled.
    connect(Edit_ID, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (!t.isEmpty())
            loadNumber();
        showBillState();
    });
    // Date changes made by showBill or deleteBill do not mark the bill changed.
    connect(m_date, &QDateEdit::dateChanged, this, [this] {
        if (!m_showing)
            touched();
    });
    // The note takes what its column holds.
    const schema::Column *bz
        = schema::tableColumn(schema::findTable(descriptor.headerTable), QStringLiteral("BZ"));
    // Without a BZ column in the schema, the note is limited to 50 characters.
    const int width = bz ? bz->size : 50;
    connect(DBMemo1, &QPlainTextEdit::textChanged, this, [this, width] {
        if (m_showing)
            return;
        // The blocker keeps the truncating setPlainText from running this handler again, and the
        // cursor goes back to the end.
        if (DBMemo1->toPlainText().size() > width) {
            const QSignalBlocker block(DBMemo1);
            DBMemo1->setPlainText(DBMemo1->toPlainText().left(width));
            DBMemo1->moveCursor(QTextCursor::End);
        }
        touched();
    });
}

QLineEdit *MoneyRecordWindow::line(const char *name, bool readOnly)
{
    auto *e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(readOnly);
    // textEdited fires only for user edits, so values set by showRecord never mark the bill.
    connect(e, &QLineEdit::textEdited, this, [this] { touched(); });
    return e;
}

void MoneyRecordWindow::newBill()
{
    startNextNumber(descriptor().kind, m_bill, Edit_ID, [this] { showBill(); });
}

void MoneyRecordWindow::loadNumber()
{
    const QString number = Edit_ID->text();
    if (number.isEmpty())
        return;
    m_bill->load(number);
    showBill();
}

void MoneyRecordWindow::showBill()
{
    // m_showing is raised before filling the boxes, and the modified flag is cleared afterwards,
    // so showing a bill never counts as a change.
    m_showing = true;
    const QDate d = m_bill->header(QStringLiteral("RQ")).toDate();
    // A missing or invalid date shows today.
    m_date->setDate(d.isValid() ? d : Clock::today());
    DBMemo1->setPlainText(m_bill->header(QStringLiteral("BZ")).toString());
    showRecord();
    m_showing = false;
    m_bill->setModified(false);
    showBillState();
}

void MoneyRecordWindow::showBillState()
{
    const bool open = hasBill();
    m_date->setEnabled(open);
    m_record->setEnabled(open);
}

bool MoneyRecordWindow::hasBill() const
{
    // A typed number whose load found nothing leaves the model's id empty, so no bill is shown.
    return !Edit_ID->text().isEmpty() && !m_bill->id().isEmpty();
}

bool MoneyRecordWindow::save()
{
    if (!hasBill()) {
        ShowMsg(BillModel::noBillMessage(), QStringLiteral("提示"), Prompt::Icon::Information);
        return false;
    }
    // The check runs before anything is copied into the model, so a refused save leaves the model
    // as it was.
    if (!checkBeforeSave())
        return false;
    m_bill->setHeader(QStringLiteral("RQ"), m_date->date());
    m_bill->setHeader(QStringLiteral("BZ"), DBMemo1->toPlainText());
    takeRecord();
    return saveShowingNumber(m_bill, Edit_ID, [this] { loadNumber(); });
}

bool MoneyRecordWindow::saveClicked()
{
    if (!save())
        return false;
    ShowMsg(QStringLiteral("保存成功！"));
    return true;
}

void MoneyRecordWindow::deleteBill()
{
    if (Edit_ID->text().isEmpty())
        return;
    if (Ask(QStringLiteral("确定要删除当前单据吗？"), QStringLiteral("提示"), Prompt::YesNo,
            Prompt::Answer::No)
        != Prompt::Answer::Yes)
        return;
    QString error;
    if (!m_bill->remove(&error)) {
        ShowMsg(error);
        return;
    }
    ShowMsg(QStringLiteral("删除成功!"));
    // Clearing Edit_ID fires textChanged with an empty text, which only disables the boxes; load
    // of an empty number empties the model.
    m_showing = true;
    Edit_ID->clear();
    m_bill->load(QString());
    DBMemo1->clear();
    showRecord();
    m_showing = false;
    m_bill->setModified(false);
}

report::ReportData MoneyRecordWindow::reportData() const
{
    // The values as the window holds them, saved or not.
    auto header = std::make_shared<report::MemoryDataSet>();
    QVariantList row;
    // An unknown header table gives the data set one empty row.
    if (const schema::Table *t = schema::findTable(descriptor().headerTable)) {
        for (const schema::Column &c : t->columns) {
            header->addColumn(c.name);
            row << m_bill->header(c.name);
        }
    }
    header->addRow(row);
    report::ReportData data;
    data.add(QStringLiteral("header"), header);
    // The amount column is JE unless a bill's window sets another.
    const Decimal total = m_bill->headerDecimal(m_amountColumn);
    data.variables = amountInWordsVariable(total);
    return data;
}

void MoneyRecordWindow::printBill()
{
    // The save's checks and messages first; the preview shows the values all the same.
    saveClicked();
    PrintSteps::printPreview(descriptor().printKey, reportData(), this, QString());
}

void MoneyRecordWindow::designBill()
{
    PrintFormatWindow w(this);
    w.setKey(descriptor().printKey);
    w.exec();
}

void MoneyRecordWindow::closeEvent(QCloseEvent *event)
{
    // The question is asked only for a numbered, modified bill; any answer but Yes keeps the
    // window open.
    if (!Edit_ID->text().isEmpty() && m_bill->isModified()
        && Ask(QStringLiteral("当前还没有保存，是否关闭当前窗口？"), QStringLiteral("提示"),
               Prompt::YesNo, Prompt::Answer::No)
            != Prompt::Answer::Yes) {
        event->ignore();
        return;
    }
    event->accept();
}
