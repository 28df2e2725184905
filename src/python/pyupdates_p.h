// What the plug-in update sources share: the data layer's models and the request engine, and
// small helpers for jobs on Qt's global thread pool and for reading model rows.
//
// The data layer's headers use Qt's keywords, which the runtime takes away for Python's
// headers: a source that includes Python's headers includes them before this one.
#pragma once

#include "pykeywords_begin_p.h"
#include "cachedbmodels.h"
#include "cachemanager.h"
#include "ifacesqltable.h"

#include "catalogue/query.h"
#include "connection/serverconnection.h"
#include "engine/querysender.h"
#include "pykeywords_end_p.h"

#include "pyplugins.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <utility>

// Runs the job on Qt's global thread pool; its result comes back through the future.
template <class T, class Job> QFuture<T> runOnGlobalPool(Job job)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, job = std::move(job)]() mutable {
        promise->addResult(job());
        promise->finish();
    });
    return future;
}

// Watches the future and hands its result (or the fallback when it has none) to `done` on
// the receiver's thread; the watcher deletes itself afterwards.
template <class T, class Done> void whenFinished(QObject* receiver, QFuture<T> future, T fallback, Done done)
{
    auto* watcher = new QFutureWatcher<T>();
    QObject::connect(watcher, &QFutureWatcher<T>::finished, receiver,
                     [watcher, fallback, done = std::move(done)]() mutable {
                         const QFuture<T> result = watcher->future();
                         done(result.resultCount() > 0 ? result.result() : fallback);
                         watcher->deleteLater();
                     });
    watcher->setFuture(future);
}

// The row reference of a model row.
inline Caches::Data rowOf(SqlTableModel* model, int row)
{
    if (!model || row < 0 || row >= model->rowCount())
        return Caches::Data();
    return model->rowRef(row);
}

// Whether the model still waits for an answer to a query of its own.
inline bool hasQueryInFlight(SqlTableModel* model)
{
    return model && model->pendingCount() > 0;
}
