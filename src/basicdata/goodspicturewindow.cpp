/*
 * Keeps one picture window for the whole run in a guarded pointer, shared by open, preview and
 * current. open shows it centred and focused for editing, while preview shows it without taking
 * focus, sized and placed by previewPlace, and closes it when the bill is destroyed. loadGoods
 * reads BM_SP.TP into the path, and showPicture resolves that path and loads the file.
 * choosePicture and clearPicture change only the path in memory. Closing stores the path through
 * storePath, resets the window's state, and runs the after-save callback only when the store
 * succeeded and the caller is still open.
 */
#include "goodspicturewindow.h"

#include "apppaths.h"
#include "database.h"
#include "mdichild.h"
#include "prompt.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSqlError>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace {
// A QPointer becomes null when its window is deleted, so the next open or preview builds a new
// window instead of using a dangling one.
QPointer<GoodsPictureWindow> g_window;
}

GoodsPictureWindow *GoodsPictureWindow::open(
    const QString &goodsCode, QWidget *caller, std::function<void()> afterSave)
{
    if (!g_window)
        g_window = new GoodsPictureWindow;
    g_window->m_caller = caller;
    g_window->m_afterSave = std::move(afterSave);
    // The window is reused, so open has to undo the no-focus settings that an earlier preview may
    // have left on it.
    g_window->setAttribute(Qt::WA_ShowWithoutActivating, false);
    g_window->setWindowFlag(Qt::WindowDoesNotAcceptFocus, false);
    // Drops the link to an earlier preview's bill, so closing that bill no longer closes this
    // editing window.
    disconnect(g_window->m_closesWith);
    g_window->loadGoods(goodsCode);
    // Centres the frame on the primary screen's free area. With no screen, the window keeps its
    // last position.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect r = g_window->frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        g_window->move(r.topLeft());
    }
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
    return g_window;
}

namespace {

// Where a preview of `size` may lie on `screen` without covering any control of `bill`: beside
// the bill when there is room, else in the part of its lines list below the last line.
QRect previewPlace(QWidget *bill, const QRect &screen, const QSize &size, const QSize &least)
{
    // The bill's rectangle in global coordinates, so it can be compared with the screen's
    // available area.
    const QRect b(bill->mapToGlobal(QPoint(0, 0)), bill->size());
    const int right = screen.right() - b.right();
    const int left = b.left() - screen.left();
    // The first choice is a side strip at least as wide as the least size. The wider side wins,
    // and the right side wins a tie. Example: a screen 0..1919 with the bill at 200..1400 gives
    // right=519 and left=200, so the preview goes at x=1401 with width min(480,519)=480.
    const int room = qMax(right, left);
    if (room >= least.width()) {
        const int w = qMin(size.width(), room);
        const int h = qMin(size.height(), screen.height());
        const int x = right >= left ? b.right() + 1 : b.left() - w;
        // qBound keeps the preview's top level with the bill's top, but moves it up when its
        // bottom would leave the screen.
        return QRect(x, qBound(screen.top(), b.top(), screen.bottom() - h + 1), w, h);
    }
    const int below = screen.bottom() - b.bottom();
    const int above = b.top() - screen.top();
    // The second choice is the strip below or above the bill. The preview is right-aligned with
    // the bill and clamped inside the screen.
    if (qMax(below, above) >= least.height()) {
        const int h = qMin(size.height(), qMax(below, above));
        const int w = qMin(size.width(), screen.width());
        const int y = below >= above ? b.bottom() + 1 : b.top() - h;
        return QRect(qBound(screen.left(), b.right() - w + 1, screen.right() - w + 1), y, w, h);
    }
    // The empty part of the bill's lines list, at its right.
    for (auto *view : bill->findChildren<QAbstractItemView *>()) {
        if (!view->isVisible() || !view->model() || view->model()->rowCount() == 0
            || !view->viewport()->isVisible())
            continue;
        QWidget *vp = view->viewport();
        const QModelIndex last = view->model()->index(view->model()->rowCount() - 1, 0);
        const int top = view->visualRect(last).bottom() + 1;
        const QRect free(vp->mapToGlobal(QPoint(0, top)), QSize(vp->width(), vp->height() - top));
        if (free.height() < least.height() || free.width() < least.width())
            continue;
        const int h = qMin(size.height(), free.height());
        const int w = qMin(size.width(), free.width());
        return QRect(free.right() - w + 1, free.bottom() - h + 1, w, h);
    }
    // When nothing fits, the preview takes the least size at the bill's top-right corner, where it
    // may cover controls.
    return QRect(QPoint(b.right() - least.width() + 1, b.top()), least);
}

} // namespace

GoodsPictureWindow *GoodsPictureWindow::preview(const QString &goodsCode, QWidget *bill)
{
    if (!g_window)
        g_window = new GoodsPictureWindow;
    GoodsPictureWindow *w = g_window;
    w->m_caller = bill;
    // A preview never runs an after-save callback, even though closing it still stores the path.
    w->m_afterSave = nullptr;
    w->loadGoods(goodsCode);
    // Typing meant for the bill stays in the bill.
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    disconnect(w->m_closesWith);
    // The connection is kept so that the next open or preview can cut it.
    w->m_closesWith = connect(bill, &QObject::destroyed, w, &QWidget::close);
    QScreen *screen = bill->screen() ? bill->screen() : QGuiApplication::primaryScreen();
    // Uses an 800x600 area when no screen is known.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    // The frame (title bar) is placed with the window; the contents get what is left.
    const QSize frame = w->frameGeometry().size() - w->size();
    const QRect place = previewPlace(bill, area, QSize(480, 420), w->minimumSizeHint() + frame);
    w->resize(place.size() - frame);
    w->move(place.topLeft());
    w->show();
    return w;
}

