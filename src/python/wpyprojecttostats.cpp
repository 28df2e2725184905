#include "wpyprojecttostats.h"

#include "pyhost.h"
#include "pyupdates_p.h"

#include "pykeywords_begin_p.h"
#include <zodatetime.h>
#include "pykeywords_end_p.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QSpacerItem>

namespace {

constexpr int modelMaxAge = 150;
constexpr int modelPriority = 2;

} // namespace

PyWizardUnids::PyWizardUnids() : universeCombo(new QComboBox)
{
    QObject::connect(universeCombo, &QComboBox::currentIndexChanged, &dispatcher,
                     [this](int) { Q_EMIT dispatcher.changedUnid(currentUnid()); });
}

PyWizardUnids::~PyWizardUnids()
{
    // The combo box belongs to the layout it was put in; alone it is ours.
    if (!universeCombo->parent())
        delete universeCombo;
}

void PyWizardUnids::fillUniverses()
{
    QSignalBlocker blocker(universeCombo);
    universeCombo->clear();
    for (const int universe : pyHost().universeIds())
        universeCombo->addItem(QString::number(universe), universe);
    filled = true;
    blocker.unblock();
    if (universeCombo->count() > 0)
        Q_EMIT dispatcher.changedUnid(currentUnid());
}

int PyWizardUnids::currentUnid() const
{
    if (!filled || universeCombo->currentIndex() < 0)
        return -2;
    return universeCombo->currentData().toInt();
}

WPyProjectToStats::WPyProjectToStats(QWidget* parent) : ZoStatWidget<ZoQWidgetPrivate>(parent)
{
    setupForm();
    const QString format = QLocale().dateTimeFormat(QLocale::ShortFormat);
    dates->setDisplayFormat(format);
    // One minute at least between start and end.
    dates->setMinimumRange(1, 1);
    layUni->addWidget(universeCombo);
    setUniverseLabel(labelUni);
    connect(&dispatcher, &PyWizardUnids::Dispatcher::changedUnid, this, &WPyProjectToStats::setUnid);
}

WPyProjectToStats::~WPyProjectToStats() = default;

void WPyProjectToStats::setupForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("WPyProjectToStatsForm"));
    resize(397, 120);
    setWindowTitle(QCoreApplication::translate("WPyProjectToStatsForm", "Form"));
    gridLayout = new QGridLayout(this);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));

    auto* layUniverse = new QHBoxLayout;
    layUniverse->setObjectName(QStringLiteral("layUniverse"));
    labelUni = new QLabel(QCoreApplication::translate("WPyProjectToStatsForm", "Select universe"), this);
    labelUni->setObjectName(QStringLiteral("labelUni"));
    layUniverse->addWidget(labelUni);
    layUni = new QHBoxLayout;
    layUni->setObjectName(QStringLiteral("layUni"));
    layUni->setSpacing(0);
    layUniverse->addLayout(layUni);
    gridLayout->addLayout(layUniverse, 0, 0);

    auto* layProject = new QHBoxLayout;
    layProject->setObjectName(QStringLiteral("layProject"));
    labelTemplate = new QLabel(QCoreApplication::translate("WPyProjectToStatsForm", "Select project"), this);
    labelTemplate->setObjectName(QStringLiteral("labelTemplate"));
    layProject->addWidget(labelTemplate);
    projects = new QComboBox(this);
    projects->setObjectName(QStringLiteral("projects"));
    layProject->addWidget(projects);
    gridLayout->addLayout(layProject, 1, 0);
    gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 1);

    auto* horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    label = new QLabel(QCoreApplication::translate("WPyProjectToStatsForm", "Period"), this);
    label->setObjectName(QStringLiteral("label"));
    horizontalLayout->addWidget(label);
    dates = new ZoWDateRange(this);
    dates->setObjectName(QStringLiteral("dates"));
    horizontalLayout->addWidget(dates);
    gridLayout->addLayout(horizontalLayout, 2, 0);
    gridLayout->addItem(new QSpacerItem(354, 27, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 0);
}

void WPyProjectToStats::setUnid(int universeId)
{
    if (SqlTableModel* model =
            pyHost().sharedModel(DbModelKind::Projects, QVariant(universeId), modelMaxAge, modelPriority))
        projects->setModel(model);
}

void WPyProjectToStats::showEvent(QShowEvent* event)
{
    const int universe = currentUnid();
    if (universe > 0)
        setUnid(universe);
    QWidget::showEvent(event);
}

WPyProjectToStats::Selection WPyProjectToStats::selection() const
{
    Selection s;
    s.start = dates->from();
    s.end = dates->to();
    s.universeId = currentUnid();
    auto* model = qobject_cast<IFaceAbstract*>(projects->model());
    const int row = projects->currentIndex();
    if (model && row >= 0) {
        const RowRef values = model->rowRef(row);
        s.projectName = cellOf(values, model->columnOf(QStringLiteral("name"), 0)).toString();
        s.projectId = cellOf(values, model->columnOf(QStringLiteral("uid"), 0)).toLongLong();
    }
    return s;
}
