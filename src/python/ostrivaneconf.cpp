#include "ostrivaneconf.h"
#include "pyupdates_p.h"

#include "pyhost.h"
#include "pytext_p.h"

#include <vimu/error.h>
#include <vimu/log.h>
#include <vimu/path.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

constexpr int modelMaxAge = 150;
constexpr int modelPriority = 2;

QString tr(const char* text)
{
    return QCoreApplication::translate("OstrivaneConf", text);
}

// Whether the universe's attribute model of that kind holds a value.
bool attributeSet(int kind, int universeId)
{
    SqlTableModel* model = pyHost().sharedModel(kind, QVariant(universeId), modelMaxAge, modelPriority);
    return model && model->rowCount() > 0 && !cellOf(rowOf(model, 0), 0).isNull();
}

bool debugFor(int universeId)
{
    try {
        return readOstrivaneSettings(universeId);
    } catch (const Vimu::Error& error) {
        Vimu::printError(error, Vimu::String());
        return false;
    }
}

QJsonObject settingsRoot()
{
    QFile file(ostrivaneSettingsPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

QString ostrivaneSettingsPath()
{
    return toQString(*(Vimu::Path::userLocalConfigDir() / "ostrivane_settings.json"));
}

bool readOstrivaneSettings(int universeId)
{
    const QJsonObject universes = settingsRoot().value(QStringLiteral("universe")).toObject();
    return universes.value(QString::number(universeId)).toObject().value(QStringLiteral("debug")).toBool();
}

void writeOstrivaneSettings(int universeId, bool debug)
{
    QJsonObject root = settingsRoot();
    QJsonObject universes = root.value(QStringLiteral("universe")).toObject();
    const QString key = QString::number(universeId);
    QJsonObject universe = universes.value(key).toObject();
    universe.insert(QStringLiteral("debug"), debug);
    universes.insert(key, universe);
    root.insert(QStringLiteral("universe"), universes);

    // A temporary file renamed over the old one: a crash never leaves half a file.
    const QString path = ostrivaneSettingsPath();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) ||
        file.write(QJsonDocument(root).toJson(QJsonDocument::Indented)) < 0 || !file.commit())
        throw Vimu::Error(toVimu(tr("Can not save the %1 configuration file").arg(path)));
}

bool ostrivaneEnabledFor(int universeId)
{
    return attributeSet(debugFor(universeId) ? DbModelKind::NameConvenceDebug : DbModelKind::NameConvence, universeId);
}

OstrivaneConf::OstrivaneConf(QObject* parent) : QObject(parent)
{
}

bool OstrivaneConf::usesBuiltin(int universeId) const
{
    return attributeSet(debugFor(universeId) ? DbModelKind::OstrivaneBuildInDebug : DbModelKind::OstrivaneBuildIn,
                        universeId);
}

QList<int> OstrivaneConf::builtinUniverses() const
{
    PyHost& host = pyHost();
    QList<int> universes;
    if (host.profileAnyUserHas(20, QVariant(true)))
        return universes;
    for (const int universe : host.universeIds())
        if (usesBuiltin(universe))
            universes.append(universe);
    return universes;
}

QString OstrivaneConf::loadFrom(const QString& path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    const QByteArray bytes = file.readAll();
    file.close();
    QJsonParseError parsed;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parsed);
    if (parsed.error != QJsonParseError::NoError)
        throw Vimu::Error(toVimu(tr("Configuration file has invalid format")));
    const QJsonObject root = document.object();
    if (!root.contains(QStringLiteral("file_path")))
        throw Vimu::Error(toVimu(tr("Naming convention is not specified")));
    if (!root.contains(QStringLiteral("project_path")))
        throw Vimu::Error(toVimu(tr("The project path is not specified")));
    return QString::fromUtf8(bytes);
}

void OstrivaneConf::exportTo(const QString& path, const QString& text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) ||
        file.write(QJsonDocument::fromJson(text.toUtf8()).toJson(QJsonDocument::Indented)) < 0 || !file.commit())
        throw Vimu::Error(toVimu(tr("%1 cannot be overwritten").arg(path)));
}
