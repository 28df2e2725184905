#include "jsonrpc/jsrpcdriver.h"

#include <QtGlobal>

// The resource set lives in this static library; its initializer must be named to be kept.
static void initJsonRpcTranslations()
{
    Q_INIT_RESOURCE(jsonrpc_translations);
}

namespace JsRpc {

void registerJsonRpcTranslations()
{
    initJsonRpcTranslations();
}

} // namespace JsRpc
