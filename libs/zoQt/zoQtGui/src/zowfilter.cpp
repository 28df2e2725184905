// The find bar of the views.
#include "zowfilter.h"

#include "zostylesettings.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QSortFilterProxyModel>

void Ui::ZoWFilterForm::setupUi(QWidget* widget)
{
    if (widget->objectName().isEmpty())
        widget->setObjectName(QStringLiteral("ZoWFilterForm"));
    widget->resize(273, 30);
    horizontalLayout = new QHBoxLayout(widget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(4);
    horizontalLayout->setContentsMargins(4, 4, 4, 4);
    label_2 = new QLabel(widget);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setLayoutDirection(Qt::LeftToRight);
    horizontalLayout->addWidget(label_2);
    filter = new QLineEdit(widget);
    filter->setObjectName(QStringLiteral("filter"));
    filter->setMinimumSize(QSize(40, 0));
    horizontalLayout->addWidget(filter);
    close = new ZoStyleIcon<ZoQToolButton>(widget);
    close->setObjectName(QStringLiteral("close"));
    close->setAutoRaise(true);
    close->setIconSize(defaultIconSize());
    close->setMaximumSize(QSize(24, 24));
    horizontalLayout->addWidget(close);
    retranslateUi(widget);
}

void Ui::ZoWFilterForm::retranslateUi(QWidget* widget)
{
    widget->setWindowTitle(QString());
    label_2->setText(QCoreApplication::translate("ZoWFilterForm", "   Find "));
    close->setToolTip(QCoreApplication::translate("ZoWFilterForm", "Close find tool, Esc"));
}

ZoWFilter::ZoWFilter(QWidget* parent)
    : ZoStatWidget<ZoQWidgetPrivate>(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    zForm.setupUi(this);
    zFindAction = new QAction(tr("Find"), parent);
    zFindAction->setShortcuts({QKeySequence(QKeySequence::Find), QKeySequence(Qt::Key_F3)});
    zFindAction->setShortcutContext(Qt::WidgetShortcut);
    zCloseAction = new ZoStyleIcon<QAction>(zForm.filter);
    zCloseAction->setIconName(QStringLiteral(":/style/wh_cancel.png"));
    zCloseAction->setShortcut(QKeySequence(QKeySequence::Cancel));
    zCloseAction->setShortcutContext(Qt::WidgetShortcut);
    zForm.filter->addAction(zCloseAction);
    zForm.close->setDefaultAction(zCloseAction);
    zForm.close->setToolTip(QCoreApplication::translate("ZoWFilterForm", "Close find tool, Esc"));
    connect(zFindAction, SIGNAL(triggered()), this, SLOT(start()));
    connect(zCloseAction, SIGNAL(triggered()), this, SLOT(end()));
    connect(zForm.filter, SIGNAL(textChanged(QString)), this, SLOT(filter(QString)));
    hide();
}

ZoWFilter::~ZoWFilter() { watch(false); }

void ZoWFilter::setTarget(QWidget* view, QSortFilterProxyModel* proxy)
{
    if (view != zView && view) {
        auto* separator = new QAction(view);
        separator->setSeparator(true);
        view->addAction(separator);
        view->addAction(zFindAction);
    }
    zView = view;
    for (QWidget* w = view; w; w = w->parentWidget()) {
        if (auto* dock = qobject_cast<QDockWidget*>(w))
            zDock = dock;
        if (w->isWindow() || !w->parentWidget()) {
            zWindow = w;
            break;
        }
    }
    zProxy = proxy;
    if (proxy) {
        proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
        proxy->setFilterKeyColumn(-1);
    }
}

void ZoWFilter::hideBar() { zFindAction->setVisible(false); }

void ZoWFilter::watch(bool on)
{
    for (QObject* object : {static_cast<QObject*>(zView.data()), static_cast<QObject*>(zWindow.data()),
                            static_cast<QObject*>(zDock.data())}) {
        if (!object)
            continue;
        if (on)
            object->installEventFilter(this);
        else
            object->removeEventFilter(this);
    }
}

void ZoWFilter::start()
{
    if (!zView)
        return;
    zForm.filter->setFont(zView->font());
    watch(true);
    show();
    placeBar();
    update();
    activateWindow();
    zForm.filter->setFocus();
}

void ZoWFilter::placeBar()
{
    if (!zView)
        return;
    QRect rect;
    QPoint anchor;
    if (zView->isWindow()) {
        rect = zView->isVisible() ? zView->geometry() : centeredRect(zView, zView->rect());
        anchor = rect.bottomLeft();
    } else {
        rect = zView->rect();
        anchor = zView->mapToGlobal(rect.bottomLeft());
    }
    resize(rect.width(), height());
    move(anchor.x(), anchor.y() - height());
}

void ZoWFilter::end()
{
    if (!isVisible())
        return;
    hide();
    zForm.filter->clear();
    watch(false);
}

void ZoWFilter::filter(const QString& f)
{
    if (zProxy)
        zProxy->setFilterFixedString(f);
}

bool ZoWFilter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize: placeBar(); break;
    case QEvent::Hide:
    case QEvent::Close: end(); break;
    default: break;
    }
    return ZoStatWidget<ZoQWidgetPrivate>::eventFilter(watched, event);
}
