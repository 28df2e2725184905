// ZoDualButton: a tool button with a tool tip and a style icon for each of its two states;
// the icon follows the palette. The forms that use it make it checkable.
//
//     pin->setStateTexts({tr("Unpin"), ":/style/wh_pin_filled.png"}, {tr("Pin"), ":/style/wh_pin.png"});
//
// GUI thread.
#pragma once

#include "zowidgets.h"

#include <QPair>
#include <QString>

class ZoDualButton : public ZoStyleIcon<ZoQToolButton> {
    Q_OBJECT
public:
    // A tool tip and a style icon name.
    using StateTexts = QPair<QString, QString>;

    explicit ZoDualButton(QWidget* parent = nullptr);

    void setStateTexts(const StateTexts& checked, const StateTexts& unchecked);
    // Set while the selected objects disagree on the value; the button shows its own state.
    void setMixed(bool mixed);
    bool isMixed() const { return zMixed; }

private slots:
    void setState(bool is);

private:
    QString zCheckedToolTip;
    QString zCheckedIcon;
    QString zUncheckedToolTip;
    QString zUncheckedIcon;
    bool zMixed = false;
};
