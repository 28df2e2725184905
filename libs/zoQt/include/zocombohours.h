// ZoComboHours: the editor of a duration wherever a user enters work time. An editable combo
// box whose list offers standard durations and whose line edit takes typed text in the hours
// notation: it completes the unit words as separators are typed ("2" and a space give "2 h ",
// "30" and a space then "2 h 30 min"), Tab completes the same way, and keystrokes that would
// leave the notation are refused. A value is a number of minutes.
//
//     auto* hours = new ZoComboHours(parent);
//     hours->formatHours(app->hoursFormat(), app->shiftHours());
//     connect(app, SIGNAL(formatHoursChanged(int, double)), hours, SLOT(formatHours(int, double)));
//     hours->setValue(90);
//     QVariant minutes = hours->value();          // null while the text is blank
//
// A value set from code is kept exactly until the user edits: format 3 shows 90 minutes as
// "0.19 d" and value() still gives 90. GUI thread.
#pragma once

#include "zocombobox.h"

#include <QLineEdit>
#include <QVariant>

class ZoLineEditHours : public QLineEdit {
    Q_OBJECT
public:
    explicit ZoLineEditHours(QWidget* parent = nullptr) : QLineEdit(parent) {}

signals:
    // Backspace or Delete on a text that is not empty.
    void delKeyPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Selects the whole text once the focus has settled.
    void focusInEvent(QFocusEvent* event) override;
};

class ZoComboHours : public ZoQComboBox {
    Q_OBJECT
public:
    explicit ZoComboHours(QWidget* parent = nullptr);
    ~ZoComboHours() override;

    // The minutes of `text`, or of the line edit's text when it is empty; null while the line
    // edit is blank.
    QVariant value(const QString& text = QString()) const;
    // Shows the value (inserting it in order when the list lacks it); emits nothing of the
    // line edit's, while the box's index signals reach listeners.
    void setValue(const QVariant& value);
    // The item of the typed value, in order, when the list lacks it; not selected.
    void insertTypedItem();

    ZoLineEditHours* hoursLineEdit() const { return zLineEdit; }
    int hoursFormat() const { return zHoursFormat; }
    double shiftHours() const { return zShiftHours; }
    const QString& lastAccepted() const { return zLastAccepted; }

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The typing steps, open for the fuzz target and the tests.
    bool isTextValid() const;
    void applyTyped(const QString& typed);

public slots:
    // A new format and day length: the list is refilled and the value kept.
    void formatHours(int formatHours, double shiftHours);

private slots:
    void txtEdited(const QString& text);
    void delKeyPressed();

private:
    void setTextChecked(const QString& text, bool keepCursor);
    bool isSeparator(QString& text, bool normalise) const;
    QString separators() const;
    void fillItems();
    void showValue(const QVariant& value);

    ZoLineEditHours* zLineEdit;
    bool zSkipNextEdit = false;
    QString zLastAccepted;
    int zHoursFormat = -1;
    double zShiftHours = -1.0;
    // The minutes given by code and the text they were shown as.
    QVariant zExact;
    QString zExactText;
};

// The index at which the text belongs by value; -1 when an item has the same value.
int hoursInsertIndex(ZoComboHours* box, const QString& text);
int insertHoursItem(ZoComboHours* box, const QString& text);
void removeEmptyFirstItem(ZoComboHours* box);
