#include "figurebox.h"

#include <QStyle>
#include <QStyleOptionFrame>

FigureBox::FigureBox(QWidget *parent)
    : QLineEdit(parent)
{
    setReadOnly(true);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A new figure may need more room than the last.
    connect(this, &QLineEdit::textChanged, this, &QWidget::updateGeometry);
}

void FigureBox::setReservedText(const QString &text)
{
    m_reserved = text;
    updateGeometry();
}

int FigureBox::widthFor(const QString &text) const
{
    // As a line edit lays its text out: two pixels of margin on either side, the cursor, the
    // text margins, then the frame the style draws around it.
    const QMargins around = textMargins();
    const QMargins contents = contentsMargins();
    const int inner = fontMetrics().horizontalAdvance(text) + 2 * 2 + 2 + around.left()
        + around.right() + contents.left() + contents.right();
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()
        ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, fontMetrics().height()), this)
        .width();
}

QSize FigureBox::minimumSizeHint() const
{
    QSize size = QLineEdit::minimumSizeHint();
    size.setWidth(qMax(size.width(), qMax(widthFor(text()), widthFor(m_reserved))));
    return size;
}

QSize FigureBox::sizeHint() const
{
    return QLineEdit::sizeHint().expandedTo(minimumSizeHint());
}
