// What a drag, a drop or a paste carries, and the local files it stands for. A handler makes
// one on the stack around the event's QMimeData (or, with none, the clipboard's) and asks it:
//
//     DroppedData dropped(event->mimeData());
//     if (dropped.has(DroppedData::Files))
//         attach(dropped.filePaths(true));          // links downloaded, images saved
//     else if (dropped.has(DroppedData::Text))
//         insert(dropped.text());
//
// The kinds are fixed when it is made. Downloads, pasted images and virtual files (contents
// another application offers without a path) are saved in the program's temporary folder
// under names of their own; nothing there is overwritten. GUI thread: a download runs a
// nested event loop, so the caller may be re-entered before filePaths or imagePath return.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

class QMimeData;

class DroppedData {
public:
    enum Kind { Files = 0, Text = 1, Image = 2, AppMimeType = 3, Multiple = 4 };

    // Null takes the clipboard's data (not the selection).
    explicit DroppedData(const QMimeData* data = nullptr);

    bool isValid() const { return kinds != 0; }
    bool has(int kind) const { return kind >= 0 && kind < 32 && (kinds & (1u << kind)) != 0; }
    // Local paths of the items; with `check`, only attachable ones (the user is told of the rest).
    QStringList filePaths(bool check) const;
    // HTML as plain text, else the plain text.
    QString text() const;
    QByteArray formatData(const QString& mimeType) const;
    // One image file: pasted image data, else the first data image, else the first image link
    // downloaded. Empty when none could be saved.
    QString imagePath() const;
    // The data's URLs, then the image links found in its HTML.
    QList<QUrl> urls() const;
    bool hasFileDescriptors() const;
    // Writes the virtual files into the temporary folder; their paths.
    QStringList saveFileContents() const;

    bool hasFileItems() const;
    bool hasImageItems() const;
    bool isMultiple() const;
    bool hasAppMimeType() const;
    // The registered application types the data carries, in registry order.
    QStringList presentAppMimeTypes() const;

    // The program's own drag types ("LUNVEX_PLAYLIST"), set once at start.
    static void setAppMimeTypes(const QStringList& types);
    static QStringList appMimeTypes();

    // The file names of a file group descriptor block (a 32-bit count, then 592-byte records
    // with a UTF-16 name at byte 72), for as many records as the bytes hold whole.
    static QStringList descriptorFileNames(const QByteArray& descriptor);

private:
    void collectHtmlImages();

    const QMimeData* mimeData;
    quint32 kinds = 0;
    QList<QUrl> imageLinks;
    QStringList dataImages;
};
