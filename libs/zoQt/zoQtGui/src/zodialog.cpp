// The standard dialog base and the file dialogs.
#include "zodialog.h"

#include "zoapplication.h"
#include "zocursor_p.h"
#include "zomessages.h"
#include "zotoolbar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QChildEvent>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QVBoxLayout>

using ZoPrivate::ArrowCursor;
using ZoPrivate::dialogParent;

// ---- The content area ----

void ZoQDialogContent::childEvent(QChildEvent* event)
{
    if (!zGrown) {
        if (QWidget* dialog = parentWidget())
            dialog->resize(width(), dialog->height() + height());
        zGrown = true;
    }
    QObject::childEvent(event);
}

// ---- The form ----

void Ui::ZoQDialogForm::setupUi(QWidget* dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("ZoQDialogForm"));
    dialog->resize(505, 104);
    lay = new QVBoxLayout(dialog);
    lay->setObjectName(QStringLiteral("lay"));
    lay->setSpacing(0);
    lay->setContentsMargins(9, 9, 9, 9);
    content = new ZoQDialogContent(dialog);
    content->setObjectName(QStringLiteral("content"));
    lay->addWidget(content);
    layButtons = new QHBoxLayout();
    layButtons->setObjectName(QStringLiteral("layButtons"));
    layButtons->setSpacing(6);
    layButtons->setContentsMargins(0, -1, 0, -1);
    help = new ZoStyleIcon<ZoQToolButton>(dialog);
    help->setObjectName(QStringLiteral("help"));
    layButtons->addWidget(help);
    tool = new QWidget(dialog);
    tool->setObjectName(QStringLiteral("tool"));
    layButtons->addWidget(tool);
    ok = new ZoStyleIcon<QPushButton>(dialog);
    ok->setObjectName(QStringLiteral("ok"));
    layButtons->addWidget(ok);
    toolBtn = new ZoStyleIcon<ZoQToolButton>(dialog);
    toolBtn->setObjectName(QStringLiteral("toolBtn"));
    toolBtn->setCheckable(true);
    layButtons->addWidget(toolBtn);
    advanced = new ZoStyleIcon<QPushButton>(dialog);
    advanced->setObjectName(QStringLiteral("advanced"));
    layButtons->addWidget(advanced);
    cancel = new ZoStyleIcon<QPushButton>(dialog);
    cancel->setObjectName(QStringLiteral("cancel"));
    layButtons->addWidget(cancel);
    revert = new ZoStyleIcon<QPushButton>(dialog);
    revert->setObjectName(QStringLiteral("revert"));
    layButtons->addWidget(revert);
    apply = new ZoStyleIcon<QPushButton>(dialog);
    apply->setObjectName(QStringLiteral("apply"));
    layButtons->addWidget(apply);
    lay->addLayout(layButtons);
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    spacer = new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(spacer);
    layChecks = new QVBoxLayout();
    layChecks->setObjectName(QStringLiteral("layChecks"));
    horizontalLayout->addLayout(layChecks);
    lay->addLayout(horizontalLayout);
    retranslateUi(dialog);
    QMetaObject::connectSlotsByName(dialog);
}

void Ui::ZoQDialogForm::retranslateUi(QWidget* dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("ZoQDialogForm", "Dialog"));
    help->setText(QCoreApplication::translate("ZoQDialogForm", "..."));
    ok->setText(QCoreApplication::translate("ZoQDialogForm", "Ok"));
    advanced->setText(QCoreApplication::translate("ZoQDialogForm", "Advanced"));
    cancel->setText(QCoreApplication::translate("ZoQDialogForm", "Cancel"));
    revert->setText(QCoreApplication::translate("ZoQDialogForm", "Roll back"));
    apply->setText(QCoreApplication::translate("ZoQDialogForm", "Apply"));
}

// ---- The dialog ----

ZoQDialog::ZoQDialog(QWidget* parent, bool centre) : ZoStatWidget<ZoQWidgetPrivate>(parent), zForm(new Ui::ZoQDialogForm)
{
    zForm->setupUi(this);
    zForm->lay->setAlignment(zForm->layButtons, Qt::AlignRight);
    setWindowFlags(Qt::Dialog | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);

    zForm->advanced->hide();
    zForm->apply->hide();
    zForm->apply->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Return));
    zForm->revert->hide();
    zForm->revert->setShortcut(QKeySequence::Undo);
    zForm->toolBtn->hide();
    zForm->help->hide();
    zForm->help->setText(tr("Help"));
    zForm->help->setIcon(zForm->help->setIconName(QStringLiteral(":/style/wh_help.png")));

    zForm->ok->setShortcut(QKeySequence(Qt::Key_Return));
    showShortcutTip(zForm->ok);
    zForm->cancel->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Escape));
    showShortcutTip(zForm->cancel);

    connect(zForm->ok, SIGNAL(clicked()), this, SLOT(ok()));
    connect(zForm->advanced, SIGNAL(clicked()), this, SLOT(advanced()));
    connect(zForm->cancel, SIGNAL(clicked()), this, SLOT(close()));
    connect(zForm->apply, SIGNAL(clicked()), this, SIGNAL(applied()));
    connect(zForm->revert, SIGNAL(clicked()), this, SIGNAL(reverted()));
    connect(zForm->help, SIGNAL(clicked()), this, SIGNAL(help()));

    if (centre)
        move(centeredRect(this, QRect()).topLeft());
}

