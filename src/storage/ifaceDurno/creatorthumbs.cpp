#include "ifaceDurno/creatorthumbs.h"

#include "engine/vimuqt.h"

#include <vimu/error.h>
#include <vimu/itstringwords.h>
#include <vimu/log.h>

#include <QDir>
#include <QHash>
#include <QFileInfo>

#include <algorithm>

using Vimu::String;

namespace {

bool nameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// One word of the template with its references ("$(name)", "$name", "%name%") replaced in
// one pass: a value is put in as it is, so a reference inside a value (a file named
// "$(HOME)") stays text. Names not bound come from the environment; unknown ones are empty.
QString substituteWord(const QString& word, const QHash<QString, QString>& bound)
{
    const auto valueOf = [&](const QString& name) {
        const auto found = bound.constFind(name);
        return found != bound.constEnd() ? found.value() : qEnvironmentVariable(name.toUtf8().constData());
    };
    QString out;
    int i = 0;
    while (i < word.size()) {
        const QChar c = word[i];
        if (c == QLatin1Char('$') && i + 1 < word.size() && word[i + 1] == QLatin1Char('(')) {
            const int end = word.indexOf(QLatin1Char(')'), i + 2);
            if (end > i + 2) {
                out += valueOf(word.mid(i + 2, end - i - 2));
                i = end + 1;
                continue;
            }
        } else if (c == QLatin1Char('$') && i + 1 < word.size() && nameChar(word[i + 1])) {
            int end = i + 1;
            while (end < word.size() && nameChar(word[end]))
                ++end;
            out += valueOf(word.mid(i + 1, end - i - 1));
            i = end;
            continue;
        } else if (c == QLatin1Char('%')) {
            const int end = word.indexOf(QLatin1Char('%'), i + 1);
            if (end > i + 1) {
                const QString name = word.mid(i + 1, end - i - 1);
                bool plain = true;
                for (const QChar n : name)
                    plain = plain && nameChar(n);
                if (plain) {
                    out += valueOf(name);
                    i = end + 1;
                    continue;
                }
            }
        }
        // A malformed reference stays as it is written.
        out += c;
        ++i;
    }
    return out;
}

} // namespace

CreatorThumbs::CreatorThumbs(QObject* parent) : QObject(parent) {}

CreatorThumbs::~CreatorThumbs()
{
    zPoll.stop();
    zProcess.reset();
}

void CreatorThumbs::setOverdueSeconds(double seconds)
{
    zOverdue = seconds;
    zWatchdog = Vimu::Timer(seconds);
}

void CreatorThumbs::enqueue(const QStringList& request, const QString& runFolder)
{
    zQueue.append(Request{request, runFolder});
}

void CreatorThumbs::processQueue()
{
    if (zQueue.isEmpty())
        return;
    if (zWatchdog.expired())
        zProcess.reset();
    if (zProcess && zProcess->isRunning()) {
        zPoll.start(100, ZoQTimer::Restart);
        return;
    }
    const Request next = zQueue.takeFirst();
    startProgram(next);
    zWatchdog = Vimu::Timer(zOverdue);
}

bool CreatorThumbs::isBusy()
{
    if (zProcess && zWatchdog.expired()) {
        // A program that never ends would hold the quit dialogue forever.
        Vimu::printWarning(String("The review program has run too long and is ended"));
        zProcess.reset();
    }
    return !zQueue.isEmpty() || (zProcess && zProcess->isRunning());
}

QString CreatorThumbs::claimReport(const QString& reportPath)
{
    const QString report = QFileInfo(reportPath).canonicalFilePath();
    if (report.isEmpty())
        return QString();
    for (int i = 0; i < zRuns.size(); ++i) {
        const QString folder = QFileInfo(zRuns[i]).canonicalFilePath();
        if (!folder.isEmpty() && report.startsWith(folder + QLatin1Char('/'))) {
            zRuns.removeAt(i);
            return folder;
        }
    }
    return QString();
}

void CreatorThumbs::timerEvent(QTimerEvent* event)
{
    QObject::timerEvent(event);
    if (zPoll.checkTimerEvent(event))
        processQueue();
}

void CreatorThumbs::startProgram(const Request& request)
{
    if (request.texts.isEmpty() || request.texts.first().isEmpty() || !QFileInfo::exists(request.texts.first()))
        return;
    const FoundViewer viewer = findViewerByName(zViewers ? zViewers() : QList<ViewerEntry>(), QStringLiteral("lunvex"));
    if (viewer.commandTemplate.isEmpty()) {
        Vimu::printError(String("Spawn failed. Programm \"Lunvex\" not found."));
        return;
    }
    try {
        QHash<QString, QString> vars;
        const int bound = std::min(static_cast<int>(viewer.variables.size()), static_cast<int>(request.texts.size()));
        for (int i = 0; i < bound; ++i)
            vars.insert(viewer.variables[i], request.texts[i]);
        // The template is cut into arguments before anything is put into it: a value with
        // blanks or quotes stays one argument and never reaches a shell.
        std::vector<String> args;
        QStringList shown;
        for (const String& word :
             Vimu::ItStringWords::splitToWords(qStringToVimuString(viewer.commandTemplate), "\"")) {
            const QString value = substituteWord(vimuStringToQString(word), vars);
            // A reference to nothing gives no argument at all.
            if (value.isEmpty() && !word.isEmpty())
                continue;
            args.push_back(qStringToVimuString(value));
            shown << value;
        }
        Vimu::printInfo(qStringToVimuString(QStringLiteral("Start hide lunvex: %1").arg(shown.join(QLatin1Char(' ')))));
        zProcess = std::make_unique<IdleChild>(args);
        if (!request.folder.isEmpty())
            zRuns.append(request.folder);
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, String());
    }
}
