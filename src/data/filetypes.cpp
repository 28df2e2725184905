// The file types by extension.
#include "filetypes.h"

const QHash<QString, int>& fileTypeByExtension()
{
    static const QHash<QString, int> table = [] {
        // One entry per extension.
        static const struct {
            int type;
            const char* extension;
        } entries[] = {
            {0, ""},
            {2, "mov"},
            {3, "avi"},
            {4, "mpg"},
            {4, "mpeg"},
            {5, "mp4"},
            {6, "webm"},
            {7, "wmv"},
            {8, "mpv"},
            {9, "flv"},
            {10, "jpeg"},
            {10, "jpg"},
            {10, "jpe"},
            {11, "tiff"},
            {11, "tif"},
            {12, "dpx"},
            {13, "cin"},
            {14, "crw"},
            {15, "raw"},
            {16, "rc2"},
            {17, "exr"},
            {18, "png"},
            {19, "psd"},
            {20, "gif"},
            {21, "cr2"},
            {22, "arw"},
            {23, "nef"},
            {24, "heif"},
            {24, "heic"},
            {25, "bmp"},
            {26, "mp3"},
            {27, "wav"},
            {28, "aiff"},
            {28, "aif"},
            {29, "ogg"},
            {30, "flac"},
            {31, "pdf"},
            {33, "doc"},
            {33, "docx"},
            {34, "ppt"},
            {34, "pptx"},
            {35, "txt"},
            {36, "ae"},
            {37, "ai"},
            {38, "dxf"},
            {39, "zip"},
            {40, "tar"},
            {41, "rar"},
            {42, "gs"},
            {43, "7z"},
            {44, "exe"},
        };
        QHash<QString, int> out;
        for (const auto& entry : entries)
            out.insert(QString::fromLatin1(entry.extension), entry.type);
        return out;
    }();
    return table;
}

int fileTypeOf(const QString& extension)
{
    return fileTypeByExtension().value(extension, 1);
}
