// CreatorThumbs: makes the thumbnails of exported attachments by running the media review
// program ("lunvex" among the attachment viewers) in its thumbnail mode, one run at a
// time. Requests wait in a queue; a running program is polled every 100 ms while requests
// wait, and one that has run for 100 seconds is ended when the next request needs its turn.
// The program reports back over the single-instance channel; such a report counts only
// while a run of ours is pending and names a document in that run's folder (claimReport).
//
//     creator->enqueue({listPath, "--mode thumb", "--fport 51051"}, runFolder);
//     creator->processQueue();
//     ...
//     QString folder = creator->claimReport(reportedPath);   // empty: not ours, ignore it
//
// GUI thread only.
#pragma once

#include "ifaceDurno/externalviewers.h"
#include "ifaceDurno/idlechild.h"

#include <vimu/timer.h>

#include <zotimer.h>

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class CreatorThumbs : public QObject {
public:
    explicit CreatorThumbs(QObject* parent);
    ~CreatorThumbs() override;

    // Where the viewers are looked up at each start.
    void setViewers(std::function<QList<ViewerEntry>()> viewers) { zViewers = std::move(viewers); }
    // The request's texts bind, in order, to the variables of the viewer's template; the run
    // writes its documents into `runFolder`.
    void enqueue(const QStringList& request, const QString& runFolder);
    void processQueue();
    // Requests wait or the program runs; an overdue program is ended first and does not count.
    bool isBusy();
    // The folder of the pending run whose folder holds the report (which is then no longer
    // pending); empty when no run of ours is pending for it.
    QString claimReport(const QString& reportPath);
    int pendingRuns() const { return static_cast<int>(zRuns.size()); }
    int queued() const { return static_cast<int>(zQueue.size()); }
    IdleChild* process() const { return zProcess.get(); }
    // 100 s unless a test shortens it.
    void setOverdueSeconds(double seconds);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct Request {
        QStringList texts;
        QString folder;
    };
    void startProgram(const Request& request);

    QList<Request> zQueue;
    double zOverdue = 100.0;
    Vimu::Timer zWatchdog{100.0};
    std::unique_ptr<IdleChild> zProcess;
    ZoQTimer zPoll{this, ZoQTimer::SingleShot};
    QStringList zRuns;
    std::function<QList<ViewerEntry>()> zViewers;
};
