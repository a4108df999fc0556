/*
 * Builds the main window: a tab bar above an MDI area in the central widget, a hidden header
 * label, operator and clock labels in the status bar, and two timers that are set up but not
 * started here. The constructor publishes the window through the global form1, and the destructor
 * clears it only while it still points to this window.
 */
#include "tform1.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

// Null until a Tform1 is built; the last one built replaces any earlier one.
Tform1 *form1 = nullptr;

Tform1::Tform1(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("form1"));
    form1 = this;

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The header panel that holds Label1 is never shown; the navigation window copies its text.
    auto *header = new QWidget(central);
    header->setObjectName(QStringLiteral("Panel1"));
    m_label1 = new QLabel(header);
    m_label1->setObjectName(QStringLiteral("Label1"));
    header->hide();

    m_pc = new QTabBar(central);
    m_pc->setObjectName(QStringLiteral("Pc"));
    m_pc->addTab(QStringLiteral("主窗口"));
    layout->addWidget(m_pc);

    m_mdi = new QMdiArea(central);
    m_mdi->setObjectName(QStringLiteral("Image2"));
    layout->addWidget(m_mdi, 1);
    setCentralWidget(central);

    m_operatorPanel = new QLabel(this);
    m_operatorPanel->setObjectName(QStringLiteral("StatusBar1_Operator"));
    m_clockPanel = new QLabel(this);
    m_clockPanel->setObjectName(QStringLiteral("StatusBar1_Clock"));
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->addWidget(m_operatorPanel, 1);
    statusBar()->addPermanentWidget(m_clockPanel);

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    // Timer1 repeats every second; Timer2 fires once, 100 ms after each start. Neither is
    // connected or started here.
    m_timer1->setInterval(1000);
    m_timer2 = new QTimer(this);
    m_timer2->setObjectName(QStringLiteral("Timer2"));
    m_timer2->setInterval(100);
    m_timer2->setSingleShot(true);
}

Tform1::~Tform1()
{
    // Leaves alone a pointer that a later window has taken over.
    if (form1 == this)
        form1 = nullptr;
}

void Tform1::closeEvent(QCloseEvent *event)
{
    // Every close is accepted; this window never refuses one.
    event->accept();
}
