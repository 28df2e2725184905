// The style icon changer, palette variants of icon names, icon files for QML and HTML, and the
// themed action.
#include "zostyleicon.h"

#include "zoimages.h"
#include "zoproxystyle.h"
#include "zosettingswidget.h"
#include "zostylesettings.h"

#include <QApplication>
#include <QFileInfo>
#include <QPalette>

#include <cmath>

namespace {

const QString kDarkPrefix = QStringLiteral(":/style/bl_");
const QString kLightPrefix = QStringLiteral(":/style/wh_");

bool isStyleResourceName(const QString& name)
{
    return name.startsWith(kDarkPrefix) || name.startsWith(kLightPrefix);
}

QString fileNamePart(const QString& name) { return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1); }

// The file name of a style icon without its palette prefix: "bl_save.png" -> "save.png".
QString plainFileName(const QString& name)
{
    QString file = fileNamePart(name);
    if (file.startsWith(QLatin1String("bl_")) || file.startsWith(QLatin1String("wh_")))
        file.remove(0, 3);
    return file;
}

QString styleVariant()
{
    const ZoStyleSettings* settings = styleSettings();
    return settings ? settings->styleVariant : QString();
}

// The name with ".png" in place of its extension: what saveImageAsPng writes for it.
QString pngNameOf(const QString& path)
{
    const QFileInfo info(path);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".png");
}

// An existing file at the path, or at the PNG name that a save of it was written under.
QString existingSaved(const QString& path)
{
    if (QFileInfo::exists(path))
        return path;
    const QString png = pngNameOf(path);
    return QFileInfo::exists(png) ? png : QString();
}

} // namespace

// ---- The changer ----

ZoStyleIconChanger::ZoStyleIconChanger(bool follow) { this->follow(follow); }

ZoStyleIconChanger::~ZoStyleIconChanger() { delete zFollower; }

void ZoStyleIconChanger::follow(bool on)
{
    if (!on) {
        delete zFollower;
        zFollower = nullptr;
        return;
    }
    const ZoStyleSettings* settings = styleSettings();
    if (zFollower || !settings || !settings->settingsPages)
        return;

    class ZoStyleIconSlots : public ZoSlots {
    public:
        explicit ZoStyleIconSlots(ZoStyleIconChanger* changer) : zChanger(changer) {}

    private:
        void private_slot() override
        {
            if (zChanger)
                zChanger->apply();
        }
        ZoStyleIconChanger* zChanger;
    };

    zFollower = new ZoStyleIconSlots(this);
    QObject::connect(settings->settingsPages, SIGNAL(applyPreset()), zFollower, SLOT(private_slot()),
                     Qt::UniqueConnection);
}

QIcon ZoStyleIconChanger::setIconName(const QString& name)
{
    zName = name;
    QIcon result = icon();
    follow(true);
    return result;
}

QIcon ZoStyleIconChanger::setSize(const QSize& size)
{
    zSize = size;
    QIcon result = icon();
    follow(true);
    return result;
}

QIcon ZoStyleIconChanger::setMask(bool mask)
{
    zMask = mask;
    QIcon result = icon();
    follow(true);
    return result;
}

QIcon ZoStyleIconChanger::setColorType(int role)
{
    zRole = role;
    QIcon result = icon();
    follow(true);
    return result;
}

QIcon ZoStyleIconChanger::icon()
{
    if (zName.isEmpty())
        return QIcon();
    adaptIconToPalette(zName);
    QIcon result(styleIconPixmap(zName, zSize.isValid() ? zSize : defaultIconSize(), zRole, true));
    result.setIsMask(zMask);
    return result;
}

QSize scaledIconSize(double factor)
{
    const QSize base = defaultIconSize();
    return QSize(static_cast<int>(std::lround(base.width() * factor)),
                 static_cast<int>(std::lround(base.height() * factor)));
}

// ---- Names and files ----

QString& adaptIconToPalette(QString& name)
{
    const QPalette palette = QApplication::palette();
    const bool dark = palette.color(QPalette::Window).lightness() < palette.color(QPalette::Text).lightness();
    if (dark) {
        if (name.startsWith(kLightPrefix))
            name.replace(kLightPrefix, kDarkPrefix);
    } else if (name.startsWith(kDarkPrefix)) {
        name.replace(kDarkPrefix, kLightPrefix);
    }
    return name;
}

QPixmap stylePixmap(const QString& name, const QSize& size, int role, bool padded)
{
    return styleIconPixmap(name, size.isValid() ? size : defaultIconSize(), role, padded);
}

