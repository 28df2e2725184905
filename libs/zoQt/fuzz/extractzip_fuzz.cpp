// Zip archives of any shape, extracted into a folder of their own: nothing may land beside
// it, whatever the entry names say.
#include "zofiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // In memory where the system offers it: every input is written and unpacked.
    static QTemporaryDir root(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                  ? QStringLiteral("/dev/shm/zoqt-extractzip-XXXXXX")
                                  : QDir::tempPath() + QStringLiteral("/zoqt-extractzip-XXXXXX"));
    const QString archive = root.path() + QStringLiteral("/input.zip");
    const QString destination = root.path() + QStringLiteral("/out");
    {
        QFile file(archive);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    extractZip(archive, destination);
    const QStringList beside = QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    if (beside != QStringList({QStringLiteral("input.zip"), QStringLiteral("out")}))
        std::abort();
    if (!QDir().rmdir(destination)) {
        removeDirTree(QDir(destination), true);
        // Hidden entries stay after that removal; the next round needs a fresh folder.
        QDir(destination).removeRecursively();
    }
    return 0;
}
