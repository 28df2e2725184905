// The application's proxy style; Fusion draws everything until the library draws its own.
#include "zoproxystyle.h"

ZoProxyStyle::ZoProxyStyle(const QString& baseStyle) : QProxyStyle(baseStyle) {}

ZoProxyStyle::~ZoProxyStyle() = default;
