#include <vimu/xmlrootschema.h>

namespace Vimu {

String xmlRootSchema::xSchema(const String& header) const { return zRoot.xSchema(header); }

bool xmlRootSchema::xIsDoubleRooted() const { return zRoot.xIsDoubleRoot(); }

String xmlRootSchema::xFilePath() const { return *zRoot.xLastLoadPath(); }

String xmlRootSchema::xFindGlobalCfg(bool fallback) const
{
    const auto* twoFiles = dynamic_cast<const xmlDoubleRoot*>(&zRoot);
    return twoFiles ? *twoFiles->xFindGlobalCfg(fallback) : String();
}

String xmlRootSchema::xFindPersonalCfg(bool fallback) const
{
    const auto* twoFiles = dynamic_cast<const xmlDoubleRoot*>(&zRoot);
    return twoFiles ? *twoFiles->xFindPersonalCfg(fallback) : String();
}

} // namespace Vimu
