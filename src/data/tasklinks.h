// Links that name a task, a message of a task or a page: the program's own "pellora" links and
// the web links into the service's web application that people outside the program open.
//
// A task link carries the task path and the ids as query items, in this order: "tid" always,
// "eid" (message) when above 0, "cid" (server cluster) when above 0, "pid" (parent) unless -2:
//
//     TaskLink link("/Proj/Spec", 12, -2, false, 3, 0);
//     link.text;                    // "pellora:///Proj/Spec?tid=12&cid=3&pid=0"
//     TaskLink::fromUrl(link.url);  // the same fields back ("uid" stands in for "eid")
//
// The web form of a link goes under "/app/browse" (a task, by its parent) or "/app/<type>/"
// (a page), every id followed by "-" and its cluster, so the web application finds the server:
//
//     WebLinks web = webLinksOf({link.url}, "https://app.example.com", clusterOf);
//     web.links[0];                 // "https://app.example.com/app/browse?tid=12-3&app=desktop"
//
// GUI thread only (the clipboard).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

struct TaskLink {
    TaskLink() = default;
    // The link of a task path and its ids, read back into the fields.
    TaskLink(const QString& path, qint64 tid, qint64 eid, bool trailingSlash, int cid, qint64 pid);
    // Missing or empty items read as -2 (cid: 0); the message id falls back to "uid".
    static TaskLink fromUrl(const QUrl& link);

    QUrl url;
    QString text;
    QString path;
    qint64 tid = -2;
    qint64 eid = -2;
    int cid = 0;
    qint64 pid = -2;
};

// The cluster of an object id for an object kind (17 a task, 25 a page).
using ClusterLookup = std::function<int(qint64 id, int kind)>;

struct WebLinks {
    // The fully encoded web links, one per link given.
    QStringList links;
    // One anchor per link: the web link as address, the task path as text, both escaped.
    QStringList anchors;
    // The last path segment (the task's name) of each link that has one.
    QStringList names;
};

// The web links of task and page links, on the base address (one trailing "/" dropped).
WebLinks webLinksOf(const QList<QUrl>& links, const QString& base, const ClusterLookup& clusterOf);
// The clipboard's HTML of the anchors.
QString webLinksHtml(const WebLinks& web);
