// The small services of the application that read the session's shared models: the Brisal
// integration action, which exists while a universe of the user has an integration address,
// and the input-language lookup. Free functions over the models, so that the application's
// slots and the tests share them:
//
//     followBrisalIntegration(universes, *cache->actionsGlobal.obj());   // universes changed
//     QVariant lang = inputLanguageValue(languages, "de");              // column 0 of its row
//
// GUI thread only.
#pragma once

#include <QString>
#include <QVariant>

class ActionsGlobal;
class QAbstractItemModel;

// The action registry's name (and data) of the Brisal action.
inline constexpr const char* brisalActionName = "ToBrisalMam";
// The universes list's column with a universe's Brisal integration address.
inline constexpr int brisalAddressColumn = 9;

// Whether a universe of the list has an integration address; false without a list.
bool hasBrisalUniverse(const QAbstractItemModel* universes);
// Adds the Brisal action (title "Brisal", no icon) when a universe has an integration address
// and the action is missing; removes it when none has one.
void followBrisalIntegration(const QAbstractItemModel* universes, ActionsGlobal& actions);

// The value in column 0 of the first language whose code (column 4) is the text; the integer
// 1 for an empty text; a null variant when no row has it or there is no list.
QVariant inputLanguageValue(const QAbstractItemModel* languages, const QString& code);

// The hint the user dialogs show about E-mail users (translated).
QString emailUserHintText();
