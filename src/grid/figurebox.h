#pragma once

#include <QLineEdit>

// A read-only box that shows one figure (a total, a balance), right-aligned. A layout never
// makes it narrower than its figure: a line edit too narrow for its text shows only the end
// of it, and a figure read without its leading digits or its sign is another figure.
class FigureBox : public QLineEdit
{
    Q_OBJECT
public:
    explicit FigureBox(QWidget *parent = nullptr);

    // Room kept from the start for a figure as wide as `text`, so that a window opens with
    // room for the figures it will show instead of growing when they come.
    void setReservedText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    // The box's width that shows `text` whole.
    int widthFor(const QString &text) const;

    QString m_reserved;
};
