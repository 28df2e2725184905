// The bases of the library's and the program's widgets and main windows, the window
// functions that bring a window to the front and place it on a screen, and the library's
// small widget classes: the tool button that can stand upright, the counted radio button and
// the separator action.
//
// A ZoQWidgetPrivate window closed by the window system (the title bar's close button) is
// only hidden, so that its owner can show it again; close() from code closes it.
//
//     dialog->setGeometry(centeredRect(dialog, QRect(-1, -1, 800, 600)));   // centred
//     lastScreen = handleScreenChange(this, lastScreen, newSize);         // after a move
//
// GUI thread.
#pragma once

#include "zostyleicon.h"
#include "zowidgetaction.h"

#include <QAction>
#include <QMainWindow>
#include <QRadioButton>
#include <QRect>
#include <QSize>
#include <QToolButton>
#include <QWidget>

class QScreen;
class QStyleOptionToolButton;
class QWindow;

class ZoQWidgetPrivate : public QWidget {
public:
    explicit ZoQWidgetPrivate(QWidget* parent = nullptr, Qt::WindowFlags flags = {}) : QWidget(parent, flags) {}

protected:
    // A close from the window system hides the widget instead.
    void closeEvent(QCloseEvent* event) override;
};

class ZoQMainWindowPrivate : public QMainWindow {
public:
    explicit ZoQMainWindowPrivate(QWidget* parent = nullptr, Qt::WindowFlags flags = {}) : QMainWindow(parent, flags) {}
};

// A flat tool button that draws itself horizontally (orientation 1, Qt::Horizontal) or
// upright (2, Qt::Vertical: the text runs bottom to top, or top to bottom when flipped). A
// checked or pressed button shows its text in the active icon colour.
class ZoQToolButton : public QToolButton {
public:
    explicit ZoQToolButton(QWidget* parent = nullptr);

    // 1 horizontal (size policy Minimum, Fixed), 2 vertical (Fixed, Minimum).
    void setOrientation(int orientation);
    int orientation() const { return zOrientation; }
    void setFlipped(bool flipped) { zFlipped = flipped; }
    bool isFlipped() const { return zFlipped; }
    // Draws the style's menu arrow.
    void setMenuIndicator(bool on) { zMenuIndicator = on; }
    // Leaves the painting to QToolButton.
    void setNativePaint(bool on) { zNativePaint = on; }
    bool nativePaint() const { return zNativePaint; }

    // Transposed for a vertical button.
    QSize sizeHint() const override;
    // A plain option for drawing the button elsewhere (text beside the icon, no arrow).
    void fillStyleOption(QStyleOptionToolButton& option) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int zOrientation = 1;
    bool zFlipped = false;
    bool zMenuIndicator = false;
    bool zNativePaint = false;
};

// The themed tool button: auto-raise, the default icon size; a factor scales it.
template <> class ZoStyleIcon<ZoQToolButton> : public ZoQToolButton, public ZoStyleIconChanger {
public:
    explicit ZoStyleIcon(QWidget* parent = nullptr);
    void apply() override;
};

// Keeps the factor in the button's changer; above 0.01 the button's icon size becomes the
// scaled default size and the icon is drawn again at it.
void scaleToolButtonIcon(ZoStyleIcon<ZoQToolButton>* button, double factor);

// A radio button whose uses its owner counts.
class ZoQRadioButton : public QRadioButton, public Statistics::WidgetAction {
public:
    explicit ZoQRadioButton(const QString& text = QString(), QWidget* parent = nullptr) : QRadioButton(text, parent) {}
};

// A separator in an action list.
class ZoQSeparator : public QAction {
public:
    explicit ZoQSeparator(QObject* parent = nullptr) : QAction(parent) { setSeparator(true); }
};

// Shows the window (or restores it from minimised), then activates and raises it.
void bringToFront(QWidget* window);
void bringToFront(QWindow* window);
// Where a window of `current` geometry goes on a screen, for a `wanted` rectangle: a null or
// invalid one centres `current` on the screen's available area, one at (-1, -1) centres its
// size, any other stays where it is (on the screen at its centre). What does not fit is
// centred, and when it still does not fit takes the area's size 10 pixels below its top. A
// top above 25 moves down by 25 and the height shrinks by 25 more.
QRect fitRectOnScreen(QScreen* screen, const QRect& current, const QRect& wanted);
// fitRectOnScreen on the reference screen (of the parent, else of the active window, else
// the primary screen) with the window's geometry as `current`.
QRect centeredRect(QWidget* widget, const QRect& wanted);
QRect centeredRect(QWindow* window, const QRect& wanted);
// The screen's available area less `margin` on the left, right and bottom and margin + 25 at
// the top.
QRect availableRect(QScreen* screen, int margin);
QRect availableRect(QWidget* widget, int margin);
QRect availableRect(QWindow* window, int margin);
// The window's screen index now; when it differs from the last one seen, logs the change and,
// between screens of different pixel ratios, writes the geometry's size rescaled into
// `newSize` (divided by the old ratio when that is larger, times the new one otherwise).
int handleScreenChange(QWidget* window, int lastScreenIndex, QSize& newSize);
