// SpellDictionaries: the Hunspell dictionaries of the spell checker and the user dictionary
// into which the words the user adds are merged. Each dictionary loads on its own thread (a
// DictionaryLoader), so turning one on never blocks the interface; the set consults only
// the dictionaries that have finished loading.
//
//     SpellDictionaries set(folder + "en_US", userFolder + "/user.dic");   // starts loading
//     set.load(folder + "ru_RU");
//     if (!set.isCorrect(word)) menu.addActions(set.suggestions(word));
//     set.addWord(word);              // for this run, and into the user dictionary
//
// The user dictionary is a text file in the dictionaries' encoding: the number of words on
// the first line, then one word a line. It is replaced whole (a new file renamed over it),
// so an interrupted write leaves the old file or the new one.
//
// All but the loaders' bodies run on the GUI thread.
#pragma once

#include <vimu/error.h>
#include <vimu/ref.h>
#include <vimu/thread.h>

#include <map>
#include <QString>
#include <QStringConverter>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

class Hunspell;

class DictionaryLoader : public Vimu::Thread {
public:
    // Starts loading "<basePath>.aff" and "<basePath>.dic" with the user dictionary's words.
    DictionaryLoader(const QString& basePath, const QString& userDictionary);
    // Waits for the loading to end.
    ~DictionaryLoader() override;

    const QString& basePath() const { return zBasePath; }
    // Loaded, with an encoding that Qt knows.
    bool isReady() const { return zReady.load(std::memory_order_acquire); }
    // The encoding, once ready.
    QStringConverter::Encoding encoding() const { return *zEncoding; }
    // The dictionary, empty until ready.
    Vimu::Ref<Hunspell> dictionary() const;
    // The failure of the loading; code 0 while it has not failed.
    const Vimu::Error& error() const { return zError; }

private:
    int main() override;

    QString zBasePath;
    QString zUserDictionary;
    Vimu::Ref<Hunspell> zDictionary;
    std::optional<QStringConverter::Encoding> zEncoding;
    Vimu::Error zError;
    // Set once the dictionary and its encoding are both in place; readers look at nothing
    // else before they see it.
    std::atomic<bool> zReady{false};
};

class SpellDictionaries {
public:
    SpellDictionaries(const QString& firstBasePath, const QString& userDictionary);
    // Waits for every loader, then merges the pending words into the user dictionary.
    ~SpellDictionaries();
    SpellDictionaries(const SpellDictionaries&) = delete;
    SpellDictionaries& operator=(const SpellDictionaries&) = delete;

    // Starts a loader for a new path (nothing for an empty or known one), after merging the
    // pending words.
    void load(const QString& basePath);
    // Drops the dictionary, waiting for its loader.
    void unload(const QString& basePath);
    bool isCorrect(const QString& word) const;
    QStringList suggestions(const QString& word) const;
    // Adds the word to every ready dictionary for this run and queues it for the user
    // dictionary.
    void addWord(const QString& word);
    bool allLoaded() const;
    // Merges the pending words with the user dictionary's and writes it; the pending list
    // is emptied in every case.
    void flushUserWords(std::optional<QStringConverter::Encoding> encoding);

    bool isEmpty() const { return zLoaders.empty(); }
    const QStringList& pendingWords() const { return zPending; }

private:
    std::optional<QStringConverter::Encoding> firstEncoding() const;

    std::map<QString, std::unique_ptr<DictionaryLoader>> zLoaders;
    QString zUserDictionary;
    QStringList zPending;
};
