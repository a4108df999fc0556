/*
 * Registers the two label-list windows with the main menu, each item building a new window from
 * its matching list kind.
 */
#include "labelswindows.h"

#include "actions.h"
#include "labellistwindow.h"

void registerLabelWindows()
{
    Actions::registerWindow(QStringLiteral("CD_TMDY"),
        [] { return createLabelListWindow(LabelListKind::barcodeList()); });
    Actions::registerWindow(QStringLiteral("N6"),
        [] { return createLabelListWindow(LabelListKind::shelfLabels()); });
}
