// The cloud text translator against a stand-in of the service over TLS on loopback
// (support/https_peer.py, with a certificate the test makes with openssl): what it sends,
// how it takes the answers and failures, the cache and its file without the key.
#include "support/coretest.h"

#include "zotranslator.h"
#include "zovalues.h"

#include <vimu/error.h>
#include <vimu/path.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace {

// The stand-in, trusted by this process for as long as it runs.
class ServicePeer {
public:
    ServicePeer()
    {
        const QString certificate = zDir.path() + "/cert.pem";
        const QString key = zDir.path() + "/key.pem";
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                                  "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", certificate});
        EXPECT_TRUE(openssl.waitForFinished(60000));
        EXPECT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(QSslCertificate::fromPath(certificate));
        QSslConfiguration::setDefaultConfiguration(ssl);
        zProcess.start(TEST_PYTHON, {TEST_SOURCE_DIR "/support/https_peer.py", certificate, key});
        EXPECT_TRUE(ZoCoreTest::waitFor([this] { return zProcess.canReadLine(); }, 30000))
            << zProcess.readAllStandardError().toStdString();
        zPort = zProcess.readLine().trimmed().toInt();
    }
    ~ServicePeer()
    {
        zProcess.closeWriteChannel();
        if (!zProcess.waitForFinished(10000)) {
            zProcess.kill();
            zProcess.waitForFinished(10000);
        }
    }
    QString url(const QString& path) const { return QString("https://127.0.0.1:%1/%2").arg(zPort).arg(path); }

private:
    QTemporaryDir zDir;
    QProcess zProcess;
    int zPort = 0;
};

// The installation's level: the service's addresses, the key and the folder.
Vimu::String settingsText(const QString& translation, const QString& languages, const QString& key = "K")
{
    return toVimuString(QString("<translator><server><translationUrl>%1</translationUrl><languagesUrl>%2</languagesUrl>"
                                "<key>%3</key><catalog>F</catalog></server></translator>")
                            .arg(translation, languages, key));
}

QString personalFile() { return ZoCoreTest::configDir() + "/translator.personal.conf"; }

class TranslatorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ZoCoreTest::app();
        peer = new ServicePeer;
    }
    static void TearDownTestSuite()
    {
        delete peer;
        peer = nullptr;
    }
    void SetUp() override
    {
        QFile::remove(personalFile());
        qunsetenv("PELLORA_TRANSLATOR_KEY");
    }
    void TearDown() override { QFile::remove(personalFile()); }

    std::unique_ptr<ZoTranslator> make(const QString& mode, const QString& key = QString())
    {
        auto translator = std::make_unique<ZoTranslator>(key, settingsText(peer->url(mode + "/translate"),
                                                                           peer->url(mode + "/languages")));
        translator->setLanguage("en");
        return translator;
    }
    // Translates and waits for the answer; false when none came.
    static bool translated(ZoTranslator& translator, const QString& id, const QString& text, qint64 date,
                           const QString& from, int msec = 20000)
    {
        QSignalSpy finished(&translator, SIGNAL(finished(QString)));
        translator.translate(id, text, date, from);
        return ZoCoreTest::waitFor([&] { return finished.size() == 1; }, msec) && finished.first().first() == id;
    }

    static ServicePeer* peer;
};

ServicePeer* TranslatorTest::peer = nullptr;

QString text(const Vimu::String& value) { return toQString(value); }

} // namespace

