// Style icons: icons named, not loaded once. A name points into the style resources, where a
// dark and a light variant sit side by side (":/style/bl_save.png" for dark backgrounds,
// ":/style/wh_save.png" for light ones), or names an icon file of the style variant's folder.
// It is drawn for a colour role of the current palette (iconColor) and a size.
//
// Widgets and actions carry a ZoStyleIconChanger (through the ZoStyleIcon<T> templates), whose
// icon is redrawn each time the user applies another style:
//
//     auto* save = new ZoStyleIcon<QAction>(":/style/wh_save.png", tr("Save"), menu);
//     save->setColorType(1);                     // the active icon colour from now on
//
// QML pages, HTML and item models need a file instead: resolveStyleIconPath writes a
// recoloured copy into the user's icons folder and answers its path.
//
// ZoStyleIcon<T> puts a changer on a Qt class T; the instances for tool buttons, menus and
// tool bars live with those classes (<zowidgets.h>, <zotoolbar.h>). A positive factor of the
// changer (above 0.01) scales the default icon size.
//
// GUI thread.
#pragma once

#include "zostatwidget.h"

#include <QAction>
#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <utility>

// A receiver with two slots that do nothing until a subclass gives them a body, through which
// an object that is no QObject follows a signal.
class ZoSlots : public QObject {
    Q_OBJECT
public:
    explicit ZoSlots(QObject* parent = nullptr) : QObject(parent) {}

public slots:
    virtual void public_slot() {}

private slots:
    virtual void private_slot() {}
};

class ZoStyleIconChanger {
public:
    // With `follow`, the icon follows style changes from the start (see follow()).
    explicit ZoStyleIconChanger(bool follow);
    virtual ~ZoStyleIconChanger();
    ZoStyleIconChanger(const ZoStyleIconChanger&) = delete;
    ZoStyleIconChanger& operator=(const ZoStyleIconChanger&) = delete;

    // Puts the current icon() on the owner's widget or action; runs after each style change.
    virtual void apply() = 0;

    // On: every style preset applied from now on re-applies the icon (nothing happens while
    // there is no style settings window to follow). Off: stops following.
    void follow(bool on);
    bool isFollowing() const { return zFollower != nullptr; }

    // Each stores its value, starts following and returns the icon.
    QIcon setIconName(const QString& name);
    QIcon setSize(const QSize& size);
    QIcon setMask(bool mask);
    QIcon setColorType(int role);
    void setFactor(double factor) { zFactor = factor; }

    // The icon of the name in the current palette, colour role and size (the default icon
    // size while the size is invalid); empty without a name. The name is adapted to the
    // palette on the way.
    QIcon icon();

    const QString& iconName() const { return zName; }
    // Invalid: the default icon size.
    const QSize& styleIconSize() const { return zSize; }
    double factor() const { return zFactor; }
    bool isMask() const { return zMask; }
    int colorType() const { return zRole; }

protected:
    // Stores the size without drawing the icon.
    void storeSize(const QSize& size) { zSize = size; }

private:
    ZoSlots* zFollower = nullptr;
    QString zName;
    QSize zSize;
    double zFactor = 0;
    bool zMask = false;
    int zRole = 0;
};

// A factor scales the default icon size only above 0.01.
inline bool isIconFactorUsed(double factor) { return factor > 0.01; }
// The default icon size times the factor, each side rounded half away from zero.
QSize scaledIconSize(double factor);

// The name in the variant of the current palette: ":/style/wh_" becomes ":/style/bl_" on a
// dark palette (window darker than text), ":/style/bl_" becomes ":/style/wh_" on a light one.
QString& adaptIconToPalette(QString& name);
// styleIconPixmap with the default icon size for an invalid size.
QPixmap stylePixmap(const QString& name, const QSize& size, int role, bool padded);
// A file that shows the icon in the role's colour: a resource or file icon recoloured into the
// user's icons folder ("custom/<height>/..."), else makeStyleIconFile. Empty when none.
QString resolveStyleIconPath(const QString& name, const QSize& size, int role, bool padded);
// The name itself (adapted to the palette) when it loads as it is, else makeStyleIconFile.
QString resolveIconFile(const QString& name, const QSize& size, const QColor& color);
QString resolveIconFile(const QString& name, const QSize& size, int role);
// The user's or the program's custom icon of that file name, else the style variant's icon,
// rendered in the colour and cached on disk by colour, variant and height. Empty when there
// is no such icon or it cannot be written.
QString makeStyleIconFile(const QString& name, const QSize& size, const QColor& color, bool padded);
QString makeStyleIconFile(const QString& name, const QSize& size, int role, bool padded);
// The program's custom icon of that file name, else the style variant's, for QML pages.
QString customIconPath(const QString& name);

// A Qt class T whose icon is a style icon. The generic form is for widgets with setIcon
// (push buttons); the changer starts without following.
template <class T> class ZoStyleIcon : public T, public ZoStyleIconChanger {
public:
    template <class... Args>
    explicit ZoStyleIcon(Args&&... args) : T(std::forward<Args>(args)...), ZoStyleIconChanger(false)
    {
    }

    void apply() override { T::setIcon(ZoStyleIconChanger::icon()); }
};

// A themed action. Its uses can be counted under a statistics name.
template <> class ZoStyleIcon<QAction> : public QAction, public ZoStyleIconChanger {
public:
    ZoStyleIcon(const QString& iconName, const QString& text, QObject* parent);
    ZoStyleIcon(const QString& text, QObject* parent);
    explicit ZoStyleIcon(QObject* parent = nullptr);

    // Counts each trigger under the name (kind 2 for actions, 3 for radio items); a second
    // call renames the count and adds no second connection.
    void setStatName(const QString& name, int kind);
    ZoStatObject* statObject() const { return zStat; }

    // With a factor, the scaled size unless the size is valid and at least as tall; then the
    // icon and the application font.
    void apply() override;

private:
    ZoStatObject* zStat = nullptr;
};
