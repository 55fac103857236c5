// Number and text helpers of the framework: conversions between numbers and their text forms,
// ASCII case folding, and the number-format settings taken from the locale at start-up.
#pragma once

#include <string_view>

#include "Types.h"

namespace rtl {

struct TFormatSettings {
  char DecimalSeparator = '.';
};

// The process's settings: read once from the user's locale (LC_NUMERIC from the environment)
// the first time they are asked for.
const TFormatSettings& FormatSettings();

String IntToStr(int64_t AValue);
String UIntToStr(uint64_t AValue);

// General format with 15 significant digits: fixed notation for magnitudes from 0.0001 to
// fifteen integer digits, otherwise d.dddE[-]x; NAN, INF and -INF; zero is "0".
String FloatToStr(double AValue, const TFormatSettings& ASettings = FormatSettings());
String FloatToStr(long double AValue, const TFormatSettings& ASettings = FormatSettings());

// Whole-text decimal integer with an optional sign; false on anything else or on overflow.
bool TryStrToInt(std::string_view AText, int32_t& AValue);
bool TryStrToInt64(std::string_view AText, int64_t& AValue);
// Decimal float with the given separator, optional exponent; false on anything else.
bool TryStrToFloat(std::string_view AText, long double& AValue,
                   const TFormatSettings& ASettings = FormatSettings());

// "yyyy-mm-dd hh:nn:ss" (the time part is left out at midnight) of an OLE date-time.
String DateTimeToStr(TDateTime AValue);
TDateTime EncodeDateTime(int AYear, int AMonth, int ADay, int AHour = 0, int AMinute = 0,
                         int ASecond = 0, int AMilliSecond = 0);

// ASCII case folding: the framework's "ignoring case".
char UpCaseChar(char C);
String UpperCase(std::string_view AText);
String LowerCase(std::string_view AText);
bool SameText(std::string_view A, std::string_view B);
int CompareText(std::string_view A, std::string_view B);

// A letter or underscore, then letters, digits or underscores.
bool IsValidIdent(std::string_view AText);

} // namespace rtl
