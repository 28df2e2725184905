// The bridges between the base library's values and Qt's: the server layer speaks
// Vimu::Variant, the models, delegates and QML pages speak QVariant. variantToQVariant and
// variantFromQVariant are the only crossings; a null of a type stays a null of that type on
// both sides.
//
//     QVariant cell = variantToQVariant(row[3]);          // a time stamp becomes a QDateTime
//     Vimu::Variant param = variantFromQVariant(edit);    // 6008 for a type with no bridge
//
// Qt Core only; no state, any thread.
#pragma once

#include <vimu/variant.h>

#include <QList>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

// True when both are null, false when one is, else a == b.
bool variantsEqual(const QVariant& a, const QVariant& b);
// Throws errInvalidArgument (6005) for a type with no Qt counterpart.
QVariant variantToQVariant(const Vimu::Variant& value);
// Throws Vimu::Error 6008 "Convert from 'Qvariant' failed" for a type with no counterpart.
Vimu::Variant variantFromQVariant(const QVariant& value);

QStringList variantListToStringList(const QVariantList& list);
QStringList stringsFromVariantList(const QVariantList& list);
// Each string converted to the meta type; one that does not convert is that type's null.
QVariantList stringListToVariantList(const QStringList& list, int metaTypeId);
QVariantList qStringsToVariantList(const QStringList& list);
QVariantList vimuStringsToVariantList(const Vimu::Variant::StringList& list);
// Decimal integers; 0 for a text that is none.
QList<qint64> idsFromQStrings(const QStringList& list);
QList<qint64> idsFromStrings(const Vimu::Variant::StringList& list);
QVariantList vimuStringsToIdVariants(const Vimu::Variant::StringList& list);
