// The style object for QML and web pages.
#include "zostylesingleton.h"

#include "zosettingswidget.h"
#include "zostyleservices.h"
#include "zostylesettings.h"
#include "zotranslit.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQmlEngine>

namespace {

QColor paletteRole(QPalette::ColorRole role) { return QGuiApplication::palette().color(role); }

// A named colour of the current theme; invalid before the style object exists.
QColor slot(int index)
{
    const ZoStyleSettings* settings = styleSettings();
    return settings ? settings->colors[static_cast<std::size_t>(index)] : QColor();
}

QColor messageKind(int index)
{
    const ZoStyleSettings* settings = styleSettings();
    if (!settings || settings->messageKindColors.size() <= index)
        return QColor();
    return settings->messageKindColors.at(index);
}

} // namespace

ZoStyleSingleton::ZoStyleSingleton(QObject* parent) : QObject(parent)
{
    const ZoStyleSettings* settings = styleSettings();
    if (settings && settings->settingsPages)
        connect(settings->settingsPages, SIGNAL(applyPreset()), this, SIGNAL(paletteChanged()), Qt::UniqueConnection);
}

ZoStyleSingleton::~ZoStyleSingleton() = default;

ZoStyleSingleton* ZoStyleSingleton::instance()
{
    static ZoStyleSingleton* const single = new ZoStyleSingleton();
    return single;
}

QObject* ZoStyleSingleton::qmlInstance(QQmlEngine*, QJSEngine*)
{
    ZoStyleSingleton* single = instance();
    QQmlEngine::setObjectOwnership(single, QQmlEngine::CppOwnership);
    return single;
}

void registerStyleSingleton()
{
    qmlRegisterSingletonType<ZoStyleSingleton>("StyleSingleton", 1, 0, "Style", &ZoStyleSingleton::qmlInstance);
}

QVariantMap ZoStyleSingleton::styleColorsMap() const
{
    QVariantMap map;
    const QMetaObject* meta = metaObject();
    for (int i = 0; i <= 30; ++i) {
        const QMetaProperty property = meta->property(meta->propertyOffset() + i);
        const QColor color = property.read(this).value<QColor>();
        map.insert(QString::fromLatin1(property.name()), color.isValid() ? color.name(QColor::HexRgb) : QStringLiteral("#000000"));
    }
    map.insert(QStringLiteral("fontMultiplier"), fontMultiplier());
    map.insert(QStringLiteral("applicationScale"), applicationScale());
    return map;
}

bool ZoStyleSingleton::textContains(const QString& text, const QString& token) const
{
    return matchesWithTransliteration(text, token, Qt::CaseInsensitive);
}

