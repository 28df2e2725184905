#include "monitor/statusviews.h"

#include <vimu/log.h>
#include <vimu/outlog.h>

#include <zovalues.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimerEvent>

using Vimu::String;

// ---- wStatus ----

wStatus::wStatus(QWidget* parent) : QTextBrowser(parent), wWidget(this) {}

void wStatus::setup()
{
    IDurnoForm& f = form();
    if (f.btnStatRefresh && connect(f.btnStatRefresh, &QPushButton::clicked, this, &wStatus::refresh))
        connect(f.tabMain, &QTabWidget::currentChanged, this, &wStatus::changeTab);
}

void wStatus::changeTab(int index)
{
    if (index == 1)
        refresh();
}

void wStatus::refresh()
{
    const Vimu::Ref<IDurno::Client> current = client();
    if (current.isEmpty())
        return;
    const Vimu::Ref<IDurno::QueryDelegate> delegate(new QueryInfoDelegate(this));
    try {
        current.obj()->queryStatusInfo(0, delegate, Vimu::Timer(10.0));
    } catch (const Vimu::Error& error) {
        Vimu::printWarning(String("idurno"), error, String("status report"));
        setInfo(toQString(error.msg()));
    }
}

void wStatus::setInfo(const QString& info) { setPlainText(info); }

void QueryInfoDelegate::queryCompleted(const Vimu::Ref<IDurno::AbstractQuery>& query)
{
    QString text;
    const Vimu::Error error = query.obj()->error();
    if (error.code() != 0)
        text = toQString(error.msg());
    else if (auto* status = dynamic_cast<IDurno::QueryStatusInfo*>(query.obj()))
        text = toQString(status->text());
    // The view is looked at on the GUI thread only, where it is destroyed.
    QPointer<wStatus> view = zView;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [view, text] {
            if (view)
                view->setInfo(text);
        },
        Qt::QueuedConnection);
}

// ---- wUserLog ----

wUserLog::wUserLog(QWidget* parent) : QTextBrowser(parent), wWidget(this)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, QColor(0, 0, 0));
    setPalette(p);
    document()->setMaximumBlockCount(10000);
}

void wUserLog::setup() { zTimer = startTimer(200); }

QColor wUserLog::kindColor(int kind)
{
    switch (kind) {
    case Vimu::OutLog::ltError:
        return QColor(200, 0, 0);
    case Vimu::OutLog::ltWarning:
        return QColor(200, 200, 0);
    case Vimu::OutLog::ltInfo:
        return QColor(200, 200, 200);
    case Vimu::OutLog::ltTrace:
        return QColor(0, 200, 0);
    case 16:
        return QColor(0, 200, 200);
    default:
        return QColor();
    }
}

void wUserLog::timerEvent(QTimerEvent* event)
{
    QTextBrowser::timerEvent(event);
    if (event->timerId() == zTimer)
        tick();
}

void wUserLog::tick()
{
    Vimu::OutLog::History entries;
    Vimu::out().fetchHistory(entries, zLastMark, -1);
    if (entries.empty())
        return;
    const std::int64_t newest = entries.back().time;
    int appendedAtNewest = 0;
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    for (std::size_t i = static_cast<std::size_t>(zShownAtMark); i < entries.size(); ++i) {
        const Vimu::OutLog::HistoryEntry& entry = entries[i];
        const QColor color = kindColor(entry.type);
        if (color.isValid())
            zColor = color;
        QTextCharFormat format;
        format.setForeground(zColor);
        if (zAnyLine)
            cursor.insertBlock();
        zAnyLine = true;
        cursor.insertText(toQString(entry.text), format);
        if (entry.time == newest)
            ++appendedAtNewest;
    }
    zShownAtMark = newest == zLastMark ? static_cast<int>(entries.size()) : appendedAtNewest;
    zLastMark = newest;
}
