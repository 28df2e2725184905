// The library's editors of dates, times and date ranges.
//
// ZoDateTimeEdit edits a date and a time of day: a date field with a popup calendar, a time
// field with a drop-down list of half-hour times, and an optional "now" button. Its display
// format is split between the two fields at the first lower-case 'h' ("dd.MM.yyyy hh:mm": the
// date field shows "dd.MM.yyyy ", the time field "hh:mm"); a format without 'h' edits a date
// alone, one that starts with 'h' a time alone. It announces a committed change once, through
// dateTimeChanged, and never a value set from code:
//
//     auto* due = new ZoDateTimeEdit(panel);
//     due->setDateTime(task.due);                     // silent
//     connect(due, SIGNAL(dateTimeChanged(QDateTime)), this, SLOT(changeDue(QDateTime)));
//
// ZoWDateRange keeps its end at least a minimum span (one day by default) after its start and
// announces the range when the editing ends. Dates follow the style's locale choice
// (useOsLocale) and calendar system; the time list always shows the system locale's times.
//
// GUI thread.
#pragma once

#include "zobuttonpopup.h"
#include "zostatwidget.h"
#include "zowidgets.h"

#include <QCalendarWidget>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QTimeEdit>

class QHBoxLayout;
class QListView;
class QPushButton;
class QStandardItemModel;

namespace ZoPrivate {

// The calendar of the library's date popups: a "Today" button, the library's calendar system
// and the system's first day of the week.
class ZoCalendar_p : public QCalendarWidget {
    Q_OBJECT
public:
    explicit ZoCalendar_p(QWidget* parent = nullptr);
    ~ZoCalendar_p() override;

    QSize minimumSizeHint() const override;
    QPushButton* todayButton() const { return zToday; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A close from the window system only hides it.
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    // Today counts as a click on today's date.
    void setCurrentDate();

private:
    QPushButton* zToday;
};

} // namespace ZoPrivate

// A date-time field whose calendar popup is the library's; a click in the calendar counts as a
// finished edit (queued, after the field took the date).
class ZoQDateTimeEdit : public QDateTimeEdit {
public:
    explicit ZoQDateTimeEdit(QWidget* parent = nullptr);
    ~ZoQDateTimeEdit() override;
};

class ZoQTimeEdit : public QTimeEdit {
public:
    explicit ZoQTimeEdit(QWidget* parent = nullptr) : QTimeEdit(parent) {}
    ~ZoQTimeEdit() override;
};

// A display-only date-time field: no buttons, read-only, silent.
class ZoQDateTimeView : public QDateTimeEdit {
public:
    explicit ZoQDateTimeView(QWidget* parent = nullptr);
    ~ZoQDateTimeView() override;
};

// A double spin box that puts its prefix and suffix back when the user empties it.
class ZoQDoubleSpinBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit ZoQDoubleSpinBox(QWidget* parent = nullptr);
    ~ZoQDoubleSpinBox() override;

private slots:
    void textChange(const QString& text);
};

// A time editor with a drop-down list of the half hours (and the times it showed before).
class ZoPopupTime : public ZoStatWidget<ZoQWidgetPrivate> {
    Q_OBJECT
public:
    explicit ZoPopupTime(QWidget* parent = nullptr);
    ~ZoPopupTime() override;

    QTime time() const;
    // Silent; the list follows.
    void setTime(const QTime& time);
    // With the editor's signals live; the list is left alone.
    void setTimeLive(const QTime& time);
    QString displayFormat() const;
    void setDisplayFormat(const QString& format);

    ZoQTimeEdit* editor() const { return zEdit; }
    QListView* list() const { return zList; }
    ZoButtonPopup* button() const { return zButton; }

signals:
    void editingFinished();

private slots:
    void setTime(const QModelIndex& index);
    void changeListTime();

private:
    ZoQTimeEdit* zEdit;
    QListView* zList;
    ZoButtonPopup* zButton;
    QStandardItemModel* zModel;
};

// A small drop-down button with a calendar that announces the clicked date.
class ZoPopupCalendar : public ZoButtonPopup {
    Q_OBJECT
public:
    explicit ZoPopupCalendar(QWidget* parent = nullptr);
    ~ZoPopupCalendar() override;

    // Silent: dateChanged is not emitted.
    void setSelectedDate(const QDate& date);
    ZoPrivate::ZoCalendar_p* calendar() const { return zCalendar; }

signals:
    void dateChanged(const QDate& date);

private:
    ZoPrivate::ZoCalendar_p* zCalendar;
};

namespace Ui {

struct ZoDateTimeEditForm {
    QHBoxLayout* horizontalLayout;
    ZoQDateTimeEdit* date;
    ZoPopupTime* time;
    ZoStyleIcon<ZoQToolButton>* now;

    void setupUi(QWidget* widget);
    void retranslateUi(QWidget* widget);
};

struct ZoWDateRangeForm {
    QHBoxLayout* horizontalLayout;
    ZoQDateTimeEdit* start;
    ZoQDateTimeEdit* end;

    void setupUi(QWidget* widget);
    void retranslateUi(QWidget* widget);
};

} // namespace Ui

class ZoDateTimeEdit : public ZoStatWidget<ZoQWidgetPrivate> {
    Q_OBJECT
public:
    explicit ZoDateTimeEdit(QWidget* parent = nullptr);
    ~ZoDateTimeEdit() override;

    // The local date-time of the two fields.
    QDateTime dateTime() const;
    // Silent.
    void setDateTime(const QDateTime& dateTime);
    QString displayFormat() const;
    void setDisplayFormat(const QString& format);
    void setDateVisible(bool visible);
    void setTimeVisible(bool visible);
    void setNowVisible(bool visible);
    void focusDate();

    const Ui::ZoDateTimeEditForm& form() const { return ui; }

signals:
    void dateTimeChanged(const QDateTime& dt);

protected:
    void focusInEvent(QFocusEvent* event) override;

private slots:
    void changeDate();
    void changeTime();
    void setNow();

private:
    void commit();

    Ui::ZoDateTimeEditForm ui;
    QDateTime value;
    QString dateFormat;
    QString timeFormat;
};

class ZoWDateRange : public ZoStatWidget<ZoQWidgetPrivate> {
    Q_OBJECT
public:
    explicit ZoWDateRange(QWidget* parent = nullptr);
    ~ZoWDateRange() override;

    QDateTime from() const;
    QDateTime to() const;
    void setDisplayFormat(const QString& format);
    // The minimum span: unit 0 seconds, 1 minutes, 2 hours, 3 days, 4 months, 5 years.
    void setMinimumRange(int unit, int count);
    // Silent, then announced when it differs from the range last announced.
    void setRange(const QDateTime& start, const QDateTime& end);

    const Ui::ZoWDateRangeForm& form() const { return ui; }

signals:
    void changedRange(const QDateTime& start, const QDateTime& end);
    void changedRange(const QDate& start, const QDate& end);

public slots:
    // Silent: announces nothing.
    void changeRange(const QDate& start, const QDate& end);

private slots:
    void changeRange();
    void changeDates();

private:
    Ui::ZoWDateRangeForm ui;
    QDateTime lastStart;
    QDateTime lastEnd;
    int stepUnit = 3;
    int stepCount = 1;
};

// Sets the value with the editor's signals blocked.
void setDateSilently(QDateTimeEdit* edit, const QDate& date);
void setTimeSilently(QDateTimeEdit* edit, const QTime& time);
void setDateTimeSilently(QDateTimeEdit* edit, const QDateTime& dateTime);
// The largest point size (down to 5) at which the text fits the width.
int fitFontSize(const QFont& font, const QString& text, int width);
