/*
 * Turns numeric text ids into texts in the user's language by way of one constant table. The table
 * holds the English source texts only; LoadStr finds the row of an id and asks Qt for the
 * translation at that moment, while Ids hands out the ids alone. Nothing is cached and no state is
 * kept between calls, so a text fetched after a language change comes in the new language, whereas
 * a QString fetched earlier keeps the old one. An id that is not in the table is logged and gives
 * an empty text.
 */
#include "StringTable.h"

#include "Logging.h"

#include <QCoreApplication>

#include <map>

namespace StringTable {
namespace {
// One row of the table. The text is a plain literal marked with QT_TRANSLATE_NOOP, which leaves it
// untouched at run time and only lets Qt's lupdate collect it under the context "StringTable". The
// marking does not translate: the table is constant data that exists before a translator is
// installed, so the translation has to wait until LoadStr is called. A row added without the macro
// would still be found by its id, but its text would not be collected for the translation files.
struct Entry
{
    // The ids are unique but not sorted: 3195 stands between 3153 and 3160, so a binary search
    // over the table would miss rows. The text beside the id, not the id, is the key of the
    // translation. Ids 3001 and 3101 both carry "Status" and therefore share one translation; to
    // translate them differently their English texts would have to differ.
    int id;
    const char *text;
};
// clang-format off
const Entry kTable[] = {
    {1000, QT_TRANSLATE_NOOP("StringTable", "No failure")},
    {1001, QT_TRANSLATE_NOOP("StringTable", "Syntax error")},
    {1002, QT_TRANSLATE_NOOP("StringTable", "Attribute not available")},
    {1003, QT_TRANSLATE_NOOP("StringTable", "Wrong parameter")},
    {1004, QT_TRANSLATE_NOOP("StringTable", "Wrong command")},
    {1005, QT_TRANSLATE_NOOP("StringTable", "Conversion error")},
    {1006, QT_TRANSLATE_NOOP("StringTable", "No permission")},
    {1007, QT_TRANSLATE_NOOP("StringTable", "Value out of range")},
    {1008, QT_TRANSLATE_NOOP("StringTable", "Data width not supported")},
    {1009, QT_TRANSLATE_NOOP("StringTable", "Timeout")},
    {1010, QT_TRANSLATE_NOOP("StringTable", "FCL syntax error")},
    {1011, QT_TRANSLATE_NOOP("StringTable", "Wrong interface")},
    {1012, QT_TRANSLATE_NOOP("StringTable", "Data crash")},
    {1013, QT_TRANSLATE_NOOP("StringTable", "Data set error")},
    {1014, QT_TRANSLATE_NOOP("StringTable", "Unknown error")},
    {1020, QT_TRANSLATE_NOOP("StringTable", "Fan failure")},
    {1021, QT_TRANSLATE_NOOP("StringTable", "Motor blocked")},
    {1022, QT_TRANSLATE_NOOP("StringTable", "Overtemperature")},
    {1023, QT_TRANSLATE_NOOP("StringTable", "Phase failure")},
    {1024, QT_TRANSLATE_NOOP("StringTable", "Hall sensor failure")},
    {1030, QT_TRANSLATE_NOOP("StringTable", "Temperature high")},
    {1031, QT_TRANSLATE_NOOP("StringTable", "Speed limit")},
    {1032, QT_TRANSLATE_NOOP("StringTable", "Line voltage")},
    {2001, QT_TRANSLATE_NOOP("StringTable", "Operating values")},
    {2002, QT_TRANSLATE_NOOP("StringTable", "Parameters")},
    {2003, QT_TRANSLATE_NOOP("StringTable", "Sensor control")},
    {2004, QT_TRANSLATE_NOOP("StringTable", "Service")},
    {2021, QT_TRANSLATE_NOOP("StringTable", "Load/Save")},
    {2072, QT_TRANSLATE_NOOP("StringTable", "RFID password")},
    {2101, QT_TRANSLATE_NOOP("StringTable", "Failure list")},
    {3001, QT_TRANSLATE_NOOP("StringTable", "Status")},
    {3002, QT_TRANSLATE_NOOP("StringTable", "Current speed")},
    {3003, QT_TRANSLATE_NOOP("StringTable", "Current PWM")},
    {3004, QT_TRANSLATE_NOOP("StringTable", "Set value PWM")},
    {3005, QT_TRANSLATE_NOOP("StringTable", "Set value RPM")},
    {3006, QT_TRANSLATE_NOOP("StringTable", "Start PWM")},
    {3007, QT_TRANSLATE_NOOP("StringTable", "Fan address")},
    {3008, QT_TRANSLATE_NOOP("StringTable", "Fan group")},
    {3009, QT_TRANSLATE_NOOP("StringTable", "Reset")},
    {3010, QT_TRANSLATE_NOOP("StringTable", "Control range P1")},
    {3011, QT_TRANSLATE_NOOP("StringTable", "P factor")},
    {3012, QT_TRANSLATE_NOOP("StringTable", "I factor")},
    {3013, QT_TRANSLATE_NOOP("StringTable", "P factor multiplier")},
    {3014, QT_TRANSLATE_NOOP("StringTable", "D factor")},
    {3015, QT_TRANSLATE_NOOP("StringTable", "Control options")},
    {3016, QT_TRANSLATE_NOOP("StringTable", "P factor limiter")},
    {3017, QT_TRANSLATE_NOOP("StringTable", "Operating hours high")},
    {3018, QT_TRANSLATE_NOOP("StringTable", "Operating hours mid")},
    {3019, QT_TRANSLATE_NOOP("StringTable", "Operating hours")},
    {3020, QT_TRANSLATE_NOOP("StringTable", "Sensor calibration 1")},
    {3021, QT_TRANSLATE_NOOP("StringTable", "Sensor calibration 2")},
    {3022, QT_TRANSLATE_NOOP("StringTable", "Sensor calibration 3")},
    {3023, QT_TRANSLATE_NOOP("StringTable", "Sensor calibration 4")},
    {3024, QT_TRANSLATE_NOOP("StringTable", "Sensor calibration 5")},
    {3025, QT_TRANSLATE_NOOP("StringTable", "Sensor calibration 6")},
    {3026, QT_TRANSLATE_NOOP("StringTable", "Sensor calibration 7")},
    {3027, QT_TRANSLATE_NOOP("StringTable", "Sensor calibration 8")},
    {3028, QT_TRANSLATE_NOOP("StringTable", "Sensor value")},
    {3029, QT_TRANSLATE_NOOP("StringTable", "Firmware revision")},
    {3030, QT_TRANSLATE_NOOP("StringTable", "Set value of the IO function")},
    {3031, QT_TRANSLATE_NOOP("StringTable", "Device id")},
    {3032, QT_TRANSLATE_NOOP("StringTable", "Lowest modulation (set 1)")},
    {3033, QT_TRANSLATE_NOOP("StringTable", "Highest modulation (set 1)")},
    {3090, QT_TRANSLATE_NOOP("StringTable", "Address by broadcast")},
    {3095, QT_TRANSLATE_NOOP("StringTable", "Reduction factor")},
    {3101, QT_TRANSLATE_NOOP("StringTable", "Status")},
    {3102, QT_TRANSLATE_NOOP("StringTable", "Current speed")},
    {3103, QT_TRANSLATE_NOOP("StringTable", "Current PWM")},
    {3104, QT_TRANSLATE_NOOP("StringTable", "Set value PWM")},
    {3105, QT_TRANSLATE_NOOP("StringTable", "Set value RPM")},
    {3106, QT_TRANSLATE_NOOP("StringTable", "Start PWM")},
    {3107, QT_TRANSLATE_NOOP("StringTable", "Device address")},
    {3108, QT_TRANSLATE_NOOP("StringTable", "Reset")},
    {3109, QT_TRANSLATE_NOOP("StringTable", "Operating mode")},
    {3110, QT_TRANSLATE_NOOP("StringTable", "Sensor setpoint")},
    {3111, QT_TRANSLATE_NOOP("StringTable", "Sensor range")},
    {3112, QT_TRANSLATE_NOOP("StringTable", "Max speed")},
    {3113, QT_TRANSLATE_NOOP("StringTable", "Min speed")},
    {3114, QT_TRANSLATE_NOOP("StringTable", "Configuration bits")},
    {3115, QT_TRANSLATE_NOOP("StringTable", "Alarm relay")},
    {3116, QT_TRANSLATE_NOOP("StringTable", "Fan name")},
    {3117, QT_TRANSLATE_NOOP("StringTable", "Serial number")},
    {3118, QT_TRANSLATE_NOOP("StringTable", "Motor temperature")},
    {3119, QT_TRANSLATE_NOOP("StringTable", "Power")},
    {3120, QT_TRANSLATE_NOOP("StringTable", "Failure latch")},
    {3121, QT_TRANSLATE_NOOP("StringTable", "Supply voltage")},
    {3122, QT_TRANSLATE_NOOP("StringTable", "Hardware revision")},
    {3123, QT_TRANSLATE_NOOP("StringTable", "Type text")},
    {3124, QT_TRANSLATE_NOOP("StringTable", "Firmware text")},
    {3125, QT_TRANSLATE_NOOP("StringTable", "Set value float")},
    {3126, QT_TRANSLATE_NOOP("StringTable", "Failure pointer")},
    {3127, QT_TRANSLATE_NOOP("StringTable", "Last failure")},
    {3128, QT_TRANSLATE_NOOP("StringTable", "Last failure hours")},
    {3129, QT_TRANSLATE_NOOP("StringTable", "Warning enable")},
    {3130, QT_TRANSLATE_NOOP("StringTable", "Active warnings")},
    {3131, QT_TRANSLATE_NOOP("StringTable", "Nominal speed")},
    {3132, QT_TRANSLATE_NOOP("StringTable", "Nominal airflow")},
    {3133, QT_TRANSLATE_NOOP("StringTable", "Current airflow")},
    {3134, QT_TRANSLATE_NOOP("StringTable", "Firmware build")},
    {3135, QT_TRANSLATE_NOOP("StringTable", "Firmware version")},
    {3136, QT_TRANSLATE_NOOP("StringTable", "Inlet temperature")},
    {3137, QT_TRANSLATE_NOOP("StringTable", "Internal key")},
    {3138, QT_TRANSLATE_NOOP("StringTable", "Factory max speed")},
    {3139, QT_TRANSLATE_NOOP("StringTable", "Set value of the IO function")},
    {3140, QT_TRANSLATE_NOOP("StringTable", "Identification")},
    {3141, QT_TRANSLATE_NOOP("StringTable", "Device id")},
    {3142, QT_TRANSLATE_NOOP("StringTable", "Lowest modulation (set 1)")},
    {3143, QT_TRANSLATE_NOOP("StringTable", "Highest modulation (set 1)")},
    {3144, QT_TRANSLATE_NOOP("StringTable", "Lowest modulation (set 2)")},
    {3145, QT_TRANSLATE_NOOP("StringTable", "Highest modulation (set 2)")},
    {3146, QT_TRANSLATE_NOOP("StringTable", "Device features 1")},
    {3147, QT_TRANSLATE_NOOP("StringTable", "Device features 2")},
    {3148, QT_TRANSLATE_NOOP("StringTable", "Device features 3")},
    {3149, QT_TRANSLATE_NOOP("StringTable", "Device features 4")},
    {3150, QT_TRANSLATE_NOOP("StringTable", "Device features 5")},
    {3151, QT_TRANSLATE_NOOP("StringTable", "Device features 6")},
    {3152, QT_TRANSLATE_NOOP("StringTable", "Device features 7")},
    {3153, QT_TRANSLATE_NOOP("StringTable", "Device features 8")},
    {3195, QT_TRANSLATE_NOOP("StringTable", "Internal parameter set")},
    {3160, QT_TRANSLATE_NOOP("StringTable", "Active parameter set")},
    {3161, QT_TRANSLATE_NOOP("StringTable", "Ramp-up time")},
    {3162, QT_TRANSLATE_NOOP("StringTable", "Motor stop (set 1)")},
    {3163, QT_TRANSLATE_NOOP("StringTable", "Motor stop (set 2)")},
    {3164, QT_TRANSLATE_NOOP("StringTable", "Save OEM data set")},
    {3165, QT_TRANSLATE_NOOP("StringTable", "Load OEM data set")},
    {3166, QT_TRANSLATE_NOOP("StringTable", "Save factory data set")},
    {3167, QT_TRANSLATE_NOOP("StringTable", "Load factory data set")},
    {3168, QT_TRANSLATE_NOOP("StringTable", "Address in the OEM data set")},
    {3169, QT_TRANSLATE_NOOP("StringTable", "Address in the factory data set")},
    {3170, QT_TRANSLATE_NOOP("StringTable", "RFID password digest (first half)")},
    {3171, QT_TRANSLATE_NOOP("StringTable", "RFID password digest (second half)")},
    {3172, QT_TRANSLATE_NOOP("StringTable", "RFID password digest")},
    {3173, QT_TRANSLATE_NOOP("StringTable", "Speed alarm limit")},
    {3174, QT_TRANSLATE_NOOP("StringTable", "Sensor unit")},
    {3175, QT_TRANSLATE_NOOP("StringTable", "Sensor unit (characters 1 and 2)")},
    {3176, QT_TRANSLATE_NOOP("StringTable", "Sensor unit (characters 3 and 4)")},
    {3177, QT_TRANSLATE_NOOP("StringTable", "Sensor unit (characters 5 and 6)")},
    {3178, QT_TRANSLATE_NOOP("StringTable", "Sensor unit (characters 7 and 8)")},
    {3179, QT_TRANSLATE_NOOP("StringTable", "Sensor unit (characters 9 and 10)")},
    {3180, QT_TRANSLATE_NOOP("StringTable", "Sensor unit (characters 11 and 12)")},
    {3181, QT_TRANSLATE_NOOP("StringTable", "Full reset")},
    {4001, QT_TRANSLATE_NOOP("StringTable", "Speed control")},
    {4002, QT_TRANSLATE_NOOP("StringTable", "Sensor control")},
    {4003, QT_TRANSLATE_NOOP("StringTable", "Off")},
    {4004, QT_TRANSLATE_NOOP("StringTable", "On")},
    {4010, QT_TRANSLATE_NOOP("StringTable", "Finished")},
    {4011, QT_TRANSLATE_NOOP("StringTable", "Save")},
    {4012, QT_TRANSLATE_NOOP("StringTable", "Load")},
    {4095, QT_TRANSLATE_NOOP("StringTable", "Parameter set 1")},
    {4096, QT_TRANSLATE_NOOP("StringTable", "Parameter set 2")},
    {5001, QT_TRANSLATE_NOOP("StringTable", "Minimum speed must be below the maximum speed")},
};
// clang-format on
} // namespace

// Finds the row by a linear search and translates its text on every call. When the installed
// translators know no entry for the text, Qt gives back the English source, so a known id yields a
// readable text in any language. An empty result therefore points to an id the table does not
// hold, and callers that build a label from it have to expect that case. For example, 1009 gives
// "Timeout" or its translation, while 1015 lies in a gap of the table and gives an empty string
// and a log line.
QString LoadStr(int id)
{
    // The first match wins, so a second row with an id already in use would have no effect. The
    // search passes over the whole table only for an unknown id, and the table is small enough for
    // that. The context given to translate must stay the same word as in the QT_TRANSLATE_NOOP
    // rows; with another one Qt would find no entry and show English throughout.
    for (const Entry &e : kTable)
        if (e.id == id)
            return QCoreApplication::translate("StringTable", e.text);
    // The id goes into the log as a number of its own behind the text, so the entry tells which
    // row is absent. The log line is written on each call, not once per id: a view that asks
    // repeatedly for the same unknown id repeats the entry each time.
    Log()->Send(TLogging::LevelError, QStringLiteral("Data"), QStringLiteral("Text fehlt in der Stringtabelle: "), int32_t(id));
    return QString();
}

// Collects the ids in table order, which is not strictly ascending, so a caller that compares them
// with a sorted list must sort them first. The list is built anew on each call and belongs to the
// caller, who may change it freely without touching the table. It carries ids only; the texts are
// to be had through LoadStr.
QList<int> Ids()
{
    QList<int> ids;
    for (const Entry &e : kTable)
        ids << e.id;
    return ids;
}
} // namespace StringTable
