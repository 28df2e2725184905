// Small widgets of the library.
//
// ZoColorButton shows a colour as its whole icon and lets the user choose another in the
// standard colour dialog. Bound to a string value of a record ("#AARRGGBB"), it loads from it
// and stores into it only when told:
//
//     auto* button = new ZoColorButton(page);
//     button->bindRecord(&palette.colorBase.rgba);
//     connect(button, SIGNAL(activated(QColor)), page, SLOT(colorPicked(QColor)));
//     ...
//     button->storeToRecord();
//
// ZoQLabel is a label that reports every mouse release as a click; ZoQInfo an information
// icon that shows its text as a tool tip as soon as the mouse is over it.
//
// GUI thread.
#pragma once

#include <QColor>
#include <QLabel>
#include <QToolButton>

namespace Vimu {
class String;
template <class T> class xmlValue;
} // namespace Vimu

class ZoColorButton : public QToolButton {
    Q_OBJECT
public:
    explicit ZoColorButton(QWidget* parent = nullptr);

    const QColor& color() const { return zColor; }
    // An invalid colour is ignored. No signal, no record write.
    void setColor(const QColor& color);
    // Keeps the value (not owned) and loads the colour from it.
    void bindRecord(Vimu::xmlValue<Vimu::String>* value);
    // A text that names no colour leaves the colour as it is.
    void loadFromRecord();
    // "#aarrggbb".
    void storeToRecord();
    // Each of red, green and blue one step lighter (or darker) unless at its end; alpha 255.
    void lighten();
    void darken();

    // Presses and keys are swallowed while set.
    bool readOnly = false;

signals:
    // After the dialog, with the colour now kept (the old one when it was cancelled).
    void activated(const QColor& color);

public slots:
    void changeColor();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Goes on to the parent.
    void wheelEvent(QWheelEvent* event) override;

private:
    void zShow(const QColor& color);

    QColor zColor;
    Vimu::xmlValue<Vimu::String>* zRecord = nullptr;
};

class ZoQLabel : public QLabel {
    Q_OBJECT
public:
    explicit ZoQLabel(QWidget* parent = nullptr);

signals:
    // Any mouse button.
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class ZoQInfo : public QLabel {
public:
    explicit ZoQInfo(QWidget* parent = nullptr);

    // Empty: no tool tip.
    void setInfo(const QString& text) { zInfo = text; }
    const QString& info() const { return zInfo; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QString zInfo;
};
