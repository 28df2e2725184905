// The style settings window: the sender of applyPreset() and restartPellora(). Its pages
// arrive with the window's editors.
#include "zosettingswidget.h"

#include "zostyleconf.h"
#include "zostyleservices.h"

#include <QMessageBox>

namespace ZoConf {

SettingsWidget::SettingsWidget(StyleConf* conf, QWidget* parent) : QWidget(parent), zConf(conf)
{
}

SettingsWidget::~SettingsWidget() = default;

void SettingsWidget::toShow()
{
    fillControls();
    show();
    raise();
    activateWindow();
}

void SettingsWidget::saveAndApply()
{
    saveStyleSettings();
    fillControls();
    emit applyPreset();
}

void SettingsWidget::apply()
{
    saveAndApply();
    if (!zRestartNeeded)
        return;
    zRestartNeeded = false;
    const QMessageBox::StandardButton answer = QMessageBox::question(
        this, tr("Change language/locale"),
        tr("Pellora must be restarted to apply changes. Do you want to restart pellora?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer == QMessageBox::Yes)
        emit restartPellora();
}

void SettingsWidget::fillControls()
{
    // The window has no controls of its own yet.
}

} // namespace ZoConf
