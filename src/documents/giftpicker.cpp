#include "giftpicker.h"

#include "codetableeditors.h"
#include "datagrid.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>

GiftPicker::GiftPicker(QWidget *parent)
    : EditorWindow(parent)
{
    EditorConfig c = giftListConfig();
    c.objectName = QStringLiteral("TXZJFSP");
    c.caption = QStringLiteral("积分兑换商品选择");
    c.filterFields = { QStringLiteral("BM"), QStringLiteral("MC") };
    configure(c);
    // A window of its own beside the bill: the bill stays usable while it is open.
    setWindowFlags(Qt::Dialog);
    resize(800, 465);
    // A double-click picks; typing (or F2) edits a cell.
    grid()->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
        | QAbstractItemView::SelectedClicked);
    connect(grid(), &QAbstractItemView::doubleClicked, this, [this] { pick(); });
    // As every picker: the first gift shown is the current one, ready to be picked.
    connect(filterBox(), &QLineEdit::textChanged, this, &GiftPicker::selectFirstRow);
}

void GiftPicker::selectFirstRow()
{
    QAbstractItemModel *shown = grid()->dataSet();
    if (shown->rowCount() > 0)
        setCurrentRow(grid()->dataSet()->mapToSource(shown->index(0, 0)).row());
}

GiftPicker *GiftPicker::show(QWidget *parent, Handback handback)
{
    static QPointer<GiftPicker> open;
    if (!open)
        open = new GiftPicker(parent ? parent->window() : nullptr);
    open->m_handback = std::move(handback);
    open->requery();
    open->selectFirstRow();
    if (!open->isVisible()) {
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect r = open->frameGeometry();
            r.moveCenter(screen->availableGeometry().center());
            open->move(r.topLeft());
        }
    }
    open->QWidget::show();
    open->raise();
    open->activateWindow();
    return open;
}

void GiftPicker::keyPressEvent(QKeyEvent *event)
{
    // Esc leaves without a choice, as from every picker (a cell being edited takes it first).
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    EditorWindow::keyPressEvent(event);
}

void GiftPicker::setFilterText(const QString &text)
{
    filterBox()->setText(text);
}

void GiftPicker::pick()
{
    const int row = currentRow();
    if (row < 0 || !postCurrentRow())
        return;
    const QString code = model()->codeOf(row);
    if (code.trimmed().isEmpty())
        return;
    if (m_handback)
        m_handback(code);
    close();
}
