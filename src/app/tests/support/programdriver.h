// Running the program inside the test's process, against the server stand-in, with steps that
// act on its GUI thread as a user would: each step waits for its condition, then acts once.
//
//     ProgramDriver d;
//     d.then(loginWindowShown, [] { loginWindow()->connectDefault(); });
//     d.then(mainWindowShown, [] { theApplication->appClose(); });
//     EXPECT_EQ(runDriven(env, d), 0);
//     EXPECT_TRUE(d.steps.isEmpty());        // every step ran
#pragma once

#include "support/programenv.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class DLoginQml;

struct ProgramDriver {
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
    };
    void then(std::function<bool()> ready, std::function<void()> act) { steps.append({ready, act}); }

    QList<Step> steps;
};

// Runs the program to its end in this process (with --keep and `extra`), the driver's steps on
// its GUI thread; the program's exit code.
int runDriven(const ProgramEnv& env, ProgramDriver& driver, const QStringList& extra = {});

DLoginQml* loginWindow();
bool loginWindowShown();
bool mainWindowShown();
// Kept in the build's screenshots folder under `name`.
void saveScreenshot(const QImage& image, const QString& name);
