// The file choosers of the module configuration's load and export.
#include "ostrivaneconf.h"

#include "pykeywords_begin_p.h"
#include <zodialog.h>
#include "pykeywords_end_p.h"

#include <vimu/error.h>

QString OstrivaneConf::load()
{
    const QString path = chooseAnyFile(tr("Load configuration"));
    if (path.isEmpty())
        throw Vimu::Error();
    return loadFrom(path);
}

void OstrivaneConf::exportConfig(const QString& text)
{
    const QString path = saveFileAs(tr("Saving exported configuration..."), QStringLiteral("json"),
                                    QStringLiteral("ostrivane"));
    if (path.isEmpty())
        throw Vimu::Error();
    exportTo(path, text);
}
