// OstrivaneConf: the client's side of the file-share module's ("Ostrivane") configuration.
//
// Whether a universe uses the built-in module and whether it has a module configuration are
// universe attributes on the server, each in a release and a debugging variant; a user who
// switched debugging on for a universe on this machine (the local file
// "ostrivane_settings.json" in the user's configuration folder) sees the debugging variant.
//
//     if (OstrivaneConf().usesBuiltin(5)) ...
//     writeOstrivaneSettings(5, true);                   // keeps the file's other keys
//     const QString text = OstrivaneConf::loadFrom(path); // checked module configuration
//
// The object keeps no state; the application keeps one for the whole run. GUI thread.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

class OstrivaneConf : public QObject {
    Q_OBJECT
public:
    explicit OstrivaneConf(QObject* parent = nullptr);

    // The universe uses the built-in module, in the variant its local debug switch selects.
    bool usesBuiltin(int universeId) const;
    // The user's universes that use the built-in module; none for a profile that forbids it.
    QList<int> builtinUniverses() const;

    // Asks for a module configuration file and returns its checked text (empty when it
    // cannot be read); a cancel throws an error without text.
    QString load();
    // Asks where to save and writes the text there as indented JSON; a cancel throws an
    // error without text.
    void exportConfig(const QString& text);

    // The checks of load on a chosen file: invalid JSON, and the keys "file_path" and
    // "project_path" missing, throw Vimu::Error.
    static QString loadFrom(const QString& path);
    // What exportConfig writes to a chosen file.
    static void exportTo(const QString& path, const QString& text);
};

// "<user configuration folder>/ostrivane_settings.json".
QString ostrivaneSettingsPath();
// The universe's "debug" value in the local settings file; false for a missing or broken file.
bool readOstrivaneSettings(int universeId);
// Sets the universe's "debug" value, keeping everything else in the file; written to a
// temporary file that then replaces the old one. Throws Vimu::Error when it cannot be saved.
void writeOstrivaneSettings(int universeId, bool debug);
// The universe has a module configuration, in the variant its local debug switch selects.
bool ostrivaneEnabledFor(int universeId);
