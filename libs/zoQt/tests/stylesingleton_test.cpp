// The style object as QML and web pages read it.
#include "support/zotest.h"

#include "zosettingswidget.h"
#include "zostylesettings.h"
#include "zostylesingleton.h"
#include "zovalues.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

namespace {

ZoStyleSettings& settings()
{
    ZoTest::app();
    if (!hasStyleSettings())
        createStyleSettingsWithPages(Vimu::String(), false, Vimu::String(), toVimuString(ZoTest::configDir()));
    return *styleSettings();
}

} // namespace

TEST(StyleSingleton, QmlReadsTheStyle)
{
    settings();
    registerStyleSingleton();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.15\n"
                      "import StyleSingleton 1.0\n"
                      "Item {\n"
                      "    property color base: Style.colorBase\n"
                      "    property int border: Style.widtBarBorder\n"
                      "    property color bar: Style.colorViewporBarBg\n"
                      "    property bool found: Style.textContains('Привет мир', 'ghbdtn')\n"
                      "}\n",
                      QUrl("qrc:/test.qml"));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_NE(object, nullptr) << component.errorString().toStdString();
    EXPECT_EQ(object->property("base").value<QColor>(), QApplication::palette().color(QPalette::Base));
    EXPECT_EQ(object->property("border").toInt(), 1);
    EXPECT_EQ(object->property("bar").value<QColor>(), styleSettings()->colors[ZoStyleSettings::TabMainBack]);
    EXPECT_TRUE(object->property("found").toBool());
    // QML never owns the one instance.
    EXPECT_EQ(QQmlEngine::objectOwnership(ZoStyleSingleton::instance()), QQmlEngine::CppOwnership);
}

TEST(StyleSingleton, OneApplyPresetGivesOnePaletteChanged)
{
    ZoStyleSettings& s = settings();
    ZoStyleSingleton* style = ZoStyleSingleton::instance();
    QSignalSpy changes(style, SIGNAL(paletteChanged()));
    s.settingsPages->saveAndApply();
    EXPECT_EQ(changes.count(), 1);
    // Connecting again would double the signal; the instance connects once.
    ZoStyleSingleton::instance();
    s.settingsPages->saveAndApply();
    EXPECT_EQ(changes.count(), 2);
}

TEST(StyleSingleton, PropertiesAndColourMap)
{
    ZoStyleSettings& s = settings();
    ZoStyleSingleton* style = ZoStyleSingleton::instance();
    const QMetaObject* meta = style->metaObject();
    ASSERT_EQ(meta->propertyCount() - meta->propertyOffset(), 76);
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        EXPECT_FALSE(property.isWritable()) << property.name();
        EXPECT_EQ(property.notifySignal().name(), "paletteChanged") << property.name();
    }
    EXPECT_EQ(QString(meta->property(meta->propertyOffset()).name()), "colorWindow");

    const QVariantMap map = style->styleColorsMap();
    EXPECT_EQ(map.size(), 33);
    EXPECT_EQ(map.value("colorWindow").toString(), "#393939");
    EXPECT_EQ(map.value("colorResourceReport").toString(), "#8c8cb2");
    EXPECT_EQ(map.value("applicationScale").toDouble(), 1.0);
    EXPECT_FALSE(map.contains("colorShadyText"));

    EXPECT_EQ(style->colorBrightBlue(), style->colorActiveBackground().lighter(120));
    EXPECT_EQ(style->locale(), "en_US");
    s.conf->osLocale.xSet(true);
    EXPECT_EQ(style->locale(), QString());
    s.conf->osLocale.xSet(false);

    // Message-kind colours are read within the list's bounds.
    const QList<QColor> kinds = s.messageKindColors;
    s.messageKindColors = {QColor("#123456")};
    EXPECT_EQ(style->colorDefinition(), QColor("#123456"));
    EXPECT_FALSE(style->colorReview().isValid());
    EXPECT_EQ(style->colorCommentAccent(), QColor("#f23d6d"));
    EXPECT_EQ(style->styleColorsMap().value("colorReview").toString(), "#000000");
    s.messageKindColors = kinds;

    s.font.setPointSizeF(13);
    EXPECT_DOUBLE_EQ(style->fontMultiplier(), 1.3);
    EXPECT_DOUBLE_EQ(style->styleColorsMap().value("fontMultiplier").toDouble(), 1.3);
    s.applyStyle();
}
