// ZoQScissorsDialog: a picture of the screen, taken by the user. The desktop is grabbed
// first; then every screen is covered by a frameless window showing it frozen and dimmed, on
// which the user drags a rectangle, or presses Space (the screen under the mouse), Enter (the
// whole desktop) or Escape (cancel).
//
//     if (ZoQScissorsDialog::capture(nullptr, QString()) == 1)
//         attach(ZoQScissorsDialog::lastCapturePath);       // a JPG in the temporary folder
//
// One capture at a time, on the GUI thread, in a nested event loop.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QPoint>
#include <QRect>

class ZoQScissorsDialog : public QDialog {
    Q_OBJECT
public:
    ZoQScissorsDialog(const QRect& screenRect, int ratio, QWidget* parent);

    // 1 when a picture was taken and saved (at `path`, or in the temporary folder for an
    // empty one), 0 when cancelled or when nothing could be grabbed or saved.
    static int capture(QWidget* parent, const QString& path);
    // The path given to the last capture; after a capture without one, the file written (empty
    // when it failed).
    static QString lastCapturePath;

    // The part of the desktop a selection stands for, in the primary screen's coordinates:
    // corners ordered and scaled by the ratio, odd sides above 2 made even.
    static QRect grabRectangle(const QPoint& start, const QPoint& end, double ratio);

signals:
    void updated();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPoint toCapture(const QPointF& position) const;

    QRect zScreenRect;
    int zRatio;
    int zPressedButton = 0;
    bool zMouseInside = false;
};
