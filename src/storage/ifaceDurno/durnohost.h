// DurnoHost: what the storage client object (IFaceDurno) asks of the program around it.
// The application implements it with its configuration, main window, log-off and message
// boxes; tests implement it with their own configuration and answers. Keeping the boxes
// behind it leaves the storage client free of widgets.
//
//     class AppHost : public DurnoHost { ... };
//     durno->setHost(&appHost);
//
// GUI thread only.
#pragma once

#include <idurno/client.h>

#include <vimu/error.h>
#include <vimu/ref.h>

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

namespace MainConf {
class Root;
}

class DurnoHost {
public:
    // A button of a question: its id and text.
    using Button = QPair<int, QString>;

    virtual ~DurnoHost() = default;

    // The program's main configuration: the active account's file-storage section,
    // forcedUpload, and what the in-process agent reads.
    virtual Vimu::Ref<MainConf::Root> mainConf() const = 0;
    virtual QString currentUserName() const = 0;
    // The storage site the last session was adopted to ("lastDurnavelServer").
    virtual QString lastDurnavelServer() const { return QString(); }
    // The main window and the storage monitor take the new active client.
    virtual void showMainWindowPage(const Vimu::Ref<IDurno::Client>&) {}
    // Starts the log-off dialogue.
    virtual void logoff() {}
    // The critical error box; the default only logs.
    virtual void showError(const QString& title, const Vimu::Error& error);
    // A question with these buttons in order: the id of the pressed one, the last one's when
    // the box is closed without an answer. The default answers with the last one.
    virtual int askQuestion(const QString& title, const QString& text, const QList<Button>& buttons, int focusId);
    // Asks the refresh coordinator for a refresh of the open pages.
    virtual void requestRefresh() {}
    // The port of the single-instance channel that the review program reports to.
    virtual int channelPort() const { return 51051; }
    // Where thumbnail runs write their documents: a folder of this user's own.
    virtual QString tempDir() const;

    // ---- The update check and the maintenance uploads ----

    // The last automatic update offer (the GUI configuration's "newVersion" and
    // "dateQueryUpdate", the date as "yyyy-MM-dd").
    struct UpdateOffer {
        int version = 0;
        QString date;
    };
    virtual UpdateOffer lastUpdateOffer() const { return zOffer; }
    virtual void setLastUpdateOffer(const UpdateOffer& offer) { zOffer = offer; }
    // "typeInstall" of "local.conf": 1 an installation that updates itself.
    virtual int installType() const { return 1; }
    // The application's release text, "... compiled yyyy-MM-dd hh:mm:ss (...".
    virtual QString releaseText() const { return QString(); }
    // Runs the updates window with these properties ("file", "head", "news", "textOk",
    // "textCancel", "versionSwitchOption", "acceptEnabled"); 1 when the user accepts. The
    // default declines.
    virtual int runUpdatesWindow(const QVariantMap& properties);
    // The information box; the default only logs.
    virtual void showInformation(const QString& title, const QString& text);
    // The folder the crash reports are written into; empty when there is none.
    virtual QString crashFolder() const { return QString(); }
    // The program's build number, in the names of crash archives.
    virtual int buildNumber() const { return 0; }

private:
    UpdateOffer zOffer;
};
