#pragma once

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

// "商品图片预览窗口" (TBM_TP): shows and chooses the picture of one goods row; its path is
// stored in BM_SP.TP when the window closes. Made on first use and reused for the run.
//
//   GoodsPictureWindow::open(code, this, [this] { reloadKeepingRow(); });
//
// `afterSave` runs after the path was stored, and only while `caller` is still open.
class GoodsPictureWindow : public QWidget
{
    Q_OBJECT
public:
    static GoodsPictureWindow *open(
        const QString &goodsCode, QWidget *caller = nullptr, std::function<void()> afterSave = {});
    static GoodsPictureWindow *current();
    // The picture of a bill line, to look at while the bill is worked on: it takes no focus,
    // lies beside the bill (or where the bill has no control) and closes with it.
    static GoodsPictureWindow *preview(const QString &goodsCode, QWidget *bill);

    explicit GoodsPictureWindow(QWidget *parent = nullptr);

    QString goodsCode() const { return m_goodsCode; }
    QString picturePath() const { return m_path; }
    bool hasPicture() const { return !m_picture.isNull(); }

    // Reads the goods row's TP and shows the picture when the file is there.
    void loadGoods(const QString &goodsCode);
    // "选择图片" (BitBtn1): the file chosen through the prompt seam.
    void choosePicture();
    // "清空图片" (BitBtn2): no picture, and no path to store.
    void clearPicture();
    // What closing does: stores the path in the goods row (when the row exists). False when
    // the write failed (the user was told).
    bool storePath();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showPicture();

    QLabel *m_image = nullptr; // Image1
    QString m_goodsCode; // PictureGoodsCode
    QString m_path;
    QPixmap m_picture;
    QPointer<QWidget> m_caller; // set when the goods editor opened the window
    std::function<void()> m_afterSave;
    QMetaObject::Connection m_closesWith; // the bill a preview belongs to
};