QString resolveStyleIconPath(const QString& name, const QSize& size, int role, bool padded)
{
    QString result = name;
    if (isStyleResourceName(result))
        adaptIconToPalette(result);
    const QColor color = iconColor(role);

    QPixmap pixmap(result);
    bool loaded = !pixmap.isNull();
    if (loaded) {
        if (!size.isEmpty())
            pixmap = QIcon(result).pixmap(size);
        QImage image = pixmap.toImage();
        const bool recolour = color.isValid() && image.isGrayscale();
        // The copy is named after the variant that was drawn and, when recoloured, kept under
        // its colour: two palettes or two roles of one icon never share a file.
        QString copy = userIconsFolder() + QStringLiteral("custom/") + QString::number(size.height())
            + QLatin1Char('/') + (recolour ? color.name(QColor::HexRgb).mid(1) + QLatin1Char('/') : QString())
            + fileNamePart(result);
        if (pixmap.devicePixelRatio() > 1) {
            const qsizetype dot = copy.lastIndexOf(QLatin1Char('.'));
            const QString extension = dot > copy.lastIndexOf(QLatin1Char('/')) ? copy.mid(dot + 1) : QString();
            if (!extension.isEmpty())
                copy.truncate(dot);
            copy += QStringLiteral("@%1x.%2").arg(QString::number(pixmap.devicePixelRatio(), 'g'), extension);
        }
        if (recolour)
            colorizeImage(image, color);
        loaded = saveImageAsPng(image, copy);
        if (loaded)
            result = copy;
    }
    if (!loaded)
        result = makeStyleIconFile(result, size, color, padded);
    return result;
}

QString resolveIconFile(const QString& name, const QSize& size, const QColor& color)
{
    QString adapted = name;
    if (isStyleResourceName(adapted))
        adaptIconToPalette(adapted);
    if (QPixmap(name).isNull())
        return makeStyleIconFile(adapted, size, color, true);
    return adapted;
}

QString resolveIconFile(const QString& name, const QSize& size, int role)
{
    return resolveIconFile(name, size, iconColor(role));
}

QString makeStyleIconFile(const QString& name, const QSize& size, const QColor& color, bool padded)
{
    const QSize iconSize = size.isValid() ? size : defaultIconSize();
    const int height = iconSize.height();
    const QSize margin = padded ? (height > 16 ? QSize(4, 4) : QSize(1, 1)) : QSize();
    const QString file = plainFileName(name);
    const QString user = userIconsFolder();
    const QString app = appIconsFolder();

    // The user's and the program's own custom icons come before the style's.
    QString custom = existingImageFile(user + QStringLiteral("custom/") + file);
    if (custom.isEmpty())
        custom = existingImageFile(app + QStringLiteral("custom/") + file);
    if (!custom.isEmpty()) {
        QString target = user + QStringLiteral("custom/") + file;
        const QString saved = existingSaved(target);
        if (!saved.isEmpty())
            return saved;
        return saveImageAsPng(renderIconImage(custom, color, iconSize, margin), target) ? target : QString();
    }

    const QString variant = styleVariant();
    QString cached = user + color.name(QColor::HexRgb) + QLatin1Char('/') + variant + QLatin1Char('/')
        + QString::number(height) + QLatin1Char('/') + file;
    const QString saved = existingSaved(cached);
    if (!saved.isEmpty())
        return saved;
    const QString source = existingImageFile(app + variant + QLatin1Char('/') + file);
    if (source.isEmpty())
        return QString();
    return saveImageAsPng(renderIconImage(source, color, iconSize, margin), cached) ? cached : QString();
}

QString makeStyleIconFile(const QString& name, const QSize& size, int role, bool padded)
{
    return makeStyleIconFile(name, size, iconColor(role), padded);
}

QString customIconPath(const QString& name)
{
    const QString file = plainFileName(name);
    const QString app = appIconsFolder();
    const QString custom = existingImageFile(app + QStringLiteral("custom/") + file);
    if (!custom.isEmpty())
        return custom;
    return existingImageFile(app + styleVariant() + QLatin1Char('/') + file);
}

// ---- The themed action ----

ZoStyleIcon<QAction>::ZoStyleIcon(const QString& iconName, const QString& text, QObject* parent)
    : QAction(text, parent), ZoStyleIconChanger(false)
{
    if (!iconName.isEmpty())
        setIcon(setIconName(iconName));
}

ZoStyleIcon<QAction>::ZoStyleIcon(const QString& text, QObject* parent)
    : QAction(text, parent), ZoStyleIconChanger(false)
{
}

ZoStyleIcon<QAction>::ZoStyleIcon(QObject* parent) : QAction(parent), ZoStyleIconChanger(false) {}

void ZoStyleIcon<QAction>::setStatName(const QString& name, int kind)
{
    if (!zStat)
        zStat = new ZoStatObject(this);
    zStat->setStatName(name, kind);
    QObject::connect(this, SIGNAL(triggered(bool)), zStat, SLOT(triggerStat(bool)), Qt::UniqueConnection);
}

void ZoStyleIcon<QAction>::apply()
{
    if (isIconFactorUsed(factor())) {
        const QSize scaled = scaledIconSize(factor());
        if (!(styleIconSize().isValid() && styleIconSize().height() >= scaled.height()))
            storeSize(scaled);
    }
    setIcon(ZoStyleIconChanger::icon());
    setFont(QApplication::font());
}
