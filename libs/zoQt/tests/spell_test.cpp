// Spelling dictionaries on loader threads, the user dictionary, and the services that keep
// the chosen dictionaries.
#include "support/zotest.h"

#include "zospell.h"
#include "zostyleservices.h"
#include "zostylesettings.h"
#include "zovalues.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

namespace {

QString dictionaries() { return QCoreApplication::applicationDirPath() + "/qtwebengine_dictionaries/"; }

bool waitLoaded(const SpellDictionaries& set)
{
    QElapsedTimer clock;
    clock.start();
    while (!set.allLoaded() && clock.elapsed() < 60000)
        QThread::msleep(10);
    return set.allLoaded();
}

struct HunspellAnswer {
    bool correct;
    QStringList suggestions;
};

// What the hunspell program says of each word in its pipe mode.
QList<HunspellAnswer> hunspellSays(const QString& dictionary, const QStringList& words)
{
    QProcess hunspell;
    hunspell.start("hunspell", {"-d", dictionary, "-i", "utf-8", "-a"});
    EXPECT_TRUE(hunspell.waitForStarted(30000));
    hunspell.write(words.join('\n').toUtf8() + '\n');
    hunspell.closeWriteChannel();
    EXPECT_TRUE(hunspell.waitForFinished(60000));
    QList<HunspellAnswer> answers;
    const QStringList lines = QString::fromUtf8(hunspell.readAllStandardOutput()).split('\n');
    for (const QString& line : lines.mid(1)) {
        if (line.isEmpty())
            continue;
        HunspellAnswer answer{line[0] == '*' || line[0] == '+' || line[0] == '-', {}};
        if (line[0] == '&')
            answer.suggestions = line.section(": ", 1).split(", ");
        answers.append(answer);
    }
    return answers;
}

QStringList userDictionary(const QString& path)
{
    return QString::fromUtf8(ZoTest::readFile(path)).split('\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(SpellDictionaries, AgreesWithHunspell)
{
    ZoTest::app();
    struct Case {
        const char* dictionary;
        QStringList words;
    };
    const Case cases[] = {
        {"en_US", {"hello", "wrold", "colour", "recieve", "running", "xqzv"}},
        {"ru_RU", {"привет", "превет", "молоко", "малако", "бегущий"}},
    };
    for (const Case& c : cases) {
        const QString path = dictionaries() + c.dictionary;
        SpellDictionaries set(path, QString());
        ASSERT_TRUE(waitLoaded(set));
        const QList<HunspellAnswer> expected = hunspellSays(path, c.words);
        ASSERT_EQ(expected.size(), c.words.size());
        for (int i = 0; i < c.words.size(); ++i) {
            EXPECT_EQ(set.isCorrect(c.words[i]), expected[i].correct) << c.words[i].toStdString();
            if (!expected[i].correct) {
                EXPECT_EQ(set.suggestions(c.words[i]), expected[i].suggestions) << c.words[i].toStdString();
            }
        }
    }
}

TEST(SpellDictionaries, LoadsInParallelAndSkipsWhatIsNotReady)
{
    ZoTest::app();
    QTemporaryDir dir;
    SpellDictionaries empty{QString(), QString()};
    EXPECT_FALSE(empty.isCorrect("hello"));
    EXPECT_TRUE(empty.suggestions("helo").isEmpty());
    EXPECT_TRUE(empty.allLoaded());

    SpellDictionaries set(dictionaries() + "ru_RU", dir.path() + "/user.dic");
    set.load(dictionaries() + "en_US");
    set.load(dictionaries() + "en_US");
    set.load(dir.path() + "/missing");
    // Loading goes on behind the caller's back, one thread a dictionary.
    EXPECT_FALSE(set.allLoaded());
    ASSERT_TRUE(waitLoaded(set));
    EXPECT_TRUE(set.isCorrect("hello"));
    EXPECT_TRUE(set.isCorrect("привет"));
    EXPECT_FALSE(set.isCorrect("pellora"));
    // Suggestions of every ready dictionary, in path order (en_US before ru_RU).
    const QStringList both = set.suggestions("helo");
    EXPECT_TRUE(both.contains("hello"));

    set.addWord("pellora");
    EXPECT_TRUE(set.isCorrect("pellora"));
    set.unload(dir.path() + "/missing");
    set.unload(dictionaries() + "en_US");
    EXPECT_FALSE(set.isCorrect("hello"));
}

TEST(SpellDictionaries, UserDictionaryMerges)
{
    ZoTest::app();
    QTemporaryDir dir;
    const QString user = dir.path() + "/user.dic";
    ZoTest::writeFile(user, "3\nзебра\nalpha\nзебра\n");
    {
        SpellDictionaries set(dictionaries() + "en_US", user);
        ASSERT_TRUE(waitLoaded(set));
        // The words of the user dictionary are known from the start.
        EXPECT_TRUE(set.isCorrect("alpha"));
        set.addWord("beta");
        set.addWord("зебра");
        set.flushUserWords(QStringConverter::Utf8);
        EXPECT_EQ(userDictionary(user), (QStringList{"3", "beta", "зебра", "alpha"}));
        // Nothing pending: the file is not touched.
        const QDateTime written = QFileInfo(user).lastModified();
        set.flushUserWords(QStringConverter::Utf8);
        EXPECT_EQ(QFileInfo(user).lastModified(), written);
        set.addWord("gamma");
    }
    // The set's end writes what is still pending, so an added word lasts.
    EXPECT_EQ(userDictionary(user), (QStringList{"4", "gamma", "beta", "зебра", "alpha"}));
    SpellDictionaries again(dictionaries() + "en_US", user);
    ASSERT_TRUE(waitLoaded(again));
    EXPECT_TRUE(again.isCorrect("gamma"));
}

TEST(SpellDictionaries, KillWhileFlushingLeavesAWholeFile)
{
    ZoTest::app();
    QTemporaryDir dir;
    const QString user = dir.path() + "/user.dic";
    QStringList words{"20000"};
    for (int i = 0; i < 20000; ++i)
        words.append(QString("seed%1").arg(i));
    ZoTest::writeFile(user, words.join('\n').toUtf8() + '\n');

    for (int round = 0; round < 5; ++round) {
        QProcess writer;
        writer.start(QCoreApplication::applicationDirPath() + "/zoqt_userdic_writer", {user});
        ASSERT_TRUE(writer.waitForReadyRead(30000));
        QThread::msleep(20 + QRandomGenerator::global()->bounded(200));
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        ASSERT_TRUE(writer.waitForFinished(30000));

        const QStringList lines = userDictionary(user);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.first().toInt(), lines.size() - 1) << "round " << round;
        EXPECT_EQ(lines.last(), "seed19999");
    }
}

TEST(SpellServices, ChosenDictionariesAreRecorded)
{
    ZoTest::app();
    createStyleSettings(Vimu::String(), false, Vimu::String(), toVimuString(ZoTest::configDir()));
    ZoStyleSettings& s = *styleSettings();

    // Nothing recorded: the system locale's dictionary, or the default one in its place.
    SpellDictionaries* set = spellChecker();
    ASSERT_NE(set, nullptr);
    ASSERT_TRUE(waitLoaded(*set));
    EXPECT_EQ(spellDictionaries(), QStringList{QLocale::system().name()});
    EXPECT_TRUE(set->isCorrect("hello"));

    loadSpellDictionaries("ru_RU");
    loadSpellDictionaries("ru_RU");
    EXPECT_EQ(spellDictionaries(), (QStringList{QLocale::system().name(), "ru_RU"}));
    ASSERT_TRUE(waitLoaded(*set));
    EXPECT_TRUE(set->isCorrect("привет"));
    EXPECT_EQ(s.spellDictionaryIndex("ru_RU"), 1);
    EXPECT_TRUE(ZoTest::readFile(ZoTest::configDir() + "/style.personal.conf").contains("<dict>ru_RU</dict>"));

    removeSpellDictionary("ru_RU");
    EXPECT_FALSE(set->isCorrect("привет"));
    EXPECT_EQ(spellDictionaries(), QStringList{QLocale::system().name()});
    removeSpellDictionary("de_DE");

    setNoSpell(true);
    EXPECT_TRUE(s.noSpell);
    EXPECT_TRUE(s.conf->noSpell.xGet());
    setNoSpell(false);

    // Added words go to "user.dic" beside the personal settings file.
    set->addWord("pelloraword");
    set->flushUserWords(QStringConverter::Utf8);
    EXPECT_TRUE(ZoTest::readFile(ZoTest::configDir() + "/user.dic").contains("pelloraword"));
}
