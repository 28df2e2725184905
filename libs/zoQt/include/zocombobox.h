// The library's combo boxes and base line edit, and the functions that manage combo items.
//
// ZoQLineEdit and ZoQComboBox remember the language of the keyboard layout the user last typed
// with. ZoQComboBox also follows the style (the user's font, alternating rows in its list)
// through StylePilicy<QComboBox>. ZoComboBox is a plain combo with its own padding that opens
// its list a little lower.
//
//     setComboCurrentData(recent, path, QComboBox::InsertAtTop);   // most recent first, silent
//     int at = ensureComboItem(sizes, 15);                         // found, or inserted in order
//
// Functions said to be silent block the box's signals around their change: no
// currentIndexChanged reaches listeners. GUI thread.
#pragma once

#include "zotoolbar.h"

#include <QComboBox>
#include <QLineEdit>
#include <QVariant>

class ZoQLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit ZoQLineEdit(QWidget* parent = nullptr);

    // The ISO 639 name of the layout of the user's last edit; empty before one.
    QString typingLanguage;

private slots:
    void z_changeText();
};

// The style hook of every library combo box: the list's alternating rows, and the user's font
// for the box and its line edit.
template <> class StylePilicy<QComboBox> : public QComboBox, public ZoConf::WidgetStyle {
public:
    explicit StylePilicy(QWidget* parent = nullptr);
    ~StylePilicy() override;

    void styleChanged() override { applyStyle(); }
    virtual void applyStyle();

protected:
    // For subclasses that style more; nothing here.
    virtual void styleHook() {}
};

class ZoQComboBox : public StylePilicy<QComboBox> {
    Q_OBJECT
public:
    explicit ZoQComboBox(QWidget* parent = nullptr);

    QString typingLanguage;

private slots:
    void z_changeText();
};

class ZoComboBox : public QComboBox {
public:
    explicit ZoComboBox(QWidget* parent = nullptr);

    // The list opens a fifth of the box's height lower than Qt puts it.
    void showPopup() override;
    QSize sizeHint() const override;
};

// The item with exactly this text made current (silent): with InsertAtTop moved (or added) to
// the top, with InsertAtBottom to the end; otherwise only selected when found. Its index, or -1.
int setComboCurrentData(QComboBox* box, const QString& text, QComboBox::InsertPolicy policy);
// Editable boxes of the library complete in a popup and remember the typing language.
void setComboEditable(QComboBox* box, bool editable);
// The index of the item with exactly this text; otherwise it is inserted before the first
// non-empty item that sorts after it (by text, or by number), or at the end.
int ensureComboItem(QComboBox* box, const QString& text);
int ensureComboItem(QComboBox* box, int value);
int ensureComboItem(QComboBox* box, double value);
// The text's index, inserted in string order when missing (the same as ensureComboItem).
int insertComboItemSorted(QComboBox* box, const QString& text);
// The first row whose Qt::UserRole data in the column equals the value becomes current
// (silent). Always false.
bool selectComboData(QComboBox* box, int column, const QVariant& value);
void setComboIndexSilently(QComboBox* box, int index);
