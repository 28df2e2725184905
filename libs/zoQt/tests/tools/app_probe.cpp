// A program on the application base, for the tests of what happens between two runs.
//
//     zoqt_app_probe unclean <config folder>   stores its statistics, then ends without
//                                              destroying its application object
//     zoqt_app_probe clean <config folder>     starts and ends normally
#include "zoapplication.h"
#include "zostatistics.h"
#include "zovalues.h"

#include <vimu/path.h>
#include <vimu/vimu.h>

#include <cstdlib>
#include <cstring>

namespace {

class Probe : public ZoPrivate::ZoQApplication_p {
public:
    Probe(int& argc, char** argv, bool unclean)
        : ZoQApplication_p(argc, argv, Vimu::String("Pellora"), Vimu::String("Probe"), Vimu::String("1.0")),
          zUnclean(unclean)
    {
    }

protected:
    void start() override
    {
        if (zUnclean) {
            // A logged-in run stores its statistics on the way; then it dies.
            setStatisticsUser(*usageStatistics(), 7);
            collectUsageStatistics();
            std::_Exit(0);
        }
        quit();
    }

private:
    bool zUnclean;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Vimu::init();
    Vimu::Path::setUserLocalConfigDir(Vimu::String(argv[2]));
    const bool unclean = std::strcmp(argv[1], "unclean") == 0;
    int result = 0;
    {
        Probe probe(argc, argv, unclean);
        result = probe.run(true);
    }
    Vimu::done();
    return result;
}
