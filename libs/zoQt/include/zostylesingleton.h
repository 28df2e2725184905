// ZoStyleSingleton: the current style as QML and web pages read it. QML imports it as the
// singleton "Style" of the module "StyleSingleton" 1.0 and binds to its properties; web pages
// get the same colours as one map (styleColorsMap). It keeps no state: every property is
// read on each call from the style object, the application palette and constants, and all
// of them notify through paletteChanged(), which follows the settings window's applyPreset().
//
//     import StyleSingleton 1.0
//     Rectangle { color: Style.colorBase; border.width: Style.widtBarBorder }
//
// One instance per process, made on first use; GUI thread only.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantMap>

class QJSEngine;
class QQmlEngine;

class ZoStyleSingleton : public QObject {
    Q_OBJECT
    Q_PROPERTY(QColor colorWindow READ colorWindow NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorWindowText READ colorWindowText NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorTabMainBack READ colorTabMainBack NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorTabMainFront READ colorTabMainFront NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorButton READ colorButton NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorButtonText READ colorButtonText NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorIcons READ colorIcons NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorIconsActive READ colorIconsActive NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorButtonActive READ colorButtonActive NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorBase READ colorBase NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorAlternate READ colorAlternate NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorTableVLine READ colorTableVLine NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorTableHLine READ colorTableHLine NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorText READ colorText NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorForumBackground READ colorForumBackground NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorMessageBackground READ colorMessageBackground NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorCurrent READ colorCurrent NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorHighlight READ colorHighlight NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorActiveBackground READ colorActiveBackground NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorActiveForeground READ colorActiveForeground NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorGood READ colorGood NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorBad READ colorBad NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorProgressBackground READ colorProgressBackground NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorProgressForeground READ colorProgressForeground NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorProgressDone READ colorProgressDone NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorDefinition READ colorDefinition NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorReview READ colorReview NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorReport READ colorReport NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorNote READ colorNote NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorClientReview READ colorClientReview NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorResourceReport READ colorResourceReport NOTIFY paletteChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily NOTIFY paletteChanged)
    Q_PROPERTY(double fontMultiplier READ fontMultiplier NOTIFY paletteChanged)
    Q_PROPERTY(double applicationScale READ applicationScale NOTIFY paletteChanged)
    Q_PROPERTY(QString locale READ locale NOTIFY paletteChanged)
    Q_PROPERTY(bool alternatingRowColors READ alternatingRowColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorShadyText READ colorShadyText NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorBaseText READ colorBaseText NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorWhiteText READ colorWhiteText NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorToolBarBg READ colorToolBarBg NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorViewporBarBg READ colorViewporBarBg NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorPlaybackBarBg READ colorPlaybackBarBg NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorTabBarBg READ colorTabBarBg NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorBarBorder READ colorBarBorder NOTIFY paletteChanged)
    Q_PROPERTY(int widtBarBorder READ widtBarBorder NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorListCurrentBg READ colorListCurrentBg NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorListCurrentText READ colorListCurrentText NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorListActiveBg READ colorListActiveBg NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorListActiveText READ colorListActiveText NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorListBg READ colorListBg NOTIFY paletteChanged)
    Q_PROPERTY(float opacityColorListText READ opacityColorListText NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorLightBlue READ colorLightBlue NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorBrightBlue READ colorBrightBlue NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorCommentAccent READ colorCommentAccent NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorSeparatorLine READ colorSeparatorLine NOTIFY paletteChanged)
    Q_PROPERTY(float opacityDisabledButton READ opacityDisabledButton NOTIFY paletteChanged)
    Q_PROPERTY(float opacityPassiveButton READ opacityPassiveButton NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorSmallButtonActiveBg READ colorSmallButtonActiveBg NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorButtonMenuPassive READ colorButtonMenuPassive NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorButtonMenuHover READ colorButtonMenuHover NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorButtonMenuActive READ colorButtonMenuActive NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorButtonMenuIcon READ colorButtonMenuIcon NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorBoxHoverBorder READ colorBoxHoverBorder NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorBoxPassiveBorder READ colorBoxPassiveBorder NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorBoxActiveBorder READ colorBoxActiveBorder NOTIFY paletteChanged)
    Q_PROPERTY(float widthComboBoxBorder READ widthComboBoxBorder NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorCommentSearchBg READ colorCommentSearchBg NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorCommentListBg READ colorCommentListBg NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorCommentBg READ colorCommentBg NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorPlaylistBg READ colorPlaylistBg NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorPlaylistItemBg READ colorPlaylistItemBg NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorPlaylistItemSelectionBg READ colorPlaylistItemSelectionBg NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorPlaylistItemHoverBg READ colorPlaylistItemHoverBg NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorPlaylistItemProgressActiveBg READ colorPlaylistItemProgressActiveBg NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorPlaylistItemProgressPassiveBg READ colorPlaylistItemProgressPassiveBg NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorPlaylistVersionItemBg READ colorPlaylistVersionItemBg NOTIFY paletteChanged)

public:
    explicit ZoStyleSingleton(QObject* parent = nullptr);
    ~ZoStyleSingleton() override;

