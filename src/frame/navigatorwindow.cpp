#include "navigatorwindow.h"

#include "actions.h"
#include "apppaths.h"
#include "apptitle.h"
#include "prompt.h"
#include "mdichild.h"
#include "mainwindow.h"

#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QEvent>
#include <QFile>
#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QPixmap>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QTimer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

// Resources of a static library must be registered by name from outside any namespace.
static void initFrameAssets()
{
    Q_INIT_RESOURCE(frame_assets);
}

QString navigatorPagePath()
{
    return QDir(AppPaths::navigatorDir()).filePath(QStringLiteral("index.htm"));
}

bool installNavigatorPage(QString *error)
{
    initFrameAssets();
    const QString source = QStringLiteral(":/WYDHCK");
    const QDir target(AppPaths::navigatorDir());
    if (!target.exists() && !QDir().mkpath(target.path())) {
        if (error)
            *error = QStringLiteral("无法创建目录 %1").arg(target.path());
        return false;
    }
    QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString relative = from.mid(source.size() + 1);
        const QString to = target.filePath(relative);
        if (QFile::exists(to))
            continue;   // an installed or edited page is kept
        QDir().mkpath(QFileInfo(to).path());
        if (!QFile::copy(from, to)) {
            if (error)
                *error = QStringLiteral("无法写入 %1").arg(to);
            return false;
        }
        // Copies of resources are read-only; the shop may edit its page.
        QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                      | QFile::ReadOther);
    }
    return true;
}

NavigatorWindow::NavigatorWindow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FORM_Navigator"));
    setWindowTitle(AppInfo::title() + QLatin1Char(' ') + AppInfo::version());
    MdiChild::setHint(this, MdiChild::navigatorHint);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("Panel1"));
    auto *headerLayout = new QHBoxLayout(header);
    m_label1 = new QLabel(header);
    m_label1->setObjectName(QStringLiteral("Label1"));
    QFont font = m_label1->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    m_label1->setFont(font);
    auto *picture = new QLabel(header);
    picture->setObjectName(QStringLiteral("Image1"));
    const QPixmap logo(AppPaths::logoPicture());
    if (!logo.isNull())
        picture->setPixmap(logo.scaledToHeight(48, Qt::SmoothTransformation));
    headerLayout->addWidget(m_label1, 1);
    headerLayout->addWidget(picture);

    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("WebBrowser1"));
    m_browser->setOpenLinks(false);
    m_browser->setFrameShape(QFrame::NoFrame);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &NavigatorWindow::followLink);
    // The page's percentage widths round up to a pixel more than the view: a sideways scroll
    // bar only for a page that really is wider than the window.
    connect(m_browser->document()->documentLayout(),
        &QAbstractTextDocumentLayout::documentSizeChanged, this,
        &NavigatorWindow::updateSidewaysScrollBar);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(m_browser, 1);

    if (form1 && form1->Label1()) {
        m_label1->setText(form1->Label1()->text());
        // A name saved in the company window shows at once, not only in the next page.
        connect(form1, &MainWindow::companyNameShown, m_label1, &QLabel::setText);
    }

    // It looks like part of the main window: no title bar, over the whole background area.
    MdiChild::attach(this, MdiChild::Mode::NoTab, QString());
    PlaceForm(this, QStringLiteral("F"), QStringLiteral("N"));
    if (QMdiArea *area = MdiChild::area()) {
        area->viewport()->installEventFilter(this);
        // The page may become the active child behind the user's back: the focus goes back
        // to its browser when a message box closes. While another window's tab is selected,
        // that window stays in front.
        connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *active) {
            if (!active || active != MdiChild::subWindowOf(this))
                return;
            QTimer::singleShot(0, this, [] {
                QTabBar *bar = MdiChild::tabBar();
                if (bar && bar->currentIndex() > 0)
                    PcChange(bar->currentIndex());
            });
        });
    }

    QString error;
    if (!installNavigatorPage(&error))
        qWarning("navigation page: %s", qPrintable(error));
    m_browser->setSource(QUrl::fromLocalFile(navigatorPagePath()));
}

NavigatorWindow::~NavigatorWindow() = default;

bool NavigatorWindow::WebBrowser1BeforeNavigate2(const QString &target)
{
    if (target.contains(QLatin1String("Form"))) {
        bool ok = false;
        const int code = target.right(4).toInt(&ok);
        if (!ok || target.size() < 4) {
            ShowMsg(QStringLiteral("“%1”不是有效的功能编号").arg(target.right(4)));
            return true;
        }
        if (code == Actions::navigationCloseCode) {
            close();
            return true;
        }
        const QString item = Actions::itemForNavigationCode(code);
        if (!item.isEmpty())
            Actions::clickItem(item);
        return true;
    }
    return target.contains(QLatin1String("ShowMenu"));
}

void NavigatorWindow::updateSidewaysScrollBar()
{
    const qreal wanted = m_browser->document()->idealWidth();
    const bool wider = wanted > m_browser->viewport()->width() + 4;
    m_browser->setHorizontalScrollBarPolicy(wider ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

bool NavigatorWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Keeps covering the background when the main window changes size (maximised at start).
    if (event->type() == QEvent::Resize && watched == MdiChild::area()->viewport()) {
        PlaceForm(this, QStringLiteral("F"), QStringLiteral("H"));
        updateSidewaysScrollBar();
    }
    return QWidget::eventFilter(watched, event);
}

void NavigatorWindow::followLink(const QUrl &url)
{
    if (WebBrowser1BeforeNavigate2(url.toString()))
        return;
    if (url.isLocalFile() || url.scheme() == QLatin1String("qrc") || url.isRelative())
        m_browser->setSource(url);
    else
        QDesktopServices::openUrl(url);
}
