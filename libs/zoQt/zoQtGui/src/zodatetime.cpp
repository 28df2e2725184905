// Date, time and range editors.
#include "zodatetime.h"

#include "zostyleservices.h"
#include "zostylesettings.h"
#include "zotimetexts.h"

#include <vimu/log.h>

#include <QCalendar>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPushButton>
#include <QStandardItemModel>

namespace {

// The locale of the library's dates: the system's when the user asked for it, else the one of
// the interface language.
QLocale dateLocale()
{
    return useOsLocale() ? QLocale::system() : QLocale(localeNameForLanguage());
}

QCalendar libraryCalendar() { return QCalendar(static_cast<QCalendar::System>(defaultCalendarSystem())); }

} // namespace

// ---- ZoCalendar_p ----

namespace ZoPrivate {

ZoCalendar_p::ZoCalendar_p(QWidget* parent) : QCalendarWidget(parent)
{
    auto* today = new ZoStyleIcon<QPushButton>(this);
    today->setIconSize(defaultIconSize());
    today->setText(QCoreApplication::translate("ZoPrivate::ZoCalendar_p", "Today"));
    zToday = today;
    if (layout())
        layout()->addWidget(zToday);
    setCalendar(libraryCalendar());
    setFirstDayOfWeek(QLocale::system().firstDayOfWeek());
    connect(zToday, SIGNAL(clicked()), this, SLOT(setCurrentDate()));
}

ZoCalendar_p::~ZoCalendar_p() = default;

QSize ZoCalendar_p::minimumSizeHint() const
{
    const QSize hint = QCalendarWidget::minimumSizeHint();
    return QSize(hint.width(), hint.height() + zToday->sizeHint().height());
}

bool ZoCalendar_p::eventFilter(QObject* watched, QEvent* event) { return QCalendarWidget::eventFilter(watched, event); }

void ZoCalendar_p::closeEvent(QCloseEvent* event)
{
    QCalendarWidget::closeEvent(event);
    if (event->spontaneous()) {
        event->ignore();
        hide();
    }
}

void ZoCalendar_p::showEvent(QShowEvent* event) { QCalendarWidget::showEvent(event); }

void ZoCalendar_p::setCurrentDate() { emit clicked(QDate::currentDate()); }

} // namespace ZoPrivate

// ---- Small fields ----

ZoQDateTimeEdit::ZoQDateTimeEdit(QWidget* parent) : QDateTimeEdit(parent)
{
    setCalendarPopup(true);
    auto* calendar = new ZoPrivate::ZoCalendar_p(this);
    setCalendarWidget(calendar);
    setCalendar(libraryCalendar());
    connect(calendar, SIGNAL(clicked(QDate)), this, SIGNAL(editingFinished()), Qt::QueuedConnection);
}

ZoQDateTimeEdit::~ZoQDateTimeEdit() = default;

ZoQTimeEdit::~ZoQTimeEdit() = default;

ZoQDateTimeView::ZoQDateTimeView(QWidget* parent) : QDateTimeEdit(parent)
{
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setReadOnly(true);
    blockSignals(true);
}

ZoQDateTimeView::~ZoQDateTimeView() = default;

ZoQDoubleSpinBox::ZoQDoubleSpinBox(QWidget* parent) : QDoubleSpinBox(parent)
{
    connect(lineEdit(), SIGNAL(textChanged(QString)), this, SLOT(textChange(QString)), Qt::UniqueConnection);
}

ZoQDoubleSpinBox::~ZoQDoubleSpinBox() = default;

void ZoQDoubleSpinBox::textChange(const QString& text)
{
    if (text.isEmpty())
        clear();
}

void setDateSilently(QDateTimeEdit* edit, const QDate& date)
{
    const QSignalBlocker blocker(edit);
    edit->setDate(date);
}

void setTimeSilently(QDateTimeEdit* edit, const QTime& time)
{
    const QSignalBlocker blocker(edit);
    edit->setTime(time);
}

void setDateTimeSilently(QDateTimeEdit* edit, const QDateTime& dateTime)
{
    const QSignalBlocker blocker(edit);
    edit->setDateTime(dateTime);
}

int fitFontSize(const QFont& font, const QString& text, int width)
{
    QFont probe = font;
    int size = font.pointSize();
    if (QFontMetrics(probe).boundingRect(text).width() <= width)
        return size;
    for (size = size - 1; size > 4; --size) {
        probe.setPointSize(size);
        if (QFontMetrics(probe).boundingRect(text).width() <= width)
            return size;
    }
    // Nothing fits down to 5 points: 5, or a font already that small as it is.
    return font.pointSize() > 5 ? 5 : font.pointSize();
}

