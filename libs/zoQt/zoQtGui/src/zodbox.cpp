// The dialog container and the program's message box.
#include "zodbox.h"

#include "zocursor_p.h"
#include "zostylesettings.h"

#include <QAction>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalMapper>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const Qt::WindowFlags kModalWindowFlags =
    Qt::Dialog | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;

void setShortcutWithTip(QAbstractButton* button, const QKeySequence& key)
{
    button->setShortcut(key);
    button->setToolTip(key.toString(QKeySequence::NativeText));
}

} // namespace

// ---- The container ----

ZoDialogContainer::ZoDialogContainer(QWidget* content) : ZoStatWidget<ZoQWidgetPrivate>(nullptr)
{
    setWindowFlags(kModalWindowFlags);
    zLayout = new QVBoxLayout(this);
    zLayout->setObjectName(QStringLiteral("vboxLayout"));
    zLayout->setSpacing(6);
    zLayout->setContentsMargins(9, 9, 9, 9);
    zMessage = new QLabel(this);
    zLayout->addWidget(zMessage);
    if (content)
        zLayout->addWidget(content);
    zMessage->hide();

    zButtonRow = new QHBoxLayout();
    zButtonRow->setObjectName(QStringLiteral("hboxLayout"));
    zButtonRow->setSpacing(6);
    zButtonRow->setContentsMargins(0, 0, 0, 0);
    zSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    zButtonRow->addItem(zSpacer);
    zOk = new ZoStyleIcon<QPushButton>(tr("Ok"), this);
    zCancel = new ZoStyleIcon<QPushButton>(tr("Cancel"), this);
    zButtonRow->addWidget(zOk);
    zButtonRow->addWidget(zCancel);
    zLayout->addLayout(zButtonRow);

    if (content)
        setGeometry(centeredRect(this, content->geometry()));
    setShortcutWithTip(zOk, QKeySequence(Qt::Key_Return));
    setShortcutWithTip(zCancel, QKeySequence(Qt::SHIFT | Qt::Key_Escape));
    connect(zOk, SIGNAL(clicked()), this, SLOT(accept()));
    connect(zCancel, SIGNAL(clicked()), this, SLOT(reject()));
    setVisible(false);
}

ZoDialogContainer::~ZoDialogContainer() = default;

void ZoDialogContainer::setButtonTexts(const QString& okText, const QString& cancelText)
{
    if (!okText.isEmpty())
        zOk->setText(okText);
    if (!cancelText.isEmpty())
        zCancel->setText(cancelText);
}

void ZoDialogContainer::setButtonShortcuts(const QKeySequence& okKeys, const QKeySequence& cancelKeys)
{
    if (!okKeys.isEmpty())
        setShortcutWithTip(zOk, okKeys);
    if (!cancelKeys.isEmpty())
        setShortcutWithTip(zCancel, cancelKeys);
}

void ZoDialogContainer::hideCancelButton() { zCancel->hide(); }

void ZoDialogContainer::setMessage(const QString& text)
{
    zMessage->setText(text);
    if (!zMessage->isVisible())
        zMessage->show();
    else if (text.isEmpty())
        zMessage->hide();
}

int ZoDialogContainer::exec()
{
    // A caller's setParent resets the flags.
    setWindowFlags(kModalWindowFlags);
    if (zApplicationModal)
        setWindowModality(Qt::ApplicationModal);
    show();
    if (isVisible()) {
        QEventLoop loop;
        zLoop = &loop;
        loop.exec();
        zLoop = nullptr;
    }
    if (zApplicationModal)
        setWindowModality(Qt::NonModal);
    const int result = zResult;
    zResult = 0;
    return result;
}

void ZoDialogContainer::accept()
{
    zResult = 1;
    hide();
}

void ZoDialogContainer::reject()
{
    zResult = 0;
    hide();
}

void ZoDialogContainer::setVisible(bool visible)
{
    ZoStatWidget<ZoQWidgetPrivate>::setVisible(visible);
    if (!visible && zLoop)
        zLoop->quit();
}

// ---- The message box ----

