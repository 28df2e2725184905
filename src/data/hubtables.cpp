// The data layer's part of the live-update hub.
#include "hubtables.h"

namespace {
const QString partName = QStringLiteral("data");
}

HubTables::HubTables() : taskUsers(new ModelBundle)
{
    for (auto& table : tables)
        table = Vimu::Ref<ETable>(new ETable);
    userModel = std::make_unique<IFaceTable>(tables[4], 5, 4);
    userModel->setObjectName(QStringLiteral("hubUsers"));
}

// The model first: it is a client of its table.
HubTables::~HubTables()
{
    userModel.reset();
}

HubTables& HubTables::of(ModelUpdateHub& hub)
{
    if (auto* made = dynamic_cast<HubTables*>(hub.part(partName)))
        return *made;
    auto tables = std::make_unique<HubTables>();
    HubTables& out = *tables;
    hub.setPart(partName, std::move(tables));
    return out;
}