// ---- ZoPopupTime ----

ZoPopupTime::ZoPopupTime(QWidget* parent) : ZoStatWidget<ZoQWidgetPrivate>(parent)
{
    const QLocale system = QLocale::system();
    zEdit = new ZoQTimeEdit(this);
    zEdit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    zEdit->setDisplayFormat(system.timeFormat(QLocale::ShortFormat));
    zButton = new ZoButtonPopup(this);
    zButton->setFixedWidth(20);
    zButton->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(zEdit);
    layout->addWidget(zButton);

    zList = new QListView;
    zModel = new QStandardItemModel(zList);
    zModel->insertColumn(0);
    zModel->insertRows(0, 48);
    for (int n = 0; n < 48; ++n) {
        const QModelIndex index = zModel->index(n, 0);
        zModel->setData(index, system.toString(QTime(0, 0).addSecs(n * 1800), QLocale::ShortFormat), Qt::DisplayRole);
        zModel->setData(index, n * 1800, Qt::UserRole);
    }
    zList->setModel(zModel);
    zList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    zButton->setPopupWidget(zList);
    zButton->setPopupSize(QSize(40, 400));

    connect(zEdit, SIGNAL(editingFinished()), this, SIGNAL(editingFinished()), Qt::UniqueConnection);
    connect(zList, SIGNAL(clicked(QModelIndex)), zButton, SLOT(hidePopup()), Qt::UniqueConnection);
    connect(zList, SIGNAL(clicked(QModelIndex)), this, SLOT(setTime(QModelIndex)), Qt::UniqueConnection);
    connect(zButton, SIGNAL(opened()), this, SLOT(changeListTime()), Qt::UniqueConnection);
}

ZoPopupTime::~ZoPopupTime() = default;

QTime ZoPopupTime::time() const { return zEdit->time(); }

void ZoPopupTime::setTime(const QTime& time)
{
    setTimeSilently(zEdit, time);
    changeListTime();
}

void ZoPopupTime::setTimeLive(const QTime& time) { zEdit->setTime(time); }

QString ZoPopupTime::displayFormat() const { return zEdit->displayFormat(); }

void ZoPopupTime::setDisplayFormat(const QString& format) { zEdit->setDisplayFormat(format); }

void ZoPopupTime::changeListTime()
{
    const QSignalBlocker blocker(zList);
    const QTime t = zEdit->time();
    const int s = std::max(0, QTime(0, 0).secsTo(t));
    QModelIndex result;
    for (int row = t.hour() * 2; row < zModel->rowCount(); ++row) {
        const QModelIndex index = zModel->index(row, 0);
        result = index;
        const int v = index.data(Qt::UserRole).toInt();
        if (v == s)
            break;
        if (v > s) {
            zModel->insertRow(row);
            result = zModel->index(row, 0);
            zModel->setData(result, QLocale::system().toString(t, QLocale::ShortFormat), Qt::DisplayRole);
            zModel->setData(result, s, Qt::UserRole);
            break;
        }
    }
    if (result.isValid()) {
        zList->setCurrentIndex(result);
        zList->scrollTo(result, QAbstractItemView::PositionAtTop);
    }
}

void ZoPopupTime::setTime(const QModelIndex& index)
{
    if (!index.isValid() || !index.model())
        return;
    zEdit->setTime(QTime(0, 0).addSecs(index.data(Qt::UserRole).toInt()));
    emit editingFinished();
}

// ---- ZoPopupCalendar ----

ZoPopupCalendar::ZoPopupCalendar(QWidget* parent) : ZoButtonPopup(parent)
{
    setFixedWidth(20);
    zCalendar = new ZoPrivate::ZoCalendar_p;
    setPopupWidget(zCalendar);
    setPopupSize(zCalendar->minimumSizeHint());
    connect(zCalendar, SIGNAL(clicked(QDate)), this, SIGNAL(dateChanged(QDate)), Qt::UniqueConnection);
    connect(zCalendar, SIGNAL(clicked(QDate)), this, SLOT(hidePopup()), Qt::UniqueConnection);
}

ZoPopupCalendar::~ZoPopupCalendar() = default;

void ZoPopupCalendar::setSelectedDate(const QDate& date) { zCalendar->setSelectedDate(date); }

