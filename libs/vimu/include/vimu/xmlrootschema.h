// Vimu::xmlRootSchema: hands a configuration root to the command-line table, which prints
// its schema for "--describe_xml_conf".
//
//     Vimu::CmdArgs args(...);
//     args.addXmlSchemaInfo(Vimu::xmlRootSchema(mainConf), "main", "Main configuration");
//
// The table takes the texts at once; the adapter only has to live through that call, and
// the root through the adapter.
#pragma once

#include <vimu/cmdline.h>
#include <vimu/global.h>
#include <vimu/string.h>
#include <vimu/xmlroot.h>

namespace Vimu {

class VIMU_EXPORT xmlRootSchema : public XmlSchemaSource {
public:
    explicit xmlRootSchema(const xmlRoot& root) noexcept : zRoot(root) {}

    String xSchema(const String& header) const override;
    bool xIsDoubleRooted() const override;
    // The last load path of a single root.
    String xFilePath() const override;
    // The files of a double root (empty for a single root).
    String xFindGlobalCfg(bool fallback) const override;
    String xFindPersonalCfg(bool fallback) const override;

private:
    const xmlRoot& zRoot;
};

} // namespace Vimu
