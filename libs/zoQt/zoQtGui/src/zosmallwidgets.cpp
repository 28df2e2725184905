// The colour button, the clickable label and the information icon.
#include "zosmallwidgets.h"

#include "zostyleicon.h"
#include "zovalues.h"

#include <vimu/xmltree.h>

#include <QColorDialog>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QToolTip>

// ---- ZoColorButton ----

ZoColorButton::ZoColorButton(QWidget* parent) : QToolButton(parent)
{
    setIconSize(QSize(64, 24));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    connect(this, SIGNAL(clicked()), this, SLOT(changeColor()));
}

void ZoColorButton::zShow(const QColor& color)
{
    if (!color.isValid())
        return;
    zColor = color;
    QPixmap pixmap(iconSize());
    pixmap.fill(color);
    setIcon(QIcon(pixmap));
}

void ZoColorButton::setColor(const QColor& color) { zShow(color); }

void ZoColorButton::changeColor()
{
    const QColor chosen = QColorDialog::getColor(zColor, nullptr, QString());
    zShow(chosen);
    emit activated(zColor);
}

void ZoColorButton::bindRecord(Vimu::xmlValue<Vimu::String>* value)
{
    zRecord = value;
    loadFromRecord();
}

void ZoColorButton::loadFromRecord()
{
    if (!zRecord)
        return;
    zShow(QColor(toQString(zRecord->xGet())));
}

void ZoColorButton::storeToRecord()
{
    if (zRecord)
        zRecord->xSet(toVimuString(zColor.name(QColor::HexArgb)));
}

void ZoColorButton::lighten()
{
    QColor c = zColor;
    c.setRgb(qMin(c.red() + 1, 255), qMin(c.green() + 1, 255), qMin(c.blue() + 1, 255), 255);
    zShow(c);
}

void ZoColorButton::darken()
{
    QColor c = zColor;
    c.setRgb(qMax(c.red() - 1, 0), qMax(c.green() - 1, 0), qMax(c.blue() - 1, 0), 255);
    zShow(c);
}

void ZoColorButton::mousePressEvent(QMouseEvent* event)
{
    if (readOnly)
        return;
    QToolButton::mousePressEvent(event);
}

void ZoColorButton::keyPressEvent(QKeyEvent* event)
{
    if (readOnly)
        return;
    QAbstractButton::keyPressEvent(event);
}

void ZoColorButton::wheelEvent(QWheelEvent* event) { QWidget::wheelEvent(event); }

// ---- ZoQLabel ----

ZoQLabel::ZoQLabel(QWidget* parent) : QLabel(parent, Qt::WindowFlags()) {}

void ZoQLabel::mouseReleaseEvent(QMouseEvent* event)
{
    emit clicked();
    QLabel::mouseReleaseEvent(event);
}

// ---- ZoQInfo ----

ZoQInfo::ZoQInfo(QWidget* parent) : QLabel(parent, Qt::WindowFlags())
{
    setPixmap(stylePixmap(QStringLiteral(":/svg/info.svg"), QSize(20, 20), 0, true));
    setMouseTracking(true);
    installEventFilter(this);
}

bool ZoQInfo::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Enter)
        QToolTip::showText(static_cast<QEnterEvent*>(event)->globalPosition().toPoint(), zInfo, this, QRect());
    return QLabel::eventFilter(watched, event);
}

void ZoQInfo::mouseMoveEvent(QMouseEvent* event)
{
    QLabel::mouseMoveEvent(event);
    QToolTip::showText(event->globalPosition().toPoint(), zInfo, this, QRect());
}
