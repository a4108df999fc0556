/*
 * Runs one shared quick-entry window for adding a goods row. open() creates it on first use or
 * reuses the live one, and rebinds it to the latest caller and hand-back. Categories load on first
 * show; picking one fills the hidden category code and proposes a goods code through GoodsRules.
 * addGoods checks the category, the code's uniqueness in BM_SP and the prices, then inserts the
 * row. With no caller the window stays open; otherwise it clears, closes, and calls the hand-back
 * only if the caller is still open.
 */
#include "quicknewgoodswindow.h"

#include "database.h"
#include "goodsrules.h"
#include "mdichild.h"
#include "prompt.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace {
// Null before first use and again once the window, freed on close, is deleted; open() then builds
// a fresh one.
QPointer<QuickNewGoodsWindow> g_window;

// A caller counts as open only while its widget still exists and MdiChild does not report it
// closed.
bool callerIsOpen(const QPointer<QWidget> &caller)
{
    return caller && !MdiChild::isClosed(caller);
}
} // namespace

QuickNewGoodsWindow *QuickNewGoodsWindow::open(QWidget *caller, Handback handback)
{
    if (!g_window)
        g_window = new QuickNewGoodsWindow;
    // A second open() while the window is up replaces the earlier caller and hand-back; the
    // earlier caller then gets nothing.
    g_window->setCaller(caller, std::move(handback));
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
    return g_window;
}

QuickNewGoodsWindow *QuickNewGoodsWindow::current()
{
    return g_window;
}

QuickNewGoodsWindow::QuickNewGoodsWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TNEWBM_SP"));
    setWindowTitle(QStringLiteral("快速添加新商品窗口"));
    setAttribute(Qt::WA_DeleteOnClose);

    m_category = new QComboBox(this);
    m_category->setObjectName(QStringLiteral("TJ_LB"));
    // Edit1 is hidden and read-only and holds the chosen category's code. addGoods refuses while
    // it is empty.
    m_categoryCode = edit("Edit1");
    m_categoryCode->setReadOnly(true);
    m_categoryCode->setVisible(false);
    m_code = edit("TJ_BM");
    m_name = edit("TJ_MC");
    m_barcode = edit("TJ_TXM");
    m_model = edit("TJ_XH");
    m_unit = edit("TJ_DW");
    m_attribute = edit("TJ_SCCJ");
    m_note = edit("TJ_BZ");
    m_purchasePrice = edit("TJ_JJ");
    m_retailPrice = edit("TJ_LSJ");
    m_quantity = edit("TJ_SL");

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("商品类别："), m_category);
    form->addRow(QStringLiteral("商品编码："), m_code);
    form->addRow(QStringLiteral("商品名称："), m_name);
    form->addRow(QStringLiteral("条形码："), m_barcode);
    form->addRow(QStringLiteral("型号："), m_model);
    form->addRow(QStringLiteral("单位："), m_unit);
    form->addRow(QStringLiteral("其他属性："), m_attribute);
    form->addRow(QStringLiteral("备注："), m_note);
    form->addRow(QStringLiteral("进价："), m_purchasePrice);
    form->addRow(QStringLiteral("零售价："), m_retailPrice);
    form->addRow(QStringLiteral("数量："), m_quantity);

    auto *add = new QPushButton(QStringLiteral("添加并退出"), this);
    add->setObjectName(QStringLiteral("BitBtn1"));
    auto *quit = new QPushButton(QStringLiteral("清空退出"), this);
    quit->setObjectName(QStringLiteral("BitBtn2"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(add);
    buttons->addWidget(quit);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_categoryCode);
    layout->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, [this] { addGoods(); });
    connect(quit, &QPushButton::clicked, this, &QuickNewGoodsWindow::clearAndClose);
    connect(m_category, &QComboBox::activated, this, &QuickNewGoodsWindow::chooseCategory);
    EnterMovesFocus(this);
}

QuickNewGoodsWindow::~QuickNewGoodsWindow() = default;

QLineEdit *QuickNewGoodsWindow::edit(const char *name)
{
    auto *e = new QLineEdit(this);
    e->setObjectName(QLatin1String(name));
    // "+" anywhere acts as "添加并退出".
    e->installEventFilter(this);
    return e;
}

void QuickNewGoodsWindow::setCaller(QWidget *caller, Handback handback)
{
    m_caller = caller;
    m_handback = std::move(handback);
}

void QuickNewGoodsWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Categories load only while the combo is empty, that is, on the first show. A failed load
    // leaves the combo empty, so the next show retries.
    if (m_category->count() == 0)
        loadCategories();
}

