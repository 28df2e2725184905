// Thumbnails are made on the requesting thread, not through a queue; a signal file beside
// the thumbnail keeps other requests from starting a second run meanwhile.
#include "catalog/catalog.h"
#include "config/durnaconfig.h"
#include "media/cmdqueue.h"
#include "media/mediaman.h"

#include <vimu/file.h>
#include <vimu/log.h>
#include <vimu/process.h>

namespace Durnavel {

using Vimu::Error;
using Vimu::Path;
using Vimu::String;

Path MediaMan::resolveImageProxy(const tcrypt::Hash& hash, std::int32_t width, std::int32_t height)
{
    const std::int32_t maxSize = zConfig.thumbMaxSize.xGet();
    if (width > maxSize || height > maxSize || width < 0 || height < 0)
        throw Error(Error::codeInvalidArgument, String("Thumbnail size too big. Maximum ") + String::number(maxSize));
    const Path thumb = proxyPath(kindImage, hash, height, width);
    if (thumb.isFile())
        return thumb;

    const double timeout = zConfig.genThumbTimeout.xGet();
    const Path signal = thumb + String(".signal");
    if (signal.exists()) {
        const double age = static_cast<double>(static_cast<std::int64_t>(Vimu::File::ftimeNow()) -
                                               static_cast<std::int64_t>(signal.getTimeWrite())) /
                           1.0e7;
        if (age < 2.0 * timeout)
            throw Error(503, "Thumbnail is being generated, try again later");
    }
    signal.parentDir().mkDirTree();
    if (signal.exists())
        signal.delFile();
    Vimu::File(signal, Vimu::File::omCreateAlways);

    const Path master = masterFile(hash);
    if (!!master && master.isFile()) {
        try {
            const Path temp = prepareProxyDirs(kindImage, master, hash, height, width);
            genThumb(zConfig.genThumbCmd.xGet(), zBinDir, master, temp, width, height, zStop, timeout);
            signal.delFile();
            temp.move(thumb);
        } catch (const Error& e) {
            // The signal file stays: requests in the next two time limits get 503.
            Vimu::printWarning(String("resolveImageProxy"), e, String(""));
        }
    }
    return thumb.isFile() ? thumb : Path();
}

void MediaMan::genThumb(const String& cmdTemplate, const Path& binDir, const Path& master, const Path& temp,
                        std::int32_t width, std::int32_t height, const Vimu::SyncEvent& stop, double timeLimit)
{
    if (cmdTemplate.isEmpty())
        throw Error(6007, "catalog.genThumbCmd is empty");
    ToolValues values;
    values.values[String("$(binDir)")] = *binDir;
    values.paths[String("$(src)")] = *master;
    values.paths[String("$(dst)")] = *temp;
    values.values[String("$(width)")] = String::number(width != 0 ? width : height);
    values.values[String("$(height)")] = String::number(height);
    const Vimu::Timer started;
    const Vimu::Process::ExecuteCommand result =
        Vimu::Process::executeCommand(toolArgs(cmdTemplate, values), stop, Vimu::Timer(timeLimit));
    if (result.exitCode != 0)
        throw Error(1, String("genThumb.exec failed (exit_code: %1) cmd <%2> output: ")
                           .a(result.exitCode)
                           .a(toolText(cmdTemplate, values)) +
                           result.output);
    Vimu::printDebug(3, String("genThumb.exec: Total: %1 : ").a(started.elapsedMiliSec()) + *master);
}

} // namespace Durnavel