ZoDBox::ZoDBox(QWidget* content, QWidget* parent) : ZoStatWidget<ZoQWidgetPrivate>(parent)
{
    zMapper = new QSignalMapper(this);
    setWindowFlags(kModalWindowFlags);

    auto* escape = new QAction(this);
    escape->setShortcut(QKeySequence::Cancel);
    connect(escape, SIGNAL(triggered()), this, SLOT(close()), Qt::UniqueConnection);
    addAction(escape);
    auto* enter = new QAction(this);
    enter->setShortcut(QKeySequence(Qt::Key_Return));
    connect(enter, SIGNAL(triggered()), this, SLOT(clickEnter()), Qt::UniqueConnection);
    addAction(enter);

    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("vboxLayout"));
    layout->setSpacing(9);
    layout->setContentsMargins(9, 9, 9, 9);
    auto* textRow = new QHBoxLayout();
    textRow->setObjectName(QStringLiteral("hboxLayout1"));
    textRow->setSpacing(6);
    textRow->setContentsMargins(0, 0, 0, 0);
    zIcon = new QLabel(this);
    zIcon->setMaximumWidth(36);
    zIcon->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    zIcon->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    zText = new QLabel(this);
    zText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                   | Qt::LinksAccessibleByKeyboard);
    zText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    zText->setWordWrap(true);
    textRow->addWidget(zIcon);
    textRow->addWidget(zText);
    if (content) {
        layout->addLayout(textRow);
        content->setParent(this);
        layout->addWidget(content);
    } else {
        // Without a content the text stays centred between two spacers.
        layout->addItem(new QSpacerItem(8, 8, QSizePolicy::Minimum, QSizePolicy::Expanding));
        layout->addLayout(textRow);
        layout->addItem(new QSpacerItem(8, 8, QSizePolicy::Minimum, QSizePolicy::Expanding));
    }
    zButtonRow = new QHBoxLayout();
    zButtonRow->setObjectName(QStringLiteral("hboxLayout"));
    zButtonRow->setSpacing(6);
    zButtonRow->setContentsMargins(0, 0, 0, 0);
    zButtonRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(zButtonRow);
    connect(zMapper, SIGNAL(mappedInt(int)), this, SLOT(clickButton(int)), Qt::UniqueConnection);
    fitMessageBoxGeometry(this);
}

ZoDBox::~ZoDBox() = default;

void ZoDBox::setIcon(const QPixmap& pixmap)
{
    if (!pixmap.isNull())
        zIcon->setPixmap(pixmap);
}

void ZoDBox::setText(const QString& text)
{
    zText->setText(text);
    if (!zText->isVisible())
        zText->show();
    else if (text.isEmpty())
        zText->hide();
}

void ZoDBox::addButton(const ZoDBoxButton& entry)
{
    auto* button = new ZoStyleIcon<QPushButton>(this);
    button->setIconSize(defaultIconSize());
    button->setIcon(button->setIconName(entry.iconName));
    button->setText(entry.text);
    button->setShortcut(entry.shortcut);
    zButtonRow->addWidget(button);
    connect(button, SIGNAL(clicked()), zMapper, SLOT(map()));
    zMapper->setMapping(button, entry.role);
    zResultRole = entry.role;
}

void ZoDBox::setButtons(const QList<ZoDBoxButton>& buttons, int defaultRole)
{
    for (const ZoDBoxButton& entry : buttons)
        addButton(entry);
    if (buttons.isEmpty())
        return;
    int role = defaultRole;
    if (!button(role))
        role = buttons.constFirst().role;
    zDefaultRole = role;
    zFocusDefault();
}

void ZoDBox::setDefaultButton(int role)
{
    zDefaultRole = role;
    zFocusDefault();
}

QPushButton* ZoDBox::button(int role) const { return qobject_cast<QPushButton*>(zMapper->mapping(role)); }

void ZoDBox::zFocusDefault()
{
    if (QPushButton* focused = button(zDefaultRole))
        focused->setFocus(Qt::OtherFocusReason);
}

QMessageBox::ButtonRole ZoDBox::exec()
{
    const ZoPrivate::ArrowCursor arrow;
    const int remembered = zResultRole;
    setWindowFlags(kModalWindowFlags);
    if (zApplicationModal)
        setWindowModality(Qt::ApplicationModal);
    fitMessageBoxGeometry(this);
    show();
    raise();
    activateWindow();
    zFocusDefault();
    if (isVisible()) {
        QEventLoop loop(this);
        zLoop = &loop;
        loop.exec();
        zLoop = nullptr;
    }
    if (zApplicationModal)
        setWindowModality(Qt::NonModal);
    const int result = zResultRole;
    zResultRole = remembered;
    return static_cast<QMessageBox::ButtonRole>(result);
}

void ZoDBox::setVisible(bool visible)
{
    ZoStatWidget<ZoQWidgetPrivate>::setVisible(visible);
    if (visible)
        zFocusDefault();
    else if (zLoop)
        zLoop->quit();
}

void ZoDBox::clickButton(int role)
{
    zResultRole = role;
    close();
}

void ZoDBox::clickEnter()
{
    if (auto* focused = dynamic_cast<ZoStyleIcon<QPushButton>*>(focusWidget())) {
        focused->click();
        return;
    }
    zResultRole = zDefaultRole;
    close();
}

void fitMessageBoxGeometry(QWidget* widget)
{
    widget->adjustSize();
    const int width = widget->width();
    if (width > 800 || width < 400) {
        const int bounded = width > 800 ? 800 : 400;
        // Wrapped text needs the height of the new width.
        const int height = widget->hasHeightForWidth() ? std::max(widget->heightForWidth(bounded), widget->height())
                                                       : widget->height();
        widget->resize(bounded, height);
    }
    widget->move(centeredRect(widget, QRect()).topLeft());
}
