// The plug-ins' account and date-time dialogs, offscreen.
#include "support/pytest.h"

#include "pydialogs.h"

#include <zodatetime.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

namespace {

class DialogsTest : public PythonTest {};

TEST_F(DialogsTest, LoginKeepsThePasswordAsTyped)
{
    DPyLogin dialog;
    dialog.setText(QStringLiteral("Account"));
    dialog.setLogin(QStringLiteral("  ann   lee "));
    dialog.setPassword(QStringLiteral(" two  spaces "));
    EXPECT_EQ(dialog.login(), "ann lee");
    EXPECT_EQ(dialog.password(), " two  spaces ");
    EXPECT_EQ(dialog.form().pass->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.form().pass->displayText(), QString(13, QChar(dialog.style()->styleHint(
                                                              QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                              dialog.form().pass))));
    EXPECT_EQ(dialog.form().label_2->text(), "Login");
    EXPECT_EQ(dialog.form().label_3->text(), "Password");

    QTimer::singleShot(0, &dialog, [&] { dialog.ZoQDialog::form().ok->click(); });
    EXPECT_EQ(dialog.exec(), 1);
}

TEST_F(DialogsTest, LongLabelsWrap)
{
    DPyDateTime dialog;
    const QString text = QString("word ").repeated(200);
    dialog.setText(text);
    EXPECT_TRUE(dialog.form().label->wordWrap());
    EXPECT_EQ(dialog.form().label->text(), text);
    dialog.show();
    EXPECT_LT(dialog.width(), 1000);

    const QDateTime when(QDate(2026, 3, 4), QTime(9, 30));
    dialog.setDateTime(when);
    EXPECT_EQ(dialog.dateTime(), when);
    dialog.hide();

    DPyLogin login;
    login.setText(text);
    EXPECT_TRUE(login.form().label->wordWrap());
}

} // namespace
