#pragma once

#include "billwindow.h"

// The points exchange "兑换积分单" (DXJFD): a member takes gifts for points. Lines name gifts
// (typed code or the gift picker); confirming takes the points and the gift stock through the
// posting engine, refused when the member's points as stored do not cover the bill.
class PointsExchangeWindow : public BillWindow
{
    Q_OBJECT
public:
    explicit PointsExchangeWindow(QWidget *parent = nullptr);

public Q_SLOTS:
    void partyCodeLeft() override;
    void choosePartyWithPicker() override;
    void showGoodsPicker() override;

protected:
    void afterLoad() override;
    void afterPosting(Posting::Action action) override;
    bool checkBeforeAudit() override;

private:
    void showPoints(const QVariant &points);
    void refreshPoints();

    QLineEdit *TYE = nullptr;
};