GoodsPictureWindow *GoodsPictureWindow::current()
{
    return g_window;
}

GoodsPictureWindow::GoodsPictureWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("TBM_TP"));
    setWindowTitle(QStringLiteral("商品图片预览窗口"));
    resize(480, 420);

    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("Image1"));
    m_image->setAlignment(Qt::AlignCenter);
    m_image->setMinimumSize(120, 120);
    // The Ignored size policy lets the label shrink below its pixmap. Without it, the scaled
    // pixmap would keep the window from being made smaller.
    m_image->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

    auto *note = new QLabel(
        QStringLiteral("注：为保证图片和软件的整体性，请把图片复制到软件安装目录的“图片”里"), this);
    note->setWordWrap(true);

    auto *choose = new QPushButton(QStringLiteral("选择图片"), this);
    choose->setObjectName(QStringLiteral("BitBtn1"));
    auto *clear = new QPushButton(QStringLiteral("清空图片"), this);
    clear->setObjectName(QStringLiteral("BitBtn2"));
    auto *quit = new QPushButton(QStringLiteral("退 出"), this);
    quit->setObjectName(QStringLiteral("BitBtn3"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(choose);
    buttons->addWidget(clear);
    buttons->addStretch();
    buttons->addWidget(quit);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_image, 1);
    layout->addWidget(note);
    layout->addLayout(buttons);

    connect(choose, &QPushButton::clicked, this, &GoodsPictureWindow::choosePicture);
    connect(clear, &QPushButton::clicked, this, &GoodsPictureWindow::clearPicture);
    connect(quit, &QPushButton::clicked, this, &QWidget::close);
}

void GoodsPictureWindow::loadGoods(const QString &goodsCode)
{
    m_goodsCode = goodsCode;
    // The path is cleared first, so a missing row or a NULL TP leaves no picture from the previous
    // goods.
    m_path.clear();
    QSqlQuery q = Db::query(QStringLiteral("select TP from BM_SP where BM=?"), { goodsCode });
    if (q.next())
        m_path = q.value(0).toString();
    showPicture();
}

void GoodsPictureWindow::showPicture()
{
    // Reset before loading, so a missing or unreadable file leaves the label empty rather than
    // showing the earlier picture.
    m_picture = QPixmap();
    // Stored with either separator, and relative to the program folder when not full.
    const QString normal = AppPaths::normalized(m_path);
    // An empty path stays empty and skips the file check.
    const QString file = normal.isEmpty() || QDir::isAbsolutePath(normal) ? normal
                                                                          : AppPaths::file(normal);
    if (!file.isEmpty() && QFileInfo(file).isFile())
        m_picture.load(file);
    if (m_picture.isNull()) {
        m_image->clear();
        return;
    }
    // Scaled to the label's current size. resizeEvent scales again from the unscaled m_picture, so
    // enlarging never works from a smaller copy.
    m_image->setPixmap(
        m_picture.scaled(m_image->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void GoodsPictureWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_picture.isNull())
        m_image->setPixmap(
            m_picture.scaled(m_image->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void GoodsPictureWindow::choosePicture()
{
    const QString file
        = Prompt::instance().openFile(QStringLiteral("图片文件"), QDir::currentPath(),
            QStringLiteral("图片文件 (*.bmp *.jpg *.jpeg *.png *.gif *.ico *.emf *.wmf)"));
    // Cancelling the dialog gives an empty name and keeps the old path.
    if (!file.isEmpty())
        m_path = file;
    showPicture();
}

void GoodsPictureWindow::clearPicture()
{
    // Clearing the picture clears the stored path too; otherwise closing would store it again.
    m_path.clear();
    showPicture();
}

bool GoodsPictureWindow::storePath()
{
    // A failed lookup is reported and returns false. A missing row returns true without writing
    // anything.
    QSqlQuery q = Db::query(QStringLiteral("select BM from BM_SP where BM=?"), { m_goodsCode });
    if (!q.isActive()) {
        ShowMsg(QStringLiteral("保存失败，请先保存然后重试！") + q.lastError().text(),
            QStringLiteral("提示："), Prompt::Icon::Warning);
        return false;
    }
    if (!q.next())
        return true; // goods not written yet: nothing to store
    // Releases the select before the update runs on the same connection.
    q.finish();
    QString error;
    if (!Db::exec(QStringLiteral("update BM_SP set TP=? where BM=?"),
            { m_path.isEmpty() ? QVariant() : QVariant(m_path), m_goodsCode }, &error)) {
        ShowMsg(QStringLiteral("保存失败，请先保存然后重试！") + error, QStringLiteral("提示："),
            Prompt::Icon::Warning);
        return false;
    }
    return true;
}

void GoodsPictureWindow::closeEvent(QCloseEvent *event)
{
    // Nothing is stored when no goods was loaded, for example on a second close. A failed store
    // still lets the window close.
    const bool stored = !m_goodsCode.isEmpty() && storePath();
    m_picture = QPixmap();
    m_image->clear();
    // The caller and callback are copied before the members are reset, so the window is fully
    // cleared before afterSave runs.
    const QPointer<QWidget> caller = m_caller;
    const auto afterSave = m_afterSave;
    m_caller = nullptr;
    m_afterSave = nullptr;
    m_goodsCode.clear();
    m_path.clear();
    event->accept();
    // afterSave runs only after a successful store, and only when a callback was given and the
    // caller still exists and is not reported closed.
    if (stored && afterSave && caller && !MdiChild::isClosed(caller))
        afterSave();
}