TEST_F(TranslatorTest, SendsTheBodyAndKeyAndCachesByStamp)
{
    auto translator = make("echo");
    ASSERT_TRUE(translated(*translator, "7", "hello", 5, QString()));
    const auto [body, from] = translator->cachedTranslation("7", 5);
    EXPECT_EQ(text(body), R"({"folderId":"F","targetLanguageCode":"en","texts":["hello"]})");
    EXPECT_EQ(text(from), "Api-Key K");
    EXPECT_TRUE(translator->cachedTranslation("7", 6).first.isEmpty());
    EXPECT_TRUE(translator->cachedTranslation("8", 0).first.isEmpty());

    // Sent under the language of the moment: found only after switching back.
    translator->setSourceLanguage("ru");
    translator->setLanguage("de");
    ASSERT_TRUE(translated(*translator, "9", "a\\b's", 1, QString()));
    EXPECT_EQ(text(translator->cachedTranslation("9", 1).first),
              R"({"folderId":"F","sourceLanguageCode":"ru","targetLanguageCode":"de","texts":["a\\\\b\\'s"]})");
    translator->setLanguage("en");
    EXPECT_TRUE(translator->cachedTranslation("9", 1).first.isEmpty());
    EXPECT_FALSE(translator->cachedTranslation("7", 5).first.isEmpty());
}

TEST_F(TranslatorTest, KeyOfTheInstallationOrTheCaller)
{
    qputenv("PELLORA_TRANSLATOR_KEY", "E");
    auto fromEnvironment = make("echo");
    ASSERT_TRUE(translated(*fromEnvironment, "1", "x", 1, QString()));
    EXPECT_EQ(text(fromEnvironment->cachedTranslation("1", 1).second), "Api-Key E");
    auto fromCaller = make("echo", "C");
    ASSERT_TRUE(translated(*fromCaller, "1", "x", 1, QString()));
    EXPECT_EQ(text(fromCaller->cachedTranslation("1", 1).second), "Api-Key C");
}

TEST_F(TranslatorTest, SourceLanguageOfTheAnswerOrTheRequest)
{
    auto translator = make("plain");
    ASSERT_TRUE(translated(*translator, "1", "x", 1, "de"));
    EXPECT_EQ(text(translator->cachedTranslation("1", 1).first), "plain");
    EXPECT_EQ(text(translator->cachedTranslation("1", 1).second), "de");
    ASSERT_TRUE(translated(*translator, "2", "x", 1, QString()));
    EXPECT_EQ(text(translator->cachedTranslation("2", 1).second), "");

    QSignalSpy finished(translator.get(), SIGNAL(finished(QString)));
    translator->translate("3", "", 1, QString());
    ZoCoreTest::spin(200);
    EXPECT_EQ(finished.size(), 0);
}

TEST_F(TranslatorTest, FailedAnswersCacheNothing)
{
    for (const char* mode : {"fail", "notjson", "empty"}) {
        auto translator = make(mode);
        EXPECT_FALSE(translated(*translator, "1", "x", 1, QString(), 1500)) << mode;
        EXPECT_TRUE(translator->cache().empty()) << mode;
    }
}

TEST_F(TranslatorTest, AddressesOtherThanHttpsAreRefused)
{
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://translate.example/v2", true}, {"http://127.0.0.1:8080/v2", true}, {"http://localhost/v2", true},
        {"http://[::1]:99/v2", true},           {"http://example.org/v2", false},   {"ftp://example.org/v2", false},
        {"file:///etc/passwd", false},          {"https:///nohost", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZoTranslator::isAllowedUrl(QUrl(c.url)), c.allowed) << c.url;

    ZoTranslator translator(QString(), settingsText("http://example.org/translate", "http://example.org/languages"));
    try {
        translator.translate("1", "x", 1, QString());
        ADD_FAILURE() << "no error";
    } catch (const Vimu::Error& error) {
        EXPECT_EQ(error.code(), 6101);
    }
    try {
        translator.languages();
        ADD_FAILURE() << "no error";
    } catch (const Vimu::Error& error) {
        EXPECT_EQ(error.code(), 6101);
    }
}

TEST_F(TranslatorTest, LanguageList)
{
    auto translator = make("languages");
    const QMap<QString, QString> expected{{"", "Nameless code"}, {"en", "English, again"}, {"ru", "Russian"}};
    EXPECT_EQ(translator->languages(), expected);

    auto failing = make("fail");
    try {
        failing->languages();
        ADD_FAILURE() << "no error";
    } catch (const Vimu::Error& error) {
        EXPECT_EQ(error.code(), 1);
        EXPECT_TRUE(text(error.msg()).startsWith("Translator languages error: ")) << text(error.msg()).toStdString();
    }
    // Not JSON: an empty list, asked for again next time.
    auto notJson = make("notjson");
    EXPECT_TRUE(notJson->languages().isEmpty());
}

TEST_F(TranslatorTest, LanguageListGivesUpAfterTenSeconds)
{
    auto translator = make("slow");
    QElapsedTimer clock;
    clock.start();
    try {
        translator->languages();
        ADD_FAILURE() << "no error";
    } catch (const Vimu::Error& error) {
        EXPECT_EQ(error.code(), 6004);
    }
    EXPECT_GE(clock.elapsed(), 9500);
    EXPECT_LT(clock.elapsed(), 20000);
}

TEST_F(TranslatorTest, CacheSurvivesInTheFileWithoutTheKey)
{
    // A key in the personal file is not the installation's and is not taken.
    {
        QFile file(personalFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<translator><server><key>P</key></server><showDialog>false</showDialog></translator>");
    }
    {
        auto translator = make("echo");
        EXPECT_FALSE(translator->showDialog());
        ASSERT_TRUE(translated(*translator, "5", "first", 5, QString()));
        ASSERT_TRUE(translated(*translator, "6", "second", 6, QString()));
        translator->setLanguage("ru");
        ASSERT_TRUE(translated(*translator, "5", "first", 5, QString()));
        EXPECT_EQ(text(translator->cachedTranslation("5", 5).second), "Api-Key K");
    }
    QFile file(personalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    EXPECT_FALSE(stored.contains("<key>")) << stored.constData();
    EXPECT_FALSE(stored.contains(">P<")) << stored.constData();
    EXPECT_TRUE(stored.contains("<langTo>ru</langTo>")) << stored.constData();

    auto reloaded = make("echo");
    EXPECT_EQ(reloaded->cache().size(), 2u);
    reloaded->setLanguage("en");
    EXPECT_EQ(text(reloaded->cachedTranslation("6", 6).first),
              R"({"folderId":"F","targetLanguageCode":"en","texts":["second"]})");
    EXPECT_TRUE(reloaded->cachedTranslation("6", 5).first.isEmpty());
}

TEST(TranslatorRecord, LaterDictionaryOfALanguageWins)
{
    ZoCoreTest::app();
    QFile::remove(personalFile());
    ZoTranslator translator(QString(), toVimuString(QString(
        "<translator><language>ru</language><dicts>"
        "<dict><langTo>ru</langTo><translations><translation><id>1</id><text>old</text><date>3</date></translation>"
        "</translations></dict>"
        "<dict><langTo>ru</langTo><translations><translation><id>1</id><text>new</text><date>3</date>"
        "<langFrom>en</langFrom></translation></translations></dict>"
        "</dicts></translator>")));
    EXPECT_EQ(translator.language(), "ru");
    EXPECT_EQ(toQString(translator.cachedTranslation("1", 3).first), "new");
    EXPECT_EQ(toQString(translator.cachedTranslation("1", 3).second), "en");
    translator.setLanguage("en");
}
