// Switching the test process to a German locale (see germanlocale.h).
#include "support/germanlocale.h"

#include <clocale>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace VimuTest {

namespace {

const char* const kGerman = "de_DE.UTF-8";

// Asked in a child process: the C library remembers a locale it did not find, so this
// process must not try setlocale before the locale exists.
bool germanInstalled() { return std::system("locale -a 2>/dev/null | grep -qix 'de_DE.utf-\\?8'") == 0; }

} // namespace

bool setGermanLocale(std::string& why)
{
    if (!germanInstalled()) {
        if (::geteuid() != 0) {
            why = "locale de_DE.UTF-8 is missing and only root can make it";
            return false;
        }
        // Test programs run in parallel; one of them makes the locale, the others wait.
        const int lock = ::open("/tmp/vimu-test-localedef.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock >= 0)
            ::flock(lock, LOCK_EX);
        if (!germanInstalled()) {
            const int rc = std::system("localedef -i de_DE -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1");
            (void)rc;
        }
        if (lock >= 0) {
            ::flock(lock, LOCK_UN);
            ::close(lock);
        }
    }
    if (std::setlocale(LC_ALL, kGerman))
        return true;
    why = "locale de_DE.UTF-8 is missing and localedef could not make it";
    return false;
}

void resetLocale() { std::setlocale(LC_ALL, "C"); }

} // namespace VimuTest