    // The one instance; QML never owns it.
    static ZoStyleSingleton* instance();
    // For qmlRegisterSingletonType.
    static QObject* qmlInstance(QQmlEngine* engine, QJSEngine* scriptEngine);

    // The 31 colours of properties colorWindow to colorResourceReport as "#rrggbb", then
    // "fontMultiplier" and "applicationScale".
    QVariantMap styleColorsMap() const;

    // Whether the text holds the token, also across Cyrillic and Latin spellings, ignoring case.
    Q_INVOKABLE bool textContains(const QString& text, const QString& token) const;

    QColor colorWindow() const;
    QColor colorWindowText() const;
    QColor colorTabMainBack() const;
    QColor colorTabMainFront() const;
    QColor colorButton() const;
    QColor colorButtonText() const;
    QColor colorIcons() const;
    QColor colorIconsActive() const;
    QColor colorButtonActive() const;
    QColor colorBase() const;
    QColor colorAlternate() const;
    QColor colorTableVLine() const;
    QColor colorTableHLine() const;
    QColor colorText() const;
    QColor colorForumBackground() const;
    QColor colorMessageBackground() const;
    QColor colorCurrent() const;
    QColor colorHighlight() const;
    QColor colorActiveBackground() const;
    QColor colorActiveForeground() const;
    QColor colorGood() const;
    QColor colorBad() const;
    QColor colorProgressBackground() const;
    QColor colorProgressForeground() const;
    QColor colorProgressDone() const;
    QColor colorDefinition() const;
    QColor colorReview() const;
    QColor colorReport() const;
    QColor colorNote() const;
    QColor colorClientReview() const;
    QColor colorResourceReport() const;
    QString fontFamily() const;
    double fontMultiplier() const;
    double applicationScale() const;
    QString locale() const;
    bool alternatingRowColors() const;
    QColor colorShadyText() const;
    QColor colorBaseText() const;
    QColor colorWhiteText() const;
    QColor colorToolBarBg() const;
    QColor colorViewporBarBg() const;
    QColor colorPlaybackBarBg() const;
    QColor colorTabBarBg() const;
    QColor colorBarBorder() const;
    int widtBarBorder() const;
    QColor colorListCurrentBg() const;
    QColor colorListCurrentText() const;
    QColor colorListActiveBg() const;
    QColor colorListActiveText() const;
    QColor colorListBg() const;
    float opacityColorListText() const;
    QColor colorLightBlue() const;
    QColor colorBrightBlue() const;
    QColor colorCommentAccent() const;
    QColor colorSeparatorLine() const;
    float opacityDisabledButton() const;
    float opacityPassiveButton() const;
    QColor colorSmallButtonActiveBg() const;
    QColor colorButtonMenuPassive() const;
    QColor colorButtonMenuHover() const;
    QColor colorButtonMenuActive() const;
    QColor colorButtonMenuIcon() const;
    QColor colorBoxHoverBorder() const;
    QColor colorBoxPassiveBorder() const;
    QColor colorBoxActiveBorder() const;
    float widthComboBoxBorder() const;
    QColor colorCommentSearchBg() const;
    QColor colorCommentListBg() const;
    QColor colorCommentBg() const;
    QColor colorPlaylistBg() const;
    QColor colorPlaylistItemBg() const;
    QColor colorPlaylistItemSelectionBg() const;
    QColor colorPlaylistItemHoverBg() const;
    QColor colorPlaylistItemProgressActiveBg() const;
    QColor colorPlaylistItemProgressPassiveBg() const;
    QColor colorPlaylistVersionItemBg() const;

signals:
    void paletteChanged();
};

// Registers "Style" of "StyleSingleton" 1.0 with the QML type system.
void registerStyleSingleton();