ZoQDialog::~ZoQDialog() { delete zForm; }

void ZoQDialog::showShortcutTip(QAbstractButton* button)
{
    button->setToolTip(button->shortcut().toString(QKeySequence::NativeText));
}

int ZoQDialog::exec()
{
    setWindowModality(Qt::ApplicationModal);
    show();
    // A dialog that hid itself while it was shown has nothing to wait for.
    if (isVisible()) {
        QEventLoop loop;
        zLoop = &loop;
        loop.exec();
        zLoop = nullptr;
    }
    setWindowModality(Qt::NonModal);
    const int result = zResult;
    zResult = 0;
    QGuiApplication::restoreOverrideCursor();
    return result;
}

void ZoQDialog::setVisible(bool visible)
{
    ZoStatWidget<ZoQWidgetPrivate>::setVisible(visible);
    if (visible) {
        onShow();
        return;
    }
    if (zLoop)
        zLoop->quit();
    if (windowModality() == Qt::NonModal)
        zResult = 0;
}

void ZoQDialog::accept()
{
    const int result = zResult == 2 ? 2 : 1;
    zResult = result;
    close();
    // A modeless dialog has no result left once it is hidden: the signals carry the outcome.
    emit accepted();
    emit finished(result);
}

void ZoQDialog::reject()
{
    zResult = 0;
    emit rejected();
    emit finished(0);
}

void ZoQDialog::advanced()
{
    zResult = 2;
    if (zAdvancedRunsOk) {
        ok();
        return;
    }
    close();
    emit accepted();
    emit finished(2);
}

void ZoQDialog::done(int result)
{
    if (result == 1 || result == 2)
        emit accepted();
    else
        emit rejected();
    emit finished(result);
}

void ZoQDialog::setEnabledAll(bool is)
{
    zForm->ok->setEnabled(is);
    if (zForm->advanced->isVisible())
        zForm->advanced->setEnabled(is);
}

void ZoQDialog::keyPressEvent(QKeyEvent* event) { QWidget::keyPressEvent(event); }

void ZoQDialog::closeEvent(QCloseEvent* event)
{
    ZoStatWidget<ZoQWidgetPrivate>::closeEvent(event);
    if (zResult != 1 && zResult != 2) {
        zResult = 0;
        emit rejected();
        emit finished(0);
    }
}

void ZoQDialog::showEvent(QShowEvent* event) { QWidget::showEvent(event); }

void ZoQDialog::hideCancelButton(bool hide) { zForm->cancel->setVisible(!hide); }

void ZoQDialog::hideOkButton(bool hide)
{
    // No key stands in for Return: nothing typed into the content may press a button that
    // comes back later.
    zForm->ok->setDefault(false);
    zForm->ok->setShortcut(QKeySequence());
    zForm->ok->setVisible(!hide);
}

void ZoQDialog::setOkDisabled(bool disabled) { zForm->ok->setDisabled(disabled); }
void ZoQDialog::setApplyDisabled(bool disabled) { zForm->apply->setDisabled(disabled); }
void ZoQDialog::setRevertDisabled(bool disabled) { zForm->revert->setDisabled(disabled); }
void ZoQDialog::showApplyButton() { zForm->apply->show(); }
void ZoQDialog::showHelpButton() { zForm->help->show(); }
void ZoQDialog::showRevertButton() { zForm->revert->show(); }

void ZoQDialog::setButtonTexts(const QString& okText, const QString& cancelText)
{
    const auto setText = [](QAbstractButton* button, const QString& text) {
        if (text.isEmpty())
            return;
        const QKeySequence key = button->shortcut();
        button->setText(text);
        button->setShortcut(key);
        showShortcutTip(button);
    };
    setText(zForm->ok, okText);
    setText(zForm->cancel, cancelText);
}

void ZoQDialog::setShortcuts(const QKeySequence& okKey, const QKeySequence& cancelKey)
{
    zForm->ok->setShortcut(okKey);
    showShortcutTip(zForm->ok);
    zForm->cancel->setShortcut(cancelKey);
    showShortcutTip(zForm->cancel);
}

void ZoQDialog::setOkTrigger(QAbstractButton* button)
{
    if (!zOkAction) {
        zOkAction = new QAction(this);
        zOkAction->setShortcutContext(Qt::WindowShortcut);
        zOkAction->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
        connect(zOkAction, SIGNAL(triggered()), this, SLOT(ok()));
        addAction(zOkAction);
    }
    connect(button, SIGNAL(clicked()), this, SLOT(ok()));
}

void ZoQDialog::setAdvancedButton(const QString& text, const QKeySequence& key, bool viaOk)
{
    if (!text.isEmpty())
        zForm->advanced->setText(text);
    if (!key.isEmpty()) {
        zForm->advanced->setShortcut(key);
        showShortcutTip(zForm->advanced);
    }
    zAdvancedRunsOk = viaOk;
    zForm->advanced->show();
}

