#pragma once

#include <QWidget>

// The About box: the product title and version over the shop picture.
class AboutWindow : public QWidget
{
    Q_OBJECT
public:
    explicit AboutWindow(QWidget *parent = nullptr);

    // The title and version text it shows.
    static QString productTitle();
    static QString versionText();

protected:
};
