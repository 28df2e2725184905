// Hunspell dictionaries loaded on threads of their own, and the user dictionary.
#include "zospell.h"

#include <vimu/log.h>
#include <vimu/timer.h>

#include "zovalues.h"

#include <hunspell/hunspell.hxx>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextStream>

namespace {

std::string encoded(const QString& word, QStringConverter::Encoding encoding)
{
    QStringEncoder encoder(encoding);
    const QByteArray bytes = encoder(word);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString decoded(const std::string& word, QStringConverter::Encoding encoding)
{
    QStringDecoder decoder(encoding);
    return decoder(QByteArrayView(word.data(), static_cast<qsizetype>(word.size())));
}

} // namespace

// ---- DictionaryLoader ----

DictionaryLoader::DictionaryLoader(const QString& basePath, const QString& userDictionary)
    : Vimu::Thread(Vimu::String("dictionaryLoader")), zBasePath(basePath), zUserDictionary(userDictionary)
{
}

DictionaryLoader::~DictionaryLoader()
{
    if (isRunning())
        waitExit(Vimu::Timer());
}

Vimu::Ref<Hunspell> DictionaryLoader::dictionary() const
{
    return isReady() ? zDictionary : Vimu::Ref<Hunspell>();
}

int DictionaryLoader::main()
{
    try {
        if (zBasePath.isEmpty())
            throw Vimu::Error(1, "Dictionary path is empty");
        const QString dic = zBasePath + QStringLiteral(".dic");
        const QString aff = zBasePath + QStringLiteral(".aff");
        const QFileInfo words(dic);
        if (!words.exists() || words.isDir() || !words.isReadable())
            throw Vimu::Error(1, toVimuString(QStringLiteral("%1 dictionary file").arg(dic)));
        Vimu::Ref<Hunspell> dictionary(new Hunspell(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData()));
        if (!dictionary)
            throw Vimu::Error(1, "Dictionary is not loaded");
        const QFileInfo user(zUserDictionary);
        if (!zUserDictionary.isEmpty() && user.exists() && !user.isDir() && user.isReadable())
            dictionary->add_dic(QFile::encodeName(zUserDictionary).constData());
        const QString encodingName = QString::fromLatin1(dictionary->get_dict_encoding());
        zDictionary = dictionary;
        zEncoding = QStringConverter::encodingForName(encodingName.toLatin1().constData());
        if (zEncoding)
            zReady.store(true, std::memory_order_release);
    } catch (const Vimu::Error& e) {
        zError = Vimu::Error(1, e.msg());
    }
    return 0;
}

// ---- SpellDictionaries ----

SpellDictionaries::SpellDictionaries(const QString& firstBasePath, const QString& userDictionary)
    : zUserDictionary(userDictionary)
{
    load(firstBasePath);
}

SpellDictionaries::~SpellDictionaries()
{
    const std::optional<QStringConverter::Encoding> encoding = firstEncoding();
    zLoaders.clear();
    if (encoding)
        flushUserWords(encoding);
    zPending.clear();
}

std::optional<QStringConverter::Encoding> SpellDictionaries::firstEncoding() const
{
    if (zLoaders.empty() || !zLoaders.begin()->second->isReady())
        return std::nullopt;
    return zLoaders.begin()->second->encoding();
}

void SpellDictionaries::load(const QString& basePath)
{
    if (const std::optional<QStringConverter::Encoding> encoding = firstEncoding())
        flushUserWords(encoding);
    if (basePath.isEmpty() || zLoaders.count(basePath))
        return;
    auto loader = std::make_unique<DictionaryLoader>(basePath, zUserDictionary);
    loader->run();
    zLoaders.emplace(basePath, std::move(loader));
}

void SpellDictionaries::unload(const QString& basePath)
{
    if (basePath.isEmpty())
        return;
    zLoaders.erase(basePath);
}

bool SpellDictionaries::isCorrect(const QString& word) const
{
    for (const auto& [path, loader] : zLoaders) {
        const Vimu::Ref<Hunspell> dictionary = loader->dictionary();
        if (~dictionary && dictionary->spell(encoded(word, loader->encoding())))
            return true;
    }
    return false;
}

QStringList SpellDictionaries::suggestions(const QString& word) const
{
    QStringList result;
    for (const auto& [path, loader] : zLoaders) {
        const Vimu::Ref<Hunspell> dictionary = loader->dictionary();
        if (!~dictionary)
            continue;
        for (const std::string& suggestion : dictionary->suggest(encoded(word, loader->encoding())))
            result.append(decoded(suggestion, loader->encoding()));
    }
    return result;
}

void SpellDictionaries::addWord(const QString& word)
{
    if (zLoaders.empty())
        return;
    for (const auto& [path, loader] : zLoaders) {
        const Vimu::Ref<Hunspell> dictionary = loader->dictionary();
        if (~dictionary)
            dictionary->add(encoded(word, loader->encoding()));
    }
    // Queued too, so that the word is still known at the next start.
    if (!zPending.contains(word))
        zPending.append(word);
}

bool SpellDictionaries::allLoaded() const
{
    for (const auto& [path, loader] : zLoaders)
        if (loader->isRunning())
            return false;
    return true;
}

void SpellDictionaries::flushUserWords(std::optional<QStringConverter::Encoding> encoding)
{
    if (!zUserDictionary.isEmpty() && !zPending.isEmpty() && encoding) {
        QStringList words = zPending;
        QFile existing(zUserDictionary);
        if (existing.open(QIODevice::ReadOnly | QIODevice::Text)) {
            QTextStream in(&existing);
            in.setEncoding(*encoding);
            in.readLine();
            while (!in.atEnd()) {
                const QString word = in.readLine();
                if (!words.contains(word))
                    words.append(word);
            }
        }
        // A new file renamed over the old one: a crash midway leaves the old dictionary.
        QSaveFile file(zUserDictionary);
        if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
            QTextStream out(&file);
            out.setEncoding(*encoding);
            out << words.size() << "\n";
            for (const QString& word : words)
                out << word << "\n";
            out.flush();
            if (!file.commit())
                Vimu::printWarning(toVimuString(QStringLiteral("User dictionary in %1 could not be written").arg(zUserDictionary)));
        } else {
            Vimu::printWarning(toVimuString(
                QStringLiteral("User dictionary in %1 could not be opened for appending a new word").arg(zUserDictionary)));
        }
    }
    zPending.clear();
}
