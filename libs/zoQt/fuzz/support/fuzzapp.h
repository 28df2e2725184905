// The application object that fuzz targets of widgets, fonts and pictures need: made once per
// process, on the offscreen platform, named after the target.
//
//   fuzz::offscreenApplication<QGuiApplication>("loadimage_fuzz");
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace fuzz {

template <class App> App* offscreenApplication(const char* name)
{
    static int argc = 1;
    static QByteArray stored(name);
    static char* argv[] = {stored.data(), nullptr};
    static App* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new App(argc, argv);
    }();
    return app;
}

} // namespace fuzz
