/*
 * Watches FCL lines and answers for address changes and passes them on to the fan cache. New
 * addresses from SET lines are parked in the fan's entry, so those lines must come through
 * FollowCommand before the RESET that uses them. Answers need no parked state: interface, old and
 * new address come from the parsed record.
 */
#include "marlun/model/FanAddressTracker.h"

#include "gemeinsamme_bibliotheken/fcl/FCL.h"
#include "marlun/model/FanEntry.h"
#include "marlun/model/MarlunVentilatoren.h"

void TFanAddressTracker::FollowCommand(int32_t interfaceID, const QString &address, TFanEntry &fan,
                                       const QString &fcl)
{
    TAnswerRecord rec;
    ParseFCLCommand(fcl, rec);
    if (rec.befehl != QLatin1String("SET"))
        return;
    if (rec.parameter == QLatin1String("DEVICE_ADDRESS"))
        fan.FMODBUSAddr = rec.wert;
    else if (rec.parameter == QLatin1String("FAN_ADDRESS"))
        fan.FruvoBUSAddr = rec.wert;
    else if (rec.parameter == QLatin1String("FAN_GROUP"))
        fan.FruvoBUSGroup = rec.wert;
    else if (rec.parameter == QLatin1String("RESET")) {
        // A copy: the re-keying clears the entry's pending fields.
        QString newAddress;
        // The MODBUS address wins over the pair. Group 3 and address 12 give "3/12"; half a pair
        // changes nothing and stays parked.
        if (!fan.FMODBUSAddr.isEmpty())
            newAddress = fan.FMODBUSAddr;
        else if (!fan.FruvoBUSGroup.isEmpty() && !fan.FruvoBUSAddr.isEmpty())
            newAddress = fan.FruvoBUSGroup + QLatin1Char('/') + fan.FruvoBUSAddr;
        if (!newAddress.isEmpty())
            FFans.UpdateCachedFanDetailsAddress(interfaceID, address, newAddress);
    }
}

void TFanAddressTracker::FollowAnswer(const QString &answer)
{
    // This plain text test spares the parsing of answers that cannot match below.
    if (!answer.contains(QLatin1String("DEVICE_ADDRESS_")))
        return;
    TAnswerRecord rec;
    ParseFCLAnswer(answer, rec);
    if (rec.parameter == QLatin1String("DEVICE_ADDRESS_OEM") || rec.parameter == QLatin1String("DEVICE_ADDRESS_QRV"))
        FFans.UpdateCachedFanDetailsAddress(rec.interfaceID, rec.ventilatoradresse, rec.wert);
}