QColor ZoStyleSingleton::colorWindow() const { return paletteRole(QPalette::Window); }
QColor ZoStyleSingleton::colorWindowText() const { return paletteRole(QPalette::WindowText); }
QColor ZoStyleSingleton::colorTabMainBack() const { return slot(ZoStyleSettings::TabMainBack); }
QColor ZoStyleSingleton::colorTabMainFront() const { return slot(ZoStyleSettings::TabMainFront); }
QColor ZoStyleSingleton::colorButton() const { return paletteRole(QPalette::Button); }
QColor ZoStyleSingleton::colorButtonText() const { return paletteRole(QPalette::ButtonText); }
QColor ZoStyleSingleton::colorIcons() const { return slot(ZoStyleSettings::Icons); }
QColor ZoStyleSingleton::colorIconsActive() const { return slot(ZoStyleSettings::IconsActive); }
QColor ZoStyleSingleton::colorButtonActive() const { return slot(ZoStyleSettings::ButtonActive); }
QColor ZoStyleSingleton::colorBase() const { return paletteRole(QPalette::Base); }
QColor ZoStyleSingleton::colorAlternate() const { return paletteRole(QPalette::AlternateBase); }
QColor ZoStyleSingleton::colorTableVLine() const { return slot(ZoStyleSettings::TableVLine); }
QColor ZoStyleSingleton::colorTableHLine() const { return slot(ZoStyleSettings::TableHLine); }
QColor ZoStyleSingleton::colorText() const { return paletteRole(QPalette::Text); }
QColor ZoStyleSingleton::colorForumBackground() const { return slot(ZoStyleSettings::ForumBackground); }
QColor ZoStyleSingleton::colorMessageBackground() const { return slot(ZoStyleSettings::MessageBackground); }
QColor ZoStyleSingleton::colorCurrent() const { return slot(ZoStyleSettings::Current); }
QColor ZoStyleSingleton::colorHighlight() const { return slot(ZoStyleSettings::Highlight); }
QColor ZoStyleSingleton::colorActiveBackground() const { return slot(ZoStyleSettings::ActiveBackground); }
QColor ZoStyleSingleton::colorActiveForeground() const { return slot(ZoStyleSettings::ActiveForeground); }
QColor ZoStyleSingleton::colorGood() const { return slot(ZoStyleSettings::Good); }
QColor ZoStyleSingleton::colorBad() const { return slot(ZoStyleSettings::Bad); }
QColor ZoStyleSingleton::colorProgressBackground() const { return slot(ZoStyleSettings::ProgressBackground); }
QColor ZoStyleSingleton::colorProgressForeground() const { return slot(ZoStyleSettings::ProgressForeground); }
QColor ZoStyleSingleton::colorProgressDone() const { return slot(ZoStyleSettings::ProgressDone); }
QColor ZoStyleSingleton::colorDefinition() const { return messageKind(0); }
QColor ZoStyleSingleton::colorReview() const { return messageKind(1); }
QColor ZoStyleSingleton::colorReport() const { return messageKind(2); }
QColor ZoStyleSingleton::colorNote() const { return messageKind(3); }
QColor ZoStyleSingleton::colorClientReview() const { return messageKind(4); }
QColor ZoStyleSingleton::colorResourceReport() const { return messageKind(5); }
QString ZoStyleSingleton::fontFamily() const { return userFont().family(); }
double ZoStyleSingleton::fontMultiplier() const { return userFont().pointSizeF() / 10.0; }
double ZoStyleSingleton::applicationScale() const { return styleScale(); }
QString ZoStyleSingleton::locale() const { return useOsLocale() ? QString() : localeNameForLanguage(); }
bool ZoStyleSingleton::alternatingRowColors() const
{
    const ZoStyleSettings* settings = styleSettings();
    return settings && settings->alternatingRowColors;
}
QColor ZoStyleSingleton::colorShadyText() const { return paletteRole(QPalette::ButtonText); }
QColor ZoStyleSingleton::colorBaseText() const { return paletteRole(QPalette::Text); }
QColor ZoStyleSingleton::colorWhiteText() const { return colorIconsActive(); }
QColor ZoStyleSingleton::colorToolBarBg() const { return paletteRole(QPalette::Base); }
QColor ZoStyleSingleton::colorViewporBarBg() const { return colorTabMainBack(); }
QColor ZoStyleSingleton::colorPlaybackBarBg() const { return paletteRole(QPalette::Base); }
QColor ZoStyleSingleton::colorTabBarBg() const { return QColor(QStringLiteral("#343434")); }
QColor ZoStyleSingleton::colorBarBorder() const { return colorTabMainBack(); }
int ZoStyleSingleton::widtBarBorder() const { return 1; }
QColor ZoStyleSingleton::colorListCurrentBg() const { return colorTabMainBack(); }
QColor ZoStyleSingleton::colorListCurrentText() const { return paletteRole(QPalette::Text); }
QColor ZoStyleSingleton::colorListActiveBg() const { return colorTabMainBack(); }
QColor ZoStyleSingleton::colorListActiveText() const { return paletteRole(QPalette::Text); }
QColor ZoStyleSingleton::colorListBg() const { return paletteRole(QPalette::Base); }
float ZoStyleSingleton::opacityColorListText() const { return 0.6f; }
QColor ZoStyleSingleton::colorLightBlue() const { return colorActiveBackground(); }
QColor ZoStyleSingleton::colorBrightBlue() const { return colorActiveBackground().lighter(120); }
QColor ZoStyleSingleton::colorCommentAccent() const
{
    const ZoStyleSettings* settings = styleSettings();
    if (!settings || settings->messageKindColors.size() < 2)
        return QColor(QStringLiteral("#f23d6d"));
    return settings->messageKindColors.at(1);
}
QColor ZoStyleSingleton::colorSeparatorLine() const { return colorMessageBackground(); }
float ZoStyleSingleton::opacityDisabledButton() const { return 0.15f; }
float ZoStyleSingleton::opacityPassiveButton() const { return 0.6f; }
QColor ZoStyleSingleton::colorSmallButtonActiveBg() const { return paletteRole(QPalette::Base); }
QColor ZoStyleSingleton::colorButtonMenuPassive() const { return colorIcons(); }
QColor ZoStyleSingleton::colorButtonMenuHover() const { return colorIconsActive(); }
QColor ZoStyleSingleton::colorButtonMenuActive() const { return colorActiveBackground(); }
QColor ZoStyleSingleton::colorButtonMenuIcon() const { return colorActiveForeground(); }
QColor ZoStyleSingleton::colorBoxHoverBorder() const { return colorIconsActive(); }
QColor ZoStyleSingleton::colorBoxPassiveBorder() const { return colorIcons(); }
QColor ZoStyleSingleton::colorBoxActiveBorder() const { return colorActiveBackground(); }
float ZoStyleSingleton::widthComboBoxBorder() const { return 1.3f; }
QColor ZoStyleSingleton::colorCommentSearchBg() const { return paletteRole(QPalette::Base); }
QColor ZoStyleSingleton::colorCommentListBg() const { return paletteRole(QPalette::Base); }
QColor ZoStyleSingleton::colorCommentBg() const { return colorMessageBackground(); }
QColor ZoStyleSingleton::colorPlaylistBg() const { return paletteRole(QPalette::Base); }
QColor ZoStyleSingleton::colorPlaylistItemBg() const { return colorMessageBackground(); }
QColor ZoStyleSingleton::colorPlaylistItemSelectionBg() const { return colorTabMainBack(); }
QColor ZoStyleSingleton::colorPlaylistItemHoverBg() const { return colorActiveBackground(); }
QColor ZoStyleSingleton::colorPlaylistItemProgressActiveBg() const { return colorActiveBackground(); }
QColor ZoStyleSingleton::colorPlaylistItemProgressPassiveBg() const { return QColor(Qt::transparent); }
QColor ZoStyleSingleton::colorPlaylistVersionItemBg() const { return paletteRole(QPalette::Base); }
