// The file types by extension.
#include "filetypes.h"

#include <initializer_list>
#include <utility>

const QHash<QString, int>& fileTypeByExtension()
{
    static const QHash<QString, int> table = [] {
        const std::initializer_list<std::pair<int, std::initializer_list<const char*>>> types = {
            {0, {""}},
            {2, {"mov"}},
            {3, {"avi"}},
            {4, {"mpg", "mpeg"}},
            {5, {"mp4"}},
            {6, {"webm"}},
            {7, {"wmv"}},
            {8, {"mpv"}},
            {9, {"flv"}},
            {10, {"jpeg", "jpg", "jpe"}},
            {11, {"tiff", "tif"}},
            {12, {"dpx"}},
            {13, {"cin"}},
            {14, {"crw"}},
            {15, {"raw"}},
            {16, {"rc2"}},
            {17, {"exr"}},
            {18, {"png"}},
            {19, {"psd"}},
            {20, {"gif"}},
            {21, {"cr2"}},
            {22, {"arw"}},
            {23, {"nef"}},
            {24, {"heif", "heic"}},
            {25, {"bmp"}},
            {26, {"mp3"}},
            {27, {"wav"}},
            {28, {"aiff", "aif"}},
            {29, {"ogg"}},
            {30, {"flac"}},
            {31, {"pdf"}},
            {33, {"doc", "docx"}},
            {34, {"ppt", "pptx"}},
            {35, {"txt"}},
            {36, {"ae"}},
            {37, {"ai"}},
            {38, {"dxf"}},
            {39, {"zip"}},
            {40, {"tar"}},
            {41, {"rar"}},
            {42, {"gs"}},
            {43, {"7z"}},
            {44, {"exe"}},
        };
        QHash<QString, int> out;
        for (const auto& [type, extensions] : types) {
            for (const char* extension : extensions)
                out.insert(QString::fromLatin1(extension), type);
        }
        return out;
    }();
    return table;
}

int fileTypeOf(const QString& extension)
{
    return fileTypeByExtension().value(extension, 1);
}