bool QuickNewGoodsWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Every edit made by edit() reports here, so "+" in any of them adds the goods. Returning
        // true keeps the "+" out of the field; other keys reach the edit as usual.
        if (key->key() == Qt::Key_Plus) {
            addGoods();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void QuickNewGoodsWindow::loadCategories()
{
    m_category->clear();
    QSqlQuery q = Db::query(QStringLiteral("select BM, MC from BM_SPLB order by BM"));
    if (!q.isActive()) {
        ShowMsg(QStringLiteral("读取商品类别失败：") + q.lastError().text(), QStringLiteral("提示"),
            Prompt::Icon::Warning);
        return;
    }
    while (q.next())
        m_category->addItem(q.value(1).toString(), q.value(0).toString());
    // Nothing is chosen until the user picks a category.
    m_category->setCurrentIndex(-1);
}

void QuickNewGoodsWindow::chooseCategory(int index)
{
    // Indexes outside the list leave everything as it was.
    if (index < 0 || index >= m_category->count())
        return;
    m_category->setCurrentIndex(index);
    const QString category = m_category->itemData(index).toString();
    m_categoryCode->setText(category);
    // A code the user typed stays; one the window proposed follows the category.
    if (!m_code->text().isEmpty() && m_code->text() != m_proposedCode)
        return;
    // GoodsRules proposes the next code after the category's highest one. When it gives none, the
    // search for the first free code starts at the category code plus "0001"; for category "01"
    // that is "010001".
    QString code = GoodsRules::proposeCode(category, GoodsRules::highestCodeOf(category));
    if (code.isEmpty())
        code = GoodsRules::firstFreeCode(category + QStringLiteral("0001"), category);
    // Remembered so that a later category change can replace this code but not one the user typed.
    m_proposedCode = code;
    m_code->setText(code);
}

bool QuickNewGoodsWindow::addGoods()
{
    if (m_categoryCode->text().isEmpty()) {
        ShowMsg(QStringLiteral("请选择商品类别！"));
        return false;
    }
    const QString code = m_code->text().trimmed();
    if (code.isEmpty()) {
        ShowMsg(QStringLiteral("请输入商品编码！"));
        m_code->setFocus();
        return false;
    }
    // A duplicate code empties the field, so choosing a category again proposes a fresh code.
    QSqlQuery q = Db::query(QStringLiteral("select BM from BM_SP where BM=?"), { code });
    if (q.next()) {
        ShowMsg(QStringLiteral("当行编码已存在，请换用别的编码后继续添加！"));
        m_code->clear();
        m_code->setFocus();
        return false;
    }
    GoodsRules::NewGoods g;
    g.category = m_categoryCode->text();
    g.code = code;
    g.name = m_name->text();
    g.barcode = m_barcode->text();
    g.model = m_model->text();
    g.unit = m_unit->text();
    g.attribute = m_attribute->text();
    g.note = m_note->text();
    g.purchasePrice = m_purchasePrice->text();
    g.retailPrice = m_retailPrice->text();
    // An empty reason means the prices are accepted.
    if (const QString why = GoodsRules::newGoodsPriceRefusal(g); !why.isEmpty()) {
        ShowMsg(why, QStringLiteral("提示"), Prompt::Icon::Warning);
        return false;
    }
    QString error;
    if (!GoodsRules::insertNewGoods(g, &error)) {
        ShowMsg(
            QStringLiteral("添加失败：") + error, QStringLiteral("提示"), Prompt::Icon::Warning);
        return false;
    }
    // The fields stay filled. With m_proposedCode forgotten, the code now in the field counts as
    // typed, so the next category choice keeps it.
    if (!m_caller) {
        // No bill waits for it: the window stays for the next goods.
        m_proposedCode.clear();
        return true;
    }
    // Result, caller and hand-back are copied first, because clearAndClose empties the fields,
    // drops m_caller and m_handback, and schedules the window's deletion.
    const QuickNewGoods result { code, m_quantity->text() };
    const QPointer<QWidget> caller = m_caller;
    const Handback handback = m_handback;
    clearAndClose();
    // The hand-back runs after the window has closed and only for a caller that is still open.
    if (handback && callerIsOpen(caller))
        handback(result);
    return true;
}

void QuickNewGoodsWindow::clearFields()
{
    m_category->setCurrentIndex(-1);
    // Clears every QLineEdit child, the hidden Edit1 included, so addGoods refuses again until a
    // category is chosen.
    for (QLineEdit *e : findChildren<QLineEdit *>())
        e->clear();
    m_proposedCode.clear();
}

void QuickNewGoodsWindow::clearAndClose()
{
    clearFields();
    m_caller = nullptr;
    m_handback = nullptr;
    close();
}
