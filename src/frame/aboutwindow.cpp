/*
 * Builds the About box: a picture fills the upper part, the product title and version from AppInfo
 * are laid over it, and one button closes the window. The picture comes from
 * AppPaths::logoPicture(), and when it cannot be loaded a blue gradient fills the area instead.
 * Ctrl with keypad 0 is wired through Actions, so the stock detail opens from here as it does from
 * other windows.
 */
#include "aboutwindow.h"

#include "actions.h"
#include "apppaths.h"
#include "apptitle.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

AboutWindow::AboutWindow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("GY"));
    setWindowTitle(QStringLiteral("关于本软件"));
    // Ctrl + keypad 0 opens the stock detail through its menu item, so its rights apply.
    Actions::addStockDetailKey(this);
    resize(550, 340);

    // The picture across the upper part, with the title and version laid over it.
    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setMinimumHeight(220);
    picture->setAlignment(Qt::AlignCenter);
    picture->setAutoFillBackground(true);
    // KeepAspectRatioByExpanding scales until both 530 and 220 are covered, so the whole area is
    // filled whatever the picture's shape; the centred excess lies outside the label.
    QPixmap logo(AppPaths::logoPicture());
    if (!logo.isNull()) {
        picture->setPixmap(
            logo.scaled(530, 220, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    } else {
        picture->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:1, "
                                              "stop:0 #1e5aa8, stop:1 #6fb1e8);"));
    }

    auto *title = new QLabel(productTitle(), picture);
    title->setObjectName(QStringLiteral("Label1"));
    title->setStyleSheet(QStringLiteral("color: white; font-size: 20pt; font-weight: bold;"
                                        "background: transparent;"));
    auto *version = new QLabel(versionText(), picture);
    version->setObjectName(QStringLiteral("Label2"));
    version->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    // The layout is set on the picture label itself, so the title and version sit inside the
    // picture, centred between two stretches, not below it.
    auto *over = new QVBoxLayout(picture);
    over->addStretch();
    over->addWidget(title, 0, Qt::AlignHCenter);
    over->addWidget(version, 0, Qt::AlignHCenter);
    over->addStretch();

    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(picture, 1);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &QWidget::close);
}

QString AboutWindow::productTitle()
{
    return AppInfo::title();
}

QString AboutWindow::versionText()
{
    return AppInfo::version();
}

