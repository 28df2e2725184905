// The text views of the storage monitor: wStatus shows the status report that the storage
// service returns on request ("Archivist" tab), wUserLog follows the program's own log
// ("Monitor" tab), coloured by kind.
#pragma once

#include "monitor/idurnowidget.h"

#ifndef Q_MOC_RUN
#include <idurno/query.h>
#endif

#include <QColor>
#include <QPointer>
#include <QTextBrowser>

#include <cstdint>

class wStatus : public QTextBrowser, public wWidget {
    Q_OBJECT
public:
    explicit wStatus(QWidget* parent);
    void setup() override;

public slots:
    // Asks the client for a new report; without a client the old one stays.
    void refresh();
    void changeTab(int index);
    void setInfo(const QString& info);
};

// Hands the finished status query to its view. The report may come seconds later, when the
// monitor may be gone: the view is held weakly and reached on the GUI thread only.
class QueryInfoDelegate : public IDurno::QueryDelegate {
public:
    explicit QueryInfoDelegate(wStatus* view) : zView(view) {}
    // On the client's thread.
    void queryCompleted(const Vimu::Ref<IDurno::AbstractQuery>& query) override;

private:
    QPointer<wStatus> zView;
};

class wUserLog : public QTextBrowser, public wWidget {
    Q_OBJECT
public:
    explicit wUserLog(QWidget* parent);
    void setup() override;

    // Appends the log lines written since the last call.
    void tick();
    // The colour of a kind of log line; an invalid colour for a kind without its own.
    static QColor kindColor(int kind);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    std::int64_t zLastMark = 0;
    int zShownAtMark = 0;
    QColor zColor{200, 200, 200};
    bool zAnyLine = false;
    int zTimer = 0;
};
