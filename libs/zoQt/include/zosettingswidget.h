// ZoConf::SettingsWidget: the style settings window. The style object owns the one window
// when it was created with its pages. Whatever stores and applies a new style announces it
// through this window's applyPreset(); a change that needs a new process (language, locale)
// ends in restartPellora() once the user agrees.
//
//     connect(settingsPages, SIGNAL(applyPreset()), this, SLOT(changeStyles()));
//     connect(settingsPages, SIGNAL(restartPellora()), app, SLOT(appRestart()));
#pragma once

#include <QWidget>

namespace ZoConf {

struct StyleConf;

class SettingsWidget : public QWidget {
    Q_OBJECT
public:
    SettingsWidget(StyleConf* conf, QWidget* parent = nullptr);
    ~SettingsWidget() override;

    // The next apply asks whether to restart the program.
    void setRestartNeeded(bool needed) { zRestartNeeded = needed; }
    bool restartNeeded() const { return zRestartNeeded; }

signals:
    // The style settings were stored and applied.
    void applyPreset();
    // The user agreed to restart the program.
    void restartPellora();

public slots:
    void toShow();
    // Stores and applies the settings, refreshes the window and announces applyPreset().
    void saveAndApply();
    // saveAndApply, then the restart question when a change needs it.
    void apply();

private:
    // Refreshes the window's controls from the record.
    void fillControls();

    StyleConf* zConf;
    bool zRestartNeeded = false;
};

} // namespace ZoConf