// ---- ZoDateTimeEdit ----

void Ui::ZoDateTimeEditForm::setupUi(QWidget* widget)
{
    if (widget->objectName().isEmpty())
        widget->setObjectName(QStringLiteral("ZoDateTimeEditForm"));
    widget->resize(201, 23);
    horizontalLayout = new QHBoxLayout(widget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    horizontalLayout->setSizeConstraint(QLayout::SetMinimumSize);
    date = new ZoQDateTimeEdit(widget);
    date->setObjectName(QStringLiteral("date"));
    horizontalLayout->addWidget(date);
    time = new ZoPopupTime(widget);
    time->setObjectName(QStringLiteral("time"));
    horizontalLayout->addWidget(time);
    now = new ZoStyleIcon<ZoQToolButton>(widget);
    now->setObjectName(QStringLiteral("now"));
    now->setAutoRaise(true);
    now->setIconSize(defaultIconSize());
    horizontalLayout->addWidget(now);
    retranslateUi(widget);
}

void Ui::ZoDateTimeEditForm::retranslateUi(QWidget*)
{
    now->setToolTip(QCoreApplication::translate("ZoDateTimeEditForm", "Now"));
    now->setText(QCoreApplication::translate("ZoDateTimeEditForm", "Now"));
}

ZoDateTimeEdit::ZoDateTimeEdit(QWidget* parent) : ZoStatWidget<ZoQWidgetPrivate>(parent)
{
    ui.setupUi(this);
    const QLocale locale = dateLocale();
    ui.date->setDisplayFormat(locale.dateFormat(QLocale::ShortFormat));
    ui.date->setLocale(locale);
    if (ui.date->calendarWidget())
        ui.date->calendarWidget()->setLocale(locale);
    ui.now->setIconName(QStringLiteral(":/style/wh_date_to.png"));
    ui.now->apply();
    ui.now->hide();
    connect(ui.date, SIGNAL(editingFinished()), this, SLOT(changeDate()), Qt::UniqueConnection);
    connect(ui.time, SIGNAL(editingFinished()), this, SLOT(changeTime()), Qt::UniqueConnection);
    connect(ui.now, SIGNAL(clicked()), this, SLOT(setNow()), Qt::UniqueConnection);
    value = dateTime();
    dateFormat = ui.date->displayFormat();
    timeFormat = ui.time->displayFormat();
}

ZoDateTimeEdit::~ZoDateTimeEdit() = default;

QDateTime ZoDateTimeEdit::dateTime() const { return QDateTime(ui.date->date(), ui.time->time(), Qt::LocalTime); }

void ZoDateTimeEdit::setDateTime(const QDateTime& dateTime)
{
    setDateSilently(ui.date, dateTime.date());
    ui.time->setTime(dateTime.time());
    value = dateTime;
}

QString ZoDateTimeEdit::displayFormat() const { return (dateFormat + QLatin1Char(' ') + timeFormat).simplified(); }

void ZoDateTimeEdit::setDisplayFormat(const QString& format)
{
    const qsizetype h = format.indexOf(QLatin1Char('h'));
    if (h < 0) {
        ui.date->setDisplayFormat(format);
        ui.date->show();
        dateFormat = format;
        setTimeVisible(false);
    } else if (h == 0) {
        ui.time->setDisplayFormat(format);
        dateFormat.clear();
        ui.date->hide();
        timeFormat = ui.time->displayFormat();
        ui.time->show();
    } else {
        ui.date->setDisplayFormat(format.left(h));
        ui.time->setDisplayFormat(format.mid(h));
        ui.date->show();
        dateFormat = ui.date->displayFormat();
        timeFormat = ui.time->displayFormat();
        ui.time->show();
    }
}

void ZoDateTimeEdit::setDateVisible(bool visible)
{
    ui.date->setVisible(visible);
    dateFormat = visible ? ui.date->displayFormat() : QString();
}

void ZoDateTimeEdit::setTimeVisible(bool visible)
{
    ui.time->setVisible(visible);
    if (visible) {
        timeFormat = ui.time->displayFormat();
    } else {
        ui.time->setTime(QTime(0, 0));
        timeFormat.clear();
    }
}

void ZoDateTimeEdit::setNowVisible(bool visible) { ui.now->setVisible(visible); }

void ZoDateTimeEdit::focusDate() { ui.date->setFocus(Qt::OtherFocusReason); }

void ZoDateTimeEdit::focusInEvent(QFocusEvent*) { ui.date->setFocus(Qt::OtherFocusReason); }

void ZoDateTimeEdit::commit()
{
    const QDateTime now = dateTime();
    if (now == value)
        return;
    emit dateTimeChanged(now);
    value = now;
}

void ZoDateTimeEdit::changeDate() { commit(); }

void ZoDateTimeEdit::changeTime() { commit(); }

void ZoDateTimeEdit::setNow()
{
    const QDateTime now = nowRoundedToMinute();
    setDateSilently(ui.date, now.date());
    ui.time->setTime(now.time());
    value = now;
    emit dateTimeChanged(now);
}

// ---- ZoWDateRange ----

void Ui::ZoWDateRangeForm::setupUi(QWidget* widget)
{
    if (widget->objectName().isEmpty())
        widget->setObjectName(QStringLiteral("ZoWDateRangeForm"));
    widget->resize(330, 25);
    horizontalLayout = new QHBoxLayout(widget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(4, 0, 4, 0);
    start = new ZoQDateTimeEdit(widget);
    start->setObjectName(QStringLiteral("start"));
    start->setCalendarPopup(true);
    horizontalLayout->addWidget(start);
    end = new ZoQDateTimeEdit(widget);
    end->setObjectName(QStringLiteral("end"));
    end->setCalendarPopup(true);
    horizontalLayout->addWidget(end);
    retranslateUi(widget);
}

void Ui::ZoWDateRangeForm::retranslateUi(QWidget* widget) { widget->setWindowTitle(QString()); }

ZoWDateRange::ZoWDateRange(QWidget* parent) : ZoStatWidget<ZoQWidgetPrivate>(parent)
{
    ui.setupUi(this);
    connect(ui.start, SIGNAL(dateTimeChanged(QDateTime)), this, SLOT(changeDates()));
    connect(ui.end, SIGNAL(dateTimeChanged(QDateTime)), this, SLOT(changeDates()));
    connect(ui.start, SIGNAL(editingFinished()), this, SLOT(changeRange()));
    connect(ui.end, SIGNAL(editingFinished()), this, SLOT(changeRange()));
    const QDateTime now = QDateTime::currentDateTime();
    setDateTimeSilently(ui.start, now.addDays(-1));
    setDateTimeSilently(ui.end, now);
    changeDates();
    changeRange();
}

ZoWDateRange::~ZoWDateRange() = default;

QDateTime ZoWDateRange::from() const { return ui.start->dateTime(); }

QDateTime ZoWDateRange::to() const { return ui.end->dateTime(); }

void ZoWDateRange::setDisplayFormat(const QString& format)
{
    ui.start->setDisplayFormat(format);
    ui.end->setDisplayFormat(format);
}

void ZoWDateRange::setMinimumRange(int unit, int count)
{
    stepUnit = unit;
    stepCount = count;
    changeDates();
}

void ZoWDateRange::setRange(const QDateTime& start, const QDateTime& end)
{
    setDateTimeSilently(ui.start, start);
    setDateTimeSilently(ui.end, end);
    changeDates();
    changeRange();
}

void ZoWDateRange::changeRange(const QDate& start, const QDate& end)
{
    setDateSilently(ui.start, start);
    setDateSilently(ui.end, end);
    changeDates();
}

void ZoWDateRange::changeDates()
{
    const QDateTime s = ui.start->dateTime();
    const QDateTime e = ui.end->dateTime();
    const QSignalBlocker startBlocker(ui.start);
    const QSignalBlocker endBlocker(ui.end);
    QDateTime m;
    switch (stepUnit) {
    case 0: m = s.addSecs(stepCount); break;
    case 1: m = s.addSecs(stepCount * 60LL); break;
    case 2: m = s.addSecs(stepCount * 3600LL); break;
    case 3: m = s.addDays(stepCount); break;
    case 4: m = s.addMonths(stepCount); break;
    case 5: m = s.addYears(stepCount); break;
    default: Vimu::printWarning(Vimu::String("Do not format date time")); break;
    }
    ui.end->setDateTime(m.isValid() && e < m ? m : e);
    ui.start->setDateTime(s);
}

void ZoWDateRange::changeRange()
{
    const QDateTime s = ui.start->dateTime();
    const QDateTime e = ui.end->dateTime();
    if (e == lastEnd && s == lastStart)
        return;
    emit changedRange(s, e);
    emit changedRange(s.date(), e.date());
    lastStart = s;
    lastEnd = e;
}
