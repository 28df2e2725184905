// Brand descriptions as the servers or "brands.json" give them, merged into a brand record.
// The description's name is replaced by one that gives no brand folder, so nothing is
// downloaded: the reader alone is under test.
#include "zostyleconf.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (!document.isObject())
        return 0;
    QJsonObject description = document.object();
    description.insert(QStringLiteral("name"), QStringLiteral("/"));

    ZoConf::StyleConf conf{Vimu::String()};
    ZoConf::XmlBrand& brand = *conf.ensureBuiltInBrand();
    for (int pass = 0; pass < 2; ++pass) {
        conf.applyBrandJson(brand, description);
        // A brand always keeps a theme, and its current theme is one of them.
        if (brand.themes.xSize() == 0 || !conf.hasTheme(brand, brand.currentTheme.xGet()))
            std::abort();
    }
    conf.addBrandFromJson(description);
    (void)conf.xStoreToString();
    return 0;
}
