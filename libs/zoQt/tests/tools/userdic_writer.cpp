// Rewrites a user dictionary over and over until it is killed: each round merges new words
// into the file, so that a kill lands in the middle of some write.
//
//     zoqt_userdic_writer <user.dic>
#include "zospell.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    // No dictionary loads from this path; the set only carries the user dictionary.
    SpellDictionaries set(QStringLiteral("/nonexistent/none"), QString::fromLocal8Bit(argv[1]));
    std::puts("ready");
    std::fflush(stdout);
    for (int round = 0;; ++round) {
        for (int i = 0; i < 200; ++i)
            set.addWord(QStringLiteral("w%1x%2").arg(round).arg(i));
        set.flushUserWords(QStringConverter::Utf8);
    }
}
