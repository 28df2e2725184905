// ZoWInsertLink: the dialog in which the user enters or edits a link: its display text and
// its address, split into a scheme (a combo box) and the rest. The scheme follows what is
// typed; a chosen scheme is added to an address typed without one.
//
//     dialog->setLink(editor->currentLinkUrl(), editor->currentLinkCaption());
//     if (dialog->exec() == 1 && !(dialog->url().isEmpty() && dialog->linkText().isEmpty()))
//         editor->insertLink(dialog->linkText(), dialog->url());
//
// Addresses that would run code in the page ("javascript:", "vbscript:", "data:") are never
// given out. GUI thread.
#pragma once

#include "zocombobox.h"
#include "zodialog.h"
#include "zostatwidget.h"

#include <QLineEdit>

class QGridLayout;
class QLabel;

namespace Ui {

struct ZoWInsertLinkForm {
    QGridLayout* gridLayout;
    QLabel* label;
    ZoConf::UserFont<QLineEdit>* text;
    ZoConf::UserFont<ZoQComboBox>* scheme;
    ZoConf::UserFont<QLineEdit>* url;

    void setupUi(QWidget* widget);
    void retranslateUi(QWidget* widget);
};

} // namespace Ui

class ZoWInsertLink : public ZoQDialog {
    Q_OBJECT
public:
    explicit ZoWInsertLink(QWidget* parent = nullptr);

    // For editing a link: the fields show it, the scheme follows the address.
    void setLink(const QString& address, const QString& displayText);
    // For a new link over the selected text: both fields show it. The text when it already
    // is an address of a listed scheme, else empty.
    QString prepareInsert(const QString& selected);
    // The address to insert; empty for a refused one.
    QString url() const;
    // The display text, or the address when there is none.
    QString linkText() const;

    const Ui::ZoWInsertLinkForm& linkForm() const { return zLinkForm; }

protected:
    void onShow() override;
    void ok() override;

private slots:
    void urlChanged();

private:
    Ui::ZoWInsertLinkForm zLinkForm;
    QStringList zSchemes;
};

// True for an address whose scheme runs code or carries content ("javascript:", "vbscript:",
// "data:"), however it is spelled.
bool isRefusedLinkAddress(const QString& address);