void ZoQDialog::setAdvancedMenu(ZoQMenu* menu)
{
    menu->setRememberDefault(true);
    ZoStyleIcon<ZoQToolButton>* button = menu->createToolButton(this);
    button->setAutoRaise(false);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    zForm->layButtons->insertWidget(zForm->layButtons->indexOf(zForm->advanced), button);
    connect(menu, SIGNAL(actionTrigered(QAction*)), this, SLOT(advanced()));
    connect(button, SIGNAL(clicked()), this, SLOT(advanced()));
}

void ZoQDialog::insertAdvancedWidget(QWidget* widget)
{
    zForm->layButtons->insertWidget(zForm->layButtons->indexOf(zForm->advanced), widget);
    connect(widget, SIGNAL(clicked()), this, SLOT(advanced()));
}

void ZoQDialog::setToolButton(const QString& text, const QString& iconName)
{
    if (!text.isEmpty()) {
        zForm->toolBtn->setText(text);
        zForm->toolBtn->setToolTip(text);
    }
    zForm->toolBtn->setIcon(zForm->toolBtn->setIconName(iconName));
    zForm->toolBtn->show();
}

bool ZoQDialog::isToolButtonChecked() const { return zForm->toolBtn->isChecked(); }

void ZoQDialog::setToolButtonChecked(bool checked) { zForm->toolBtn->setChecked(checked); }

void ZoQDialog::setLayoutMargins(int left, int top, int right, int bottom)
{
    zForm->layButtons->setContentsMargins(left, top, right, bottom);
}

void ZoQDialog::setSmallMargins() { zForm->lay->setContentsMargins(2, 2, 2, 2); }

void ZoQDialog::addCheckBox(const QString& name, const QString& text, const QString& toolTip, bool checked)
{
    auto* box = new QCheckBox(text, this);
    box->setToolTip(toolTip);
    box->setChecked(checked);
    zForm->layChecks->addWidget(box);
    zChecks.insert(name, box);
}

bool ZoQDialog::isChecked(const QString& name) const
{
    const QCheckBox* box = zChecks.value(name);
    return box && box->isChecked();
}

void ZoQDialog::setChecked(const QString& name, bool checked)
{
    if (QCheckBox* box = zChecks.value(name))
        box->setChecked(checked);
}

// ---- File dialogs ----

QString chooseDirectory(const QString& caption, QWidget* parent)
{
    const ArrowCursor arrow;
    const QString folder = QFileDialog::getExistingDirectory(dialogParent(parent), caption, lastDialogFolder(),
                                                             QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty())
        setLastDialogFolder(folder);
    return folder;
}

QString chooseOpenFile(const QString& caption, const QString& filter, QWidget* parent)
{
    const ArrowCursor arrow;
    const QString file = QFileDialog::getOpenFileName(dialogParent(parent), caption, lastDialogFolder(), filter,
                                                      nullptr, QFileDialog::Options());
    if (!file.isEmpty())
        setLastDialogFolder(QFileInfo(file).dir().path());
    return file;
}

QString chooseAnyFile(const QString& caption, QWidget* parent) { return chooseOpenFile(caption, QString(), parent); }

QStringList chooseOpenFiles(const QString& caption, const QString& filter, QWidget* parent)
{
    const ArrowCursor arrow;
    const QStringList files = QFileDialog::getOpenFileNames(dialogParent(parent), caption, lastDialogFolder(), filter,
                                                            nullptr, QFileDialog::Options());
    if (!files.isEmpty())
        setLastDialogFolder(QFileInfo(files.constFirst()).dir().path());
    return files;
}

QStringList chooseAnyFiles(const QString& caption, QWidget* parent)
{
    return chooseOpenFiles(caption, QString(), parent);
}

QString saveFileAs(const QString& caption, const QString& extension, const QString& suggestedName, QWidget* parent)
{
    const ArrowCursor arrow;
    QString start = lastDialogFolder();
    if (!suggestedName.isEmpty())
        start += QLatin1Char('/') + suggestedName;
    QString answer = QFileDialog::getSaveFileName(dialogParent(parent), caption, start,
                                                  QStringLiteral("(*.") + extension + QLatin1Char(')'), nullptr,
                                                  QFileDialog::Options());
    if (answer.isEmpty())
        return answer;
    const QString ending = QLatin1Char('.') + extension;
    if (!answer.endsWith(ending, Qt::CaseInsensitive)) {
        answer += ending;
        // The dialog asked about the name as typed; the name with the extension is news.
        if (QFileInfo::exists(answer)
            && messageQuestion(dialogParent(parent), caption,
                               QCoreApplication::translate("ZoQDialog", "%1 already exists.\nDo you want to replace it?")
                                   .arg(QDir::toNativeSeparators(answer)),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                != QMessageBox::Yes)
            return QString();
    }
    setLastDialogFolder(QFileInfo(answer).dir().path());
    return answer;
}
