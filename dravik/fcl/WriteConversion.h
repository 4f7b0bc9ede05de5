#pragma once
// Conversion of an FCL SET value into the protocol library's write text, by
// the attribute's type and format letter, and the final write of attributes
// whose value depends on others.

#include "dravik/fcl/ReplyConversion.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class TWriteKeyProvider;

struct TWriteRequest
{
    QString Value;      // the SET value as split from the line
    QString FanAddress; // the fan address as written in the line (decimal)
    int32_t InterfaceID = 0;
    QString CacheKey;   // the fan's bus address (hex form): key of its cached values
    TWriteKeyProvider *KeyProvider = nullptr;
};

struct TWriteResult
{
    QString Error;            // error word to answer; nothing is sent when set
    QString Text;             // the write text for the bus
    QStringList Multibyte;    // further writes, sent one after the other after Text
    QString FollowUp;         // an FCL line to run after the command (P factor multiplier)
    bool Confidential = false; // the text carries a write key
    bool Ok() const { return Error.isEmpty(); }
};

// "Adresse=a; Befehl=w; Daten=d; Bereich=b;" (the form with blanks).
QString WriteText(const QString &Address, const QString &WriteCommand, const QString &Data, const QString &RegCount);
// "Adresse=a;Befehl=w;Bereich=;Daten=d;" (the form of the dependent writes).
QString DependentWriteForm(const QString &Address, const QString &WriteCommand, const QString &Data);
// "Adresse=a;Befehl=r;Bereich=n;" (reads).
QString ReadForm(const QString &Address, const QString &ReadCommand, const QString &RegCount);

// Attribute types whose SET first reads the dependencies.
bool IsDependentWriteType(int32_t AttributeType);

// The write of a SET of a non-dependent attribute.
TWriteResult BuildWrite(const TAttributeDetails &Details, const TWriteRequest &Request, TConversionContext &Context);

// The final write of a SET of a dependent attribute, from the fan's cached
// dependency values.
TWriteResult DependentWriteText(const TAttributeDetails &Details, const TWriteRequest &Request,
                                TConversionContext &Context);

// DATEN of a scaled dependent write (formula over the dependency values and
// X); empty when it cannot be calculated or the width is neither 8 nor 16.
QString ScaleDependentValue(const QString &Formula, const std::vector<TAttributCacheDependencyData> &Values,
                            int32_t DataWidth, const QString &Value, QChar Format, TFormel &Formel);
