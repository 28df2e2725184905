// The insert-link dialog.
#include "zoinsertlink.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QUrl>

void Ui::ZoWInsertLinkForm::setupUi(QWidget* widget)
{
    if (widget->objectName().isEmpty())
        widget->setObjectName(QStringLiteral("ZoWInsertLinkForm"));
    widget->resize(700, 133);
    widget->setMinimumSize(QSize(480, 0));
    gridLayout = new QGridLayout(widget);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    label = new QLabel(widget);
    label->setObjectName(QStringLiteral("label"));
    gridLayout->addWidget(label, 0, 0, 1, 1);
    text = new ZoConf::UserFont<QLineEdit>(widget);
    text->setObjectName(QStringLiteral("text"));
    gridLayout->addWidget(text, 0, 1, 1, 1);
    scheme = new ZoConf::UserFont<ZoQComboBox>(widget);
    scheme->setObjectName(QStringLiteral("scheme"));
    gridLayout->addWidget(scheme, 1, 0, 1, 1);
    url = new ZoConf::UserFont<QLineEdit>(widget);
    url->setObjectName(QStringLiteral("url"));
    gridLayout->addWidget(url, 1, 1, 1, 1);
    retranslateUi(widget);
    QMetaObject::connectSlotsByName(widget);
}

void Ui::ZoWInsertLinkForm::retranslateUi(QWidget* /*widget*/)
{
    label->setText(QCoreApplication::translate("ZoWInsertLinkForm", "Display text"));
}

bool isRefusedLinkAddress(const QString& address)
{
    // Browsers skip blanks and control characters inside a scheme ("java\tscript:").
    QString compact;
    for (const QChar c : address)
        if (c.unicode() > 0x20 && c.unicode() != 0x7F)
            compact += c.toLower();
    for (const char* scheme : {"javascript:", "vbscript:", "data:"})
        if (compact.startsWith(QLatin1String(scheme)))
            return true;
    return false;
}

ZoWInsertLink::ZoWInsertLink(QWidget* parent) : ZoQDialog(parent)
{
    setWindowTitle(tr("Insert link"));
    zLinkForm.setupUi(content());
    adjustSize();
    zSchemes = {QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("ftp"), QStringLiteral("mailto"),
                QStringLiteral("file")};
    zLinkForm.scheme->addItems(zSchemes);
    zLinkForm.scheme->addItem(tr("custom"));
    zLinkForm.scheme->setCurrentIndex(0);
    connect(zLinkForm.url, SIGNAL(textChanged(QString)), this, SLOT(urlChanged()));
    connect(zLinkForm.url, SIGNAL(textEdited(QString)), this, SLOT(urlChanged()));
}

void ZoWInsertLink::urlChanged()
{
    const QString address = zLinkForm.url->text();
    int index = static_cast<int>(zSchemes.size());
    for (int i = 0; i < zSchemes.size() && !address.isEmpty(); ++i)
        if (address.startsWith(zSchemes.at(i) + QLatin1Char(':'))) {
            index = i;
            break;
        }
    zLinkForm.scheme->setCurrentIndex(index);
}

void ZoWInsertLink::setLink(const QString& address, const QString& displayText)
{
    setWindowTitle(tr("Edit link"));
    zLinkForm.text->setText(displayText);
    zLinkForm.url->setText(address);
    urlChanged();
}

QString ZoWInsertLink::prepareInsert(const QString& selected)
{
    setWindowTitle(tr("Insert link"));
    zLinkForm.text->setText(selected);
    zLinkForm.url->setText(selected);
    for (const QString& scheme : zSchemes)
        if (selected.startsWith(scheme + QLatin1Char(':')))
            return selected;
    return QString();
}

QString ZoWInsertLink::url() const
{
    const QString scheme = zLinkForm.scheme->currentText();
    QString address = zLinkForm.url->text().simplified();
    QString result;
    if (!zSchemes.contains(scheme)) {
        result = address;
    } else {
        if (address.isEmpty() && scheme != QLatin1String("file"))
            address = zLinkForm.text->text().simplified();
        if (address.isEmpty())
            return QString();
        if (address.startsWith(scheme + QLatin1Char(':')))
            result = address;
        else if (scheme == QLatin1String("file"))
            result = QUrl::fromLocalFile(address).toString();
        else if (scheme == QLatin1String("mailto"))
            result = scheme + QLatin1Char(':') + address;
        else
            result = scheme + QStringLiteral("://") + address;
    }
    return isRefusedLinkAddress(result) ? QString() : result;
}

QString ZoWInsertLink::linkText() const
{
    const QString text = zLinkForm.text->text().simplified();
    return text.isEmpty() ? url() : text;
}

void ZoWInsertLink::onShow()
{
    if (zLinkForm.text->text().isEmpty()) {
        zLinkForm.text->setFocus(Qt::OtherFocusReason);
    } else {
        zLinkForm.url->setFocus(Qt::OtherFocusReason);
        zLinkForm.url->selectAll();
    }
}

void ZoWInsertLink::ok() { accept(); }
