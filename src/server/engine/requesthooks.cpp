#include "engine/requesthooks.h"

namespace CSql {

namespace {

ApplicationHooks* application = nullptr;
PluginHooks* plugins = nullptr;
WidgetSenderLink* widgets = nullptr;

ErrorBox& box()
{
    static ErrorBox function;
    return function;
}

} // namespace

bool errorBoxShowing = false;
RecentQueryErrors* recentQueryErrors = nullptr;

RecentQueryErrors::RecentQueryErrors(int limit) : zLimit(limit > 0 ? limit : 1)
{
    errorBoxShowing = false;
}

void RecentQueryErrors::add(int code)
{
    while (zCodes.size() >= zLimit)
        zCodes.removeFirst();
    zCodes.append(code);
}

void setApplicationHooks(ApplicationHooks* hooks)
{
    application = hooks;
}

ApplicationHooks* applicationHooks()
{
    return application;
}

void setPluginHooks(PluginHooks* hooks)
{
    plugins = hooks;
}

PluginHooks* pluginHooks()
{
    return plugins;
}

void setWidgetSenderLink(WidgetSenderLink* link)
{
    widgets = link;
}

WidgetSenderLink* widgetSenderLink()
{
    return widgets;
}

void setErrorBox(const ErrorBox& function)
{
    box() = function;
}

void showErrorBox(const QString& title, const QString& message, const QString& detail)
{
    if (box())
        box()(title, message, detail);
}

RequestIntervals& requestIntervals()
{
    static RequestIntervals intervals;
    return intervals;
}

} // namespace CSql
